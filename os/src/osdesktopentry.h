#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// A desktop entry file of the XDG Desktop Entry format, as far as the program reads one: the
// keys of its "[Desktop Entry]" group below, and the quoting rules of its Exec line. The one
// reader of such files, for the autostart entries and for the start-menu programs.
//
// Values have the value escapes (\s \n \t \r \\) undone; localised keys ("Name[de]") are
// other keys and not read. A key given twice keeps its last value.
struct OsDesktopEntry
{
    QString type;           // "Type"
    QString name;           // "Name"
    QString exec;           // "Exec": the command line by the Exec rules (execItems)
    QString icon;           // "Icon": a theme icon name or an absolute file path
    QString path;           // "Path": the working folder
    QString comment;        // "Comment"
    QString startupWMClass; // "StartupWMClass": the window class of the program's windows
    bool hidden = false;    // "Hidden=true": the entry counts as deleted
    bool noDisplay = false; // "NoDisplay=true": not to be shown in menus

    // Files larger than this are not desktop entries: they are not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    // The entry in data; nullopt when data has no "[Desktop Entry]" group.
    static std::optional<OsDesktopEntry> parse(QByteArrayView data);
    // The entry in a file; nullopt also when it cannot be read, is too large or is no regular
    // file (a FIFO, a device: refused and logged, never waited on).
    static std::optional<OsDesktopEntry> read(const QString &file);

    // The items of an Exec line: blanks separate, double quotes group (inside them a
    // backslash escapes " ` $ and \), a backslash outside quotes escapes the next character,
    // "%%" is a literal '%', and items that are a field code ("%f", "%U", ...) are dropped.
    static QStringList execItems(const QString &exec);
    // The Exec line of items, quoted so that execItems gives them back.
    static QString execLine(const QStringList &items);
    // A value as written in the file: backslashes, line ends, tabs and a leading blank escaped.
    static QString escapeValue(const QString &value);
    static QString unescapeValue(const QString &value);
};
