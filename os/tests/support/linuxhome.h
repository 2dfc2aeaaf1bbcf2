#pragma once

#include "environmentoverride.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

// A home folder and the system's folders as Linux lays them out, below one root, for native
// scans of the applications folders: the user's and the system's applications folders,
// Flatpak's exported entries and icons, the hicolor theme with program and file-type icons,
// and the machine's MIME database. HOME, XDG_DATA_HOME and XDG_DATA_DIRS point at it while it lives
// (make the native folders after it).
class LinuxHome
{
public:
    explicit LinuxHome(const QString &root);
    LinuxHome(const LinuxHome &) = delete;
    LinuxHome &operator=(const LinuxHome &) = delete;

    // Whether the folders' files (the icon theme) were written: a test checks it.
    bool ready() const { return m_ready; }

    // The text of a desktop entry of an application.
    static QByteArray desktopEntry(const QString &name, const QString &exec,
                                   const QString &extra = {});

    // The programs a scan finds, with the corners of real machines: two Flatpak programs (whose
    // entries both start flatpak), one program with two entries, an entry saved with a
    // byte-order mark, a narrow drawing for an icon, and a game installed in a folder with
    // capitals and blanks in its path. Whether every file was written.
    bool addPrograms();
    // What a scan of addPrograms lists, once each, in the catalogue's order.
    static QStringList programNames();
    // The game in the folder with capitals, and the colour of the narrow drawing.
    QString mixedCaseProgram() const;
    static QColor narrowIconColour();

    const QString root;
    const QString home;
    const QString userData; // XDG_DATA_HOME
    const QString flatpak;  // Flatpak's exports
    const QString system;   // /usr/share
    const QString bin;      // /usr/bin

private:
    EnvironmentOverride m_environment;
    bool m_ready = false;
};
