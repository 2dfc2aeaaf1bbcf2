/*
 * Makes a folder tree under root and points the variables in env at it, so that a program started
 * with env finds its home, XDG and temporary folders there, and needs neither a display nor a GPU.
 */
#include "benchcomputer.h"

#include <QDir>
#include <QFile>

BenchComputer::BenchComputer()
{
    for (const char *folder : {"home", "config", "data", "cache", "runtime", "tmp", "app"})
        QDir(root.path()).mkpath(QString::fromLatin1(folder));
    // The XDG runtime folder must be accessible to its owner alone (mode 0700); Qt warns about
    // other permissions.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
}
