#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

// The icons that the desktop entries of the application folders (the start menus) give the
// program files they run. A program file on Linux carries no icon of its own, as a Windows one
// does; the entry that starts it names the icon the desktop shows for it.
//
// The folders are those the catalogue reads, the user's before the system's. An entry's
// program is the first item of its Exec line, a bare name found as the catalogue finds it (for
// a Wine entry the Windows program it starts, as the shortcut reader finds it); two
// paths of one file (a link, letter case) name the same program. Where several entries run a
// file, the first one of the folders that names an icon gives it. As on the desktop, an entry
// of the user's folder hides the system's entry of the same desktop file id, and an entry
// marked Hidden counts as deleted; one kept out of menus (NoDisplay) still names the icon.
//
// The entries are read on the first look-up and again once a folder below the application
// folders has changed (an entry added, removed or replaced). Safe to use from any thread.
class VmDesktopEntryIcons
{
public:
    // The Icon value (a theme icon name or an absolute file) of the entry that runs
    // programFile, a local path; empty when no entry runs it or none names an icon.
    QString iconOf(const QString &programFile);

private:
    struct Folder
    {
        QString path;
        QDateTime modified; // invalid: not there
    };

    // Whether a folder read last time changed, or the application folders are others now.
    bool isStale(const QStringList &roots) const;
    void read(const QStringList &roots);

    std::mutex m_mutex;
    bool m_read = false;
    QStringList m_roots;
    QList<Folder> m_folders;              // every folder read, with its modification time
    QHash<QString, QString> m_iconByFile; // OsFolders::fileIdentity of a program → Icon
};
