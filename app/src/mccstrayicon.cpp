#include "mccstrayicon.h"

#include <QAction>
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QIcon>
#include <QMenu>
#include <QMetaClassInfo>
#include <qpa/qplatformnativeinterface.h>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QtDebug>
#include <QtGui/private/qdbustraytypes_p.h>
#include <QtWidgets/private/qsystemtrayicon_p.h>

namespace {

const char *const kItemInterface = "org.kde.StatusNotifierItem";

// The item Qt shows on a desktop with a StatusNotifierItem host (QDBusTrayIcon), as seen over
// D-Bus, with a Title of the program's choosing: Qt's own gives the application display name,
// which would also be added to every window's title. It stands in for Qt's object of the same
// D-Bus interface, whose place it takes once Qt's connector next looks at the children of the
// item (a later adaptor of the same interface replaces the earlier one), and passes everything
// else on to that object, signals included.
class TitledTrayItem : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(QXdgDBusImageVector AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QXdgDBusImageVector IconPixmap READ iconPixmap)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(QXdgDBusImageVector OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QXdgDBusToolTipStruct ToolTip READ toolTip)

public:
    TitledTrayItem(QObject *item, QObject *qtAdaptor, const QString &title)
        : QDBusAbstractAdaptor(item), m_qt(qtAdaptor), m_title(title)
    {
        for (const char *signal :
             {SIGNAL(NewAttentionIcon()), SIGNAL(NewIcon()), SIGNAL(NewOverlayIcon()),
              SIGNAL(NewMenu()), SIGNAL(NewStatus(QString)), SIGNAL(NewToolTip())})
            connect(qtAdaptor, signal, this, signal);
        // A host that read Qt's title before this took its place reads it again (after the
        // connector's look, which was asked for first).
        QMetaObject::invokeMethod(this, &TitledTrayItem::NewTitle, Qt::QueuedConnection);
    }

    // The adaptor of this kind on Qt's item, if it has one.
    static TitledTrayItem *of(QObject *item) { return item->findChild<TitledTrayItem *>(); }

    void setTitle(const QString &title)
    {
        if (title == m_title)
            return;
        m_title = title;
        emit NewTitle();
    }

    QString attentionIconName() const { return forwarded<QString>("AttentionIconName"); }
    QXdgDBusImageVector attentionIconPixmap() const
    {
        return forwarded<QXdgDBusImageVector>("AttentionIconPixmap");
    }
    QString attentionMovieName() const { return forwarded<QString>("AttentionMovieName"); }
    QString category() const { return forwarded<QString>("Category"); }
    QString iconName() const { return forwarded<QString>("IconName"); }
    QXdgDBusImageVector iconPixmap() const { return forwarded<QXdgDBusImageVector>("IconPixmap"); }
    QString id() const { return forwarded<QString>("Id"); }
    bool itemIsMenu() const { return forwarded<bool>("ItemIsMenu"); }
    QDBusObjectPath menu() const { return forwarded<QDBusObjectPath>("Menu"); }
    QString overlayIconName() const { return forwarded<QString>("OverlayIconName"); }
    QXdgDBusImageVector overlayIconPixmap() const
    {
        return forwarded<QXdgDBusImageVector>("OverlayIconPixmap");
    }
    QString status() const { return forwarded<QString>("Status"); }
    QString title() const { return m_title; }
    QXdgDBusToolTipStruct toolTip() const { return forwarded<QXdgDBusToolTipStruct>("ToolTip"); }

public slots:
    void Activate(int x, int y) { call("Activate", Q_ARG(int, x), Q_ARG(int, y)); }
    void ContextMenu(int x, int y) { call("ContextMenu", Q_ARG(int, x), Q_ARG(int, y)); }
    void ProvideXdgActivationToken(const QString &token)
    {
        call("ProvideXdgActivationToken", Q_ARG(QString, token));
    }
    void Scroll(int delta, const QString &orientation)
    {
        call("Scroll", Q_ARG(int, delta), Q_ARG(QString, orientation));
    }
    void SecondaryActivate(int x, int y)
    {
        call("SecondaryActivate", Q_ARG(int, x), Q_ARG(int, y));
    }

signals:
    void NewAttentionIcon();
    void NewIcon();
    void NewOverlayIcon();
    void NewMenu();
    void NewStatus(const QString &status);
    void NewTitle();
    void NewToolTip();

private:
    template <typename T>
    T forwarded(const char *name) const
    {
        return m_qt ? qvariant_cast<T>(m_qt->property(name)) : T();
    }

    template <typename... Args>
    void call(const char *method, Args... args)
    {
        if (m_qt)
            QMetaObject::invokeMethod(m_qt, method, args...);
    }

    QPointer<QObject> m_qt;
    QString m_title;
};

// Qt's adaptor of the item's interface among the children of its item, not ours.
QObject *qtItemAdaptor(QObject *item)
{
    for (QObject *child : item->children()) {
        const QMetaObject *meta = child->metaObject();
        const int info = meta->indexOfClassInfo("D-Bus Interface");
        if (qobject_cast<TitledTrayItem *>(child) == nullptr && info >= 0 &&
            qstrcmp(meta->classInfo(info).value(), kItemInterface) == 0)
            return child;
    }
    return nullptr;
}

// Qt's platform item behind a tray icon, from the icon's private part. Qt exports no type
// information of that class, so the sanitizer's check of a polymorphic cast is left out here:
// it would name that information and the program would not link.
__attribute__((no_sanitize("vptr"))) QPlatformSystemTrayIcon *platformItem(QSystemTrayIcon *icon)
{
    return static_cast<QSystemTrayIconPrivate *>(QObjectPrivate::get(icon))->qpa_sys;
}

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
            this,
            [this] {
                // The icon window Qt made for it meanwhile takes the title.
                updateTitle();
                emit notificationAreaAppeared();
            },
            Qt::QueuedConnection);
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
    updateTitle();
}

void MCCSTrayIcon::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateTitle();
    emit titleChanged();
}

// The name the desktop lists the item by. A StatusNotifierItem (Qt's object on a desktop with a
// host of them) gets a Title of its own; an XEmbed icon (a window Qt docks into the
// notification area) its window title. Neither touches the application's display name.
void MCCSTrayIcon::updateTitle()
{
    if (!m_icon || m_title.isEmpty())
        return;
    if (QPlatformSystemTrayIcon *item = platformItem(m_icon.get()); item && qtItemAdaptor(item)) {
        if (TitledTrayItem *titled = TitledTrayItem::of(item))
            titled->setTitle(m_title);
        else
            new TitledTrayItem(item, qtItemAdaptor(item), m_title);
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qstrcmp(window->metaObject()->className(), "QSystemTrayIconSys") == 0 &&
            window->windowTitle() != m_title)
            window->setWindowTitle(m_title);
    }
}

#include "mccstrayicon.moc"
