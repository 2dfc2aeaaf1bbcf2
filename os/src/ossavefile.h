#pragma once

#include <osfileops.h>

#include <QByteArray>
#include <QString>

// A file written whole or not at all, the one way the program writes a file of its own. The
// new content goes into a new file beside the target; every write is checked, the file is
// synced, and only then is it renamed over the target, and the folder synced: from then on the
// save lasts. Whatever fails on the way (a full disk among it) leaves what was at the path as
// it was, and no new file behind. The new file has no name until it is put in place where the
// file system allows (so a process killed half-way leaves nothing); where it does not, what
// killed saves left is removed by the next save of the same file (removeLeftovers).
//
// Every step goes through Os::fileOps(), where tests make steps fail.
//
// Qt's QSaveFile is not enough: it buffers small writes, and when the flush inside commit()
// finds the disk full, commit() still succeeds and leaves an empty file in place of the old.
//
// A file that is there keeps its permissions; a new one gets those QFile would give it (all
// may read and write, less the umask). Nothing is logged: the caller says what failed.
class OsSaveFile
{
public:
    enum class Target {
        // A link at the path stays: the file it leads to is replaced (the program's own files,
        // which a user may keep elsewhere behind a link).
        FollowLink,
        // What is at the path is replaced, a link itself: the path names the new file, never
        // one that a link there leads to (a path the user picked or outside input named, where
        // somebody may have planted a link).
        ReplaceLink,
    };

    explicit OsSaveFile(const QString &path, Target target = Target::FollowLink);
    // Where no new file may be made beside the target (a shared folder with a file in it that
    // this user may write), the target is written in place at the commit; until then what is
    // written is kept in memory. Not where the disk is full: that keeps the old content.
    // Before open.
    void setDirectWriteFallback(bool enabled) { m_directWriteFallback = enabled; }
    // An uncommitted file is cancelled.
    ~OsSaveFile();
    OsSaveFile(const OsSaveFile &) = delete;
    OsSaveFile &operator=(const OsSaveFile &) = delete;

    // Makes the new file beside the target (first removing what interrupted saves left);
    // false when it cannot be made (no such folder, no right to write there). The folder is
    // not made.
    bool open();
    // Appends to the new file; false (and every later write and the commit fail) when not all
    // of it was written.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    // Syncs the new file and puts it in the target's place. False when anything failed since
    // open, and then the target is as it was and the new file gone.
    bool commit();
    // Drops the new file; the target stays as it was.
    void cancel();

    // Why the last step failed.
    QString errorString() const { return m_error; }

    // path written whole with data, or false with *error saying why.
    static bool write(const QString &path, const QByteArray &data, QString *error = nullptr,
                      Target target = Target::FollowLink);

    // What saves that never ended left beside target ("." + its name + "." and six letters or
    // digits) is removed: this user's regular files last changed more than a minute ago (a
    // younger one may be another process's save under way). open() does it.
    static void removeLeftovers(const QString &target);
    // The same for Qt's QSaveFile, which QSettings writes its file with: it gives its new file
    // a name ("<name>.XXXXXX", XXXXXX six letters of both cases) for the rename when the
    // target is there, or where the file system has no unnamed files.
    static void removeQSaveFileLeftovers(const QString &target);
    static constexpr qint64 kLeftoverAgeMs = 60 * 1000;

private:
    bool fail(int error);
    bool fail(const QString &error);

    const QString m_path;
    const Target m_target;
    bool m_directWriteFallback = false;
    OsFileOps::SaveFile m_file; // its target is where the new file goes: the path or its link's
    QByteArray m_inPlaceData;   // what is written, when the target is written in place
    bool m_failed = false;
    QString m_error;
};
