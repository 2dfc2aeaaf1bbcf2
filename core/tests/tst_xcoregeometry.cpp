/*
 * Feeds tables of numbers to static functions and compares the results: the placement of an item
 * spy for a transform, the rectangle and content scale of a layout specification, and the frame
 * and factors of a unit. No item or window is created; sizes and policies go in as plain values.
 * Each test fetches the columns of its _data function by name and type, so the two have to be
 * changed together.
 */
#include <xcoreitemspy.h>
#include <xuispec.h>
#include <xunit.h>

#include <QTest>

#include <cmath>
#include <optional>

namespace {

// Rotations leave small rounding errors, and QCOMPARE's relative tolerance is of no use where 0 is
// expected, so this one is absolute. A result that is not a number compares false and fails the
// test.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-4;
}

using OptionalDouble = std::optional<double>;

} // namespace

// Columns and QFETCH carry values through Qt's meta-type system, so both types are declared before
// the first table uses them.
Q_DECLARE_METATYPE(QQuickItem::TransformOrigin)
Q_DECLARE_METATYPE(OptionalDouble)

// The geometry rules of the item spy and the layout specification, as tables.
class TestXCoreGeometry : public QObject
{
    Q_OBJECT

private slots:
    void spyPlacement_data();
    void spyPlacement();
    void sameTransform_data();
    void sameTransform();
    void layoutGeometry_data();
    void layoutGeometry();
    void unitFrame_data();
    void unitFrame();
    void unitValues_data();
    void unitValues();
};

void TestXCoreGeometry::spyPlacement_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QQuickItem::TransformOrigin>("origin");
    // The position and size the item has before its own rotation. The origin point is mapped by
    // the transform and the unrotated item is laid around it. For the quarter turn about the
    // centre, (50, 25) maps to (200 - 25, 100 + 50) = (175, 150); less half the size, that is
    // (125, 125).
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    // The source is 100 by 50 in every row.
    QTest::newRow("identity") << QTransform() << QQuickItem::TopLeft << QRectF(0, 0, 100, 50) << 0.0
                              << 1.0 << 1.0;
    QTest::newRow("translation") << QTransform::fromTranslate(10, 20) << QQuickItem::Center
                                 << QRectF(10, 20, 100, 50) << 0.0 << 1.0 << 1.0;
    // The scale goes into the size, 100 * 2 by 50 * 2, and is reported in xScale and yScale as
    // well.
    QTest::newRow("scaled by 2") << QTransform().translate(5, 6).scale(2, 2) << QQuickItem::Center
                                 << QRectF(5, 6, 200, 100) << 0.0 << 2.0 << 2.0;
    QTest::newRow("scaled unevenly") << QTransform::fromScale(2, 3) << QQuickItem::TopLeft
                                     << QRectF(0, 0, 200, 150) << 0.0 << 2.0 << 3.0;
    // The master turns about its centre, so its rotated corner lands on the spy's corner.
    QTest::newRow("quarter turn about the centre")
        << QTransform().translate(200, 100).rotate(90) << QQuickItem::Center
        << QRectF(125, 125, 100, 50) << 90.0 << 1.0 << 1.0;
    QTest::newRow("quarter turn about the top left")
        << QTransform().translate(200, 100).rotate(90) << QQuickItem::TopLeft
        << QRectF(200, 100, 100, 50) << 90.0 << 1.0 << 1.0;
    // The corner (100, 50) maps to (200 - 50, 100 + 100) = (150, 200); less the full size of 100
    // by 50 that leaves (50, 150).
    QTest::newRow("quarter turn about the bottom right")
        << QTransform().translate(200, 100).rotate(90) << QQuickItem::BottomRight
        << QRectF(50, 150, 100, 50) << 90.0 << 1.0 << 1.0;
    // The angle keeps its sign: -30, not 330.
    QTest::newRow("turned back and scaled")
        << QTransform().rotate(-30).scale(2, 2) << QQuickItem::TopLeft << QRectF(0, 0, 200, 100)
        << -30.0 << 2.0 << 2.0;
}

void TestXCoreGeometry::spyPlacement()
{
    QFETCH(QTransform, transform);
    QFETCH(QQuickItem::TransformOrigin, origin);
    QFETCH(QRectF, rect);
    QFETCH(double, rotation);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    const XCoreItemSpy::Placement p = XCoreItemSpy::placement(transform, QSizeF(100, 50), origin);
    QVERIFY2(near(p.x, rect.x()) && near(p.y, rect.y()),
             qPrintable(QStringLiteral("at %1, %2").arg(p.x).arg(p.y)));
    QVERIFY(near(p.width, rect.width()));
    QVERIFY(near(p.height, rect.height()));
    QVERIFY2(near(p.rotation, rotation), qPrintable(QString::number(p.rotation)));
    QVERIFY(near(p.xScale, xScale));
    QVERIFY(near(p.yScale, yScale));
}

void TestXCoreGeometry::sameTransform_data()
{
    QTest::addColumn<QTransform>("a");
    QTest::addColumn<QTransform>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << QTransform::fromTranslate(3, 4) << QTransform::fromTranslate(3, 4)
                           << true;
    QTest::newRow("within 1e-12") << QTransform::fromTranslate(3, 4)
                                  << QTransform::fromTranslate(3 + 3e-13, 4) << true;
    QTest::newRow("beyond 1e-12") << QTransform::fromTranslate(3, 4)
                                  << QTransform::fromTranslate(3 + 1e-9, 4) << false;
    // A fixed tolerance of 1e-12 would call these two the same. The expected false means that the
    // tolerance shrinks with the values, so next to zero even a tiny difference is a change.
    QTest::newRow("zero against a tiny value")
        << QTransform() << QTransform::fromTranslate(1e-15, 0) << false;
}

void TestXCoreGeometry::sameTransform()
{
    QFETCH(QTransform, a);
    QFETCH(QTransform, b);
    QFETCH(bool, same);
    QCOMPARE(XCoreItemSpy::sameTransform(a, b), same);
}

void TestXCoreGeometry::layoutGeometry_data()
{
    // The policy is a set of flags joined with |. The column is an int, so the rows that join them
    // in place convert the result with int().
    QTest::addColumn<int>("policy");
    QTest::addColumn<QSizeF>("frame");
    // Virtual units per unit of the frame: at 0.5 one virtual unit covers two frame units. The
    // layout rectangle is in frame units, the content size in virtual ones.
    QTest::addColumn<double>("dp");
    QTest::addColumn<OptionalDouble>("width");
    QTest::addColumn<OptionalDouble>("minimumWidth");
    QTest::addColumn<OptionalDouble>("maximumWidth");
    QTest::addColumn<QMarginsF>("margins");
    QTest::addColumn<QRectF>("layout");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QPointF>("contentPosition");

    const int centred = XUISpec::AlignCenter | XUISpec::FollowContentSize;
    const QSizeF hd(1920, 1080);
    // An empty optional means that no value is set, which is not the same as a width of 0.
    const OptionalDouble none;
    // The content's children span 800 by 600 virtual units in every row.
    QTest::newRow("default, centred")
        << centred << hd << 1.0 << none << none << none << QMarginsF() << QRectF(560, 240, 800, 600)
        << QSizeF(800, 600) << QPointF(0, 0);
    // 800 by 600 virtual units at 0.5 take 1600 by 1200 of the frame, centred at (3840 - 1600) / 2
    // = 1120 and (2160 - 1200) / 2 = 480. The content keeps its unscaled size and is centred in
    // the layout: (1600 - 800) / 2 = 400 and (1200 - 600) / 2 = 300.
    QTest::newRow("4k screen doubles")
        << centred << QSizeF(3840, 2160) << 0.5 << none << none << none << QMarginsF()
        << QRectF(1120, 480, 1600, 1200) << QSizeF(800, 600) << QPointF(400, 300);
    QTest::newRow("fill width inside margins")
        << int(XUISpec::FillWidth | XUISpec::AlignVCenter) << hd << 1.0 << none << none << none
        << QMarginsF(100, 100, 100, 100) << QRectF(100, 240, 1720, 600) << QSizeF(1720, 600)
        << QPointF(0, 0);
    // Following the content takes back the filling: the width is the content's 800, not 1720, and
    // it is centred without an alignment flag.
    QTest::newRow("fill width following content")
        << int(XUISpec::FillWidth | XUISpec::FollowContentWidth) << hd << 1.0 << none << none
        << none << QMarginsF(100, 0, 100, 0) << QRectF(560, 0, 800, 600) << QSizeF(800, 600)
        << QPointF(0, 0);
    // When the two limits contradict each other, the minimum wins.
    QTest::newRow("maximum below minimum")
        << centred << hd << 1.0 << none << OptionalDouble(400) << OptionalDouble(300) << QMarginsF()
        << QRectF(760, 240, 400, 600) << QSizeF(400, 600) << QPointF(0, 0);
    QTest::newRow("maximum") << centred << hd << 1.0 << none << none << OptionalDouble(300)
                             << QMarginsF() << QRectF(810, 240, 300, 600) << QSizeF(300, 600)
                             << QPointF(0, 0);
    QTest::newRow("explicit width, top left")
        << int(XUISpec::AlignLeft | XUISpec::AlignTop) << hd << 1.0 << OptionalDouble(1000) << none
        << none << QMarginsF(50, 20, 0, 0) << QRectF(50, 20, 1000, 600) << QSizeF(1000, 600)
        << QPointF(0, 0);
    QTest::newRow("bottom right") << int(XUISpec::AlignRight | XUISpec::AlignBottom) << hd << 1.0
                                  << none << none << none << QMarginsF(0, 0, 30, 40)
                                  << QRectF(1090, 440, 800, 600) << QSizeF(800, 600)
                                  << QPointF(0, 0);
    // 1900 fits the frame but not with a margin of 100, so the left edge moves to 1920 - 1900 =
    // 20. The height fits, so the top margin stays.
    QTest::newRow("overflow, left, margins give way")
        << int(XUISpec::AlignLeft | XUISpec::AlignTop | XUISpec::FollowMargins) << hd << 1.0
        << OptionalDouble(1900) << none << none << QMarginsF(100, 100, 100, 100)
        << QRectF(20, 100, 1900, 600) << QSizeF(1900, 600) << QPointF(0, 0);
    // Keeping the right margin would put the left edge at 1920 - 100 - 1900 = -80; it stops at 0
    // and the margin shrinks.
    QTest::newRow("overflow, right, margins give way")
        << int(XUISpec::AlignRight | XUISpec::AlignTop | XUISpec::FollowMargins) << hd << 1.0
        << OptionalDouble(1900) << none << none << QMarginsF(100, 100, 100, 100)
        << QRectF(0, 100, 1900, 600) << QSizeF(1900, 600) << QPointF(0, 0);
    // Without FollowMargins the item stays centred and sticks out equally on both sides: (1920 -
    // 2000) / 2 = -40.
    QTest::newRow("overflow of the frame, centred")
        << centred << hd << 1.0 << OptionalDouble(2000) << none << none
        << QMarginsF(100, 100, 100, 100) << QRectF(-40, 240, 2000, 600) << QSizeF(2000, 600)
        << QPointF(0, 0);
    // Margins have no effect on an axis that is neither aligned nor filled.
    QTest::newRow("no alignment") << int(XUISpec::FollowContentSize) << hd << 1.0 << none << none
                                  << none << QMarginsF(100, 100, 100, 100) << QRectF(0, 0, 800, 600)
                                  << QSizeF(800, 600) << QPointF(0, 0);
    // Margins are virtual: 100 / 2 = 50 on each side leaves 860 by 440. The content gets that
    // times 2, 1720 by 880, and is larger than the layout before scaling, so centring it gives
    // negative positions: (860 - 1720) / 2 = -430 and (440 - 880) / 2 = -220.
    QTest::newRow("fill at dp 2") << int(XUISpec::FillSize) << QSizeF(960, 540) << 2.0 << none
                                  << none << none << QMarginsF(100, 100, 100, 100)
                                  << QRectF(50, 50, 860, 440) << QSizeF(1720, 880)
                                  << QPointF(-430, -220);
}

void TestXCoreGeometry::layoutGeometry()
{
    QFETCH(int, policy);
    QFETCH(QSizeF, frame);
    QFETCH(double, dp);
    QFETCH(OptionalDouble, width);
    QFETCH(OptionalDouble, minimumWidth);
    QFETCH(OptionalDouble, maximumWidth);
    QFETCH(QMarginsF, margins);
    QFETCH(QRectF, layout);
    QFETCH(QSizeF, content);
    QFETCH(QPointF, contentPosition);

    XUISpec::GeometryInput in;
    in.policy = policy;
    in.frame = frame;
    in.dp = dp;
    in.width = width;
    in.minimumWidth = minimumWidth;
    in.maximumWidth = maximumWidth;
    in.margins = margins;
    in.contentChildren = QSizeF(800, 600);
    const XUISpec::Geometry g = XUISpec::geometry(in);
    QVERIFY(g.valid);
    QCOMPARE(g.layout, layout);
    QCOMPARE(g.contentSize, content);
    QCOMPARE(g.contentPosition, contentPosition);
    QCOMPARE(g.contentScale, 1 / dp);

    // The content scale is 1 / dp, so a dp of 0 has no result and must be reported as invalid,
    // whatever the other input is.
    in.dp = 0;
    QVERIFY(!XUISpec::geometry(in).valid);
}

void TestXCoreGeometry::unitFrame_data()
{
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("inPopup");
    QTest::addColumn<QSizeF>("frame");
    const int followParent = XUISpec::FollowParent | XUISpec::AlignCenter;
    // A 1920 by 1080 screen, a parent item of 800 by 1200, a window of 1000 by 700.
    QTest::newRow("the screen") << int(XUISpec::AlignCenter) << false << QSizeF(1920, 1080);
    // Each side is limited by itself: the width is the parent's 800, the height the screen's 1080
    // instead of 1200.
    QTest::newRow("the parent, within the screen") << followParent << false << QSizeF(800, 1080);
    QTest::newRow("the parent wins over a popup") << followParent << true << QSizeF(800, 1080);
    QTest::newRow("the window inside a popup")
        << int(XUISpec::AlignCenter) << true << QSizeF(1000, 700);
}

void TestXCoreGeometry::unitFrame()
{
    QFETCH(int, policy);
    QFETCH(bool, inPopup);
    QFETCH(QSizeF, frame);
    // An empty optional stands for an item outside a popup, where the window's size plays no part.
    const auto window = inPopup ? std::optional<QSizeF>(QSizeF(1000, 700)) : std::nullopt;
    QCOMPARE(XUnit::frame(QSizeF(1920, 1080), policy, QSizeF(800, 1200), window), frame);
}

void TestXCoreGeometry::unitValues_data()
{
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<bool>("active");
    // The smaller of 1920 / width and 1080 / height. px is dp divided by the ratio, and the
    // percentages are a hundredth of the frame in virtual units.
    QTest::addColumn<double>("dp");
    QTest::addColumn<double>("px");
    QTest::addColumn<double>("percentWidth");
    QTest::addColumn<double>("percentHeight");
    QTest::newRow("design size") << QSizeF(1920, 1080) << 1.0 << true << 1.0 << 1.0 << 19.2 << 10.8;
    QTest::newRow("4k") << QSizeF(3840, 2160) << 1.0 << true << 0.5 << 0.5 << 19.2 << 10.8;
    QTest::newRow("half size at ratio 2")
        << QSizeF(960, 540) << 2.0 << true << 2.0 << 1.0 << 19.2 << 10.8;
    // 1920 / 2560 = 0.75 is smaller than 1080 / 1080 = 1. The width is then 2560 * 0.75 / 100 =
    // 19.2 and the height 1080 * 0.75 / 100 = 8.1.
    QTest::newRow("wide: the smaller ratio")
        << QSizeF(2560, 1080) << 1.0 << true << 0.75 << 0.75 << 19.2 << 8.1;
    QTest::newRow("tall: the smaller ratio")
        << QSizeF(1280, 1440) << 1.0 << true << 0.75 << 0.75 << 9.6 << 10.8;
    // Inactive fixes dp at 1, while px still follows the ratio and the percentages still follow
    // the frame: 3840 / 100 = 38.4.
    QTest::newRow("inactive") << QSizeF(3840, 2160) << 1.5 << false << 1.0 << 1.0 / 1.5 << 38.4
                              << 21.6;
}

void TestXCoreGeometry::unitValues()
{
    QFETCH(QSizeF, frame);
    QFETCH(double, ratio);
    QFETCH(bool, active);
    QFETCH(double, dp);
    QFETCH(double, px);
    QFETCH(double, percentWidth);
    QFETCH(double, percentHeight);
    const XUnit::Values v = XUnit::values(frame, ratio, active, 1920, 1080);
    QCOMPARE(v.dp, dp);
    QCOMPARE(v.px, px);
    QCOMPARE(v.percentWidth, percentWidth);
    QCOMPARE(v.percentHeight, percentHeight);
}

// This main creates no GUI application, so a test added here can't use windows or fonts.
QTEST_GUILESS_MAIN(TestXCoreGeometry)

#include "tst_xcoregeometry.moc"
