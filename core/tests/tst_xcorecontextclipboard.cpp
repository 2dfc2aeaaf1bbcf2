/*
 * Checks how XCoreContext puts text and images on the clipboard and reads them back. Each test
 * builds its own context over the one clipboard of the process, acts through the context or writes
 * to the board directly as another program would, then compares the board, the files written or
 * the number of clipboardChanged signals. Content set through the context bears an identity, by
 * which a repeated notification is told from new content. The clipboard outlives a test and file
 * names hold the time, so init resets both before each one.
 */
#include <logcapture.h>
#include <osfixture.h>

#include <xcorecontext.h>
#include <xenvironment.h>
#include <xs.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

namespace {

QClipboard *board()
{
    return QGuiApplication::clipboard();
}

QByteArray identity()
{
    // A board without data and data without an identity both give an empty array, so callers need
    // not tell them apart.
    const QMimeData *data = board()->mimeData();
    return data ? data->data(XCoreContext::clipboardIdentityFormat) : QByteArray();
}

QImage filled(int width, int height, const QColor &color)
{
    // A new QImage has uninitialised pixels, so the fill is needed before it is used.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray pngOf(const QImage &image)
{
    // Encodes in memory, so a test can offer PNG bytes that differ from the image data beside
    // them.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The size in the file's header, read without Qt's image reader: the PNG signature, then the
// IHDR chunk with width and height as big-endian 32-bit numbers.
QSize pngHeaderSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The signature takes 8 bytes, the chunk length 4 and the chunk type 4, so the type starts at
    // 12, the width at 16 and the height at 20, which makes 24 bytes in total. A short or foreign
    // file gives an invalid QSize that matches no expected size.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    return QSize(int(qFromBigEndian<quint32>(head.constData() + 16)),
                 int(qFromBigEndian<quint32>(head.constData() + 20)));
}

bool touch(const QString &path)
{
    // The single byte is no valid image, so a file made here can pass as an image by its name but
    // not by its content.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestXCoreContextClipboard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, init before each test and again before each data row, and a
    // slot ending in _data to build the rows of the test it is named after.
    void initTestCase();
    void init();

    void textRoundTrip();
    void foreignText();
    void cleanText_data();
    void cleanText();
    void clearing();
    void imageRoundTrip();
    void imageNamesDoNotCollide();
    void pngDataFirst();
    void imageFiles();
    void setImages();
    void setImage_data();
    void setImage();
    void setImageUrl();
    void failingImageSave();

private:
    OsFixture m_os;
};

void TestXCoreContextClipboard::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXCoreContextClipboard::init()
{
    m_os = OsFixture::install();
    // Local time 2031-04-05 06:07:08, which imageRoundTrip expects in a file name as
    // 20310405-060708.
    m_os.clock->setWallMs(QDateTime(QDate(2031, 4, 5), QTime(6, 7, 8)).toMSecsSinceEpoch());
    board()->clear();
}

void TestXCoreContextClipboard::textRoundTrip()
{
    XCoreContext context;
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    context.setClipboardText("from the program");
    // The board notifies about this text as well, yet the context must signal the change just
    // once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(board()->text(), QStringLiteral("from the program"));
    const QByteArray first = identity();
    static const QRegularExpression uuid(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    QVERIFY2(uuid.match(QString::fromLatin1(first)).hasMatch(), first.constData());
    QCOMPARE(context.clipboardText(), QStringLiteral("from the program"));
    QVERIFY(context.hasClipboardText());
    QVERIFY(context.hasClipboardContent());
    QVERIFY(!context.hasClipboardImages());

    // The system notifies again for the same content.
    emit board()->dataChanged();
    emit board()->dataChanged();
    QCOMPARE(changed.count(), 1);

    // The same text again is new content with a new identity.
    context.setClipboardText("from the program");
    QCOMPARE(changed.count(), 2);
    QVERIFY(identity() != first);
}

void TestXCoreContextClipboard::foreignText()
{
    XCoreContext context;
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    // Written past the context, so the content bears no identity, like that of another program.
    board()->setText("from another program");
    QCOMPARE(changed.count(), 1);
    // Without an identity every notification is a change.
    emit board()->dataChanged();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(context.clipboardText(), QStringLiteral("from another program"));
    QVERIFY(identity().isEmpty());
}

void TestXCoreContextClipboard::cleanText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the b
    // would become part of the escape instead of a letter of its own.
    QTest::newRow("bell removed") << QString::fromUtf8("a\x07"
                                                       "b\tc")
                                  << "ab\tc";
    QTest::newRow("line ends kept") << "one\r\ntwo\n"
                                    << "one\r\ntwo\n";
    // The zero character is appended separately, since fromUtf8 on a plain literal stops at the
    // first zero byte.
    QTest::newRow("other controls removed")
        << QString::fromUtf8("\x01x\x1fy\x1b") + QChar(0) << "xy";
    // Removal ends below the space, 0x20, so the delete character 0x7f stays although it is a
    // control character too.
    QTest::newRow("space and beyond kept")
        << QString::fromUtf8(" gr\xc3\xbcn\x7f") << QString::fromUtf8(" gr\xc3\xbcn\x7f");
    QTest::newRow("only controls") << QString::fromUtf8("\x07\x08") << "";
}

void TestXCoreContextClipboard::cleanText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    XCoreContext context;
    board()->setText(text);
    QCOMPARE(context.clipboardText(), expected);
    // Presence is judged on the cleaned text: the row with only controls puts two characters on
    // the board and still counts as empty.
    QCOMPARE(context.hasClipboardText(), !expected.isEmpty());
    QCOMPARE(context.hasClipboardContent(), !expected.isEmpty());
}

void TestXCoreContextClipboard::clearing()
{
    XCoreContext context;
    context.setClipboardText("x");
    // Created after the first text, so the counts below start with the clearing.
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    context.setClipboardText(QString());
    QCOMPARE(changed.count(), 1);
    QVERIFY(!context.hasClipboardContent());
    QCOMPARE(board()->text(), QString());

    context.setClipboardText("y");
    context.clearClipboard();
    // One signal from the empty text, one from setting "y" and one from clearing it make 3;
    // setting and emptying the image list below brings it to 5.
    QCOMPARE(changed.count(), 3);
    QVERIFY(!context.hasClipboardText());

    context.setClipboardImages({QUrl::fromLocalFile("/tmp/a.png")});
    context.setClipboardImages({});
    QCOMPARE(changed.count(), 5);
    // A cleared board may have no mime data at all or data without URLs, and either is accepted.
    QVERIFY(!board()->mimeData() || !board()->mimeData()->hasUrls());
}

void TestXCoreContextClipboard::imageRoundTrip()
{
    XCoreContext context;
    QTemporaryDir dir;
    // The clipboard takes ownership of the data in setMimeData, so the test neither deletes it nor
    // uses it again for other content.
    auto *data = new QMimeData;
    data->setImageData(filled(4, 3, Qt::red));
    board()->setMimeData(data);
    QVERIFY(context.hasClipboardImages());
    QVERIFY(context.hasClipboardContent());
    QVERIFY(!context.hasClipboardText());

    // Image data has no file of its own, so reading it writes a PNG into the clipboard subfolder
    // of the given folder and returns the URL of that file.
    const QList<QUrl> images = context.clipboardImages(QUrl::fromLocalFile(dir.path()));
    QCOMPARE(images.size(), 1);
    QVERIFY(images.first().isLocalFile());
    const QString path = images.first().toLocalFile();
    static const QRegularExpression name("/clipboard/20310405-060708-[0-9A-Za-z]+\\.png$");
    QVERIFY2(path.startsWith(dir.path() + "/clipboard/") && name.match(path).hasMatch(),
             qPrintable(path));
    QCOMPARE(pngHeaderSize(path), QSize(4, 3));
    // The last pixel of the 4 by 3 image; with the header check it shows that the whole picture
    // was written.
    QCOMPARE(QImage(path).pixelColor(3, 2), QColor(Qt::red));

    // Without a folder the files go to the program's own temporary folder.
    const QList<QUrl> own = context.clipboardImages();
    QCOMPARE(own.size(), 1);
    QVERIFY2(own.first().toLocalFile().startsWith(XEnvironment::homePath() + "/temp/clipboard/"),
             qPrintable(own.first().toLocalFile()));
    QVERIFY(QFile::exists(own.first().toLocalFile()));
    // With an empty home path the prefix compared above would shrink to /temp/clipboard/, so this
    // makes sure that it meant something.
    QVERIFY(!XEnvironment::homePath().isEmpty());
}

void TestXCoreContextClipboard::imageNamesDoNotCollide()
{
    XCoreContext context;
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    auto *data = new QMimeData;
    data->setImageData(filled(2, 2, Qt::blue));
    board()->setMimeData(data);
    const QList<QUrl> first = context.clipboardImages(folder);
    data = new QMimeData;
    // The size differs from the first image, so the headers read below would show if the second
    // file had replaced the first.
    data->setImageData(filled(5, 5, Qt::green));
    board()->setMimeData(data);
    // The same second on the clock.
    const QList<QUrl> second = context.clipboardImages(folder);
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QVERIFY(first.first() != second.first());
    QCOMPARE(pngHeaderSize(first.first().toLocalFile()), QSize(2, 2));
    QCOMPARE(pngHeaderSize(second.first().toLocalFile()), QSize(5, 5));
}

void TestXCoreContextClipboard::pngDataFirst()
{
    XCoreContext context;
    QTemporaryDir dir;
    auto *data = new QMimeData;
    data->setImageData(filled(2, 2, Qt::blue));
    // The two forms differ on purpose, 2 by 2 as image data and 7 by 1 as PNG bytes, so the saved
    // size tells which one was used.
    data->setData("image/png", pngOf(filled(7, 1, Qt::red)));
    board()->setMimeData(data);
    const QList<QUrl> images = context.clipboardImages(QUrl::fromLocalFile(dir.path()));
    QCOMPARE(images.size(), 1);
    QCOMPARE(pngHeaderSize(images.first().toLocalFile()), QSize(7, 1));
}

void TestXCoreContextClipboard::imageFiles()
{
    XCoreContext context;
    QTemporaryDir dir;
    for (const char *name : {"shot.png", "SHOT.PNG", "photo.jpeg", "notes.txt"})
        QVERIFY(touch(dir.filePath(name)));
    const QUrl shot = QUrl::fromLocalFile(dir.filePath("shot.png"));
    const QUrl upper = QUrl::fromLocalFile(dir.filePath("SHOT.PNG"));
    const QUrl photo = QUrl::fromLocalFile(dir.filePath("photo.jpeg"));
    const QUrl missing = QUrl::fromLocalFile(dir.filePath("missing.gif"));
    const QUrl notes = QUrl::fromLocalFile(dir.filePath("notes.txt"));
    const QUrl web("https://example.invalid/web.png");

    auto *data = new QMimeData;
    data->setUrls({upper, photo, missing, web, notes, shot});
    board()->setMimeData(data);
    QVERIFY(context.hasClipboardImages());
    // The order on the board is kept. Dropped are the name with the upper-case suffix, the file
    // that does not exist, the web address and the text file.
    QCOMPARE(context.clipboardImages(), (QList<QUrl>{photo, shot}));

    data = new QMimeData;
    data->setUrls({upper, missing, notes});
    board()->setMimeData(data);
    // The board does hold URLs here, but none that passes the filter, and so the context reports
    // no content at all.
    QVERIFY(!context.hasClipboardImages());
    QVERIFY(!context.hasClipboardContent());
    QCOMPARE(context.clipboardImages(), QList<QUrl>());

    // An image comes first, then the files.
    data = new QMimeData;
    data->setImageData(filled(3, 3, Qt::black));
    data->setUrls({shot});
    board()->setMimeData(data);
    const QList<QUrl> both = context.clipboardImages(QUrl::fromLocalFile(dir.path()));
    QCOMPARE(both.size(), 2);
    QVERIFY(both.first().toLocalFile().startsWith(dir.path() + "/clipboard/"));
    QCOMPARE(both.last(), shot);
}

void TestXCoreContextClipboard::setImages()
{
    XCoreContext context;
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("a.png")));
    const QList<QUrl> urls{QUrl::fromLocalFile(dir.filePath("a.png")),
                           QUrl::fromLocalFile(dir.filePath("b.txt"))};
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    context.setClipboardImages(urls);
    QCOMPARE(changed.count(), 1);
    // Setting does not filter: b.txt goes onto the board although it was never created and is no
    // image. The filter works on reading, where only a.png is left.
    QCOMPARE(board()->mimeData()->urls(), urls);
    QVERIFY(!identity().isEmpty());
    QCOMPARE(context.clipboardImages(), QList<QUrl>{urls.first()});
    emit board()->dataChanged();
    QCOMPARE(changed.count(), 1);
}

void TestXCoreContextClipboard::setImage_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("saved");
    QTest::addColumn<QColor>("topLeft");

    QImage square(100, 100, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is copied into the row. The square is the only visible part, which leaves 10 by 10
    // pixels with red at the top left.
    QPainter(&square).fillRect(QRect(20, 30, 10, 10), Qt::red);
    QTest::newRow("cropped to the visible square") << square << QSize(10, 10) << QColor(Qt::red);

    QImage faint(20, 20, QImage::Format_ARGB32);
    faint.fill(Qt::transparent);
    // The lowest alpha above zero. The two pixels span columns 5 to 8 and rows 6 to 7, so the crop
    // is 4 by 2 and starts at this pixel.
    faint.setPixelColor(5, 6, QColor(0, 0, 255, 1));
    faint.setPixelColor(8, 7, QColor(0, 0, 255, 1));
    QTest::newRow("any alpha counts") << faint << QSize(4, 2) << QColor(0, 0, 255, 1);

    // Without a visible pixel there is nothing to crop to, so the full 30 by 20 is expected rather
    // than an empty image.
    QImage clear(30, 20, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QTest::newRow("nothing visible: unchanged")
        << clear << QSize(30, 20) << QColor(Qt::transparent);
    QTest::newRow("all visible: unchanged")
        << filled(6, 4, Qt::green) << QSize(6, 4) << QColor(Qt::green);
    QImage opaque(8, 3, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    QTest::newRow("no alpha channel") << opaque << QSize(8, 3) << QColor(Qt::blue);
}

void TestXCoreContextClipboard::setImage()
{
    QFETCH(QImage, image);
    QFETCH(QSize, saved);
    QFETCH(QColor, topLeft);
    XCoreContext context;
    QTemporaryDir dir;
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    QVERIFY(context.setClipboardImage(QVariant(image), QUrl::fromLocalFile(dir.path())));
    QCOMPARE(changed.count(), 1);
    const QList<QUrl> urls = board()->mimeData()->urls();
    QCOMPARE(urls.size(), 1);
    QVERIFY(urls.first().toLocalFile().startsWith(dir.path() + "/clipboard/"));
    QCOMPARE(pngHeaderSize(urls.first().toLocalFile()), saved);
    QCOMPARE(QImage(urls.first().toLocalFile()).pixelColor(0, 0), topLeft);
    QVERIFY(!identity().isEmpty());
    // The board now holds the URL of the saved file and no image data, so reading returns that
    // same URL instead of writing another copy.
    QCOMPARE(context.clipboardImages(), urls);
}

void TestXCoreContextClipboard::setImageUrl()
{
    XCoreContext context;
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("a.png")));
    const QUrl local = QUrl::fromLocalFile(dir.filePath("a.png"));

    // A local file is put on the board under its own URL, without a copy in a clipboard folder;
    // the same URL given as a string has to work alike.
    QVERIFY(context.setClipboardImage(local));
    QCOMPARE(board()->mimeData()->urls(), QList<QUrl>{local});
    QVERIFY(!identity().isEmpty());
    QVERIFY(context.setClipboardImage(local.toString()));
    QCOMPARE(board()->mimeData()->urls(), QList<QUrl>{local});

    // Refused: the clipboard keeps what it had.
    context.setClipboardText("kept");
    // Starts after "kept" was set, so a count of 0 means that the refusal signalled nothing.
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    LogCapture log;
    QVERIFY(!context.setClipboardImage(QUrl("https://example.invalid/a.png")));
    QVERIFY(log.contains("[FAIL] can not set clipbaord image data to:"));
    QCOMPARE(context.clipboardText(), QStringLiteral("kept"));
    QCOMPARE(changed.count(), 0);

    // Nothing to put: the clipboard is cleared.
    QVERIFY(context.setClipboardImage(QVariant()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!context.hasClipboardContent());
    context.setClipboardText("again");
    QVERIFY(context.setClipboardImage(QString()));
    QVERIFY(!context.hasClipboardContent());
}

void TestXCoreContextClipboard::failingImageSave()
{
    XCoreContext context;
    QTemporaryDir dir;
    // A file where the image folder would be.
    QVERIFY(touch(dir.filePath("clipboard")));
    const QUrl folder = QUrl::fromLocalFile(dir.path());

    context.setClipboardText("the user's text");
    QSignalSpy changed(&context, &XCoreContext::clipboardChanged);
    LogCapture log;
    QVERIFY(!context.setClipboardImage(QVariant(filled(5, 5, Qt::red)), folder));
    QVERIFY(log.contains("[FAIL] can not save image to path:"));
    // A failed save must leave the board as it was, so the image has to be written before the
    // clipboard is touched.
    QCOMPARE(context.clipboardText(), QStringLiteral("the user's text"));
    QCOMPARE(changed.count(), 0);

    auto *data = new QMimeData;
    data->setImageData(filled(5, 5, Qt::red));
    board()->setMimeData(data);
    // Drops the message from the failed set, so the last check can only be met by the read.
    log.clear();
    // An image that could not be saved is left out of the list, so the caller gets no URL to a
    // file that is not there.
    QCOMPARE(context.clipboardImages(folder), QList<QUrl>());
    QVERIFY(log.contains("[FAIL] can not save image to path:"));
}

int main(int argc, char **argv)
{
    // QClipboard needs a QGuiApplication, so it is created before the tests run and outlives the
    // test object.
    QGuiApplication app(argc, argv);
    TestXCoreContextClipboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xcorecontextclipboard.moc"
