/*
 * Builds a small Linux file tree below a root and points HOME and the XDG data variables into it,
 * so that a scan of the applications folders finds the test's programs. The constructor lays out
 * the folders, the environment and the icon theme; addPrograms() then adds scripts, desktop
 * entries and icons. The static and const getters give the names, path and colour that match what
 * addPrograms() writes.
 */
#include "linuxhome.h"

#include "testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

namespace {

// Encodes the picture in memory; 48 x 48 is the size the theme's index declares for its fixed
// folders.
QByteArray squarePng(const QColor &colour)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// The members are set in the order the header declares them, so home exists before userData is
// built from it: root "/tmp/x" gives "/tmp/x/home/player/.local/share".
LinuxHome::LinuxHome(const QString &r)
    : root(r), home(r + "/home/player"), userData(home + "/.local/share"),
      flatpak(r + "/var/lib/flatpak/exports/share"), system(r + "/usr/share"), bin(r + "/usr/bin")
{
    // The machine's own MIME database (Qt needs one to tell a file's type, hence its icon),
    // without the machine's programs.
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime/mime.cache");
    // The link below needs this folder. The lookup above has to come before the environment
    // changes, since afterwards it would search the new root and miss the machine's database.
    QDir().mkpath(system);
    if (!mime.isEmpty())
        QFile::link(QFileInfo(mime).absolutePath(), system + "/mime");
    m_environment.set("HOME", home);
    m_environment.set("XDG_DATA_HOME", userData);
    // The order is one of preference: Flatpak's exports before the local share and the system's,
    // and XDG_DATA_HOME before all three.
    m_environment.set("XDG_DATA_DIRS", flatpak + ":" + root + "/usr/local/share:" + system);
    for (const QString &folder : {userData, root + "/usr/local/share", system, bin})
        QDir().mkpath(folder);

    // The theme: square icons, a narrow drawing, and the icons of file types.
    m_ready =
        TestFiles::write(
            system + "/icons/hicolor/index.theme",
            "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,48x48/mimetypes,scalable/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n\n"
            "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
            "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n") &&
        TestFiles::write(system + "/icons/hicolor/48x48/mimetypes/application-x-executable.png",
                         squarePng(QColor(90, 90, 90))) &&
        TestFiles::write(system + "/icons/hicolor/48x48/mimetypes/text-x-script.png",
                         squarePng(QColor(60, 120, 60)));
}

// extra is appended as it stands, so its lines bring their own newlines. exec is not quoted here:
// a caller whose path holds blanks adds the quotes.
QByteArray LinuxHome::desktopEntry(const QString &name, const QString &exec, const QString &extra)
{
    return ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + extra)
        .toUtf8();
}

bool LinuxHome::addPrograms()
{
    // Because &= does not short-circuit, each file is still tried after one has failed, and the
    // result stays false from the first failure on.
    bool written = true;
    // The programs are a shebang line and nothing more: they exist and may be run, but do nothing.
    written &= TestFiles::write(bin + "/flatpak", "#!/bin/sh\n", TestFiles::kExecutable);
    written &= TestFiles::write(bin + "/orbit-racer", "#!/bin/sh\n", TestFiles::kExecutable);
    written &= TestFiles::write(bin + "/velmar-sketch", "#!/bin/sh\n", TestFiles::kExecutable);
    // Flatpak's own entries: both start flatpak.
    written &= TestFiles::write(
        flatpak + "/applications/com.valvesoftware.Steam.desktop",
        desktopEntry("Steam",
                     bin + "/flatpak run --branch=stable --arch=x86_64 --command=steam "
                           "--file-forwarding com.valvesoftware.Steam @@u %U @@",
                     "Icon=com.valvesoftware.Steam\n"));
    // This entry starts the same file as the one before; the --command value and the application
    // id are what tell the two programs apart.
    written &= TestFiles::write(
        flatpak + "/applications/org.example.Notes.desktop",
        desktopEntry("Notes",
                     bin + "/flatpak run --branch=stable --arch=x86_64 --command=notes "
                           "org.example.Notes",
                     "Icon=org.example.Notes\n"));
    // One program twice, the user's copy with other arguments: they fold.
    written &= TestFiles::write(
        system + "/applications/orbit-racer.desktop",
        desktopEntry("Orbit Racer", bin + "/orbit-racer %U", "Icon=orbit-racer\n"));
    // Both entries lead to bin/orbit-racer, and programNames() has the plain name alone for them.
    written &= TestFiles::write(
        userData + "/applications/orbit-racer-fast.desktop",
        desktopEntry("Orbit Racer (fast)", bin + "/orbit-racer --fast", "Icon=orbit-racer\n"));
    // An entry that an editor saved with a byte-order mark.
    written &= TestFiles::write(
        userData + "/applications/velmar-sketch.desktop",
        "\xef\xbb\xbf" + desktopEntry("Sketch", bin + "/velmar-sketch", "Icon=velmar-sketch\n"));
    // A game that its installer put in a folder of the user's, with the entry it wrote.
    written &= TestFiles::write(mixedCaseProgram(), "#!/bin/sh\n", TestFiles::kExecutable);
    written &=
        TestFiles::write(home + "/Games/Star Hopper/Icon.png", squarePng(QColor(0, 90, 200)));
    // The quotes in Exec keep the path whole; without them the program would end at "Games/Star".
    // Icon is an absolute path here, not a name to look up in the theme, and takes no quotes.
    written &= TestFiles::write(userData + "/applications/star-hopper.desktop",
                                desktopEntry("Star Hopper", "\"" + mixedCaseProgram() + "\"",
                                             "Icon=" + home + "/Games/Star Hopper/Icon.png\n"));

    // No index.theme is written beside these two icons: the one under system describes the hicolor
    // theme's folders for every data folder that holds a part of it.
    written &= TestFiles::write(flatpak + "/icons/hicolor/48x48/apps/com.valvesoftware.Steam.png",
                                squarePng(QColor(20, 40, 80)));
    written &= TestFiles::write(flatpak + "/icons/hicolor/48x48/apps/org.example.Notes.png",
                                squarePng(QColor(240, 200, 0)));
    written &= TestFiles::write(system + "/icons/hicolor/48x48/apps/velmar-sketch.png",
                                squarePng(QColor(0, 160, 0)));
    // A thin bar in the middle of 16 x 48.
    written &=
        TestFiles::write(system + "/icons/hicolor/scalable/apps/orbit-racer.svg",
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"48\" "
                         "viewBox=\"0 0 16 48\"><rect x=\"5\" y=\"12\" width=\"6\" height=\"24\" "
                         "fill=\"" +
                             narrowIconColour().name().toUtf8() + "\"/></svg>\n");
    return written;
}

// Five names for the six entries addPrograms() writes, in alphabetical order.
QStringList LinuxHome::programNames()
{
    return {"Notes", "Orbit Racer", "Sketch", "Star Hopper", "Steam"};
}

QString LinuxHome::mixedCaseProgram() const
{
    return home + "/Games/Star Hopper/StarHopper.x86_64";
}

// addPrograms() writes this into the SVG as "#c81e1e", so a test can look for the same colour in
// the drawn icon.
QColor LinuxHome::narrowIconColour()
{
    return QColor(200, 30, 30);
}
