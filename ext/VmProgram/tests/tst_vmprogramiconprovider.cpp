#include <logcapture.h>
#include <native/nativefolders.h>
#include <osfixture.h>
#include <osfolders.h>
#include <programicons.h>
#include <sim/simfolders.h>
#include <sim/simpackages.h>
#include <sim/simsession.h>
#include <testfiles.h>
#include <vmappsetting.h>
#include <vmprogramiconprovider.h>
#include <vmsecurity.h>

#include <QBuffer>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTemporaryDir>
#include <QtEndian>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <future>

// The colours of the fixture icons; each icon shows which source it came from.
namespace Colour {
const QColor themeIcon(255, 0, 255);       // in the platform's theme
const QColor hicolorIcon(0, 160, 0);       // only in hicolor
const QColor hicolorShadowed(200, 200, 0); // in hicolor and in the theme
const QColor pixmapIcon(255, 128, 0);      // in a pixmaps folder
const QColor desktopType(90, 90, 90);      // the desktop entry file type's icon
const QColor textType(0, 0, 200);          // the plain text file type's icon
const QColor pngType(0, 200, 200);         // the PNG file type's icon
const QColor file(220, 0, 0);              // the content of an icon file
const QColor changed(0, 0, 0);             // a file's content after it changed
const QColor bar(0, 90, 200);              // a narrow or wide icon's picture
} // namespace Colour

class TestVmProgramIconProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void desktopEntries_data();
    void desktopEntries();
    void picturesOfTheirOwnShape_data();
    void picturesOfTheirOwnShape();
    void fileIcons_data();
    void fileIcons();
    void programFileIcons_data();
    void programFileIcons();
    void programFileIconsFollowTheFolders();
    void programFileIconsNatively_data();
    void programFileIconsNatively();
    void icoFiles_data();
    void icoFiles();
    void idsAndCacheHits();
    void failedLoadsAreNotCached();
    void leastRecentlyUsedIsEvicted();
    void packagedLogos_data();
    void packagedLogos();
    void packagedFailuresAtEachLevel();
    void packagedScopeFollowsElevation();
    void responseFinishesWhenTaskIsDropped();
    void cancelledResponseFinishesAtOnce();
    void engineLetsGoOfResponseOfGoneImage();
    void qmlImages();

private:
    // Requests id and waits for the response; the image it carries (null for none).
    QImage request(const QString &id);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool writeImage(const QString &name, const QImage &image, const char *format = "PNG");

    QTemporaryDir m_dir;
    OsFixture m_os;
    std::unique_ptr<VmProgramIconProvider> m_provider;
};

namespace {

QImage filled(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A transparent canvas with an opaque rectangle.
QImage drawn(int width, int height, const QRect &rect, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixelColor(x, y, colour);
    }
    return image;
}

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qWarning() << "can't encode" << format << writer.errorString();
    return bytes;
}

// An icon file holding one image per entry, in order. Qt writes single-image icon files; the
// entries of several are joined under one directory.
QByteArray icoFile(const QList<QImage> &images)
{
    QByteArray directory;
    QByteArray data;
    const int headerSize = 6 + 16 * int(images.size());
    for (const QImage &image : images) {
        const QByteArray single = encoded(image, "ico");
        QByteArray entry = single.mid(6, 16);
        const quint32 offset = qFromLittleEndian<quint32>(single.constData() + 18);
        const quint32 size = qFromLittleEndian<quint32>(single.constData() + 14);
        qToLittleEndian<quint32>(quint32(headerSize + data.size()), entry.data() + 12);
        directory += entry;
        data += single.mid(offset, size);
    }
    QByteArray header(6, '\0');
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), header.data() + 4);
    return header + directory + data;
}

// An icon file of count directory entries: the first `small` of them a 16 x 16 image, the
// others one 64 x 64 image (each image's data stored once).
QByteArray manyEntries(int count, int small)
{
    const QByteArray one16 = icoFile({filled(16, 16, Colour::changed)});
    const QByteArray one64 = icoFile({filled(64, 64, Colour::file)});
    const int headerSize = 6 + 16 * count;
    QByteArray header(6, '\0');
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(quint16(count), header.data() + 4);
    QByteArray directory;
    for (int i = 0; i < count; ++i) {
        QByteArray entry = (i < small ? one16 : one64).mid(6, 16);
        qToLittleEndian<quint32>(quint32(headerSize + (i < small ? 0 : one16.size() - 22)),
                                 entry.data() + 12);
        directory += entry;
    }
    return header + directory + one16.mid(22) + one64.mid(22);
}

const char *const kIndexTheme = R"([Icon Theme]
Name=%1
Comment=Test fixture
Inherits=%2
Directories=48x48/apps,48x48/mimetypes,256x256/apps,scalable/apps

[48x48/apps]
Size=48
Context=Applications
Type=Fixed

[256x256/apps]
Size=256
Context=Applications
Type=Fixed

[scalable/apps]
Size=48
MinSize=8
MaxSize=512
Context=Applications
Type=Scalable

[48x48/mimetypes]
Size=48
Context=MimeTypes
Type=Fixed
)";

// A drawing of a canvas with one filled rectangle.
QByteArray svgFile(const QSize &canvas, const QRect &rect, const QColor &colour)
{
    return QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                   "viewBox=\"0 0 %1 %2\"><rect x=\"%3\" y=\"%4\" width=\"%5\" "
                   "height=\"%6\" fill=\"%7\"/></svg>\n")
        .arg(canvas.width())
        .arg(canvas.height())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(colour.name())
        .toUtf8();
}

// The narrow and wide pictures: a bar in the middle of its canvas, too thin to fill half of a
// row or column, and nowhere near the canvas's top-left corner.
const QSize kNarrowCanvas(64, 192);
const QRect kNarrowBar(24, 48, 16, 96);
const QSize kWideCanvas(192, 64);
const QRect kWideBar(48, 24, 96, 16);

} // namespace

void TestVmProgramIconProvider::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A small icon theme world: a platform theme "Velmarfixture" that inherits hicolor,
    // hicolor itself with the file type icons, and a pixmaps folder.
    const QString share = path("share");
    const auto icon = [&](const QString &file, const QColor &colour) {
        return TestFiles::write(share + QLatin1Char('/') + file,
                                encoded(filled(48, 48, colour), "PNG"));
    };
    QVERIFY(TestFiles::write(share + "/icons/hicolor/index.theme",
                             QString(kIndexTheme).arg("Hicolor", "").toUtf8()));
    QVERIFY(TestFiles::write(share + "/icons/Velmarfixture/index.theme",
                             QString(kIndexTheme).arg("Velmarfixture", "hicolor").toUtf8()));
    QVERIFY(icon("icons/Velmarfixture/48x48/apps/velmar-both.png", Colour::themeIcon));
    QVERIFY(icon("icons/hicolor/48x48/apps/velmar-both.png", Colour::hicolorShadowed));
    QVERIFY(icon("icons/hicolor/48x48/apps/velmar-hicolor-only.png", Colour::hicolorIcon));
    QVERIFY(icon("icons/hicolor/48x48/mimetypes/application-x-desktop.png", Colour::desktopType));
    QVERIFY(icon("icons/hicolor/48x48/mimetypes/text-plain.png", Colour::textType));
    QVERIFY(icon("icons/hicolor/48x48/mimetypes/image-png.png", Colour::pngType));
    QVERIFY(icon("pixmaps/velmar-pixmap.png", Colour::pixmapIcon));
    QVERIFY(TestFiles::write(
        share + "/icons/hicolor/256x256/apps/velmar-narrow.png",
        encoded(drawn(kNarrowCanvas.width(), kNarrowCanvas.height(), kNarrowBar, Colour::bar),
                "PNG")));
    QVERIFY(TestFiles::write(
        share + "/icons/hicolor/256x256/apps/velmar-wide.png",
        encoded(drawn(kWideCanvas.width(), kWideCanvas.height(), kWideBar, Colour::bar), "PNG")));
    QVERIFY(TestFiles::write(share + "/icons/hicolor/scalable/apps/velmar-narrow-drawing.svg",
                             svgFile(kNarrowCanvas, kNarrowBar, Colour::bar)));
    // The system's folder stays, after the fixture: its MIME database names the file types.
    qputenv("XDG_DATA_DIRS", (share + ":/usr/share").toLocal8Bit());
    qputenv("XDG_DATA_HOME", path("home-share").toLocal8Bit());
    // What a desktop's platform theme would have set.
    QIcon::setThemeName("Velmarfixture");
}

void TestVmProgramIconProvider::init()
{
    m_os = OsFixture::install();
    VmSecurity::resetForTest();
    m_provider = std::make_unique<VmProgramIconProvider>();
}

void TestVmProgramIconProvider::cleanup()
{
    m_provider.reset();
    QThreadPool::globalInstance()->waitForDone();
}

void TestVmProgramIconProvider::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
}

QImage TestVmProgramIconProvider::request(const QString &id)
{
    return ProgramIcons::request(*m_provider, id, QSize(16, 16));
}

bool TestVmProgramIconProvider::writeImage(const QString &name, const QImage &image,
                                           const char *format)
{
    return TestFiles::write(path(name), encoded(image, format));
}

void TestVmProgramIconProvider::desktopEntries_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QSize>("size");
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Example\nExec=example\n";
    const QByteArray dir = m_dir.path().toUtf8();
    const QSize icon(48, 48);
    QTest::newRow("theme icon before hicolor's") << head + "Icon=velmar-both\n"
                                                 << Colour::themeIcon << icon;
    QTest::newRow("hicolor as fallback") << head + "Icon=velmar-hicolor-only\n"
                                         << Colour::hicolorIcon << icon;
    QTest::newRow("pixmaps folder") << head + "Icon=velmar-pixmap\n" << Colour::pixmapIcon << icon;
    QTest::newRow("icon file") << head + "Icon=" + dir + "/files/red.png\n" << Colour::file << icon;
    QTest::newRow("escaped blank in the file name")
        << head + "Icon=" + dir + "/files/with\\sblank.png\n"
        << Colour::file << icon;
    QTest::newRow("icon file of the .ico kind") << head + "Icon=" + dir + "/files/entry.ico\n"
                                                << Colour::file << QSize(64, 64);
    QTest::newRow("large icon scaled to 100 px") << head + "Icon=" + dir + "/files/large.png\n"
                                                 << Colour::file << QSize(100, 50);
    QTest::newRow("small icon in a large canvas's corner")
        << head + "Icon=" + dir + "/files/corner.png\n"
        << Colour::file << QSize(48, 48);
    QTest::newRow("unknown name: the entry's own file icon") << head + "Icon=velmar-none\n"
                                                             << Colour::desktopType << icon;
    QTest::newRow("missing icon file: the entry's own file icon")
        << head + "Icon=" + dir + "/files/none.png\n"
        << Colour::desktopType << icon;
    QTest::newRow("Icon naming a device: not read") << head + "Icon=/dev/zero\n"
                                                    << Colour::desktopType << icon;
    QTest::newRow("no Icon key") << head << Colour::desktopType << icon;
    QTest::newRow("Icon of another group only")
        << head + "\n[Desktop Action Other]\nIcon=velmar-both\n"
        << Colour::desktopType << icon;
    QTest::newRow("line ends with carriage returns")
        << QByteArray("[Desktop Entry]\r\nIcon=velmar-hicolor-only\r\n") << Colour::hicolorIcon
        << icon;
}

void TestVmProgramIconProvider::desktopEntries()
{
    QFETCH(QByteArray, entry);
    QFETCH(QColor, colour);
    QFETCH(QSize, size);
    QVERIFY(writeImage("files/red.png", filled(48, 48, Colour::file)));
    QVERIFY(writeImage("files/with blank.png", filled(48, 48, Colour::file)));
    QVERIFY(writeImage("files/large.png", filled(256, 128, Colour::file)));
    QVERIFY(writeImage("files/corner.png", drawn(256, 256, QRect(0, 0, 32, 32), Colour::file)));
    QVERIFY(TestFiles::write(path("files/entry.ico"), icoFile({filled(32, 32, Colour::changed),
                                                               filled(64, 64, Colour::file)})));

    const QString file = path("apps/example.desktop");
    QVERIFY(TestFiles::write(file, entry));
    const QImage image = request(file);
    QCOMPARE(image.size(), size);
    QCOMPARE(centre(image), colour);
}

void TestVmProgramIconProvider::picturesOfTheirOwnShape_data()
{
    QTest::addColumn<QString>("icon"); // the Icon key
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRect>("bar");
    QTest::newRow("narrow theme icon") << "velmar-narrow" << kNarrowCanvas << kNarrowBar;
    QTest::newRow("wide theme icon") << "velmar-wide" << kWideCanvas << kWideBar;
    QTest::newRow("narrow scalable theme icon")
        << "velmar-narrow-drawing" << kNarrowCanvas << kNarrowBar;
    QTest::newRow("narrow drawing file") << path("files/narrow.svg") << kNarrowCanvas << kNarrowBar;
    QTest::newRow("wide drawing file") << path("files/wide.svg") << kWideCanvas << kWideBar;
}

void TestVmProgramIconProvider::picturesOfTheirOwnShape()
{
    // Theme icons and drawings narrower than tall (or the reverse) keep their whole picture,
    // centred in a square of their larger side, as large as a square icon would be.
    QFETCH(QString, icon);
    QFETCH(QSize, canvas);
    QFETCH(QRect, bar);
    QVERIFY(TestFiles::write(path("files/narrow.svg"),
                             svgFile(kNarrowCanvas, kNarrowBar, Colour::bar)));
    QVERIFY(TestFiles::write(path("files/wide.svg"), svgFile(kWideCanvas, kWideBar, Colour::bar)));
    const QString file = path("apps/shaped.desktop");
    QVERIFY(TestFiles::write(
        file, "[Desktop Entry]\nType=Application\nName=Shaped\nExec=shaped\nIcon=" + icon.toUtf8() +
                  "\n"));
    const QImage image = request(file);
    QCOMPARE(image.size(), QSize(100, 100));
    QCOMPARE(centre(image), Colour::bar);
    // Undistorted and in the middle: the visible part is the bar at the square's scale.
    const double scale = 100.0 / std::max(canvas.width(), canvas.height());
    const QRect visible = ProgramIcons::visibleBounds(image);
    QVERIFY2(std::abs(visible.width() - bar.width() * scale) <= 2,
             qPrintable(QString::number(visible.width())));
    QVERIFY2(std::abs(visible.height() - bar.height() * scale) <= 2,
             qPrintable(QString::number(visible.height())));
    QVERIFY(std::abs(visible.center().x() - 49.5) <= 1.5);
    QVERIFY(std::abs(visible.center().y() - 49.5) <= 1.5);
}

void TestVmProgramIconProvider::fileIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour"); // invalid: no image
    QTest::newRow("a text file") << "docs/notes.txt" << Colour::textType;
    // Not read as icon files: "ico" is in the folder or file name, not the suffix.
    QTest::newRow("picture in an icons folder") << "icons/picture.png" << Colour::pngType;
    QTest::newRow("ico inside the name") << "docs/unicorn.txt" << Colour::textType;
    QTest::newRow("missing file") << "docs/none.txt" << QColor();
}

void TestVmProgramIconProvider::fileIcons()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QVERIFY(TestFiles::write(path("docs/notes.txt"), "notes\n"));
    QVERIFY(TestFiles::write(path("docs/unicorn.txt"), "unicorn\n"));
    QVERIFY(writeImage("icons/picture.png", filled(48, 48, Colour::file)));

    LogCapture log;
    const QImage image = request(path(name));
    if (!colour.isValid()) {
        QVERIFY(image.isNull());
        QCOMPARE(log.count("[FAIL] can't get program icon for \"" + path(name) + "\""), 1);
        return;
    }
    QCOMPARE(centre(image), colour);
    QVERIFY(!log.contains("[FAIL]"));
}

void TestVmProgramIconProvider::programFileIcons_data()
{
    // Entries of the start menus ("common/" the system's, "user/" the user's) with their text,
    // where %BIN% is the folder of the program files; the program file asked for; the colour
    // of the icon given.
    QTest::addColumn<QStringList>("entries"); // file, text, file, text, ...
    QTest::addColumn<QString>("program");
    QTest::addColumn<QColor>("colour");
    // Entries keep their paths in lower case: the file may be asked for so.
    QTest::addColumn<bool>("lowerCase");
    const QString head = "[Desktop Entry]\nType=Application\nName=Racer\n";
    const QString racer = head + "Exec=%BIN%/racer %U\n";
    QTest::newRow("entry with a theme icon")
        << QStringList{"common/racer.desktop", racer + "Icon=velmar-hicolor-only\n"} << "racer"
        << Colour::hicolorIcon << false;
    QTest::newRow("entry with an icon file, quoted Exec")
        << QStringList{"common/racer.desktop",
                       head + "Exec=\"%BIN%/My Racer\" --fast\nIcon=%FILES%/red.png\n"}
        << "My Racer" << Colour::file << false;
    QTest::newRow("entry runs a link to the file")
        << QStringList{"common/racer.desktop",
                       head + "Exec=\"%BIN%/Racer Link\"\nIcon=velmar-hicolor-only\n"}
        << "racer" << Colour::hicolorIcon << false;
    QTest::newRow("file asked for in lower case")
        << QStringList{"common/racer.desktop",
                       head + "Exec=%BIN%/CamelRacer\nIcon=velmar-hicolor-only\n"}
        << "CamelRacer" << Colour::hicolorIcon << true;
    QTest::newRow("entry in a folder below")
        << QStringList{"common/Games/racer.desktop", racer + "Icon=velmar-pixmap\n"} << "racer"
        << Colour::pixmapIcon << false;
    QTest::newRow("entry kept out of menus still names it")
        << QStringList{"common/racer.desktop", racer + "NoDisplay=true\nIcon=velmar-pixmap\n"}
        << "racer" << Colour::pixmapIcon << false;
    QTest::newRow("the user's entry before the system's")
        << QStringList{"common/racer.desktop", racer + "Icon=velmar-hicolor-only\n",
                       "user/racer.desktop", racer + "Icon=velmar-pixmap\n"}
        << "racer" << Colour::pixmapIcon << false;
    QTest::newRow("the user's hidden entry deletes the system's")
        << QStringList{"common/racer.desktop", racer + "Icon=velmar-hicolor-only\n",
                       "user/racer.desktop", racer + "Hidden=true\n"}
        << "racer" << Colour::textType << false;
    QTest::newRow("an entry without an icon leaves it to the next")
        << QStringList{"common/a-racer.desktop", racer, "common/b-racer.desktop",
                       racer + "Icon=velmar-pixmap\n"}
        << "racer" << Colour::pixmapIcon << false;
    QTest::newRow("the first entry of several")
        << QStringList{"common/b-racer.desktop", racer + "Icon=velmar-pixmap\n",
                       "common/a-racer.desktop", racer + "Icon=velmar-hicolor-only\n"}
        << "racer" << Colour::hicolorIcon << false;
    QTest::newRow("a link entry runs nothing")
        << QStringList{"common/racer.desktop",
                       "[Desktop Entry]\nType=Link\nExec=%BIN%/racer\nIcon=velmar-pixmap\n"}
        << "racer" << Colour::textType << false;
    QTest::newRow("an entry of another program")
        << QStringList{"common/racer.desktop", racer + "Icon=velmar-pixmap\n"} << "other"
        << Colour::textType << false;
    QTest::newRow("no entries: the file's type")
        << QStringList{} << "racer" << Colour::textType << false;
}

// A program file has no icon of its own here: it shows the icon of the desktop entry of the
// start menus that runs it, as the desktop shows it; without one, its file type's.
void TestVmProgramIconProvider::programFileIcons()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, program);
    QFETCH(QColor, colour);
    QFETCH(bool, lowerCase);
    QDir(path("drives")).removeRecursively();
    m_os.world->folders().setDriveRoot(path("drives"));
    QVERIFY(writeImage("files/red.png", filled(48, 48, Colour::file)));
    for (const char *name : {"racer", "My Racer", "CamelRacer", "other"})
        QVERIFY(TestFiles::write(path("bin/") + name, "a program\n"));
    QFile::remove(path("bin/Racer Link"));
    QVERIFY(QFile::link(path("bin/racer"), path("bin/Racer Link")));

    const QString common = Os::folders().localFolders(OsFolders::CommonPrograms).value(0);
    const QString user = Os::folders().localFolders(OsFolders::UserPrograms).value(0);
    QVERIFY(!common.isEmpty() && !user.isEmpty());
    for (qsizetype i = 0; i + 1 < entries.size(); i += 2) {
        QString file = entries.at(i);
        file.replace("common/", common + "/").replace("user/", user + "/");
        QString text = entries.at(i + 1);
        text.replace("%BIN%", path("bin")).replace("%FILES%", path("files"));
        QVERIFY(TestFiles::write(file, text.toUtf8()));
    }
    const QString asked = path("bin/" + program);
    QCOMPARE(centre(request(lowerCase ? asked.toLower() : asked)), colour);
}

void TestVmProgramIconProvider::programFileIconsFollowTheFolders()
{
    // The entries read for one icon serve the next, until the folders change.
    m_os.world->folders().setDriveRoot(path("drives-later"));
    const QString common = Os::folders().localFolders(OsFolders::CommonPrograms).value(0);
    QVERIFY(TestFiles::write(path("later/first"), "a program\n"));
    QVERIFY(TestFiles::write(path("later/second"), "a program\n"));
    const auto entry = [&](const QString &name, const QString &icon) {
        return TestFiles::write(
            common + "/Games/" + name + ".desktop",
            ("[Desktop Entry]\nExec=" + path("later/" + name) + "\nIcon=" + icon + "\n").toUtf8());
    };
    QDir().mkpath(common + "/Games");
    QCOMPARE(centre(request(path("later/first"))), Colour::textType);
    // Added below a folder read before: seen at the next icon.
    QVERIFY(entry("second", "velmar-pixmap"));
    QCOMPARE(centre(request(path("later/second"))), Colour::pixmapIcon);
    QVERIFY(entry("first", "velmar-hicolor-only"));
    // Not loaded before (another index): the entry added now shows.
    QCOMPARE(centre(request(path("later/first") + "?i=1")), Colour::hicolorIcon);
}

void TestVmProgramIconProvider::programFileIconsNatively_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("picture"); // the file the entry's Icon names, or leads to
    // Debian's own entries: openbox's names its program through the search path and a theme
    // icon that only the pixmaps folder has, and is kept out of menus; Python's names both by
    // their paths.
    QTest::newRow("openbox") << "/usr/bin/openbox"
                             << "/usr/share/pixmaps/openbox.png";
    QTest::newRow("python3.11") << "/usr/bin/python3.11"
                                << "/usr/share/pixmaps/python3.11.xpm";
}

void TestVmProgramIconProvider::programFileIconsNatively()
{
    QFETCH(QString, program);
    QFETCH(QString, picture);
    if (!QFileInfo::exists(program))
        QSKIP("not installed here");
    // The system's applications folder among the XDG data folders, as on a desktop.
    Os::setFolders(std::make_shared<NativeFolders>());
    QVERIFY(
        Os::folders().localFolders(OsFolders::CommonPrograms).contains("/usr/share/applications"));
    const QImage expected(picture);
    QVERIFY(!expected.isNull());
    const QImage image = request(program);
    QCOMPARE(image.size(), expected.size());
    QCOMPARE(centre(image), centre(expected));
}

void TestVmProgramIconProvider::icoFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size"); // 0 x 0: no image
    const auto sized = [](QList<int> widths) {
        QList<QImage> images;
        for (int w : widths)
            images.append(filled(w, w, w == 64 ? Colour::file : Colour::changed));
        return icoFile(images);
    };
    QTest::newRow("exactly 64 wins") << "a.ico" << sized({16, 48, 64, 128}) << QSize(64, 64);
    QTest::newRow("nearest to 64") << "a.ico" << sized({16, 48, 100}) << QSize(48, 48);
    QTest::newRow("first of equally near") << "a.ico" << sized({32, 96}) << QSize(32, 32);
    QTest::newRow("only a large one, scaled") << "a.ico" << sized({256}) << QSize(100, 100);
    QTest::newRow("suffix in capitals") << "A.ICO" << sized({64}) << QSize(64, 64);
    QTest::newRow("PNG bytes under the suffix")
        << "png.ico" << encoded(filled(200, 100, Colour::file), "PNG") << QSize(100, 50);
    QTest::newRow("broken icon file")
        << "broken.ico" << QByteArray("\0\0\1\0\5\0garbage", 13) << QSize(0, 0);
    QTest::newRow("truncated icon file") << "cut.ico" << sized({16, 64}).left(40) << QSize(0, 0);
    QTest::newRow("empty file") << "empty.ico" << QByteArray() << QSize(0, 0);
    // A crafted directory of 65,535 entries: the first 64 are looked at, no more.
    QTest::newRow("65535 entries, the 64th fits")
        << "many.ico" << manyEntries(65535, 63) << QSize(64, 64);
    QTest::newRow("65535 entries, the 65th fits")
        << "many.ico" << manyEntries(65535, 64) << QSize(16, 16);
}

void TestVmProgramIconProvider::icoFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QVERIFY(TestFiles::write(path("ico/" + name), bytes));

    LogCapture log;
    const QImage image = request(path("ico/" + name));
    QCOMPARE(image.size(), size);
    QCOMPARE(log.count("[FAIL] can't get program icon for"), size.isEmpty() ? 1 : 0);
}

void TestVmProgramIconProvider::idsAndCacheHits()
{
    // The cached icon shows itself: the file changes after it was loaded, a hit still gives
    // the old content.
    const QString file = path("My Games/a#b.ico");
    const auto content = [&](const QColor &colour) {
        return TestFiles::write(file, icoFile({filled(64, 64, colour)}));
    };
    QString id = file;
    id.replace(" ", "%20").replace("#", "%23");
    QVERIFY(id.startsWith('/')); // ids keep the path's leading "/"

    QVERIFY(content(Colour::file));
    QCOMPARE(centre(request(id + "?i=2&v=1.0")), Colour::file);
    QVERIFY(content(Colour::changed));
    QCOMPARE(centre(request(id + "?i=2&v=1.0")), Colour::file);    // hit
    QCOMPARE(centre(request(id + "?v=1.0&i=2")), Colour::file);    // the order of items is free
    QCOMPARE(centre(request(file + "?i=2")), Colour::file);        // no version takes any
    QCOMPARE(centre(request(id + "?i=3&v=1.0")), Colour::changed); // another index: miss

    // Index 0: no "i", an "i" that is no number or beyond int all share one entry.
    QCOMPARE(centre(request(id)), Colour::changed);
    QVERIFY(content(Colour::hicolorIcon));
    QCOMPARE(centre(request(id + "?i=x")), Colour::changed);
    QCOMPARE(centre(request(id + "?i=99999999999")), Colour::changed);
    QCOMPARE(centre(request(id + "?i=0")), Colour::changed);

    // Another version loads again and replaces the entry.
    QCOMPARE(centre(request(id + "?i=2&v=2.0")), Colour::hicolorIcon);
    QVERIFY(content(Colour::themeIcon));
    QCOMPARE(centre(request(id + "?i=2&v=2.0")), Colour::hicolorIcon);
    QCOMPARE(centre(request(id + "?i=2")), Colour::hicolorIcon);
    QCOMPARE(centre(request(id + "?i=2&v=1.0")), Colour::themeIcon);

    // Each provider has its own cache.
    m_provider = std::make_unique<VmProgramIconProvider>();
    QVERIFY(content(Colour::pixmapIcon));
    QCOMPARE(centre(request(id + "?i=2&v=1.0")), Colour::pixmapIcon);
}

void TestVmProgramIconProvider::failedLoadsAreNotCached()
{
    const QString file = path("later/late.ico");
    QVERIFY(request(file).isNull());
    QVERIFY(TestFiles::write(file, icoFile({filled(64, 64, Colour::file)})));
    QCOMPARE(centre(request(file)), Colour::file);
}

void TestVmProgramIconProvider::leastRecentlyUsedIsEvicted()
{
    const QString file = path("lru/icon.ico");
    QVERIFY(TestFiles::write(file, icoFile({filled(16, 16, Colour::file)})));
    const auto id = [&](int i) { return file + "?i=" + QString::number(i); };
    for (int i = 0; i < VmProgramIconProvider::kCacheSize; ++i)
        QCOMPARE(centre(request(id(i))), Colour::file);
    QCOMPARE(centre(request(id(0))), Colour::file); // a hit: now the most recently used
    QCOMPARE(centre(request(id(VmProgramIconProvider::kCacheSize))), Colour::file);
    QVERIFY(TestFiles::write(file, icoFile({filled(16, 16, Colour::changed)})));
    QCOMPARE(centre(request(id(0))), Colour::file);    // kept
    QCOMPARE(centre(request(id(2))), Colour::file);    // kept
    QCOMPARE(centre(request(id(1))), Colour::changed); // dropped by the 257th icon
}

namespace {

const QString kFullName = QStringLiteral("Velmar.Fixture_1.0.0.0_x64__fixture");

// Holds the global pool's only thread until release, so loading tasks wait; the pool gets its
// threads back when this goes.
class BlockedPool
{
public:
    BlockedPool() : m_pool(QThreadPool::globalInstance()), m_threads(m_pool->maxThreadCount())
    {
        m_pool->setMaxThreadCount(1);
        m_pool->start([released = m_release.get_future().share()] { released.wait(); });
    }
    ~BlockedPool()
    {
        release();
        m_pool->waitForDone();
        m_pool->setMaxThreadCount(m_threads);
    }
    BlockedPool(const BlockedPool &) = delete;
    BlockedPool &operator=(const BlockedPool &) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }
    void releaseAndWait()
    {
        release();
        m_pool->waitForDone();
    }

private:
    QThreadPool *m_pool;
    int m_threads;
    std::promise<void> m_release;
    bool m_released = false;
};

} // namespace

void TestVmProgramIconProvider::packagedLogos_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QSize>("size"); // 0 x 0: no image
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("warning"); // the package failure logged, if any
    QTest::newRow("full logo, scaled") << "" << QSize(100, 100) << Colour::file << "";
    QTest::newRow("narrow logo: the centre 40 %") << "?i=1" << QSize(90, 90) << Colour::file << "";
    QTest::newRow("invisible logo: the centre 40 %")
        << "?i=2&v=1.0.0.0" << QSize(90, 90) << QColor(Qt::transparent) << "";
    QTest::newRow("half-width logo is whole")
        << "?i=3" << QSize(100, 100) << QColor(Qt::transparent) << "";
    QTest::newRow("unreadable entry")
        << "?i=4" << QSize(0, 0) << QColor() << " err: -5 reason: \"entry unreadable\"";
    QTest::newRow("logo stream fails")
        << "?i=5" << QSize(0, 0) << QColor() << " err: -9 reason: \"stream failed\"";
    QTest::newRow("logo is no image") << "?i=6" << QSize(0, 0) << QColor() << " unknown error";
    QTest::newRow("index beyond the app list") << "?i=7" << QSize(0, 0) << QColor() << "";
    QTest::newRow("negative index") << "?i=-1" << QSize(0, 0) << QColor() << "";
}

void TestVmProgramIconProvider::packagedLogos()
{
    QFETCH(QString, query);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QFETCH(QString, warning);

    QVERIFY(writeImage("logos/full.png", filled(225, 225, Colour::file)));
    QVERIFY(writeImage("logos/narrow.png", drawn(225, 225, QRect(100, 0, 20, 225), Colour::file)));
    QVERIFY(writeImage("logos/invisible.png", drawn(225, 225, QRect(), Colour::file)));
    // Opaque from column 56 to 168: exactly half the width (112) apart, not less.
    QVERIFY(writeImage("logos/half.png", drawn(225, 225, QRect(56, 0, 113, 10), Colour::file)));
    QVERIFY(TestFiles::write(path("logos/broken.png"), "not an image"));
    SimPackages::SimPackage p;
    p.package = {kFullName, {1, 0, 0, 0}, "Velmar Example Publisher"};
    const auto entry = [&](const QString &logo) {
        SimPackages::Entry e;
        e.entry = {"App", "", "Velmar.Fixture!App"};
        e.logoFile = logo.isEmpty() ? QString() : path("logos/" + logo);
        p.entries.append(e);
    };
    entry("full.png");
    entry("narrow.png");
    entry("invisible.png");
    entry("half.png");
    entry("full.png");
    p.entries.last().error = OsPackages::Error{-5, "entry unreadable"};
    entry("full.png");
    p.entries.last().logoError = OsPackages::Error{-9, "stream failed"};
    entry("broken.png");
    m_os.world->packages().addPackage(p);

    LogCapture log;
    const QImage image = request("uwp:" + kFullName + query);
    QCOMPARE(image.size(), size);
    if (!size.isEmpty())
        QCOMPARE(centre(image).alpha() == 0 ? QColor(Qt::transparent) : centre(image), colour);
    QCOMPARE(log.count("[FAIL] can't get program icon for \"uwp:" + kFullName + "\""),
             size.isEmpty() ? 1 : 0);
    if (warning.isEmpty())
        QVERIFY(!log.contains("[FAIL] can't get icon for:"));
    else
        QCOMPARE(log.count("[FAIL] can't get icon for: \"" + kFullName + "\"" + warning), 1);
}

void TestVmProgramIconProvider::packagedFailuresAtEachLevel()
{
    QVERIFY(writeImage("logos/full.png", filled(225, 225, Colour::file)));
    SimPackages::SimPackage p;
    p.package = {kFullName, {1, 0, 0, 0}, "Velmar Example Publisher"};
    SimPackages::Entry e;
    e.logoFile = path("logos/full.png");
    p.entries.append(e);
    SimPackages &packages = m_os.world->packages();
    packages.addPackage(p);
    const QString id = "uwp:" + kFullName;

    LogCapture log;
    p.entriesError = OsPackages::Error{-6, "app list unreadable"};
    packages.addPackage(p);
    QVERIFY(request(id).isNull());
    QCOMPARE(log.count("[FAIL] can't get icon for: \"" + kFullName +
                       "\" err: -6 reason: \"app list unreadable\""),
             1);

    log.clear();
    packages.setError(OsPackages::Error{-7, "manager down"});
    QVERIFY(request(id).isNull());
    QCOMPARE(log.count("[FAIL] can't get icon for: \"" + kFullName +
                       "\" err: -7 reason: \"manager down\""),
             1);

    // Not installed: no image, and only the general warning.
    log.clear();
    packages.setError(std::nullopt);
    packages.removePackage(kFullName);
    QVERIFY(request(id).isNull());
    QVERIFY(!log.contains("can't get icon for:"));
    QCOMPARE(log.count("[FAIL] can't get program icon for"), 1);

    // Mended: the next request loads, nothing failed was cached.
    p.entriesError.reset();
    packages.addPackage(p);
    QCOMPARE(request(id).size(), QSize(100, 100));
}

void TestVmProgramIconProvider::packagedScopeFollowsElevation()
{
    QVERIFY(writeImage("logos/full.png", filled(225, 225, Colour::file)));
    SimPackages::SimPackage p;
    p.package = {kFullName, {1, 0, 0, 0}, "Velmar Example Publisher"};
    p.currentUser = false; // another user's
    SimPackages::Entry e;
    e.logoFile = path("logos/full.png");
    p.entries.append(e);
    m_os.world->packages().addPackage(p);

    QVERIFY(request("uwp:" + kFullName + "?v=1").isNull());
    m_os.world->session().setElevated(true);
    VmSecurity::resetForTest();
    QCOMPARE(request("uwp:" + kFullName + "?v=1").size(), QSize(100, 100));
}

void TestVmProgramIconProvider::responseFinishesWhenTaskIsDropped()
{
    // Keep the pool busy so the loading task waits; the provider goes before it can run.
    BlockedPool pool;

    std::unique_ptr<QQuickImageResponse> response(
        m_provider->requestImageResponse(path("none.ico"), {}));
    auto *icon = qobject_cast<ProgramIconResponse *>(response.get());
    QVERIFY(icon);
    bool finished = false;
    connect(response.get(), &QQuickImageResponse::finished, this, [&] { finished = true; });
    LogCapture log;
    m_provider.reset();
    QVERIFY(!icon->isFinished());
    pool.release();
    QTRY_VERIFY(finished);
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    QVERIFY(!factory);
    pool.releaseAndWait();
    QVERIFY(log.contains("context lost"));
}

void TestVmProgramIconProvider::cancelledResponseFinishesAtOnce()
{
    // The engine frees a response only once it has finished: a cancelled one must not wait for
    // its load, which may end after the engine has gone. The load still fills the cache.
    const QString file = path("late.ico");
    QVERIFY(TestFiles::write(file, icoFile({filled(64, 64, Colour::file)})));
    BlockedPool pool;

    std::unique_ptr<QQuickImageResponse> response(m_provider->requestImageResponse(file, {}));
    auto *icon = qobject_cast<ProgramIconResponse *>(response.get());
    QVERIFY(icon);
    int finished = 0;
    connect(response.get(), &QQuickImageResponse::finished, this, [&] { ++finished; });
    response->cancel();
    QCOMPARE(finished, 1);
    QVERIFY(icon->isFinished());
    QVERIFY(!std::unique_ptr<QQuickTextureFactory>(response->textureFactory()));

    pool.releaseAndWait();
    QCoreApplication::processEvents();
    QCOMPARE(finished, 1);
    QVERIFY(!std::unique_ptr<QQuickTextureFactory>(response->textureFactory()));
    // The icon the cancelled request loaded is there for the next one.
    QCOMPARE(request(file).size(), QSize(64, 64));
}

namespace {

// Counts the responses it hands out and those the engine has freed (both on the engine's
// loader thread).
class WatchedProvider : public VmProgramIconProvider
{
public:
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &size) override
    {
        QQuickImageResponse *response = VmProgramIconProvider::requestImageResponse(id, size);
        ++handedOut;
        QObject::connect(response, &QObject::destroyed, [freed = freed] { ++*freed; });
        return response;
    }
    std::atomic<int> handedOut{0};
    std::shared_ptr<std::atomic<int>> freed = std::make_shared<std::atomic<int>>(0);
};

} // namespace

void TestVmProgramIconProvider::engineLetsGoOfResponseOfGoneImage()
{
    // An image item goes while its icon still loads: the engine frees the response then, not
    // when the load ends (by which time the engine may be gone, and the response with the
    // provider would never be freed).
    const QString file = path("late.ico");
    QVERIFY(TestFiles::write(file, icoFile({filled(64, 64, Colour::file)})));
    BlockedPool pool;

    QQmlEngine engine;
    auto *provider = new WatchedProvider;
    engine.addImageProvider(VmProgramIconProvider::kProviderId, provider);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { asynchronous: true; cache: false }", {});
    std::unique_ptr<QObject> image(
        component.createWithInitialProperties({{"source", QUrl("image://app/" + file)}}));
    QVERIFY2(image, qPrintable(component.errorString()));
    QTRY_COMPARE(provider->handedOut.load(), 1);
    const std::shared_ptr<std::atomic<int>> freed = provider->freed;
    QCOMPARE(freed->load(), 0);
    image.reset();
    QTRY_COMPARE(freed->load(), 1);
}

void TestVmProgramIconProvider::qmlImages()
{
    // Named as an entry names its icon, with characters a URL reserves.
    const QString large = path("qml/My Icons/a#b%c.ico");
    QVERIFY(TestFiles::write(large, icoFile({filled(256, 256, Colour::file)})));
    QVERIFY(writeImage("logos/full.png", filled(225, 225, Colour::file)));
    SimPackages::SimPackage p;
    p.package = {kFullName, {1, 0, 0, 0}, "Velmar Example Publisher"};
    SimPackages::Entry e;
    e.logoFile = path("logos/full.png");
    p.entries.append({e, e});
    p.entries[1].logoFile = path("logos/narrow-missing.png");
    m_os.world->packages().addPackage(p);

    QQmlEngine engine;
    QStringList warnings;
    connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError> &list) {
        for (const QQmlError &error : list)
            warnings.append(error.toString());
    });
    engine.addImageProvider(VmProgramIconProvider::kProviderId, m_provider.release());

    struct Case
    {
        QUrl source;
        QSize size;
    };
    const QUrl file(VmAppSetting::getIconFilepath(large));
    QVERIFY(file.toString().startsWith("image://app//")); // the id keeps the leading "/"
    const QList<Case> cases = {
        {file, QSize(100, 100)},
        {QUrl("image://app/uwp:" + kFullName + "?v=1.0.0.0"), QSize(100, 100)},
        {QUrl("image://app/uwp:" + kFullName + "?i=1&v=1.0.0.0"), QSize()},
        {QUrl("image://app/" + path("qml/missing.ico")), QSize()},
    };
    for (const Case &c : cases) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { asynchronous: true; cache: false }", {});
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({{"source", c.source}}));
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_VERIFY2(image->property("status").toInt() != 2 /* Loading */,
                     qPrintable(c.source.toString()));
        QCOMPARE(image->property("status").toInt(), 1 /* Ready */);
        QCOMPARE(QSize(image->property("implicitWidth").toInt(),
                       image->property("implicitHeight").toInt()),
                 c.size.isEmpty() ? QSize(0, 0) : c.size);
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_MAIN(TestVmProgramIconProvider)
#include "tst_vmprogramiconprovider.moc"
