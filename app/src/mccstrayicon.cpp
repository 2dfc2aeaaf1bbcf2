#include "mccstrayicon.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <qpa/qplatformnativeinterface.h>
#include <QSystemTrayIcon>
#include <QtDebug>

namespace {

bool hasWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// A resource or local file URL as a path QIcon reads.
QString iconPath(const QUrl &url)
{
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

} // namespace

bool notificationAreaAvailable()
{
    // 0 not asked yet, 1 there, -1 missing.
    static int last = 0;
    const bool available = hasWidgets() && QSystemTrayIcon::isSystemTrayAvailable();
    if (!available && last != -1)
        qWarning() << "[UI] no notification area: the window is minimised instead of hidden";
    last = available ? 1 : -1;
    return available;
}

MCCSTrayIcon::MCCSTrayIcon(QObject *parent) : QObject(parent)
{
    if (!hasWidgets())
        return;
    m_menu = std::make_unique<QMenu>();
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit activated(int(reason)); });
    // Only xcb's interface has the signal (Qt connects it by name, too).
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this,
                SLOT(onTrayWindowChanged()));
}

// The icon goes before its menu, which it refers to.
MCCSTrayIcon::~MCCSTrayIcon()
{
    m_icon.reset();
}

void MCCSTrayIcon::setIconSource(const QUrl &source)
{
    if (source == m_iconSource)
        return;
    m_iconSource = source;
    updateIcon();
    emit iconSourceChanged();
}

void MCCSTrayIcon::setTooltip(const QString &tooltip)
{
    if (tooltip == m_tooltip)
        return;
    m_tooltip = tooltip;
    if (m_icon)
        m_icon->setToolTip(tooltip);
    emit tooltipChanged();
}

void MCCSTrayIcon::setMenuItems(const QStringList &items)
{
    if (items == m_menuItems)
        return;
    m_menuItems = items;
    updateMenu();
    emit menuItemsChanged();
}

void MCCSTrayIcon::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    updateShown();
    emit visibleChanged();
}

void MCCSTrayIcon::onTrayWindowChanged()
{
    // A tray that went is found missing where the program asks (and said so then). Said once
    // Qt has passed on what the X server reported before, the windows' exposure among it.
    if (QSystemTrayIcon::isSystemTrayAvailable() && notificationAreaAvailable())
        QMetaObject::invokeMethod(
            this, [this] { emit notificationAreaAppeared(); }, Qt::QueuedConnection);
}

bool MCCSTrayIcon::isAvailable() const
{
    return m_icon && notificationAreaAvailable();
}

void MCCSTrayIcon::componentComplete()
{
    m_complete = true;
    updateIcon();
}

void MCCSTrayIcon::updateIcon()
{
    if (!m_icon || !m_complete)
        return;
    m_icon->setIcon(QIcon(iconPath(m_iconSource)));
    updateShown();
}

void MCCSTrayIcon::updateMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (int i = 0; i < m_menuItems.size(); ++i) {
        if (m_menuItems.at(i).isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(m_menuItems.at(i));
        connect(action, &QAction::triggered, this, [this, i] { emit menuTriggered(i); });
    }
}

// Shown only once it has its image: Qt warns of an icon shown without one.
void MCCSTrayIcon::updateShown()
{
    if (m_icon && m_complete)
        m_icon->setVisible(m_visible && !m_icon->icon().isNull());
}
