// The main window while it is hidden in the notification area, on an X server with OpenGL
// (Mesa's software rasteriser), whose render loop keeps the scene graph and its graphics on a
// thread of their own: what the window draws with goes while it is out of sight and comes back
// when it is shown.
#include <osfixture.h>
#include <sim/simprocesscontrol.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

#include <memory>

class TestXCoreContextWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void hiddenWindowHoldsNoSceneGraph();
    void windowNeverShownIsLeftAlone();
    void cleanupTestCase();

private:
    // A window with text, an image and colour, shown with its first frame drawn.
    std::unique_ptr<QQuickWindow> shownWindow(QQmlEngine &engine);
    static bool nextFrame(QQuickWindow &window);

    OsFixture m_os;
};

void TestXCoreContextWindow::initTestCase()
{
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXCoreContextWindow::init()
{
    m_os = OsFixture::install();
}

std::unique_ptr<QQuickWindow> TestXCoreContextWindow::shownWindow(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData(R"qml(
import QtQuick
Window {
    width: 240; height: 160; color: "#232326"
    property int kept: 0
    Rectangle { x: 10; y: 10; width: 100; height: 60; radius: 8; color: "#ff0d58" }
    Text { x: 10; y: 90; text: "Prismlane"; color: "#9e9e9e"; font.pixelSize: 24 }
    Image { x: 150; y: 20; width: 64; height: 64; source: "data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><circle cx='32' cy='32' r='30' fill='%23bdbdbe'/></svg>" }
}
)qml",
                      QUrl(QStringLiteral("qrc:/window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qWarning() << component.errors();
        return nullptr;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()) || !nextFrame(*window))
        return nullptr;
    return window;
}

bool TestXCoreContextWindow::nextFrame(QQuickWindow &window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(10000);
}

// Hidden, the window gives up its scene graph and the graphics behind it, and the free memory
// goes back to the system; its QML objects stay. Shown again it draws what it drew before, and
// keeps what it draws with while it is in sight.
void TestXCoreContextWindow::hiddenWindowHoldsNoSceneGraph()
{
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = shownWindow(engine);
    QVERIFY(window);
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        QSKIP("needs OpenGL on the X server");
    XCoreContext context;
    context.setWindow(window.get());
    const QImage before = window->grabWindow();
    QVERIFY(!before.isNull());
    QQuickItem *content = window->contentItem();
    window->setProperty("kept", 7);

    QSignalSpy invalidated(window.get(), &QQuickWindow::sceneGraphInvalidated);
    window->hide();
    QTRY_COMPARE(invalidated.count(), 1);
    QVERIFY(!window->isPersistentSceneGraph());
    QVERIFY(!window->isPersistentGraphics());
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 1);

    QSignalSpy initialized(window.get(), &QQuickWindow::sceneGraphInitialized);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(nextFrame(*window));
    QCOMPARE(initialized.count(), 1);
    QVERIFY(window->isPersistentSceneGraph());
    QVERIFY(window->isPersistentGraphics());
    QCOMPARE(window->contentItem(), content);
    QCOMPARE(window->property("kept").toInt(), 7);
    QCOMPARE(window->grabWindow(), before);
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 1);

    // Another hide, another release; a window no longer the context's keeps everything.
    window->hide();
    QTRY_COMPARE(invalidated.count(), 2);
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 2);
    window->show();
    QVERIFY(nextFrame(*window));
    context.setWindow(nullptr);
    window->hide();
    QVERIFY(window->isPersistentSceneGraph());
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 2);
}

// Mesa unloads its driver when the X connection closes, before the leak check at exit: what the
// driver's own globals still held would be reported as leaked, from an unknown module. Kept
// loaded, its globals still point at it.
void TestXCoreContextWindow::cleanupTestCase()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// A window that starts hidden (a start at log-on) has nothing to give back until it was shown.
void TestXCoreContextWindow::windowNeverShownIsLeftAlone()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 100; height: 100 }\n", QUrl());
    const std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY(window);
    XCoreContext context;
    context.setWindow(window.get());
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 0);
    QVERIFY(window->isPersistentSceneGraph());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(nextFrame(*window));
    QCOMPARE(m_os.world->processControl().freeMemoryReleases(), 0);
}

int main(int argc, char **argv)
{
    // This test is about the hardware scene graph, not the software one tests run on.
    qunsetenv("QT_QUICK_BACKEND");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestXCoreContextWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_xcorecontextwindow.moc"
