#pragma once

#include <osregistry.h>

#include <memory>
#include <vector>

class NativeWineRegistry;

// The registry of a Wine prefix that is a Windows system of its own (one the user's default
// prefix is not): its system.reg and user.reg as HKLM\Software and HKCU\Software
// (NativeWineRegistry, each file read at the first look below its key). It holds nothing else:
// what is written to it stays in memory. Wine changes the files while the program runs:
// refresh() takes the changes in.
class NativeWinePrefixRegistry : public OsRegistry
{
public:
    explicit NativeWinePrefixRegistry(const QString &prefix);
    ~NativeWinePrefixRegistry() override;

    void refresh() override;
    // The prefix.
    QStringList sourceFolders() const override;

    // Places prefix's system.reg and user.reg below registry's HKLM\Software and HKCU\Software
    // (user.reg holds the hive of Wine's one user, which is the console user); the two files.
    static std::vector<std::shared_ptr<NativeWineRegistry>> mountFiles(OsRegistry &registry,
                                                                       const QString &prefix);

private:
    QString m_prefix;
    std::vector<std::shared_ptr<NativeWineRegistry>> m_files;
};
