#pragma once

#include <osfolderwatch.h>

#include <memory>

// Folder watches through inotify: one instance serves every watch (a user has 128 instances
// and the whole desktop shares them), read by a thread of its own, which hands each change to
// the watch's context's thread. Folders shared by watches (a common parent of folders not made
// yet, say) are watched once. Unwatch on the context's thread too.
class NativeFolderWatch : public OsFolderWatch
{
public:
    NativeFolderWatch();
    ~NativeFolderWatch() override;

    quint64 watch(const QString &folder, QObject *context, std::function<void()> callback,
                  Depth depth = Entries) override;
    void unwatch(quint64 id) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};
