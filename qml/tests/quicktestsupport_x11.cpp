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
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>
#include <testpaths.h>
#include <x11trayhost.h>
#include <x11windows.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kPanelWaitMs = 5000;
constexpr int kFocusWaitMs = 5000;
constexpr int kTrayWaitMs = 5000;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's own connection to the X server; null on any other platform.
xcb_connection_t *qtConnection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit values of a window's property of that type.
QList<quint32> values(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                      xcb_atom_t type)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr));
    QList<quint32> out;
    if (!reply || reply->format != 32)
        return out;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        out.append(data[i]);
    return out;
}

QString text(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1024), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QVariantMap describe(xcb_connection_t *c, xcb_window_t window)
{
    if (!c || !window)
        return {};
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, rootOf(c), 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    const QList<quint32> transient = values(c, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
    const QList<quint32> state = values(c, window, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM);
    const X11Windows::Window seen = X11Windows::describe(c, window);
    QVariantList iconSizes;
    for (const QSize &size : seen.iconSizes)
        iconSizes.append(QVariant(QVariantList{size.width(), size.height()}));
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
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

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

QLineEdit *fileNameField(QFileDialog *dialog)
{
    return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
}

// Waits until the screen's available area is no longer `before`.
bool availableAreaChanges(const QRect &before)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen &&
           QTest::qWaitFor([&] { return screen->availableGeometry() != before; }, kPanelWaitMs);
}

} // namespace

QuickTestSupport::~QuickTestSupport()
{
    removePanels();
}

QString QuickTestSupport::grabScreen(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // A widget window paints once the X server has shown it, some time after it opened: the
    // file dialog's picture is drawn now, ahead of the grab on the same connection.
    if (QFileDialog *dialog = openFileDialog(); dialog && dialog->windowHandle()) {
        if (!QTest::qWaitForWindowExposed(dialog->windowHandle()))
            return {};
        dialog->repaint();
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull())
        return {};
    const QString folder = TestPaths::binary() + "/screenshots/" + QLocale::system().name();
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    return picture.save(path) ? path : QString();
}

QVariantMap QuickTestSupport::activeX11Window() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return {};
    const QList<quint32> active =
        values(c, rootOf(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active.isEmpty() ? QVariantMap() : describe(c, active[0]);
}

QVariantMap QuickTestSupport::x11Window(QWindow *window) const
{
    xcb_connection_t *c = qtConnection();
    return c && window ? describe(c, xcb_window_t(window->winId())) : QVariantMap();
}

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
    if (!m_trayHost)
        m_trayHost = std::make_unique<X11TrayHost>();
    return m_trayHost->start();
}

bool QuickTestSupport::stopTrayHost()
{
    if (!m_trayHost || !m_trayHost->isRunning())
        return true;
    m_trayHost->stop();
    // Qt learns of it from the X server's events.
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) ||
           QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, kTrayWaitMs);
}

int QuickTestSupport::trayDockRequests()
{
    return m_trayHost ? int(m_trayHost->dockRequests().size()) : 0;
}

bool QuickTestSupport::addPanel(const QString &edge, int thickness)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!qtConnection() || !screen || thickness <= 0)
        return false;
    if (!m_panelConnection) {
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
    const qint16 y = top ? 0 : qint16(x->height_in_pixels - thickness);
    const QRect before = screen->availableGeometry();

    const xcb_window_t panel = xcb_generate_id(c);
    // Painted by the X server itself, in a grey a panel might have.
    const quint32 attributes[] = {0x3a3a3e};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, x->root, 0, y, width, quint16(thickness), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x->root_visual, XCB_CW_BACK_PIXEL, attributes);
    const xcb_atom_t dock = atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the start and end of each strip along its edge.
    quint32 strut[12] = {};
    strut[top ? 2 : 3] = quint32(thickness);
    strut[top ? 8 : 10] = 0;
    strut[top ? 9 : 11] = width - 1u;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT_PARTIAL"),
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    // Placed where it asks to be (WM_NORMAL_HINTS: user-specified position and size).
    quint32 hints[18] = {};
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
    m_panels.append(panel);
    return availableAreaChanges(before);
}

bool QuickTestSupport::removePanels()
{
    if (!m_panelConnection)
        return true;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect before = screen ? screen->availableGeometry() : QRect();
    const bool hadPanels = !m_panels.isEmpty();
    for (const quint32 panel : std::as_const(m_panels))
        xcb_destroy_window(m_panelConnection, panel);
    m_panels.clear();
    xcb_flush(m_panelConnection);
    const bool restored = !hadPanels || !qGuiApp || availableAreaChanges(before);
    xcb_disconnect(m_panelConnection);
    m_panelConnection = nullptr;
    return restored;
}

QVariantMap QuickTestSupport::fileDialog() const
{
    QFileDialog *dialog = openFileDialog();
    if (!dialog)
        return {};
    const QAbstractButton *accept = acceptButton(dialog);
    const QAbstractButton *reject = rejectButton(dialog);
    const QLineEdit *name = fileNameField(dialog);
    return {{QStringLiteral("title"), dialog->windowTitle()},
            {QStringLiteral("id"),
             dialog->windowHandle() ? double(dialog->windowHandle()->winId()) : 0.0},
            {QStringLiteral("acceptText"), accept ? accept->text() : QString()},
            {QStringLiteral("rejectText"), reject ? reject->text() : QString()},
            {QStringLiteral("fileName"), name ? name->text() : QString()},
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
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, text);
    return name->text() == text;
}

bool QuickTestSupport::acceptFileDialog()
{
    QFileDialog *dialog = openFileDialog();
    QAbstractButton *accept = acceptButton(dialog);
    if (!accept || !accept->isEnabled())
        return false;
    if (QWidget *completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    QTest::mouseClick(accept, Qt::LeftButton);
    return true;
}
