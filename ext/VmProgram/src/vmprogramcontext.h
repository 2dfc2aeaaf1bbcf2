#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// The catalogue of installed programs and the driver of game detection.
class VmProgramContext : public QObject
{
    Q_OBJECT

public:
    // Where a program named by a path that may be relative is installed: the shell's
    // registered program paths ("App Paths", the console user's, then the machine's), the
    // two Program Files folders, and natively the search path; empty when not found.
    static QString appInstalledPath(const QString &path);
    // The strings of a file's version resource in the user's interface language (else its
    // first translation); every standard name when names is empty. Empty when it has none.
    static QMap<QString, QString> appVersionInfo(const QString &path, const QStringList &names);
    // The file's "ProductVersion", or empty.
    static QString appVersionNumber(const QString &path);
};
