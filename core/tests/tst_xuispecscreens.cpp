/*
 * Shows a QML window on virtual screens of different sizes and pixel ratios and checks the units
 * and the window placement that its layout arrives at. main() describes the screens through the
 * environment before the application starts; screen() then finds one by name and makeWindow()
 * builds and shows the window on it. units() checks each screen by itself, followsTheScreen()
 * moves a shown window from one to another.
 */
#include <testpaths.h>
#include <xuispeclayout.h>
#include <xunit.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The plugin is linked statically; without this import the QML text below could not resolve XCore.
Q_IMPORT_QML_PLUGIN(XCorePlugin)

// A window laid out by the default specification on virtual screens of several sizes.
class TestXUISpecScreens : public QObject
{
    Q_OBJECT

private slots:
    void units_data();
    void units();
    void followsTheScreen();

private:
    // The caller owns the window. screen must not be null, as its geometry is read.
    std::unique_ptr<QQuickWindow> makeWindow(QScreen *screen);
    QScreen *screen(const QString &name) const;

    // Lives as long as the test object, so it outlasts the windows, which are locals of the test
    // functions.
    QQmlEngine m_engine;
};

QScreen *TestXUISpecScreens::screen(const QString &name) const
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    // An unknown name gives null, which units() checks before it makes a window.
    return nullptr;
}

std::unique_ptr<QQuickWindow> TestXUISpecScreens::makeWindow(QScreen *screen)
{
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        import XCore
        Window {
            width: 100
            height: 100
            property alias layout: layout
            property alias content: content
            XUISpecLayout {
                id: layout
                Rectangle {
                    id: content
                    width: 800
                    height: 600
                    property real imageScale: XUISpec.imageScale
                }
            }
        })",
                      QUrl());
    // A failed creation and a root object that is no window both end up as null here.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qWarning() << component.errors();
        return nullptr;
    }
    // On the screen and inside it, so showing the window keeps it there.
    window->setScreen(screen);
    window->setPosition(screen->geometry().topLeft() + QPoint(10, 10));
    window->show();
    return window;
}

void TestXUISpecScreens::units_data()
{
    // In these rows one percent is a hundredth of the screen in virtual units: for "Wide", 2560 *
    // 0.75 / 100 = 19.2 across and 1080 * 0.75 / 100 = 8.1 down.
    QTest::addColumn<QString>("screen");
    QTest::addColumn<double>("dp");
    QTest::addColumn<double>("px");
    QTest::addColumn<double>("percentWidth");
    QTest::addColumn<double>("percentHeight");
    QTest::addColumn<QRect>("placement");
    // Content of 800 by 600 virtual units, centred on the screen; the place counts from the
    // screen's corner.
    QTest::newRow("design size") << "Hd" << 1.0 << 1.0 << 19.2 << 10.8 << QRect(560, 240, 800, 600);
    // At dp 0.5 the content doubles to 1600 by 1200, leaving (3840 - 1600) / 2 = 1120 at the left
    // and (2160 - 1200) / 2 = 480 above.
    QTest::newRow("3840 x 2160 at ratio 1")
        << "Uhd" << 0.5 << 0.5 << 19.2 << 10.8 << QRect(1120, 480, 1600, 1200);
    // Placement is in logical pixels: 800 / 2 = 400 wide, so (960 - 400) / 2 = 280. px differs
    // from dp by the ratio of 2.
    QTest::newRow("960 x 540 logical at ratio 2")
        << "Retina" << 2.0 << 1.0 << 19.2 << 10.8 << QRect(280, 120, 400, 300);
    // 1066.67 wide at 746.67: rounded to whole pixels without drifting.
    QTest::newRow("wide") << "Wide" << 0.75 << 0.75 << 19.2 << 8.1 << QRect(747, 140, 1067, 800);
}

void TestXUISpecScreens::units()
{
    QFETCH(QString, screen);
    QFETCH(double, dp);
    QFETCH(double, px);
    QFETCH(double, percentWidth);
    QFETCH(double, percentHeight);
    QFETCH(QRect, placement);
    // The local string hides the method of the same name, hence this->.
    QScreen *target = this->screen(screen);
    QVERIFY(target);
    auto window = makeWindow(target);
    QVERIFY(window);
    auto *layout = window->property("layout").value<XUISpecLayout *>();
    QObject *content = window->property("content").value<QObject *>();
    QVERIFY(layout && content);

    // The layout may settle only once events are processed, so this waits; the plain comparisons
    // after it rely on the units being up to date.
    QTRY_COMPARE(layout->unit()->dp(), dp);
    QCOMPARE(layout->unit()->px(), px);
    QCOMPARE(layout->unit()->percentWidth(), percentWidth);
    QCOMPARE(layout->unit()->percentHeight(), percentHeight);
    QCOMPARE(content->property("imageScale").toDouble(), 1 / dp);
    // Window geometry counts from the origin of the whole desktop, so the screen's corner is
    // added.
    const QRect expected = placement.translated(target->geometry().topLeft());
    QTRY_COMPARE(window->geometry(), expected);
    QCOMPARE(layout->contentItem()->scale(), 1 / dp);
    QCOMPARE(window->screen(), target);
}

void TestXUISpecScreens::followsTheScreen()
{
    auto window = makeWindow(screen(QStringLiteral("Hd")));
    QVERIFY(window);
    auto *layout = window->property("layout").value<XUISpecLayout *>();
    QTRY_COMPARE(window->geometry(), QRect(560, 240, 800, 600));
    // Only the screen changes here; the new size and position have to come from the layout and
    // match the "Retina" row of units_data().
    window->setScreen(screen(QStringLiteral("Retina")));
    QTRY_COMPARE(layout->unit()->dp(), 2.0);
    const QPoint corner = screen(QStringLiteral("Retina"))->geometry().topLeft();
    QTRY_COMPARE(window->geometry(), QRect(corner + QPoint(280, 120), QSize(400, 300)));
}

int main(int argc, char **argv)
{
    // Both variables must be set before QGuiApplication is constructed, since the platform plugin
    // and the scale factors are read at its start.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(TestPaths::data()) +
                                   "/screens-layout.json");
    // Doubles the ratio of this one screen and leaves the others at 1, which turns its 1920 by
    // 1080 pixels into 960 by 540 logical ones.
    qputenv("QT_SCREEN_SCALE_FACTORS", "Retina=2");
    QGuiApplication app(argc, argv);
    TestXUISpecScreens test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xuispecscreens.moc"
