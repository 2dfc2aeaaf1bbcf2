// The free area the interface's windows fit in, in Qt's pixels, on screens Qt scales: a window
// of that area covers only device pixels of the screen's free area, and is as large as that
// allows. (The windows on a scaled X desktop: tst_desktopscaled.)
#include <mccsscreenarea.h>

#include <QTest>

namespace {

// Where Qt puts a window of logical rectangle r on the device: its position and its size each
// scaled from the screen's corner and rounded.
QRect onDevice(const QRect &r, qreal factor, const QPoint &origin)
{
    const QPoint position = origin + QPoint(qRound((r.x() - origin.x()) * factor),
                                            qRound((r.y() - origin.y()) * factor));
    return QRect(position, QSize(qRound(r.width() * factor), qRound(r.height() * factor)));
}

} // namespace

class TestMCCSScreenArea : public QObject
{
    Q_OBJECT

private slots:
    void within_data();
    void within();
    void withinEveryFreeArea();
};

void TestMCCSScreenArea::within_data()
{
    QTest::addColumn<QRect>("native");
    QTest::addColumn<qreal>("factor");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("logical");
    // Qt's own area would be 708 high: 1416 device pixels.
    QTest::newRow("scale 2, panel of 25 at the bottom")
        << QRect(0, 0, 2560, 1415) << 2.0 << QPoint() << QRect(0, 0, 1280, 707);
    // Qt's own: from 13, 708 high, down to 1442.
    QTest::newRow("scale 2, panel of 25 at the top")
        << QRect(0, 25, 2560, 1415) << 2.0 << QPoint() << QRect(0, 13, 1280, 707);
    QTest::newRow("scale 1: as it is")
        << QRect(0, 32, 1366, 736) << 1.0 << QPoint() << QRect(0, 32, 1366, 736);
    QTest::newRow("scale 1.5") << QRect(0, 0, 1920, 1040) << 1.5 << QPoint()
                               << QRect(0, 0, 1280, 693);
    // 693 * 1.5 rounds up to the whole 1040; one fewer pixel of room and it would not fit.
    QTest::newRow("scale 1.5, a pixel less")
        << QRect(0, 0, 1920, 1039) << 1.5 << QPoint() << QRect(0, 0, 1280, 692);
    QTest::newRow("second screen at scale 1.25")
        << QRect(1920, 30, 2560, 1410) << 1.25 << QPoint(1920, 0) << QRect(1920, 24, 2048, 1128);
    QTest::newRow("nothing free") << QRect() << 2.0 << QPoint() << QRect();
}

void TestMCCSScreenArea::within()
{
    QFETCH(QRect, native);
    QFETCH(qreal, factor);
    QFETCH(QPoint, origin);
    QFETCH(QRect, logical);
    const QRect area = MCCSScreenArea::within(native, factor, origin);
    QCOMPARE(area, logical);
    if (!native.isEmpty())
        QVERIFY(native.contains(onDevice(area, factor, origin)));
}

// For free areas of every size and place at the scales desktops offer: the window fits, and one
// of Qt's pixels more at either end would not.
void TestMCCSScreenArea::withinEveryFreeArea()
{
    for (const qreal factor : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (int start = 0; start < 8; ++start) {
            for (int length = 700; length < 760; ++length) {
                const QRect native(start, start, length, length);
                const QRect area = MCCSScreenArea::within(native, factor, QPoint());
                const QRect device = onDevice(area, factor, QPoint());
                QVERIFY2(native.contains(device),
                         qPrintable(QStringLiteral("%1 %2 %3").arg(factor).arg(start).arg(length)));
                const QRect larger = area.adjusted(0, 0, 1, 1);
                QVERIFY(!native.contains(onDevice(larger, factor, QPoint())));
                const QRect earlier = area.adjusted(-1, -1, 0, 0);
                QVERIFY(!native.contains(onDevice(earlier, factor, QPoint())));
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestMCCSScreenArea)
#include "tst_mccsscreenarea.moc"
