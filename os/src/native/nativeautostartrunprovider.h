#pragma once

#include <osregistryprovider.h>

#include <QHash>

#include <mutex>

// The Run key of the current user's registry as the XDG autostart entries stand for it:
// each value is one "<name>.desktop" file of the autostart folder, its data the entry's
// command line in Windows' form (OsCommandLine). Writing a value writes the entry, with the
// command line turned into an Exec line by the desktop-entry quoting rules (OsDesktopEntry);
// removing it removes the file. Entries that are hidden or have no Exec line are not values.
// An entry shows in the session's start-up list under its value's name, or as the value's look
// says (setLook).
//
// The folder is read at every call, so entries made or removed by others show at once.
class NativeAutostartRunProvider : public OsRegistryProvider
{
public:
    // What the session shows of an entry: its Name, and its Icon (a theme icon name or an
    // absolute file; none where empty).
    struct Look
    {
        QString name;
        QString icon;
    };

    // folder: the autostart folder; empty means the user's (XDG_CONFIG_HOME respected).
    explicit NativeAutostartRunProvider(const QString &folder = {});

    // The look of the entry written for the value valueName (letter case aside) from now on.
    void setLook(const QString &valueName, const Look &look);

    QString folder() const { return m_folder; }
    static QString defaultFolder();

    bool keyExists(const QStringList &path) const override;
    std::optional<QVariant> value(const QStringList &path, const QString &name) const override;
    QStringList subKeys(const QStringList &path) const override;
    QStringList valueNames(const QStringList &path) const override;
    bool createKey(const QStringList &path) override;
    bool setValue(const QStringList &path, const QString &name, const QVariant &value) override;
    bool removeValue(const QStringList &path, const QString &name) override;

private:
    // The entry file of a value name, or empty when the name cannot be a file name.
    QString entryFile(const QString &name) const;
    // The command line of an entry file, or nothing when it is not a value.
    static std::optional<QString> commandLineOf(const QString &file);

    QString m_folder;
    mutable std::mutex m_lookMutex;
    QHash<QString, Look> m_looks; // by value name in lower case
};
