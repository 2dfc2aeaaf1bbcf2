#pragma once

#include <qmlsingleton.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

class MCCSServerLocation;
class XCoreAnalytics;
class XCoreContext;
class XMatomoAnalyticsService;

// What the user interface reports of the user's doings: each report names an action, which
// becomes a Matomo event (category and action name) with the standard custom dimensions (client
// id, application version, local and UTC time of the event), posted through the analytics
// front to the Matomo back end this object owns.
//
// Events pass only while isActive, which the main window binds to the user's consent; the
// back end runs only then, so nothing queued (in this run or an earlier one) is uploaded
// without consent, and withdrawing consent deletes the queue at once. While the server
// location is being decided events are held, then sent with the token and site id of the
// decided location. The client id is shared with the maker's other programs through the
// registry value "UUID" under "HKEY_CURRENT_USER\SOFTWARE\Velmar\Common\ExtraInfo".
//
// Lives on the application thread, where QML, the server location's signal and aboutToQuit
// reach it.
class MCCSDataCollection : public QObject, public QmlSingleton<MCCSDataCollection>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)

public:
    // Of a fixed type: the interface may pass any number, which then names no action.
    enum Action : int {
        ACT_APP_LAUNCH = 0,
        ACT_APP_EXIT,
        ACT_GAME_LAUNCH,
        ACT_GAME_EXIT,
        ACT_SETTINGS_ENTER,
        ACT_SETTINGS_UPDATE_NOTIFICATION,
        ACT_SETTINGS_AUTO_LAUNCH,
        ACT_SETTINGS_AUTO_LAUNCH_HIDE,
        ACT_SETTINGS_AUTO_GAME_MODE,
        ACT_SETTINGS_AUTO_GAME_MODE_CONSOLE,
        ACT_SETTINGS_LANGUAGE,
        ACT_SETTINGS_PRIVACY,
        ACT_MONITOR_CONNECT,
        ACT_MONITOR_REFRESH,
        ACT_PROFILE_ADD,
        ACT_PROFILE_DOWNLOAD,
        ACT_PROFILE_IMPORT,
        ACT_PROFILE_IMPORT_CONFIRM,
        ACT_PROFILE_EXPORT,
        ACT_PROFILE_EXPORT_CONFIRM,
        ACT_PROFILE_DELETE,
        ACT_AUTO_GAME_MODE,
        ACT_GAME_FOCUS_MODE,
        ACT_GAME_MODE_SETTINGS,
        ACT_GAME_MODE_ADD_GAME,
        ACT_GAME_MODE_ADD_OTHER,
        ACT_GAME_MODE_DESKTOP_MODE,
        ACT_GAME_MODE_EDIT,
        ACT_GAME_MODE_UNBIND_GAME,
        ACT_GAME_MODE_UNBIND_OTHER,
        ACT_GPU,
        ACT_CPU,
        ACT_MONITOR_ORBDIAL,
        ACT_UNKNOWN,
    };
    Q_ENUM(Action)

    enum CustomDimension : int {
        CD_CLIENT_ID = 0,
        CD_APP_VERSION,
        CD_EVENT_TIMESTAMP,
        CD_PORT,
        CD_MODEL_1,
        CD_MODEL_2,
        CD_COLOR_MODE,
        CD_FILE_NAME,
        CD_PROFILE_PARAMS,
        CD_GAMER,
        CD_MONITOR_INDEX,
        CD_EXECUTABLE,
        CD_EVENT_TIMESTAMP_UTC,
    };
    Q_ENUM(CustomDimension)

    // Tests make their own; the program uses instance().
    explicit MCCSDataCollection(QObject *parent);
    ~MCCSDataCollection() override;

    // The one object, made on first use and deleted at exit.
    static MCCSDataCollection *instance();
    // Tests: deletes the object (and its back end) now.
    static void resetInstance();

    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

    Q_INVOKABLE void fireCustomEvent(MCCSDataCollection::Action action, const QString &name,
                                     const QVariantMap &cds);
    Q_INVOKABLE void fireCustomEvent(MCCSDataCollection::Action action, const QString &name);
    Q_INVOKABLE void fireCustomEvent(MCCSDataCollection::Action action);
    Q_INVOKABLE void fireOnOffEvent(MCCSDataCollection::Action action, bool state,
                                    const QVariantMap &cds);
    Q_INVOKABLE void fireOnOffEvent(MCCSDataCollection::Action action, bool state);

    XMatomoAnalyticsService *backEnd() const { return m_backEnd; }
    QString clientId() const { return m_clientId; }
    bool isHolding() const { return m_holding; }
    int heldCount() const { return int(m_held.size()); }

    // The event action name ("e_a") and category ("e_c") of an action, empty for values
    // outside the table; the event property of a custom dimension ("dimension<n + 1>").
    static QString actionName(int action);
    static QString categoryName(int action);
    static QString dimensionName(int dimension);

    // The shared registry key of the client id.
    static const QString kSharedKey;

signals:
    void isActiveChanged();

private:
    struct Posting
    {
        Action action;
        QVariantMap props;
    };

    void post(const Posting &posting);
    void onLocationUpdatingChanged();

    MCCSServerLocation *m_location = nullptr;
    QPointer<XCoreAnalytics> m_front;
    XCoreContext *m_context = nullptr;
    XMatomoAnalyticsService *m_backEnd = nullptr;
    bool m_isActive = false;
    QString m_clientId;
    QString m_version;
    bool m_holding = false;
    QList<Posting> m_held;
    QDateTime m_startTime;
};
