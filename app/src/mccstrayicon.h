#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The program's icon in the desktop's notification area, with its menu: Qt's QSystemTrayIcon
// (a StatusNotifierItem or an XEmbed icon, whichever the desktop has), given its image before
// it shows. The menu lists menuItems, an empty text standing for a separator. Without a
// QApplication there is no icon: nothing shows and isAvailable() is false.
//
// On X11 a notification area that comes after the program (a panel that starts after the log-on
// entries) gets the icon from Qt, which watches the tray's selection owner
// (systemTrayWindowChanged of its xcb interface); notificationAreaAppeared says so.
class MCCSTrayIcon : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QUrl iconSource READ iconSource WRITE setIconSource NOTIFY iconSourceChanged)
    Q_PROPERTY(QString tooltip READ tooltip WRITE setTooltip NOTIFY tooltipChanged)
    // The name the desktop lists the icon by (a StatusNotifierItem's Title, an XEmbed icon's
    // window title); none: Qt's.
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList menuItems READ menuItems WRITE setMenuItems NOTIFY menuItemsChanged)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)

public:
    // Why the icon was activated (QSystemTrayIcon::ActivationReason's values).
    enum Reason { Unknown, Context, DoubleClick, Trigger, MiddleClick };
    Q_ENUM(Reason)

    explicit MCCSTrayIcon(QObject *parent = nullptr);
    ~MCCSTrayIcon() override;

    QUrl iconSource() const { return m_iconSource; }
    void setIconSource(const QUrl &source);
    QString tooltip() const { return m_tooltip; }
    void setTooltip(const QString &tooltip);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QStringList menuItems() const { return m_menuItems; }
    void setMenuItems(const QStringList &items);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // Whether the desktop has a notification area now, asked afresh each time
    // (notificationAreaAvailable).
    Q_INVOKABLE bool isAvailable() const;

    // The Qt icon and its menu (null without a QApplication).
    QSystemTrayIcon *systemTrayIcon() const { return m_icon.get(); }
    QMenu *menu() const { return m_menu.get(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void iconSourceChanged();
    void tooltipChanged();
    void titleChanged();
    void menuItemsChanged();
    void visibleChanged();
    // reason: a Reason.
    void activated(int reason);
    // The menu's item of that index in menuItems was chosen.
    void menuTriggered(int index);
    // The desktop has a notification area again, or for the first time.
    void notificationAreaAppeared();

private slots:
    void onTrayWindowChanged();

private:
    void updateIcon();
    void updateMenu();
    void updateShown();
    void updateTitle();

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QUrl m_iconSource;
    QString m_tooltip;
    QString m_title;
    QStringList m_menuItems;
    bool m_visible = true;
    bool m_complete = false;
};

// QSystemTrayIcon::isSystemTrayAvailable, asked afresh; false without a QApplication. Where the
// desktop has no notification area, the log says so once, and again only after one came and
// went.
bool notificationAreaAvailable();
