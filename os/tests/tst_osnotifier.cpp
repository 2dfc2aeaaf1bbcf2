/*
 * Runs toast XML through the parser, the link check, the simulated notifier and the D-Bus
 * notifier, and checks what comes out at the far end. For D-Bus a test starts a private bus,
 * serves a recording fake under the notification service's name and points a NativeNotifier at the
 * bus's address. The order is fixed: startBus(), serveNotifications(), show(), then a wait that
 * runs the event loop before the recorded calls are read. Button presses travel the other way, as
 * signals on the bus, and end as xdg-open starts in the simulated process control.
 */
#include <childprocess.h>
#include <logcapture.h>
#include <osfixture.h>
#include <testbus.h>

#include <native/nativenotifier.h>
#include <osnotifier.h>
#include <sim/simnotifier.h>
#include <sim/simprocesscontrol.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Milliseconds, and an upper limit only: the waits end as soon as their condition holds.
constexpr int kTimeout = 10000;
const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";

// Both arguments go into the XML as they are. Text must therefore be escaped by the caller, and
// rootAttributes needs its own leading blank. Tests add buttons by replacing the closing toast
// tag, which occurs once in the result.
QString toast(const QString &inner, const QString &rootAttributes = {})
{
    return "<toast" + rootAttributes + "><visual><binding template=\"ToastText01\">" + inner +
           "</binding></visual></toast>";
}

} // namespace

// A notification service as a desktop has one: records each Notify and answers with ids
// from 7 on.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Notify() fills this by position, so the fields must stay in the order of its parameters.
    struct Call
    {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    // In order of arrival: the call at index n was answered with id 7 + n, which is how the tests
    // know the ids they send in signals.
    QList<Call> calls;

public slots:
    // The slot's name and parameter types form its D-Bus signature, susssasa{sv}i with a u as
    // reply. Changing a type here means that a client's call no longer finds the method.
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expire_timeout)
    {
        calls.append(
            {app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
        // The size is taken after the append, so the first call gets 6 + 1 = 7. Ids that differ
        // from the list index show up a mix-up of the two.
        return uint(6 + calls.size());
    }
};

class TestOsNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parse_data();
    void parse();
    void openableLinks_data();
    void openableLinks();
    void simulatedNotifierRecords();
    void notifyOverDBus();
    void programIcon_data();
    void programIcon();
    void actionOpensTheLink();
    void noService();
    void noBus();

private:
    // A private bus of this test's own; its address, empty when it could not start.
    QString startBus();
    // A connection on the private bus that owns the notification service.
    bool serveNotifications(FakeNotifications *service);
    // A connection to the private bus in one role.
    QDBusConnection connect(const QString &role);
    // Sends a signal of the notification interface; the connection it comes from decides whether
    // it is the service's or a stranger's.
    void sendSignal(const QDBusConnection &from, const QString &name, const QVariantList &args);

    // Holds the simulated world from which the tests read the shown toasts and the started
    // programs.
    OsFixture m_os;
    // Gives noBus() a folder in which no socket exists.
    QTemporaryDir m_dir;
    std::unique_ptr<TestBus> m_bus;
    QString m_address;
    // QDBusConnection has no default constructor. Constructing it from a name only attaches to a
    // connection of that name and opens none, so this is a placeholder until serveNotifications()
    // assigns a real one.
    QDBusConnection m_service{QString()};
};

void TestOsNotifier::init()
{
    // QtTest calls init() before each data row as well as each plain test, so every row installs a
    // fixture of its own.
    m_os = OsFixture::install();
}

void TestOsNotifier::cleanup()
{
    // The handle to a connection on the bus is let go before the bus itself is destroyed. Tests
    // that started no bus pass through here too; resetting an empty pointer does nothing.
    m_service = QDBusConnection(QString());
    m_bus.reset();
    m_address.clear();
}

QString TestOsNotifier::startBus()
{
    m_bus = std::make_unique<TestBus>();
    m_address = m_bus->start();
    return m_address;
}

QDBusConnection TestOsNotifier::connect(const QString &role)
{
    // Needs startBus() first, as m_bus is null until then.
    return m_bus->connect(role);
}

bool TestOsNotifier::serveNotifications(FakeNotifications *service)
{
    // Kept in a member because the name belongs to this connection: the service's signals must
    // later be sent from the same one.
    m_service = connect("service");
    QDBusConnection &bus = m_service;
    // The object is registered before the name, so a client that finds the service also finds
    // Notify() behind it. ExportAllSlots is needed because the slot is not marked scriptable.
    return bus.isConnected() &&
           bus.registerObject(kPath, service, QDBusConnection::ExportAllSlots) &&
           bus.registerService("org.freedesktop.Notifications");
}

void TestOsNotifier::sendSignal(const QDBusConnection &from, const QString &name,
                                const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createSignal(kPath, kInterface, name);
    message.setArguments(args);
    // A true result means the message was queued, not that anyone received it. On failure QVERIFY
    // only leaves this helper; the calling test runs on, already marked as failed.
    QVERIFY(from.send(message));
}

void TestOsNotifier::parse_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("longDuration");
    QTest::newRow("text only") << toast("<text id=\"1\">Mode : FPS1</text>") << "Mode : FPS1"
                               << "" << QUrl() << false;
    // The entities are resolved once by parsing, so text holds the real characters.
    QTest::newRow("escaped text") << toast("<text id=\"1\">a &lt;b&gt; &amp; c</text>")
                                  << "a <b> & c"
                                  << "" << QUrl() << false;
    QTest::newRow("long") << toast("<text>x</text>", " duration=\"long\"") << "x"
                          << "" << QUrl() << true;
    QTest::newRow("short") << toast("<text>x</text>", " duration=\"short\"") << "x"
                           << "" << QUrl() << false;
    // The ampersand in the link is escaped as XML demands and comes back as a plain one in the
    // QUrl. Only the protocol activation yields a button.
    QTest::newRow("button") << toast("<text>New</text>")
                                   .replace("</toast>",
                                            "<actions><action content=\"Open\" arguments=\""
                                            "https://example.invalid/a?b=1&amp;c=2\" "
                                            "activationType=\"protocol\"/></actions></toast>")
                            << "New"
                            << "Open" << QUrl("https://example.invalid/a?b=1&c=2") << false;
    // With any other activation type than protocol there is nothing to open, so button text and
    // link both stay empty while the text is kept.
    QTest::newRow("other activation")
        << toast("<text>x</text>")
               .replace("</toast>", "<actions><action content=\"Go\" arguments=\"a\" "
                                    "activationType=\"foreground\"/></actions></toast>")
        << "x"
        << "" << QUrl() << false;
    QTest::newRow("first text only") << toast("<text>one</text><text>two</text>") << "one"
                                     << "" << QUrl() << false;
    // The word "half" comes before the point where the XML breaks off, yet the text is expected
    // empty: a broken toast gives no partial result.
    QTest::newRow("not well formed") << QString("<toast><visual><text>half") << ""
                                     << "" << QUrl() << false;
    QTest::newRow("empty") << QString() << ""
                           << "" << QUrl() << false;
}

void TestOsNotifier::parse()
{
    QFETCH(QString, xml);
    QFETCH(QString, text);
    QFETCH(QString, buttonText);
    QFETCH(QUrl, link);
    QFETCH(bool, longDuration);
    const OsNotifier::Toast t = OsNotifier::parse(xml);
    QCOMPARE(t.text, text);
    QCOMPARE(t.buttonText, buttonText);
    QCOMPARE(t.link, link);
    QCOMPARE(t.longDuration, longDuration);
}

void TestOsNotifier::openableLinks_data()
{
    QTest::addColumn<QUrl>("link");
    QTest::addColumn<bool>("openable");
    QTest::newRow("https") << QUrl("https://example.invalid/files") << true;
    // QUrl turns the scheme into lower case when it parses, so an upper case HTTP must pass like
    // any other.
    QTest::newRow("http upper case") << QUrl("HTTP://example.invalid/") << true;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("program scheme") << QUrl("steam://run/1") << false;
    // The scheme alone is not enough; a web link without a host is turned down.
    QTest::newRow("no host") << QUrl("https:///x") << false;
    QTest::newRow("empty") << QUrl() << false;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
}

void TestOsNotifier::openableLinks()
{
    QFETCH(QUrl, link);
    QFETCH(bool, openable);
    QCOMPARE(OsNotifier::isOpenableLink(link), openable);
}

void TestOsNotifier::simulatedNotifierRecords()
{
    SimNotifier &notifier = m_os.world->notifier();
    // Shown through the global Os::notifier() and read back from the world's notifier, so this
    // also proves that the fixture connected the two. The record holds the parsed toast, not the
    // XML.
    Os::notifier().show("Prismlane", toast("<text>hello</text>", " duration=\"long\""));
    QCOMPARE(notifier.shown().size(), 1);
    QCOMPARE(notifier.shown().at(0).appId, QStringLiteral("Prismlane"));
    QCOMPARE(notifier.shown().at(0).toast.text, QStringLiteral("hello"));
    QVERIFY(notifier.shown().at(0).toast.longDuration);
    notifier.clear();
    QVERIFY(notifier.shown().isEmpty());
}

void TestOsNotifier::notifyOverDBus()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!startBus().isEmpty());
    FakeNotifications service;
    QVERIFY(serveNotifications(&service));

    NativeNotifier notifier(m_address);
    notifier.show("Prismlane", toast("<text>Mode : &lt;FPS1&gt; &amp; more</text>"));
    // The fake lives in this thread and its slot runs from the event loop. The QTRY macro spins
    // that loop; a plain QCOMPARE here would find no call yet.
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, kTimeout);
    // A reference into the list, valid only until the next call is appended; the later checks
    // index the list anew.
    const FakeNotifications::Call &c = service.calls.at(0);
    QCOMPARE(c.appName, QStringLiteral("Prismlane"));
    QCOMPARE(c.replacesId, 0u);
    QCOMPARE(c.summary, QStringLiteral("Prismlane"));
    // The body is markup to the service: the text is escaped for it.
    QCOMPARE(c.body, QStringLiteral("Mode : &lt;FPS1&gt; &amp; more"));
    QVERIFY(c.actions.isEmpty());
    // By the notification specification -1 leaves the time to the service; a toast with the long
    // duration asks for 25000 ms instead.
    QCOMPARE(c.expireTimeout, -1);

    notifier.show("Prismlane",
                  toast("<text>New files</text>", " duration=\"long\"")
                      .replace("</toast>", "<actions><action content=\"Open\" arguments="
                                           "\"https://example.invalid/new\" activationType="
                                           "\"protocol\"/></actions></toast>"));
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 2, kTimeout);
    // Actions are a flat list of key and label pairs. The key "open" is what the service sends
    // back in ActionInvoked, the label is what the user sees.
    QCOMPARE(service.calls.at(1).actions, (QStringList{"open", "Open"}));
    QCOMPARE(service.calls.at(1).expireTimeout, 25000);

    // A button whose link is no web link is not offered.
    notifier.show("Prismlane", toast("<text>x</text>")
                                   .replace("</toast>", "<actions><action content=\"Run\" "
                                                        "arguments=\"file:///bin/sh\" activation"
                                                        "Type=\"protocol\"/></actions></toast>"));
    // The toast itself must still arrive, as the third call; only its button is left out.
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 3, kTimeout);
    QVERIFY(service.calls.at(2).actions.isEmpty());
}

// The notification carries the program's icon: where the program is installed (its desktop
// entry and the icon that names in the hicolor theme of the data folders), the icon's name, as
// the desktop's menus show it; else the window icon's picture itself.
void TestOsNotifier::programIcon_data()
{
    // An empty appIcon means that the picture is expected in the image-data hint instead of an
    // icon name.
    QTest::addColumn<bool>("entry");
    QTest::addColumn<QString>("entryIcon");
    QTest::addColumn<QString>("themeFile");
    QTest::addColumn<QString>("appIcon");
    QTest::newRow("installed") << true << "prismlane"
                               << "icons/hicolor/128x128/apps/prismlane.png"
                               << "prismlane";
    QTest::newRow("installed, 64 only") << true << "prismlane"
                                        << "icons/hicolor/64x64/apps/prismlane.png"
                                        << "prismlane";
    QTest::newRow("not installed") << false << ""
                                   << ""
                                   << "";
    // The entry names an icon for which no file exists, so sending the name would show nothing;
    // the picture is expected instead. The next row is the same case with a file of another name.
    QTest::newRow("entry without its icon") << true << "prismlane"
                                            << ""
                                            << "";
    QTest::newRow("icon of another name") << true << "prismlane"
                                          << "icons/hicolor/64x64/apps/other.png"
                                          << "";
}

void TestOsNotifier::programIcon()
{
    SKIP_CHILD_UNDER_TSAN();
    QFETCH(bool, entry);
    QFETCH(QString, entryIcon);
    QFETCH(QString, themeFile);
    QFETCH(QString, appIcon);
    // The user's data folder, private to this test run.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(!data.isEmpty());
    // Rows share this folder, so what an earlier row installed must go first or "not installed"
    // would find it. A missing folder counts as removed. The deletion is real and relies on the
    // location being private to the run.
    QVERIFY(QDir(data + "/applications").removeRecursively());
    QVERIFY(QDir(data + "/icons").removeRecursively());
    // The sides differ so that swapped width and height are noticed, and the single transparent
    // pixel in the top right corner shows whether alpha and row order survive.
    QImage picture(48, 44, QImage::Format_ARGB32);
    picture.fill(QColor(0xff, 0x0d, 0x58));
    picture.setPixelColor(47, 0, Qt::transparent);
    if (entry) {
        QVERIFY(QDir().mkpath(data + "/applications"));
        QFile file(data + "/applications/Prismlane.desktop");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Prismlane\nExec=prismlane\nIcon=" +
                   entryIcon.toUtf8() + "\n");
    }
    if (!themeFile.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(data + "/" + themeFile).path()));
        QVERIFY(picture.save(data + "/" + themeFile));
    }
    // The name is given without the .desktop suffix and must match the file written above; it also
    // has to appear in the desktop-entry hint.
    QGuiApplication::setDesktopFileName("Prismlane");
    QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture)));

    QVERIFY(!startBus().isEmpty());
    FakeNotifications service;
    QVERIFY(serveNotifications(&service));
    NativeNotifier notifier(m_address);
    notifier.show("Prismlane", toast("<text>Mode : FPS1</text>"));
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 1, kTimeout);
    const FakeNotifications::Call &c = service.calls.at(0);
    QCOMPARE(c.appName, QStringLiteral("Prismlane"));
    QCOMPARE(c.appIcon, appIcon);
    QCOMPARE(c.hints.value("desktop-entry").toString(), QStringLiteral("Prismlane"));
    if (!appIcon.isEmpty()) {
        // The service's own picture of that name, not a second one.
        QVERIFY(!c.hints.contains("image-data"));
        return;
    }
    // The picture as the notification specification has it: (iiibiiay), RGBA rows.
    QVERIFY(c.hints.contains("image-data"));
    // A structure inside a variant map arrives still marshalled, as a QDBusArgument, and has to be
    // unpacked by hand.
    const QDBusArgument image = c.hints.value("image-data").value<QDBusArgument>();
    QCOMPARE(image.currentSignature(), QStringLiteral("(iiibiiay)"));
    int width = 0;
    int height = 0;
    int stride = 0;
    bool alpha = false;
    int bits = 0;
    int channels = 0;
    QByteArray bytes;
    image.beginStructure();
    // Reading moves through the argument, so the order must follow the signature: three ints, the
    // bool, two ints, then the byte array.
    image >> width >> height >> stride >> alpha >> bits >> channels >> bytes;
    image.endStructure();
    QCOMPARE(QSize(width, height), QSize(48, 44));
    QVERIFY(alpha);
    QCOMPARE(bits, 8);
    QCOMPARE(channels, 4);
    // Rows may be padded. Without padding the stride is 48 * 4 = 192 and the data 192 * 44 = 8448
    // bytes.
    QVERIFY(stride >= width * 4);
    QCOMPARE(bytes.size(), qsizetype(stride) * height);
    // Red in that byte order, the top row's last pixel transparent.
    QCOMPARE(quint8(bytes.at(0)), quint8(0xff));
    // Format_ARGB32 lies in memory as blue, green, red, alpha on a little-endian machine, so these
    // checks fail if the pixels are sent without being converted.
    QCOMPARE(quint8(bytes.at(1)), quint8(0x0d));
    QCOMPARE(quint8(bytes.at(2)), quint8(0x58));
    QCOMPARE(quint8(bytes.at(3)), quint8(0xff));
    // Pixel 47 of the top row starts at byte 188, so its alpha is byte 191.
    QCOMPARE(quint8(bytes.at(47 * 4 + 3)), quint8(0));
}

// A toast with a button that opens link.
static QString withLink(const QString &link)
{
    // The link is inserted unescaped; a caller whose link has an ampersand must escape it first.
    return toast("<text>New files</text>")
        .replace("</toast>", "<actions><action content=\"Open\" arguments=\"" + link +
                                 "\" activationType=\"protocol\"/></actions></toast>");
}

void TestOsNotifier::actionOpensTheLink()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!startBus().isEmpty());
    FakeNotifications service;
    QVERIFY(serveNotifications(&service));
    // A second handle to the same connection, so signals sent through it carry the service's own
    // sender name.
    const QDBusConnection serviceBus = m_service;
    QDBusConnection stranger = connect("stranger");
    QVERIFY(stranger.isConnected());
    SimProcessControl &processes = m_os.world->processControl();
    // Run anew on each try of the waits below. Starts of other programs, or with another number of
    // arguments, are left out.
    const auto opened = [&processes] {
        QStringList links;
        for (const SimProcessControl::Start &start : processes.starts()) {
            if (start.program == "xdg-open" && start.arguments.size() == 1)
                links.append(start.arguments.at(0));
        }
        return links;
    };
    const QString a = "https://example.invalid/a?x=1";
    const QString b = "https://example.invalid/b";

    NativeNotifier notifier(m_address);
    notifier.show("Prismlane", withLink(a)); // id 7
    notifier.show("Prismlane", withLink(b)); // id 8
    // Both toasts must have their ids before a press can name them. The replies with the ids leave
    // on the service's connection ahead of the signals sent on it below.
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 2, kTimeout);

    // Only the service itself may say a button was pressed: had the stranger's press of 8
    // counted, b would open first.
    sendSignal(stranger, "ActionInvoked", {8u, QString("open")});
    // This call waits for the bus's answer on the stranger's connection. The bus handles one
    // connection's messages in order, so the stranger's signal has been passed on before the
    // service sends any of its own.
    QVERIFY(stranger.interface()->isServiceRegistered("org.freedesktop.Notifications"));
    // Another action key and an id never shown open nothing.
    sendSignal(serviceBus, "ActionInvoked", {7u, QString("default")});
    sendSignal(serviceBus, "ActionInvoked", {99u, QString("open")});
    sendSignal(serviceBus, "ActionInvoked", {7u, QString("open")});
    // Signals from one sender arrive in order, so once a is opened the two presses before it have
    // been dealt with, and the exact list shows that they opened nothing.
    QTRY_COMPARE_WITH_TIMEOUT(opened(), QStringList{a}, kTimeout);
    sendSignal(serviceBus, "ActionInvoked", {8u, QString("open")});
    QTRY_COMPARE_WITH_TIMEOUT(opened(), (QStringList{a, b}), kTimeout);

    // A closed notification forgets its link, and a used link is gone.
    const QString c = "https://example.invalid/c";
    const QString d = "https://example.invalid/d";
    notifier.show("Prismlane", withLink(c)); // id 9
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 3, kTimeout);
    sendSignal(serviceBus, "NotificationClosed", {9u, 2u});
    sendSignal(serviceBus, "ActionInvoked", {9u, QString("open")});
    sendSignal(serviceBus, "ActionInvoked", {7u, QString("open")});
    // The press of d serves as an end mark: if the closed c or the used a opened anything, it
    // would stand before d in the list. Without it the test could only wait and hope that nothing
    // more comes.
    notifier.show("Prismlane", withLink(d)); // id 10
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 4, kTimeout);
    sendSignal(serviceBus, "ActionInvoked", {10u, QString("open")});
    QTRY_COMPARE_WITH_TIMEOUT(opened(), (QStringList{a, b, d}), kTimeout);

    // A signed page that cannot be opened is logged without what it carries.
    const QString e =
        "https://Us3rT0k@example.invalid/e?token=PageT0k&auth=PageAuth#access_token=PageFrag";
    // Works on a copy because replace() changes the string in place. The user info, both query
    // values and the fragment each carry a marker of their own, so a failure names the part that
    // got through.
    notifier.show("Prismlane", withLink(QString(e).replace("&", "&amp;"))); // id 11
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 5, kTimeout);
    // Switched off only now, so that the openings above succeed, and on again once the failure has
    // been logged.
    processes.setStartSucceeds(false);
    LogCapture log;
    sendSignal(serviceBus, "ActionInvoked", {11u, QString("open")});
    QVERIFY(log.waitFor("[FAIL] can't open the link of a toast:", kTimeout));
    processes.setStartSucceeds(true);
    QVERIFY(log.contains("https://example.invalid/e"));
    // Looks at every captured line, not just the failure message, since another message could
    // print the link as well.
    for (const QString &line : log.texts()) {
        for (const char *secret : {"Us3rT0k", "PageT0k", "PageAuth", "PageFrag"})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }
}

void TestOsNotifier::noService()
{
    SKIP_CHILD_UNDER_TSAN();
    QVERIFY(!startBus().isEmpty());
    NativeNotifier notifier(m_address);
    LogCapture log;
    notifier.show("Prismlane", toast("<text>nobody listens</text>"));
    // The bus runs but nobody owns the service name. The refusal comes back as a reply over the
    // bus, hence the wait.
    QVERIFY(log.waitFor("[FAIL] can't show toast: \"org.freedesktop.DBus.Error.ServiceUnknown\"",
                        kTimeout));
}

void TestOsNotifier::noBus()
{
    NativeNotifier notifier("unix:path=" + m_dir.filePath("no-such-bus"));
    LogCapture log;
    notifier.show("Prismlane", toast("<text>x</text>"));
    // Looked for without waiting: the failure to connect must already be logged when show()
    // returns.
    QVERIFY(log.contains("[FAIL] can't show toast, no session bus:"));
}

// A GUI application: the window icon is a picture.
QTEST_MAIN(TestOsNotifier)
#include "tst_osnotifier.moc"
