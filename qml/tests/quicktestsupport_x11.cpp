// The X11 desktop of the interface tests that run on the xcb platform under a window manager:
// what the X server and the window manager say of the windows (active window, transient
// parents, geometry, names, icons and states), the desktop's panels and notification area, and
// Qt's widget file dialog a user works with.
#include "quicktestsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>
#include <testpaths.h>
#include <x11trayhost.h>
#include <x11windows.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The waits below are upper limits in milliseconds: QTest::qWaitFor returns as soon as its
// condition holds, so a longer limit costs time only when a step fails.
constexpr int kPanelWaitMs = 5000;
constexpr int kFocusWaitMs = 5000;
constexpr int kTrayWaitMs = 5000;
constexpr int kSyncWaitMs = 5000;
// A picture that is the same in that many grabs in a row, a step apart, has settled.
constexpr int kSettledGrabs = 5;
// The first real picture has nothing to match, so five equal grabs need six in all: 600 ms at the
// earliest. The limit allows 50 steps.
constexpr int kSettleStepMs = 100;
constexpr int kSettleWaitMs = 5000;

// xcb allocates its replies with malloc and leaves them to the caller, so they must go back
// through free, not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// Owns a reply until the end of its scope. It is null when the request failed, for instance for a
// window that has gone, so test it before use.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's own connection to the X server; null on any other platform.
xcb_connection_t *qtConnection()
{
    // There may be no application object yet, or no longer. The connection belongs to Qt: requests
    // may be sent on it, but it must not be disconnected here.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The root window of the server's first screen, on which the window manager keeps its properties
// and whose corner is the origin of the positions reported here.
xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Asks the server on each call and waits for the answer. The 0 means that an unknown name is
// created, so XCB_ATOM_NONE comes back only when the request fails.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property.
QList<quint32> values(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    return X11Windows::values32(c, window, property);
}

// Takes a property of any type and reads its bytes as UTF-8. The length counts 32-bit units, so at
// most 1024 * 4 = 4096 bytes are read and a longer text is cut. A missing property gives an empty
// string.
QString text(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1024), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

// Gathers what the server knows of one window into a map for the tests. The map is empty for a
// null window or one that is gone, which callers use as "no such window".
QVariantMap describe(xcb_connection_t *c, xcb_window_t window)
{
    if (!c || !window)
        return {};
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // A window's own geometry gives its place relative to its parent, which may be the window
    // manager's frame. Translating its corner (0, 0) to the root gives the place on the screen.
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootOf(c), 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    const QList<quint32> transient = values(c, window, XCB_ATOM_WM_TRANSIENT_FOR);
    const QList<quint32> state = values(c, window, atom(c, "_NET_WM_STATE"));
    const X11Windows::Window seen = X11Windows::describe(c, window);
    QVariantList iconSizes;
    for (const QSize &size : seen.iconSizes)
        iconSizes.append(QVariant(QVariantList{size.width(), size.height()}));
    // Window ids are unsigned 32-bit numbers, and a double holds each of them exactly, where an
    // int would turn the high ones negative. A transientFor of 0 means no parent.
    return {{QStringLiteral("id"), double(window)},
            {QStringLiteral("wmClass"), seen.wmClass},
            {QStringLiteral("iconSizes"), iconSizes},
            {QStringLiteral("state"), X11Windows::stateName(seen.state)},
            {QStringLiteral("viewable"), seen.viewable},
            {QStringLiteral("hidden"), seen.hidden},
            {QStringLiteral("title"), text(c, window, atom(c, "_NET_WM_NAME"))},
            {QStringLiteral("transientFor"), transient.isEmpty() ? 0.0 : double(transient[0])},
            {QStringLiteral("modal"), state.contains(atom(c, "_NET_WM_STATE_MODAL"))},
            {QStringLiteral("x"), int(origin->dst_x)},
            {QStringLiteral("y"), int(origin->dst_y)},
            {QStringLiteral("width"), int(geometry->width)},
            {QStringLiteral("height"), int(geometry->height)}};
}

// The open widget file dialog, if any.
QFileDialog *openFileDialog()
{
    // Widgets need a QApplication. Under a plain QGuiApplication, or with no application, the cast
    // gives null and there is no dialog to look for.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A dialog that was closed but not deleted is still among the top-level widgets, so it
        // must be visible as well to count as open.
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Finds the button by its role, not its label, so it works in each language and for opening as
// well as saving. A null dialog gives null, so the result of openFileDialog() can be passed on
// unchecked.
QAbstractButton *acceptButton(QFileDialog *dialog)
{
    auto *box = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
    if (!box)
        return nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    }
    return nullptr;
}

// The counterpart of acceptButton for the button that dismisses the dialog, with the same handling
// of a null dialog or a missing button box.
QAbstractButton *rejectButton(QFileDialog *dialog)
{
    auto *box = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
    if (!box)
        return nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == QDialogButtonBox::RejectRole)
            return button;
    }
    return nullptr;
}

// Relies on the object name that Qt's widget dialog gives its field. It gives null for a null
// dialog or one without such a child.
QLineEdit *fileNameField(QFileDialog *dialog)
{
    return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
}

// The text a widget paints, as Qt lays it out: a paint device that draws nothing and keeps each
// text item Qt hands it (a run of one direction, at the place where Qt puts it).
class TextRecorder : public QPaintEngine
{
public:
    struct Run
    {
        // The start of the run on its baseline, in the device's coordinates.
        QPointF at;
        qreal width;
        QString text;
        bool rightToLeft;
    };

    // With all features claimed, QPainter doesn't emulate any by itself but passes the calls and
    // state changes on. That is why the transform has to be tracked here.
    TextRecorder() : QPaintEngine(AllFeatures) {}
    QList<Run> runs;

    // Must report success: on false QPainter would not become active, and nothing would be
    // recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Qt flags what has changed since the last call. The transform is taken over only when flagged
    // and otherwise keeps its last value.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The point is in the painter's current coordinates, which can differ from one child
        // widget to the next. Mapping it makes the runs of all children comparable. The text is
        // kept in logical order; visualText turns it round later.
        runs.append({m_transform.map(p), item.width(), item.text(),
                     (item.renderFlags() & QTextItem::RightToLeft) != 0});
    }
    // This and the other drawing overrides below drop what they get: only text is wanted, and it
    // arrives through drawTextItem.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return User; }

private:
    QTransform m_transform;
};

// The device that carries a TextRecorder: a QPainter opened on it asks for its engine and metrics,
// and runs() then holds what was painted. The engine is a member, so the painter must end before
// the canvas is destroyed.
class TextCanvas : public QPaintDevice
{
public:
    explicit TextCanvas(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QList<TextRecorder::Run> &runs() const { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The screen's resolution, so that fonts have the sizes they have there.
        const QScreen *screen = QGuiApplication::primaryScreen();
        // Falls back to 96 dots per inch without a screen, which also keeps the divisions below
        // from dividing by zero.
        const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // An inch is 25.4 mm, written as 254 / 10 to stay in whole numbers: 960 pixels at 96
            // dpi give 960 * 254 / 960 = 254 mm.
            return m_size.width() * 254 / (dpi * 10);
        case PdmHeightMM:
            return m_size.height() * 254 / (dpi * 10);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        // One device pixel for each logical one, whatever the screen's scale, so that recorded
        // places are in the widget's own coordinates.
        case PdmDevicePixelRatio:
            return 1;
        // The same ratio of 1 in the fixed-point form in which Qt asks for fractional ratios; it
        // must agree with the case above.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const in QPaintDevice, yet must hand out an engine that
    // painting changes.
    mutable TextRecorder m_engine;
};

// A run as it reads on the screen from left to right: a right-to-left run backwards, with its
// mirrored characters turned ("(" shows as ")"); without the invisible direction marks.
QString visualText(const TextRecorder::Run &run)
{
    QString out;
    for (const QChar ch : run.text) {
        // Direction marks such as U+200E and U+200F are of this category. They steer the layout
        // but take no place on the screen, so they would spoil a comparison with the visible text.
        if (ch.category() == QChar::Other_Format)
            continue;
        // For a right-to-left run "(ab", the steps give ")", then "a)", then "ba)". Characters
        // without a mirrored form come back from mirroredChar() unchanged.
        if (run.rightToLeft)
            out.prepend(ch.mirroredChar());
        else
            out.append(ch);
    }
    return out;
}

// The lines of text the widget paints (children included): {text (as it reads from left to
// right), x, width} in the widget's coordinates, from the top line down.
QVariantList paintedLines(QWidget *widget)
{
    // As large as the widget, so that the recorded places need no conversion to the widget's
    // coordinates.
    TextCanvas canvas(widget->size());
    {
        // As on the screen, where a widget's painter takes the widget's direction (a painter of
        // another device takes each text's own).
        QPainter painter(&canvas);
        painter.setLayoutDirection(widget->layoutDirection());
        // An empty region stands for the whole widget. Only DrawChildren is asked for, as the
        // window background would add no text. The painter ends with this block, before the runs
        // are read.
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Runs on one baseline make a line.
    QMap<int, QList<TextRecorder::Run>> byBaseline;
    // Rounding brings together runs whose baselines differ by a fraction: 17.6 and 18.2 both fall
    // under 18. The map is ordered by its key, which gives the lines from the top down. Texts of
    // neighbouring widgets on one baseline become one line.
    for (const TextRecorder::Run &run : canvas.runs())
        byBaseline[qRound(run.at.y())].append(run);
    QVariantList lines;
    for (QList<TextRecorder::Run> &runs : byBaseline) {
        // The order in which Qt hands over the runs need not be their order on the screen, above
        // all with mixed directions, so they are put in order of their left ends.
        std::sort(runs.begin(), runs.end(),
                  [](const TextRecorder::Run &a, const TextRecorder::Run &b) {
                      return a.at.x() < b.at.x();
                  });
        QString text;
        // A list in the map exists only because a run was appended to it, so first() is valid.
        qreal left = runs.first().at.x();
        qreal right = left;
        for (const TextRecorder::Run &run : std::as_const(runs)) {
            text += visualText(run);
            left = qMin(left, run.at.x());
            // The line spans from the leftmost start to the furthest end, gaps included: runs at
            // 10 (30 wide) and 45 (20 wide) give x 10 and width 65 - 10 = 55.
            right = qMax(right, run.at.x() + run.width);
        }
        lines.append(QVariantMap{{QStringLiteral("text"), text},
                                 {QStringLiteral("x"), left},
                                 {QStringLiteral("width"), right - left}});
    }
    return lines;
}

// Waits until the screen's available area is no longer `before`.
bool availableAreaChanges(const QRect &before)
{
    // The caller must read `before` ahead of the change it causes. Read afterwards, it could
    // already be the new area, and the wait would run to its limit and give false.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen &&
           QTest::qWaitFor([&] { return screen->availableGeometry() != before; }, kPanelWaitMs);
}

// X's keysyms of the keys named in pressThroughX (the others are one character).
constexpr struct
{
    // The name as a test writes it; pressThroughX compares it exactly, including upper and lower
    // case.
    const char *name;
    xcb_keysym_t keysym;
} kNamedKeys[] = {{"Return", 0xff0d}, {"Escape", 0xff1b}, {"Tab", 0xff09}, {"space", 0x20},
                  {"Home", 0xff50},   {"Left", 0xff51},   {"Up", 0xff52},  {"Right", 0xff53},
                  {"Down", 0xff54},   {"End", 0xff57},    {"F4", 0xffc1}};
// The left-hand key of each modifier. They are looked up like other keys, since their keycodes
// depend on the server's keyboard map.
constexpr xcb_keysym_t kShift = 0xffe1;
constexpr xcb_keysym_t kControl = 0xffe3;
constexpr xcb_keysym_t kAlt = 0xffe9;

// A key of the X server's keyboard: its keycode (0 for none) and whether the keysym needs Shift.
struct XKey
{
    xcb_keycode_t code = 0;
    bool shifted = false;
};

// Searches the server's current keyboard map, fetched anew on each call, for a key that gives the
// keysym alone or with Shift. A symbol that needs another modifier or layout is not found.
XKey keyOf(xcb_connection_t *c, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 248, which still fits the request's 8-bit field.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr));
    if (!map)
        return {};
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map.get());
    // The map is one flat table with this many entries for each keycode. With 7 per keycode and a
    // lowest keycode of 8, entry 30 * 7 + 1 = 211 is the shifted symbol of keycode 38.
    const int perCode = map->keysyms_per_keycode;
    // The first two columns: the key alone, and with Shift.
    for (int level = 0; level < qMin(perCode, 2); ++level) {
        // All keys are tried without Shift before any with it, so a keysym found in both columns
        // is typed the simpler way.
        for (int i = 0; i < count; ++i) {
            if (keysyms[i * perCode + level] == keysym)
                return {xcb_keycode_t(setup->min_keycode + i), level == 1};
        }
    }
    // Code 0 serves as "not found", as X keycodes start at 8.
    return {};
}

// The keysym of a character: Latin-1's own code, else the Unicode keysym.
xcb_keysym_t keysymOf(QChar ch)
{
    // U+00E9 stays 0xe9, while U+2192 becomes 0x01002192. Control characters also take the second
    // form, so a line break does not become the Return key; pressThroughX has a name for that.
    const char16_t u = ch.unicode();
    return (u >= 0x20 && u <= 0x7e) || (u >= 0xa0 && u <= 0xff) ? xcb_keysym_t(u) : 0x01000000u | u;
}

// Only queues the request: callers must finish with sync() for it to be sent. In XTest the time is
// a delay, and XCB_CURRENT_TIME (0) means at once.
void fakeKey(xcb_connection_t *c, xcb_keycode_t code, bool press)
{
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
}

// Presses and releases a key with the modifiers' keys held around it.
void strike(xcb_connection_t *c, xcb_keycode_t code, const QList<xcb_keycode_t> &held)
{
    // The modifiers go down in the given order and up in reverse, as fingers would do it. Each
    // press has its release; a modifier left down would change all later input on the server.
    for (const xcb_keycode_t modifier : held)
        fakeKey(c, modifier, true);
    fakeKey(c, code, true);
    fakeKey(c, code, false);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        fakeKey(c, *it, false);
}

// Waits until the X server has handled what was sent (a request with a reply comes after).
bool sync(xcb_connection_t *c)
{
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // True means that the server has processed the input, not that the window it went to has
    // handled its events. Tests still have to wait for the effect.
    return reply != nullptr && !xcb_connection_has_error(c);
}

// A connection of its own for the input, as a second client (a keyboard, a mouse) would have;
// null without an X server or its XTest extension.
xcb_connection_t *inputConnection(xcb_connection_t *&connection)
{
    // The connection is opened at first use and stored through the reference in the caller's
    // member, which later calls reuse and the destructor closes. Asking for Qt's connection first
    // keeps input off a server that the tests themselves are not shown on.
    if (!connection && qtConnection()) {
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns an object even on failure, so errors are asked for separately. The
        // extension data belongs to the connection and must not be freed.
        const xcb_query_extension_reply_t *xtest =
            xcb_connection_has_error(connection) ? nullptr
                                                 : xcb_get_extension_data(connection, &xcb_test_id);
        // A failed connection must be released too. Setting it back to null lets the next call try
        // again.
        if (!xtest || !xtest->present) {
            xcb_disconnect(connection);
            connection = nullptr;
        }
    }
    return connection;
}

} // namespace

QuickTestSupport::~QuickTestSupport()
{
    // Cleared first, because removePanels may wait and run the event loop while this object is
    // being taken down.
    s_instance = nullptr;
    removePanels();
    // Closing the connection makes the server destroy the windows created on it, among them
    // m_syncWindow.
    if (m_inputConnection)
        xcb_disconnect(m_inputConnection);
}

QString QuickTestSupport::grabScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A widget window paints once the X server has shown it, some time after it opened: the
    // file dialog's picture is drawn now, ahead of the grab on the same connection.
    // So is a pop-up's (a completion list).
    for (QWidget *widget :
         {static_cast<QWidget *>(openFileDialog()), QApplication::activePopupWidget()}) {
        // Skips an absent dialog or pop-up, and a widget that has no window of its own.
        if (!widget || !widget->windowHandle())
            continue;
        // With a window that doesn't appear in time, no picture is saved and the name comes back
        // empty.
        if (!QTest::qWaitForWindowExposed(widget->windowHandle()))
            return {};
        // repaint() draws at once, where update() would leave the drawing to a later turn of the
        // event loop, after the grab.
        widget->repaint();
    }
    // Window 0 stands for the whole screen, so windows of other programs and the panels are in the
    // picture.
    return saveScreenshot(screen->grabWindow(0).toImage(), name);
}

QString QuickTestSupport::grabSettledScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A grab at each step, with the events of the step between (GTK draws at a low priority of
    // the event loop: grabs in a tight loop would keep it from drawing); past the time, what the
    // screen shows then.
    QImage last;
    int same = 0;
    // A single differing grab sets the count back to zero, so only an unbroken row counts. After
    // 50 steps without one the loop ends, and the last grab is saved all the same.
    for (int waited = 0; same < kSettledGrabs && waited < kSettleWaitMs; waited += kSettleStepMs) {
        QTest::qWait(kSettleStepMs);
        const QImage now = screen->grabWindow(0).toImage();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return saveScreenshot(last, name);
}

QVariant QuickTestSupport::activeX11Window() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return QVariantMap();
    // The window manager keeps this property on the root window. It may name another program's
    // window, or 0 when none is active, for which describe gives an empty map.
    const QList<quint32> active = values(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"));
    return active.isEmpty() ? QVariantMap() : describe(c, active[0]);
}

QVariant QuickTestSupport::x11Window(QWindow *window) const
{
    xcb_connection_t *c = qtConnection();
    // winId() creates the native window if there is none yet, so even a window that was never
    // shown can be described; its "viewable" then tells the difference.
    return c && window ? describe(c, xcb_window_t(window->winId())) : QVariantMap();
}

// Asks the window manager for activation the way a task bar does. True means only that the request
// was sent: the window manager decides, and the test must wait for the result.
bool QuickTestSupport::activateFromTaskBar(QWindow *window) const
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(c, "_NET_ACTIVE_WINDOW");
    // Source 2: a pager or task bar, on the user's behalf.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Such requests go to the root window with these two masks, which is where a window manager
    // listens; sent to the window itself, the message would reach the application instead.
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // Without a flush the request could stay in xcb's buffer while the test already waits for its
    // effect.
    xcb_flush(c);
    return true;
}

QString QuickTestSupport::windowManagerName() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return {};
    // The root's property names a small window that the window manager owns, and that window
    // carries the name. Without a conforming window manager the property is missing and the result
    // is empty.
    const QList<quint32> check = values(c, rootOf(c), atom(c, "_NET_SUPPORTING_WM_CHECK"));
    return check.isEmpty() ? QString() : text(c, check.first(), atom(c, "_NET_WM_NAME"));
}

// Gives the share, from 0 to 1, of the scene's opaque pixels that the screen really shows in the
// window's place, or -1 when the two can't be compared.
double QuickTestSupport::drawnOnScreen(QQuickWindow *window, const QString &name) const
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return -1;
    const xcb_window_t id = xcb_window_t(window->winId());
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, rootOf(c), 0, 0), nullptr));
    if (!geometry || !origin || geometry->width == 0 || geometry->height == 0)
        return -1;
    // Reads from the root, so whatever covers the window is in the picture and lowers the share.
    // The server refuses an area that reaches beyond the root, so a window partly off the screen
    // gives -1.
    const Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootOf(c), origin->dst_x,
                                          origin->dst_y, geometry->width, geometry->height, ~0u),
                            nullptr));
    // The code below takes four bytes for each pixel: 800 x 600 needs 1,920,000 bytes. Other
    // depths have another layout and are turned down.
    if (!image || image->depth != 24 ||
        xcb_get_image_data_length(image.get()) < int(geometry->width) * geometry->height * 4)
        return -1;
    // This QImage only refers to the reply's bytes, which are freed with the reply; copy() gives
    // the picture memory of its own.
    const QImage screen = QImage(xcb_get_image_data(image.get()), geometry->width, geometry->height,
                                 QImage::Format_RGB32)
                              .copy();
    if (!name.isEmpty())
        saveScreenshot(screen, name);
    // The scene drawn afresh, in the window's own pixels.
    const QImage scene = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    // Pixels are compared one to one, so a difference in size, as after a resize between the two
    // grabs, leaves nothing to compare.
    if (scene.size() != screen.size())
        return -1;
    // Allows small differences of rendering in each colour channel: 100 and 124 count as alike,
    // 100 and 125 don't.
    const auto alike = [](int a, int b) { return std::abs(a - b) <= 24; };
    qint64 opaque = 0;
    qint64 shown = 0;
    for (int y = 0; y < scene.height(); ++y) {
        const auto *drawn = reinterpret_cast<const QRgb *>(scene.constScanLine(y));
        const auto *seen = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < scene.width(); ++x) {
            // Where the scene is translucent, the screen also shows what lies behind the window,
            // so such pixels say nothing.
            if (qAlpha(drawn[x]) < 255)
                continue;
            ++opaque;
            if (alike(qRed(drawn[x]), qRed(seen[x])) && alike(qGreen(drawn[x]), qGreen(seen[x])) &&
                alike(qBlue(drawn[x]), qBlue(seen[x])))
                ++shown;
        }
    }
    // 9000 matching pixels of 10000 opaque ones give 0.9. A scene without opaque pixels gives -1,
    // not a division by zero.
    return opaque > 0 ? double(shown) / opaque : -1;
}

// Asks the window manager to close the window as a task bar would. As with activateFromTaskBar,
// true means sent, not closed: the application may still refuse or ask the user.
bool QuickTestSupport::closeFromTaskBar(QWindow *window) const
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom(c, "_NET_CLOSE_WINDOW");
    // The fields are the other way round than in _NET_ACTIVE_WINDOW: here the time comes first and
    // the source second.
    message.data.data32[0] = XCB_CURRENT_TIME;
    // Source 2: a pager or task bar, on the user's behalf.
    message.data.data32[1] = 2;
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    return true;
}

bool QuickTestSupport::startTrayHost()
{
    if (!qtConnection())
        return false;
    // The host is made once and kept after a stop, so a test can take the notification area away
    // and bring it back with the same object.
    if (!m_trayHost)
        m_trayHost = std::make_unique<X11TrayHost>();
    return m_trayHost->start();
}

bool QuickTestSupport::stopTrayHost()
{
    // Nothing running is the wanted state already, so this counts as success.
    if (!m_trayHost || !m_trayHost->isRunning())
        return true;
    m_trayHost->stop();
    // Qt learns of it from the X server's events.
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) ||
           QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, kTrayWaitMs);
}

int QuickTestSupport::trayDockRequests()
{
    // Before the first startTrayHost() there is no host, and so no requests.
    return m_trayHost ? int(m_trayHost->dockRequests().size()) : 0;
}

// Puts a dock window along the top edge, or along the bottom for any other value of `edge`, and
// waits until Qt sees less available space. The thickness is in the X server's pixels.
bool QuickTestSupport::addPanel(const QString &edge, int thickness)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!qtConnection() || !screen || thickness <= 0)
        return false;
    if (!m_panelConnection) {
        // The panels get a connection of their own, so that to the window manager they belong to
        // another program than the one under test. It is shared by all panels until removePanels
        // closes it.
        m_panelConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_panelConnection)) {
            xcb_disconnect(m_panelConnection);
            m_panelConnection = nullptr;
            return false;
        }
    }
    xcb_connection_t *c = m_panelConnection;
    const xcb_screen_t *x = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const bool top = edge == QLatin1String("top");
    const quint16 width = x->width_in_pixels;
    // On a screen 1080 pixels high, a bottom panel of 40 starts at 1040.
    const qint16 y = top ? 0 : qint16(x->height_in_pixels - thickness);
    // Read before the panel exists, so that the wait at the end has the old area to compare with.
    const QRect before = screen->availableGeometry();

    const xcb_window_t panel = xcb_generate_id(c);
    // Painted by the X server itself, in a grey a panel might have.
    const quint32 attributes[] = {0x3a3a3e};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, x->root, 0, y, width, quint16(thickness), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x->root_visual, XCB_CW_BACK_PIXEL, attributes);
    // The type, the struts and the hints are all set before the window is mapped, since a window
    // manager decides on placing and reserving space when the window appears.
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the start and end of each strip along its edge.
    quint32 strut[12] = {};
    // The strip reserved at the top uses entries 2, 8 and 9, that at the bottom 3, 10 and 11. On a
    // screen 1920 wide it runs from 0 to 1919, as the end is included. Entries left at zero
    // reserve nothing.
    strut[top ? 2 : 3] = quint32(thickness);
    strut[top ? 8 : 10] = 0;
    strut[top ? 9 : 11] = width - 1u;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    // The older form holds just the first four widths, for window managers that don't read the
    // partial one.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    // Placed where it asks to be (WM_NORMAL_HINTS: user-specified position and size).
    quint32 hints[18] = {};
    // The first word says which fields count; the next four are x, y, width and height. The
    // remaining words stay zero and are ignored, as their flags are not set.
    hints[0] = 1u | 2u;
    hints[1] = 0;
    hints[2] = quint32(y);
    hints[3] = width;
    hints[4] = quint32(thickness);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const char title[] = "Panel";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    xcb_map_window(c, panel);
    xcb_flush(c);
    // Recorded before the wait, so removePanels also destroys a panel for which the window manager
    // reserved no space in time.
    m_panels.append(panel);
    return availableAreaChanges(before);
}

bool QuickTestSupport::removePanels()
{
    if (!m_panelConnection)
        return true;
    QScreen *screen = QGuiApplication::primaryScreen();
    // Taken while the panels still stand; the wait below looks for the area to differ from this.
    const QRect before = screen ? screen->availableGeometry() : QRect();
    const bool hadPanels = !m_panels.isEmpty();
    for (const quint32 panel : std::as_const(m_panels))
        xcb_destroy_window(m_panelConnection, panel);
    m_panels.clear();
    xcb_flush(m_panelConnection);
    // Waits only if there were panels whose space can come back, and only with an application to
    // see it: the destructor may run when that is already gone.
    const bool restored = !hadPanels || !qGuiApp || availableAreaChanges(before);
    // The connection is closed whether or not the area came back, so the next addPanel starts
    // afresh.
    xcb_disconnect(m_panelConnection);
    m_panelConnection = nullptr;
    return restored;
}

// A snapshot of the open dialog; an empty map means that none is open. Missing parts give empty
// strings, and an id of 0 means that the dialog has no native window yet.
QVariant QuickTestSupport::fileDialog() const
{
    QFileDialog *dialog = openFileDialog();
    if (!dialog)
        return QVariantMap();
    // The labels are passed on as the buttons hold them, so an "&" that marks a shortcut letter is
    // still in them.
    const QAbstractButton *accept = acceptButton(dialog);
    const QAbstractButton *reject = rejectButton(dialog);
    const QLineEdit *name = fileNameField(dialog);
    return QVariantMap{
        {QStringLiteral("title"), dialog->windowTitle()},
        {QStringLiteral("id"),
         dialog->windowHandle() ? double(dialog->windowHandle()->winId()) : 0.0},
        {QStringLiteral("acceptText"), accept ? accept->text() : QString()},
        {QStringLiteral("rejectText"), reject ? reject->text() : QString()},
        {QStringLiteral("fileName"), name ? name->text() : QString()},
        {QStringLiteral("nameFocused"), name && QApplication::focusWidget() == name},
        {QStringLiteral("folder"), dialog->directory().absolutePath()},
        {QStringLiteral("nameFilters"), dialog->nameFilters()},
        {QStringLiteral("selectedNameFilter"), dialog->selectedNameFilter()},
        {QStringLiteral("windowColor"), dialog->palette().color(QPalette::Window).name()}};
}

bool QuickTestSupport::typeInFileDialog(const QString &text)
{
    QFileDialog *dialog = openFileDialog();
    QLineEdit *name = fileNameField(dialog);
    // The focus moves into the dialog a moment after the window manager has activated it.
    if (!name ||
        !QTest::qWaitFor([name] { return QApplication::focusWidget() == name; }, kFocusWaitMs))
        return false;
    // Selects the name already in the field, so that the first key typed replaces it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, text);
    // Compares the field with what was asked for, which catches a text altered on its way in, for
    // instance by completion.
    return name->text() == text;
}

bool QuickTestSupport::acceptFileDialog()
{
    QFileDialog *dialog = openFileDialog();
    QAbstractButton *accept = acceptButton(dialog);
    // A disabled button would swallow the click without a sign, so this is reported as a failure.
    if (!accept || !accept->isEnabled())
        return false;
    // An open completion list would take the click for itself and merely close, so it is dismissed
    // first.
    if (QWidget *completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    // Goes straight to the widget, not through the X server. The true that follows says the button
    // was clicked, not that the dialog has closed.
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}

// Types as a real keyboard would: the server sends the keys to whichever window has the focus, so
// the right one must be active beforehand.
bool QuickTestSupport::typeThroughX(const QString &text)
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    if (!c)
        return false;
    const XKey shift = keyOf(c, kShift);
    QList<XKey> keys;
    for (const QChar ch : text) {
        const XKey key = keyOf(c, keysymOf(ch));
        // All characters are looked up before the first key is struck, so a text with one that the
        // keyboard can't give leaves nothing half typed.
        if (!key.code || (key.shifted && !shift.code))
            return false;
        keys.append(key);
    }
    for (const XKey &key : std::as_const(keys))
        strike(c, key.code,
               key.shifted ? QList<xcb_keycode_t>{shift.code} : QList<xcb_keycode_t>{});
    return sync(c);
}

bool QuickTestSupport::pressThroughX(const QString &key)
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    if (!c)
        return false;
    // "Control+Shift+Tab" gives the modifiers Control and Shift and the key Tab. As "+" separates
    // the parts, it can't itself be named as the key.
    QStringList parts = key.split(QLatin1Char('+'));
    const QString name = parts.takeLast();
    QList<xcb_keycode_t> held;
    for (const QString &modifier : std::as_const(parts)) {
        xcb_keysym_t keysym = 0;
        if (modifier == QLatin1String("Control"))
            keysym = kControl;
        else if (modifier == QLatin1String("Shift"))
            keysym = kShift;
        else if (modifier == QLatin1String("Alt"))
            keysym = kAlt;
        else
            return false;
        const XKey k = keyOf(c, keysym);
        if (!k.code)
            return false;
        held.append(k.code);
    }
    // A single character stands for itself, and longer names must be in kNamedKeys. An unknown
    // name leaves 0 and ends in false before anything is pressed.
    xcb_keysym_t keysym = name.size() == 1 ? keysymOf(name.at(0)) : 0;
    for (const auto &named : kNamedKeys) {
        if (name == QLatin1String(named.name))
            keysym = named.keysym;
    }
    // Only the modifiers named are held; k.shifted is not acted on. So "Control+A" strikes the
    // letter's key with Control alone, and Shift has to be written out where it is wanted.
    const XKey k = keysym ? keyOf(c, keysym) : XKey();
    if (!k.code)
        return false;
    strike(c, k.code, held);
    return sync(c);
}

bool QuickTestSupport::clickThroughX(QQuickItem *item)
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    // An item outside a window has no place on the screen to click.
    if (!c || !item || !item->window())
        return false;
    // The X server's pixels: Qt's own scaled by the window's scale (QT_SCALE_FACTOR), from its
    // screen's corner.
    const QPointF global = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    const QPointF origin = item->window()->screen()->geometry().topLeft();
    // Only the distance from the screen's corner is scaled. With a corner at (1920, 0), a ratio of
    // 2 and a point at (2020, 50), the result is (1920 + 100 * 2, 50 * 2) = (2120, 100).
    const QPoint point =
        (origin + (global - origin) * item->window()->devicePixelRatio()).toPoint();
    // The pointer must arrive before the button goes down, as the server gives the press to the
    // window under it. The 0 after the type makes the position absolute.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootOf(c), qint16(point.x()),
                        qint16(point.y()), 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    return sync(c);
}

// Moves the pointer without a click. Between a press and a release by mouseButtonThroughX, such
// moves make a drag.
bool QuickTestSupport::moveThroughX(qreal x, qreal y)
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    if (!c)
        return false;
    // Qt's coordinates are the X server's where the screen is not scaled, as on Xvfb.
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, rootOf(c), qint16(qRound(x)),
                        qint16(qRound(y)), 0);
    return sync(c);
}

// Presses or releases the left button where the pointer stands. Each press needs a later release,
// or the server keeps the button held for whatever follows.
bool QuickTestSupport::mouseButtonThroughX(bool down)
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    if (!c)
        return false;
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
    return sync(c);
}

// Makes a round trip through the window manager, not just the X server: its answer to a request
// shows that it has got as far in its events as that request.
bool QuickTestSupport::windowManagerSynced()
{
    xcb_connection_t *c = inputConnection(m_inputConnection);
    if (!c)
        return false;
    // Never mapped, so it doesn't show or take the focus. It is created once on the input
    // connection and reused by later calls.
    if (!m_syncWindow) {
        m_syncWindow = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_syncWindow, rootOf(c), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    // The answer to an earlier call must go first, or the wait would find it and end before the
    // window manager has done anything.
    xcb_delete_property(c, m_syncWindow, extents);
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = m_syncWindow;
    request.type = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(c);
    const xcb_window_t window = m_syncWindow;
    // The property appearing on the window is the answer. A window manager that doesn't know the
    // request lets the wait run out, which gives false.
    return QTest::qWaitFor([c, window, extents] { return !values(c, window, extents).isEmpty(); },
                           kSyncWaitMs);
}

QVariantList QuickTestSupport::x11Popups() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return {};
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, rootOf(c)), nullptr));
    if (!tree)
        return {};
    QList<xcb_window_t> own;
    for (const QWindow *window : QGuiApplication::allWindows()) {
        // Only windows that already have a platform window are asked, because winId() would create
        // one for the others.
        if (window->handle())
            own.append(xcb_window_t(window->winId()));
    }
    QVariantList out;
    // The array lies inside the tree reply and is valid only as long as that is. It lists the
    // children from the bottom of the stack to the top, and the result keeps this order.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (!own.contains(children[i]))
            continue;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // Pop-ups and tooltips bypass the window manager through override-redirect and so stay
        // direct children of the root. Hidden ones are left out by the map state.
        if (attributes && attributes->override_redirect &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            out.append(describe(c, children[i]));
    }
    return out;
}

QVariant QuickTestSupport::fileDialogText(const QString &part) const
{
    QFileDialog *dialog = openFileDialog();
    // Apart from the two buttons, found by their role, `part` is the object name of a widget in
    // the dialog.
    QWidget *widget = part == QLatin1String("acceptButton")   ? acceptButton(dialog)
                      : part == QLatin1String("rejectButton") ? rejectButton(dialog)
                      : dialog                                ? dialog->findChild<QWidget *>(part)
                                                              : nullptr;
    if (!widget || !widget->isVisible())
        return QVariantMap();
    return QVariantMap{{QStringLiteral("width"), widget->width()},
                       {QStringLiteral("height"), widget->height()},
                       {QStringLiteral("lines"), paintedLines(widget)}};
}

void QuickTestSupport::watchFileDialogFolders()
{
    // Ends an earlier watch first, so that a folder isn't noted twice when the same dialog is
    // watched again. Without an open dialog the list is left empty and nothing is watched.
    disconnect(m_folderWatch);
    m_foldersRead.clear();
    QFileDialog *dialog = openFileDialog();
    auto *model = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
    if (model) {
        // The model reads folders in the background and emits this when one is done, so folders
        // read before the watch began are not in the list.
        m_folderWatch = connect(model, &QFileSystemModel::directoryLoaded, this,
                                [this](const QString &folder) { m_foldersRead.append(folder); });
    }
}

QString QuickTestSupport::fileDialogSize(const QString &path) const
{
    QFileDialog *dialog = openFileDialog();
    const auto *model = dialog ? dialog->findChild<QFileSystemModel *>() : nullptr;
    // Column 1 of Qt's file system model is the size, and its display text is the one the dialog
    // shows. A path unknown to the model gives an invalid index and so an empty string.
    const QModelIndex index = model ? model->index(path, 1) : QModelIndex();
    return index.isValid() ? index.data().toString() : QString();
}
