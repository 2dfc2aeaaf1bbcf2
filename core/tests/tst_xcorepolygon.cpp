/*
 * Checks XCorePolygon against literal point lists: the shapes it generates, its edits, searches,
 * hit tests, copies, set operations and script callbacks. The table-driven tests fetch a row,
 * build a polygon, run the operation the row names and compare the outcome. Where notification
 * matters, a Signals object is attached after the starting points are set, so its tally holds only
 * what the tested operation emitted. Points are compared with QCOMPARE, which inherits Qt's fuzzy
 * equality for QPointF, or with near() when the expected values are rounded or the tolerance has
 * to be chosen.
 */
#include <xcorepolygon.h>

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

using Points = QList<QPointF>;

// The tolerance is absolute and applies to x and y separately, so a point may be off by the full
// tolerance in both. The default 1e-3 leaves room for expected values typed with four decimals,
// such as 93.3013.
bool near(const Points &a, const Points &b, double tolerance = 1e-3)
{
    // Comparing the sizes first keeps b.at(i) in range below; two empty lists count as near.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::abs(a.at(i).x() - b.at(i).x()) > tolerance ||
            std::abs(a.at(i).y() - b.at(i).y()) > tolerance)
            return false;
    }
    return true;
}

// Renders the points for the failure message of QVERIFY2. The numbers use the default precision of
// QString::arg, six significant digits, so a tiny difference may not show in the text.
QString text(const Points &points)
{
    QStringList parts;
    for (const QPointF &p : points)
        parts.append(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()));
    return parts.join(QLatin1Char(' '));
}

// Counts of the three signals, in one string: "aboutToChange changed count".
class Signals
{
public:
    // The spies count from here on, so construct this after the polygon has its starting points,
    // or their signals are counted too.
    explicit Signals(XCorePolygon *poly)
        : m_about(poly, &XCorePolygon::aboutToChange), m_changed(poly, &XCorePolygon::changed),
          m_count(poly, &XCorePolygon::countChanged)
    {}
    // The counts are running totals and nothing resets them: after a change that kept the number
    // of points this gives "1 1 0", and a later call that emits nothing must still give "1 1 0".
    QString counts() const
    {
        return QStringLiteral("%1 %2 %3")
            .arg(m_about.count())
            .arg(m_changed.count())
            .arg(m_count.count());
    }

private:
    QSignalSpy m_about;
    QSignalSpy m_changed;
    QSignalSpy m_count;
};

// A, B and C form a right angle with three distinct corners, so a reordered, lost or replaced
// point shows. A also equals a default-constructed QPointF.
const QPointF A(0, 0);
const QPointF B(10, 0);
const QPointF C(10, 10);

} // namespace

// Lets the point lists travel through QVariant and the test columns. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Points)

class TestXCorePolygon : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order declared here. A slot whose name ends in _data
    // fills a table, and the slot of the same name without that ending then runs once per row.
    void tableSine();
    void generators_data();
    void generators();
    void simplify_data();
    void simplify();
    // This is the table for data(), which is itself an ordinary test since its name does not end
    // in _data.
    void data_data();
    void data();
    void editing_data();
    void editing();
    void searches();
    void hitTests_data();
    void hitTests();
    void transformations();
    void setOperations();
    void callbacks();
};

// Sweeps from -7 to 7 radians in steps of 0.01. One turn is about 6.283, so the sweep passes a
// full turn in both directions and covers negative angles and wrapping.
void TestXCorePolygon::tableSine()
{
    for (double angle = -7; angle <= 7; angle += 0.01) {
        QVERIFY(std::abs(XCorePolygon::tableSin(angle) - std::sin(angle)) < 1e-4);
        QVERIFY(std::abs(XCorePolygon::tableCos(angle) - std::cos(angle)) < 1e-4);
    }
}

// The shapes are inscribed in the square (0,0) - (100,100): centre (50,50), radius 50, first point
// at the top, then onward to the right. The second point of the triangle is at 120 degrees: x = 50
// + 50 * sin(120°) = 93.3013 and y = 50 - 50 * cos(120°) = 75. The star's inner points lie at half
// the radius: 50 + 25 * sin(45°) = 67.6777.
void TestXCorePolygon::generators_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("n");
    QTest::addColumn<Points>("expected");
    const Points none;
    QTest::newRow("convex, 4 points")
        << "convex" << 4 << Points{{50, 0}, {100, 50}, {50, 100}, {0, 50}};
    QTest::newRow("convex, at least 3")
        << "convex" << 1 << Points{{50, 0}, {93.3013, 75}, {6.6987, 75}};
    // The expected list stays empty because the test checks the oval by count and radius, not by
    // literal points.
    QTest::newRow("oval, at least 8") << "oval" << 3 << none;
    QTest::newRow("star, 4 points")
        << "star" << 4 << Points{{50, 0},   {67.6777, 32.3223}, {100, 50}, {67.6777, 67.6777},
                                 {50, 100}, {32.3223, 67.6777}, {0, 50},   {32.3223, 32.3223}};
    // A rectangle comes out closed: five points, the last repeating the first. The convex shapes
    // and the star are left open.
    QTest::newRow("rect") << "rect" << 0 << Points{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
}

// Maps the shape name to the generator; makeRect() takes no point count, so n is unused for it.
void TestXCorePolygon::generators()
{
    QFETCH(QString, shape);
    QFETCH(int, n);
    QFETCH(Points, expected);
    XCorePolygon poly;
    const QRectF rect(0, 0, 100, 100);
    if (shape == QLatin1String("convex"))
        poly.makeConvex(rect, n);
    else if (shape == QLatin1String("oval"))
        poly.makeOval(rect, n);
    else if (shape == QLatin1String("star"))
        poly.makeStar(rect, n);
    else
        poly.makeRect(rect);
    // Asking for 3 points must give 8, and all of them must lie 50 away from the centre. Returning
    // here skips the comparison with the empty expected list.
    if (shape == QLatin1String("oval")) {
        QCOMPARE(poly.count(), 8);
        for (const QPointF &p : poly.points())
            QVERIFY(std::abs(std::hypot(p.x() - 50, p.y() - 50) - 50) < 1e-3);
        return;
    }
    QVERIFY2(near(poly.points(), expected), qPrintable(text(poly.points())));
}

// In the row where bends add up, the slope goes from 0.02 to 0.06 at the second point, a bend of
// about 0.04, and that point is dropped. At the third point the slope seen from the anchor (0,0)
// is 0.04 and the next is 0.10, a bend of about 0.06, so it stays. Measured from the dropped point
// it would have been 0.04 again.
void TestXCorePolygon::simplify_data()
{
    QTest::addColumn<Points>("points");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<Points>("expected");
    QTest::newRow("straight point dropped")
        << Points{{0, 0}, {1, 0}, {2, 0}, {2, 1}} << 0.001 << Points{{0, 0}, {2, 0}, {2, 1}};
    // With two points there is no middle point to drop, so the ends stay.
    QTest::newRow("two points stay") << Points{{0, 0}, {1, 0}} << 0.001 << Points{{0, 0}, {1, 0}};
    QTest::newRow("corners kept") << Points{{0, 0}, {1, 1}, {2, 0}} << 0.001
                                  << Points{{0, 0}, {1, 1}, {2, 0}};
    // The anchor stays on the last kept point, so slight bends add up.
    QTest::newRow("bends add up") << Points{{0, 0}, {1, 0.02}, {2, 0.08}, {3, 0.18}} << 0.001
                                  << Points{{0, 0}, {2, 0.08}, {3, 0.18}};
    // The same corner that 0.001 keeps is dropped at 1.0, so the threshold decides and not the
    // shape alone.
    QTest::newRow("a coarse threshold")
        << Points{{0, 0}, {1, 1}, {2, 0}} << 1.0 << Points{{0, 0}, {2, 0}};
}

void TestXCorePolygon::simplify()
{
    QFETCH(Points, points);
    QFETCH(double, threshold);
    QFETCH(Points, expected);
    XCorePolygon poly;
    poly.setPoints(points);
    Signals sig(&poly);
    poly.simplify(threshold);
    // The tight tolerance is possible because simplify() only leaves points out; those that remain
    // keep their coordinates.
    QVERIFY2(near(poly.points(), expected, 1e-12), qPrintable(text(poly.points())));
    // Dropping points changes the count, so the three signals fire once however many points go. If
    // nothing is dropped, no signal may fire.
    QCOMPARE(sig.counts(),
             expected.size() == points.size() ? QStringLiteral("0 0 0") : QStringLiteral("1 1 1"));
}

// The counts column follows from the two points held beforehand: a new value with two points gives
// "1 1 0", one with another number of points "1 1 1", and an equal one "0 0 0".
void TestXCorePolygon::data_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<QString>("counts");
    // The polygon holds (1,2), (3,4) before each row.
    QTest::newRow("numbers in pairs, odd one dropped")
        << QVariant(QVariantList{5, 6, 7, 8, 9}) << Points{{5, 6}, {7, 8}} << "1 1 0";
    // 4.0000000000001 differs from 4 by 1e-13, which fuzzy comparison takes as equal, so the
    // setter must stay silent.
    QTest::newRow("the same points")
        << QVariant(QVariantList{1, 2, 3, 4.0000000000001}) << Points{{1, 2}, {3, 4}} << "0 0 0";
    QTest::newRow("a point list") << QVariant::fromValue(Points{{0, 0}}) << Points{{0, 0}}
                                  << "1 1 1";
    QTest::newRow("a QPolygonF") << QVariant::fromValue(QPolygonF(Points{{1, 1}, {2, 2}, {3, 3}}))
                                 << Points{{1, 1}, {2, 2}, {3, 3}} << "1 1 1";
    QTest::newRow("a list of points") << QVariant(QVariantList{QPointF(9, 9), QPointF(8, 8)})
                                      << Points{{9, 9}, {8, 8}} << "1 1 0";
    // One number makes no pair, so the polygon ends up empty and its count drops from 2 to 0.
    QTest::newRow("a single number") << QVariant(QVariantList{1}) << Points{} << "1 1 1";
    QTest::newRow("an empty list") << QVariant(QVariantList{}) << Points{} << "1 1 1";
    // A null object pointer clears the polygon, as an empty list does.
    QTest::newRow("a null polygon")
        << QVariant::fromValue<QObject *>(nullptr) << Points{} << "1 1 1";
}

// Sets the value over the starting points, reads it back through data(), then passes the polygon
// itself as a QObject pointer to a second one, which must end up with the same points.
void TestXCorePolygon::data()
{
    QFETCH(QVariant, value);
    QFETCH(Points, expected);
    QFETCH(QString, counts);
    XCorePolygon poly;
    poly.setData(QVariantList{1, 2, 3, 4});
    Signals sig(&poly);
    poly.setData(value);
    QCOMPARE(poly.points(), expected);
    QCOMPARE(sig.counts(), counts);
    QCOMPARE(poly.data().value<Points>(), expected);

    XCorePolygon other;
    other.setData(QVariant::fromValue<QObject *>(&poly));
    QCOMPARE(other.points(), expected);
}

// The result column holds what move(), removeAt() and removeOne() return, or whether takeAt() gave
// B. Operations whose return value is not looked at expect true, the starting value of the answer
// in editing().
void TestXCorePolygon::editing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Points>("expected");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("counts");
    // Each row starts from A, B, C.
    QTest::newRow("move 0 to 2") << "move 0 2" << Points{B, C, A} << true << "1 1 0";
    QTest::newRow("move out of range") << "move 0 3" << Points{A, B, C} << false << "0 0 0";
    // A valid move onto the same index still emits aboutToChange and changed, whereas setting an
    // equal point or translating by zero emits nothing.
    QTest::newRow("move to itself") << "move 1 1" << Points{A, B, C} << true << "1 1 0";
    QTest::newRow("set") << "set 1" << Points{A, {5, 5}, C} << true << "1 1 0";
    QTest::newRow("set the same point") << "set same" << Points{A, B, C} << true << "0 0 0";
    QTest::newRow("set out of range") << "set 3" << Points{A, B, C} << true << "0 0 0";
    QTest::newRow("takeAt -1") << "takeAt -1" << Points{A, B, C} << false << "0 0 0";
    QTest::newRow("takeAt 1") << "takeAt 1" << Points{A, C} << true << "1 1 1";
    QTest::newRow("removeAt 3") << "removeAt 3" << Points{A, B, C} << false << "0 0 0";
    QTest::newRow("removeOne") << "removeOne" << Points{A, C} << true << "1 1 1";
    QTest::newRow("removeOne absent") << "removeOne absent" << Points{A, B, C} << false << "0 0 0";
    // Inserting at index 3, equal to the count, appends; index 4 is refused without a signal.
    QTest::newRow("insert at the end") << "insert 3" << Points{A, B, C, {5, 5}} << true << "1 1 1";
    QTest::newRow("insert beyond the end") << "insert 4" << Points{A, B, C} << true << "0 0 0";
    QTest::newRow("append") << "append" << Points{A, B, C, {5, 5}} << true << "1 1 1";
    QTest::newRow("makeClosed") << "makeClosed" << Points{A, B, C, A} << true << "1 1 1";
    QTest::newRow("clear") << "clear" << Points{} << true << "1 1 1";
    QTest::newRow("translate by (0, 1)")
        << "translate 0 1" << Points{{0, 1}, {10, 1}, {10, 11}} << true << "1 1 0";
    QTest::newRow("translate by (0, 0)") << "translate 0 0" << Points{A, B, C} << true << "0 0 0";
    // From scale(2, 1, 0, 1): a coordinate loses the third argument, is multiplied, then gains the
    // fourth. C gives (10 - 0) * 2 + 1 = 21 and (10 - 0) * 1 + 1 = 11.
    QTest::newRow("scale with padding")
        << "scale" << Points{{1, 1}, {21, 1}, {21, 11}} << true << "1 1 0";
    QTest::newRow("scale by 1") << "scale 1" << Points{A, B, C} << true << "0 0 0";
}

// Splits the operation into words; the first selects the call, the rest are its arguments. Rows
// such as "set same" are matched by the whole string and must be tested before the branch for
// their first word. Otherwise "same" would convert to 0 and point 0 would be overwritten with (5,
// 5).
void TestXCorePolygon::editing()
{
    QFETCH(QString, operation);
    QFETCH(Points, expected);
    QFETCH(bool, result);
    QFETCH(QString, counts);
    XCorePolygon poly;
    poly.setPoints({A, B, C});
    Signals sig(&poly);
    const QStringList words = operation.split(QLatin1Char(' '));
    const QString &op = words.first();
    // Stays true for the branches that do not assign it.
    bool answer = true;
    if (op == QLatin1String("move"))
        answer = poly.move(words.at(1).toInt(), words.at(2).toInt());
    else if (operation == QLatin1String("set same"))
        poly.set(1, B.x(), B.y());
    else if (op == QLatin1String("set"))
        poly.set(words.at(1).toInt(), QPointF(5, 5));
    else if (op == QLatin1String("takeAt"))
        answer = poly.takeAt(words.at(1).toInt()) == B;
    else if (op == QLatin1String("removeAt"))
        answer = poly.removeAt(words.at(1).toInt());
    else if (operation == QLatin1String("removeOne absent"))
        answer = poly.removeOne(7, 7);
    else if (op == QLatin1String("removeOne"))
        answer = poly.removeOne(B);
    else if (op == QLatin1String("insert"))
        poly.insert(words.at(1).toInt(), 5, 5);
    else if (op == QLatin1String("append"))
        poly.append(5, 5);
    else if (op == QLatin1String("makeClosed"))
        poly.makeClosed();
    else if (op == QLatin1String("clear"))
        poly.clear();
    else if (op == QLatin1String("translate"))
        poly.translate(words.at(1).toDouble(), words.at(2).toDouble());
    else if (operation == QLatin1String("scale 1"))
        poly.scale(1, 1, 3, 3);
    else if (op == QLatin1String("scale"))
        poly.scale(2, 1, 0, 1);
    QCOMPARE(poly.points(), expected);
    QCOMPARE(answer, result);
    QCOMPARE(sig.counts(), counts);
}

// B occurs at 1 and 3, so the start index matters: searching forward from 2 finds 3, searching
// backward from 2 finds 1. Without a start index the whole list is searched.
void TestXCorePolygon::searches()
{
    XCorePolygon poly;
    poly.setPoints({A, B, C, B});
    QCOMPARE(poly.indexOf(B), 1);
    QCOMPARE(poly.indexOf(B, 2), 3);
    QCOMPARE(poly.lastIndexOf(B), 3);
    QCOMPARE(poly.lastIndexOf(B, 2), 1);
    QCOMPARE(poly.indexOf(QPointF(1, 1)), -1);
    // Fuzzy equality: within 1e-12 of a zero coordinate, relatively elsewhere.
    QVERIFY(poly.contains(QPointF(1e-13, 0)));
    QVERIFY(poly.contains(QPointF(10 + 1e-12, 10)));
    QVERIFY(!poly.contains(QPointF(10.0001, 10)));
    // Reading past the end gives a default point (0, 0) rather than failing. It equals A, so the
    // value alone does not tell a caller that the index was out of range.
    QCOMPARE(poly.at(4), QPointF());
    QCOMPARE(poly.get(2), C);
    QCOMPARE(poly.boundingRect(), QRectF(0, 0, 10, 10));
    QVERIFY(!poly.isClosed());
    // Closing appends a copy of the first point, taking the count from 4 to 5. A second call finds
    // the polygon closed and must change and emit nothing.
    poly.makeClosed();
    QCOMPARE(poly.count(), 5);
    QVERIFY(poly.isClosed());
    Signals sig(&poly);
    poly.makeClosed();
    QCOMPARE(sig.counts(), QStringLiteral("0 0 0"));

    // Two points enclose no area, so makeClosed() leaves them as they are.
    XCorePolygon two;
    two.setPoints({A, B});
    two.makeClosed();
    QCOMPARE(two.count(), 2);
}

// The numbers after the first word are coordinates; a line ends with its width, and a rect is x,
// y, width, height. The vertical line at x = 11 with width 4 covers 9 to 13 and reaches the
// square, while width 1 covers 10.5 to 11.5 and misses it.
void TestXCorePolygon::hitTests_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<bool>("hit");
    // The polygon is the square (0,0) - (10,10).
    QTest::newRow("inner point, no vertex") << "point 5 5" << true;
    QTest::newRow("outer point") << "point 15 5" << false;
    QTest::newRow("thick line crossing") << "line -5 5 15 5 1" << true;
    QTest::newRow("thick line reaching in by its width") << "line 11 -5 11 15 4" << true;
    QTest::newRow("thin line passing by") << "line 11 -5 11 15 1" << false;
    QTest::newRow("line of one point") << "line 5 5 5 5 1" << true;
    QTest::newRow("rect overlapping") << "rect 8 8 5 5" << true;
    QTest::newRow("rect apart") << "rect 20 20 5 5" << false;
    QTest::newRow("polygon overlapping") << "polygon 5 5 20 5 20 20" << true;
    QTest::newRow("polygon apart") << "polygon 30 30 40 30 40 40" << false;
    QTest::newRow("null polygon") << "polygon" << false;
    QTest::newRow("path with a segment inside") << "path 30 30 20 20 5 5" << true;
    QTest::newRow("path passing by") << "path 30 30 20 30 20 20" << false;
    // The point lies inside the square, but a single point forms no segment, so the path hits
    // nothing.
    QTest::newRow("path of one point") << "path 5 5" << false;
}

// Turns the words after the operation into numbers, both as plain arguments and as the points of a
// second polygon, which only the polygon and path rows use.
void TestXCorePolygon::hitTests()
{
    QFETCH(QString, test);
    QFETCH(bool, hit);
    XCorePolygon poly;
    poly.makeRect(QRectF(0, 0, 10, 10));
    QStringList words = test.split(QLatin1Char(' '));
    const QString op = words.takeFirst();
    QList<double> n;
    for (const QString &word : std::as_const(words))
        n.append(word.toDouble());
    XCorePolygon other;
    QVariantList numbers;
    for (double value : std::as_const(n))
        numbers.append(value);
    other.setData(numbers);
    bool answer = false;
    if (op == QLatin1String("point"))
        answer = poly.intersectsPoint(n.at(0), n.at(1));
    else if (op == QLatin1String("line"))
        answer = poly.intersectsLine(QPointF(n.at(0), n.at(1)), QPointF(n.at(2), n.at(3)), n.at(4));
    else if (op == QLatin1String("rect"))
        answer = poly.intersectsRect(QRectF(n.at(0), n.at(1), n.at(2), n.at(3)));
    else if (op == QLatin1String("polygon"))
        answer = poly.intersectsPolygon(n.isEmpty() ? nullptr : &other);
    else if (op == QLatin1String("path"))
        answer = poly.intersectsPath(&other, 1);
    QCOMPARE(answer, hit);
    // intersectsPoint() asks about the area, contains() about the vertices: (5, 5) is inside the
    // square but is none of its corners.
    if (op == QLatin1String("point") && hit)
        QVERIFY(!poly.contains(n.at(0), n.at(1)));
}

// The transforming calls return new polygons and leave the source alone. Those made with &owner
// are its children and are deleted with it; the clone has no parent, so the unique_ptr must own
// it.
void TestXCorePolygon::transformations()
{
    XCorePolygon poly;
    poly.setPoints({A, B, C});
    QObject owner;
    XCorePolygon *moved = poly.translated(1, 2, &owner);
    QCOMPARE(moved->parent(), &owner);
    QCOMPARE(moved->points(), (Points{{1, 2}, {11, 2}, {11, 12}}));
    XCorePolygon *same = poly.translated(QPointF(0, 0), &owner);
    QCOMPARE(same->points(), poly.points());
    // The third argument is subtracted before scaling and the fourth added after: (10, 10) becomes
    // (10 - 1) * 2 + 0 = 18 and (10 - 1) * 3 + 0 = 27.
    XCorePolygon *bigger = poly.scaled(2, 3, 1, 0, &owner);
    QCOMPARE(bigger->points(), (Points{{-2, -3}, {18, -3}, {18, 27}}));
    QCOMPARE(poly.points(), (Points{A, B, C}));
    std::unique_ptr<XCorePolygon> copy(poly.clone());
    QCOMPARE(copy->parent(), nullptr);
    QCOMPARE(copy->points(), poly.points());

    XCorePolygon line;
    // A line of width 2 becomes a rectangle reaching 1 to both sides and 1 beyond both ends. With
    // no length it becomes a 2 by 2 square around the point.
    line.makeLine(QPointF(0, 0), QPointF(10, 0), 2);
    QCOMPARE(line.points(), (Points{{-1, 1}, {-1, -1}, {11, -1}, {11, 1}}));
    line.makeLine(QPointF(3, 3), QPointF(3, 3), 2);
    QCOMPARE(line.points(), (Points{{2, 2}, {4, 2}, {4, 4}, {2, 4}}));
}

// The squares overlap for x from 5 to 10. Comparing bounding rectangles leaves the order of the
// points and the closing point open. A null operand acts as an empty polygon: the union keeps a,
// the intersection is empty.
void TestXCorePolygon::setOperations()
{
    XCorePolygon a;
    a.makeRect(QRectF(0, 0, 10, 10));
    XCorePolygon b;
    b.makeRect(QRectF(5, 0, 10, 10));
    QObject owner;
    QCOMPARE(a.intersected(&b, &owner)->boundingRect(), QRectF(5, 0, 5, 10));
    QCOMPARE(a.united(&b, &owner)->boundingRect(), QRectF(0, 0, 15, 10));
    QCOMPARE(a.subtracted(&b, &owner)->boundingRect(), QRectF(0, 0, 5, 10));
    QCOMPARE(a.united(nullptr, &owner)->boundingRect(), QRectF(0, 0, 10, 10));
    QCOMPARE(a.intersected(nullptr, &owner)->count(), 0);
}

// The callbacks get x, y and the index. A QQmlEngine is needed because the script uses Qt.point,
// which belongs to the QML global object.
void TestXCorePolygon::callbacks()
{
    QQmlEngine engine;
    XCorePolygon poly;
    poly.setPoints({A, B});
    engine.globalObject().setProperty(QStringLiteral("seen"), engine.newArray());
    poly.forEach(engine.evaluate(QStringLiteral("(function(x, y, i) { seen.push([x, y, i]) })")));
    QCOMPARE(engine.evaluate(QStringLiteral("JSON.stringify(seen)")).toString(),
             QStringLiteral("[[0,0,0],[10,0,1]]"));

    Signals sig(&poly);
    // What is no point becomes (0, 0).
    poly.mapEach(engine.evaluate(QStringLiteral(
        "(function(x, y, i) { return i === 0 ? 'no point' : Qt.point(x, y + 1) })")));
    // The whole mapping is announced as one change, not one per point, and the count stays at two.
    QCOMPARE(sig.counts(), QStringLiteral("1 1 0"));
    QCOMPARE(poly.points(), (Points{{0, 0}, {10, 1}}));

    // The expectation has to be set before the call. It also makes the test fail if the warning
    // never comes.
    QTest::ignoreMessage(QtWarningMsg, "[FAIL] forEach callback is not callable");
    poly.forEach(QJSValue(3));
    QTest::ignoreMessage(QtWarningMsg, "[FAIL] mapEach callback is not callable");
    poly.mapEach(QJSValue(QStringLiteral("f")));
    // Still the totals from the mapping above: a callback that cannot be called changes nothing.
    QCOMPARE(sig.counts(), QStringLiteral("1 1 0"));
}

// A QCoreApplication is enough here, as the tests use no windows.
QTEST_GUILESS_MAIN(TestXCorePolygon)

#include "tst_xcorepolygon.moc"
