#include <osfixture.h>
#include <testmain.h>

#include <xcorecontext.h>
#include <xenvironment.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

class TestXCoreContextScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void uiLanguages_data();
    void uiLanguages();
    void uiLanguageDefault();
    void screens();
    void preferredScreen();
    void fullScreen();
    void conversions_data();
    void conversions();
    void colorBlackness_data();
    void colorBlackness();
    void colorHelpers();
    void durations_data();
    void durations();
    void findObject_data();
    void findObject();
    void qmlAccess();
    void localeFontName();

private:
    OsFixture m_os;
};

void TestXCoreContextScreens::initTestCase()
{
    // The UI language follows the locale when nothing else names one.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    XEnvironment::initialize("mccs", "Arcwell", "1.0.39.0");
}

void TestXCoreContextScreens::init()
{
    m_os = OsFixture::install();
    QSettings().remove("screen");
}

void TestXCoreContextScreens::uiLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("language and country") << "de_DE" << QStringList{"de_DE", "de"};
    QTest::newRow("script and country")
        << "zh_Hans_CN" << QStringList{"zh_Hans_CN", "zh_Hans", "zh"};
    QTest::newRow("language only") << "en" << QStringList{"en"};
    QTest::newRow("Hong Kong falls back to Taiwan") << "zh_HK" << QStringList{"zh_HK", "zh_TW"};
    QTest::newRow("Taiwan has no fallback") << "zh_TW" << QStringList{"zh_TW"};
    QTest::newRow("Taiwan with script walks")
        << "zh_Hant_TW" << QStringList{"zh_Hant_TW", "zh_Hant", "zh"};
    // The C (POSIX) locale names no language: English, as Linux has it.
    QTest::newRow("C locale") << "C" << QStringList{"en"};
    QTest::newRow("POSIX locale") << "POSIX" << QStringList{"en"};
    QTest::newRow("leading underscore") << "_x" << QStringList{"_x"};
    QTest::newRow("double underscore") << "a__b" << QStringList{"a__b", "a_", "a"};
}

void TestXCoreContextScreens::uiLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);
    XCoreContext context;
    QCOMPARE(context.uiLanguages(locale), expected);
}

void TestXCoreContextScreens::uiLanguageDefault()
{
    XCoreContext context;
    QCOMPARE(XEnvironment::language(), QStringLiteral("de_AT"));
    QCOMPARE(context.uiLanguages(), (QStringList{"de_AT", "de"}));
}

void TestXCoreContextScreens::screens()
{
    XCoreContext context;
    QCOMPARE(context.screens(), (QStringList{"Left", "Right"}));
    QCOMPARE(context.preferredScreen(), QStringLiteral("Left"));
    QSettings().setValue("screen", "Right");
    QCOMPARE(context.preferredScreen(), QStringLiteral("Right"));
}

void TestXCoreContextScreens::preferredScreen()
{
    XCoreContext context;
    QQuickWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    context.setWindow(&window);
    const QRect left = QGuiApplication::screens().at(0)->geometry();
    const QRect right = QGuiApplication::screens().at(1)->geometry();
    QSignalSpy changed(&context, &XCoreContext::preferredScreenChanged);

    // The current screen: nothing happens, the window stays where it is.
    context.setProperty("preferredScreen", "Left");
    QCOMPARE(changed.count(), 0);
    QCOMPARE(window.geometry(), QRect(100, 100, 300, 200));
    QVERIFY(!QSettings().contains("screen"));

    context.setProperty("preferredScreen", "Right");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QSettings().value("screen").toString(), QStringLiteral("Right"));
    QCOMPARE(context.preferredScreen(), QStringLiteral("Right"));
    QTRY_COMPARE(window.geometry(), right);
    QCOMPARE(window.screen()->name(), QStringLiteral("Right"));

    // A name of no screen is kept; the window goes to the primary screen.
    context.setPreferredScreen("Nowhere");
    QCOMPARE(changed.count(), 2);
    QCOMPARE(QSettings().value("screen").toString(), QStringLiteral("Nowhere"));
    QCOMPARE(context.preferredScreen(), QStringLiteral("Left"));
    QTRY_COMPARE(window.geometry(), left);

    // Without a main window only the setting changes.
    XCoreContext bare;
    QSignalSpy bareChanged(&bare, &XCoreContext::preferredScreenChanged);
    bare.setPreferredScreen("Right");
    QCOMPARE(bareChanged.count(), 1);
    QCOMPARE(bare.preferredScreen(), QStringLiteral("Right"));
}

void TestXCoreContextScreens::fullScreen()
{
    XCoreContext context;
    // A missing window is no error.
    context.requestActivate(nullptr);
    context.enterFullScreen(nullptr);
    context.exitFullScreen(nullptr);

    QQuickWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    QSettings().setValue("screen", "Right");
    context.enterFullScreen(&window);
    QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
    QTRY_COMPARE(window.geometry(), QGuiApplication::screens().at(1)->geometry());
    context.exitFullScreen(&window);
    QVERIFY(!window.flags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.visibility(), QWindow::Windowed);
    context.requestActivate(&window);
    QTRY_VERIFY(window.isActive());
}

void TestXCoreContextScreens::conversions_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("point text") << "asPoint" << QVariant("10,20") << QVariant(QPointF(10, 20));
    QTest::newRow("point text, one part") << "asPoint" << QVariant("10") << QVariant();
    QTest::newRow("point text, three parts")
        << "asPoint" << QVariant("10,20,30") << QVariant(QPointF(10, 20));
    QTest::newRow("point text, fractions and blanks")
        << "asPoint" << QVariant(" 1.5, -2 ") << QVariant(QPointF(1.5, -2));
    QTest::newRow("point text, unreadable part")
        << "asPoint" << QVariant("a,5") << QVariant(QPointF(0, 5));
    QTest::newRow("point text, empty parts") << "asPoint" << QVariant(",") << QVariant(QPointF());
    QTest::newRow("point typed") << "asPoint" << QVariant(QPoint(3, 4)) << QVariant(QPointF(3, 4));
    QTest::newRow("point of nothing") << "asPoint" << QVariant() << QVariant();

    QTest::newRow("size text") << "asSize" << QVariant("640x480") << QVariant(QSizeF(640, 480));
    QTest::newRow("size text, one part") << "asSize" << QVariant("640") << QVariant();
    QTest::newRow("size text, comma") << "asSize" << QVariant("640,480") << QVariant();
    QTest::newRow("size typed") << "asSize" << QVariant(QSize(1, 2)) << QVariant(QSizeF(1, 2));

    QTest::newRow("rect text") << "asRect" << QVariant("1,2,30x40")
                               << QVariant(QRectF(1, 2, 30, 40));
    QTest::newRow("rect text, no size") << "asRect" << QVariant("1,2,30") << QVariant();
    QTest::newRow("rect text, leading comma") << "asRect" << QVariant(",1,2,3x4") << QVariant();
    QTest::newRow("rect text, fractions")
        << "asRect" << QVariant("0.5,-1,2.25x3") << QVariant(QRectF(0.5, -1, 2.25, 3));
    QTest::newRow("rect typed") << "asRect" << QVariant(QRect(1, 2, 3, 4))
                                << QVariant(QRectF(1, 2, 3, 4));

    QTest::newRow("colour with alpha")
        << "asColor" << QVariant("#80ff0000") << QVariant(QColor(255, 0, 0, 128));
    QTest::newRow("colour short") << "asColor" << QVariant("#0f0") << QVariant(QColor(0, 255, 0));
    QTest::newRow("colour name") << "asColor" << QVariant("red") << QVariant(QColor(Qt::red));
    QTest::newRow("colour text of no colour")
        << "asColor" << QVariant("no such colour") << QVariant(QColor());
    QTest::newRow("colour typed") << "asColor" << QVariant(QColor(1, 2, 3))
                                  << QVariant(QColor(1, 2, 3));
    QTest::newRow("colour of nothing") << "asColor" << QVariant() << QVariant();
    QTest::newRow("colour of a number") << "asColor" << QVariant(42) << QVariant();

    QTest::newRow("value unchanged") << "asValue" << QVariant("1,2") << QVariant("1,2");
}

void TestXCoreContextScreens::conversions()
{
    QFETCH(QString, op);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    XCoreContext context;
    QVariant actual;
    if (op == "asPoint")
        actual = context.asPoint(value);
    else if (op == "asSize")
        actual = context.asSize(value);
    else if (op == "asRect")
        actual = context.asRect(value);
    else if (op == "asColor")
        actual = context.asColor(value);
    else if (op == "asValue")
        actual = context.asValue(value);
    else
        QFAIL("unknown operation");
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual.typeId(), expected.typeId());
    QCOMPARE(actual, expected);
}

void TestXCoreContextScreens::colorBlackness_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("expected");
    QTest::newRow("black") << QColor(Qt::black) << 1.0;
    QTest::newRow("white") << QColor(Qt::white) << 0.0;
    QTest::newRow("half transparent black") << QColor(0, 0, 0, 128) << 128 / 255.0;
    QTest::newRow("grey") << QColor(51, 51, 51) << 0.8;
    QTest::newRow("pure red") << QColor(Qt::red) << 0.0;
}

void TestXCoreContextScreens::colorBlackness()
{
    QFETCH(QColor, color);
    QFETCH(double, expected);
    XCoreContext context;
    QVERIFY2(qAbs(context.colorBlackness(color) - expected) < 1e-3,
             qPrintable(QString::number(context.colorBlackness(color))));
}

void TestXCoreContextScreens::colorHelpers()
{
    XCoreContext context;
    QCOMPARE(context.colorHex(QColor(255, 0, 16)), QStringLiteral("#FF0010"));
    QCOMPARE(context.colorHex(QColor(255, 0, 16, 128)), QStringLiteral("#80FF0010"));
    const QColor blend = context.colorBlend(QColor(Qt::white), QColor(Qt::black), 0.5, 0.5);
    QCOMPARE(qRound(blend.redF() * 100), 50);
    QCOMPARE(qRound(blend.alphaF() * 100), 50);
    QCOMPARE(qRound(context.colorBlend(QColor(Qt::red), 0.25).alphaF() * 100), 25);
}

void TestXCoreContextScreens::durations_data()
{
    QTest::addColumn<qlonglong>("duration");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("parsed");
    // The context's defaults: whole seconds, fixed format.
    QTest::newRow("defaults") << 3723004LL << -2 << true << "01:02:03" << 3723000LL;
    QTest::newRow("minutes") << 90000LL << 1000 << false << "1:30" << 90000LL;
    QTest::newRow("fraction") << 61500LL << 100 << false << "1:01.5" << 61500LL;
    QTest::newRow("negative") << -5000LL << 1000 << false << "-0:05" << -5000LL;
}

void TestXCoreContextScreens::durations()
{
    QFETCH(qlonglong, duration);
    QFETCH(int, step);
    QFETCH(bool, fixed);
    QFETCH(QString, text);
    QFETCH(qlonglong, parsed);
    XCoreContext context;
    const QString formatted = step == -2 ? context.formatDuration(duration)
                                         : context.formatDuration(duration, step, fixed);
    QCOMPARE(formatted, text);
    QCOMPARE(context.parseDuration(text), parsed);
}

void TestXCoreContextScreens::findObject_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<QString>("expected");
    QTest::newRow("itself, deep") << "root" << true << "root";
    QTest::newRow("itself, not deep") << "root" << false << "";
    QTest::newRow("child, not deep") << "child" << false << "child";
    QTest::newRow("grandchild, deep") << "grandchild" << true << "grandchild";
    QTest::newRow("grandchild, not deep") << "grandchild" << false << "";
    QTest::newRow("nobody") << "nobody" << true << "";
}

void TestXCoreContextScreens::findObject()
{
    QFETCH(QString, name);
    QFETCH(bool, deep);
    QFETCH(QString, expected);
    XCoreContext context;
    QObject root;
    root.setObjectName("root");
    auto *child = new QObject(&root);
    child->setObjectName("child");
    auto *grandchild = new QObject(child);
    grandchild->setObjectName("grandchild");
    QObject *found = context.findObject(&root, name, deep);
    QCOMPARE(found ? found->objectName() : QString(), expected);
    QCOMPARE(context.findObject(nullptr, name, deep), nullptr);
}

void TestXCoreContextScreens::qmlAccess()
{
    XCoreContext context;
    QCOMPARE(context.createComponent("Rectangle"), nullptr);
    QQmlEngine engine;
    context.setEngine(&engine);
    QObject owner;
    QQmlComponent *component = context.createComponent("Rectangle", &owner);
    QVERIFY(component);
    QCOMPARE(component->parent(), &owner);
    std::unique_ptr<QObject> item(component->create());
    QVERIFY2(item, qPrintable(component->errorString()));
    QVERIFY(context.setQmlProperty(item.get(), "border.width", QJSValue(3)));
    QVERIFY(context.hasQmlProperty(item.get(), "border.width"));
    QVERIFY(!context.hasQmlProperty(item.get(), "border.nothing"));
    QCOMPARE(context.qmlProperty(item.get(), "border.width").toInt(), 3);
    QCOMPARE(context.createComponent("no/valid/spec/at all"), nullptr);
}

void TestXCoreContextScreens::localeFontName()
{
    XCoreContext context;
    QCOMPARE(context.localeFontName("DejaVu Sans"), QStringLiteral("DejaVu Sans"));
    QCOMPARE(context.localeFontName("DejaVu Sans"), QStringLiteral("DejaVu Sans"));
    QCOMPARE(context.localeFontName(QString(40, 'x')), QString(40, 'x'));
}

// Two screens side by side.
PRISMLANE_TWO_SCREEN_MAIN(TestXCoreContextScreens)

#include "tst_xcorecontextscreens.moc"
