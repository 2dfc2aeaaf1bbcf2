/*
 * Turns reports of user actions into analytics postings in two stages. fireCustomEvent builds a
 * property map from the action, the name and the caller's dimensions, then either hands it to post
 * at once or parks it in m_held. Two flags steer this: m_isActive drops events outright, while
 * m_holding merely delays them until onLocationUpdatingChanged sees the location settled. The
 * tables at the top turn action, category and dimension numbers into the strings that are posted.
 */
#include "mccsdatacollection.h"

#include "mccsserverlocation.h"

#include <os.h>
#include <osclock.h>
#include <osregistry.h>
#include <ossettingsformat.h>
#include <xcoreanalytics.h>
#include <xcorecontext.h>
#include <xmatomoanalyticsservice.h>
#include <xsingleton.h>

#include <QCoreApplication>
#include <QMap>
#include <QSettings>
#include <QtDebug>

#include <utility>

namespace {

const QString kUuidValue = QStringLiteral("UUID");
// The text carries no zone or offset, so the local and the UTC dimension can be told apart only by
// their dimension number.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The category number of each action; 8 (no category) for every other value.
int categoryOf(int action)
{
    if (action >= 0 && action <= 1)
        return 0;
    if (action >= 2 && action <= 3)
        return 1;
    if (action == 4)
        return 2;
    if (action >= 5 && action <= 10)
        return 3;
    if (action == 11)
        return 4;
    // Two separate ranges share this category: 30 to 32 stand at the end of the enum, after the
    // mode actions, yet belong with 12 and 13. Action 31 thus gives 5, "monitor".
    if ((action >= 12 && action <= 13) || (action >= 30 && action <= 32))
        return 5;
    if (action >= 14 && action <= 20)
        return 6;
    if (action >= 21 && action <= 29)
        return 7;
    return 8;
}

// The keys are the numeric values of MCCSDataCollection::Action, so an action inserted in the
// middle of the enum shifts the later ones and needs this table and the ranges in categoryOf
// changed with it. Actions 8 and 21 share one name; their categories, 3 and 7, tell them apart.
const QMap<int, QString> &actionNames()
{
    static const QMap<int, QString> names{
        {0, QStringLiteral("start")},
        {1, QStringLiteral("end")},
        {2, QStringLiteral("game_start")},
        {3, QStringLiteral("game_end")},
        {4, QStringLiteral("setting_click")},
        {5, QStringLiteral("software_update_notification")},
        {6, QStringLiteral("auto_open")},
        {7, QStringLiteral("minimize_to_background")},
        {8, QStringLiteral("auto_game_mode")},
        {9, QStringLiteral("auto_game_mode_window")},
        {10, QStringLiteral("language")},
        {11, QStringLiteral("privacy")},
        {12, QStringLiteral("connected")},
        {13, QStringLiteral("refresh")},
        {14, QStringLiteral("add")},
        {15, QStringLiteral("download")},
        {16, QStringLiteral("import")},
        {17, QStringLiteral("import_confirm")},
        {18, QStringLiteral("export")},
        {19, QStringLiteral("export_confirm")},
        {20, QStringLiteral("delete")},
        {21, QStringLiteral("auto_game_mode")},
        {22, QStringLiteral("game_focus_mode")},
        {23, QStringLiteral("software_connect_setting")},
        {24, QStringLiteral("add_update_game")},
        {25, QStringLiteral("add_update_other")},
        {26, QStringLiteral("desktop_color_mode")},
        {27, QStringLiteral("edit_mode")},
        {28, QStringLiteral("game_disconnect")},
        {29, QStringLiteral("other_disconnect")},
        {30, QStringLiteral("check_gpu")},
        {31, QStringLiteral("check_cpu")},
        {32, QStringLiteral("osd_sync_orbdial")},
        {33, QString()},
    };
    return names;
}

// Keyed by the numbers categoryOf returns, not by actions.
const QMap<int, QString> &categoryNames()
{
    static const QMap<int, QString> names{
        {0, QStringLiteral("app")},
        {1, QStringLiteral("game_execution")},
        {2, QStringLiteral("setting")},
        {3, QStringLiteral("setting_basic")},
        {4, QStringLiteral("setting_privacy")},
        {5, QStringLiteral("monitor")},
        {6, QStringLiteral("profile")},
        {7, QStringLiteral("mode")},
        {8, QString()},
    };
    return names;
}

const QMap<int, QString> &dimensionNames()
{
    static const QMap<int, QString> names = [] {
        QMap<int, QString> map;
        // The names count from 1 and the enum from 0: CD_CLIENT_ID (0) becomes "dimension1" and
        // CD_EVENT_TIMESTAMP_UTC (12) "dimension13". The loop ends at that last enumerator, so one
        // added after it needs a new bound here.
        for (int n = MCCSDataCollection::CD_CLIENT_ID;
             n <= MCCSDataCollection::CD_EVENT_TIMESTAMP_UTC; ++n)
            map.insert(n, QStringLiteral("dimension%1").arg(n + 1));
        return map;
    }();
    return names;
}

} // namespace

const QString MCCSDataCollection::kSharedKey =
    QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Velmar\\Common\\ExtraInfo");

MCCSDataCollection::MCCSDataCollection(QObject *parent) : QObject(parent)
{
    OsRegistry &registry = Os::registry();
    QSettings settings;
    const QString uuidSetting = XAnalyticsQueue::clientUuidSetting();
    const QString shared = registry.value(kSharedKey, kUuidValue).toString();
    // The shared id is adopted only where this program has none of its own; an existing local id
    // is kept even if the two differ. This happens before the analytics objects below are created,
    // so the setting is already in place by then.
    if (!shared.isEmpty() && settings.value(uuidSetting).toString().isEmpty()) {
        settings.setValue(uuidSetting, shared);
        OsSettingsFormat::sync(settings);
    }

    m_front = XCoreAnalytics::instance();
    m_backEnd = new XMatomoAnalyticsService(this);
    // The back end runs only with the user's consent (isActive), not from its creation, so
    // lines left by an earlier run wait for it too.
    m_backEnd->setRunning(m_isActive);

    m_location = MCCSServerLocation::instance();
    m_context = XCoreContext::instance();
    m_startTime = Os::clock().wallTime();
    m_version = m_context->version();

    // Read back from the settings, not taken from shared, since a local id wins over the shared
    // one. It is published to the registry only if nothing was there, so another program's id is
    // not overwritten.
    m_clientId = QSettings().value(uuidSetting).toString();
    if (shared.isEmpty())
        registry.setValue(kSharedKey, kUuidValue, m_clientId);

    connect(m_location, &MCCSServerLocation::isUpdatingChanged, this,
            &MCCSDataCollection::onLocationUpdatingChanged);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { fireCustomEvent(ACT_APP_EXIT); });
}

// The back end is a child of this object and would be deleted by QObject's destructor anyway, but
// only after this class's members are gone. Deleting it here comes earlier, and a deleted child
// leaves its parent's list, so it is not deleted twice.
MCCSDataCollection::~MCCSDataCollection()
{
    // The back end writes out what is queued.
    delete m_backEnd;
    m_backEnd = nullptr;
}

MCCSDataCollection *MCCSDataCollection::instance()
{
    return XSingleton<MCCSDataCollection>::instance([] { return new MCCSDataCollection(nullptr); });
}

void MCCSDataCollection::resetInstance()
{
    // Pointers obtained from instance() before this call dangle afterwards.
    XSingleton<MCCSDataCollection>::destroy();
}

void MCCSDataCollection::setIsActive(bool active)
{
    if (m_isActive == active)
        return;
    qInfo() << "[MCCSDataCollection] set active:" << active;
    // m_holding is left as it is: it follows the server location, not consent. If consent returns
    // while the location is still being decided, new events are held again.
    m_isActive = active;
    m_backEnd->setRunning(active);
    if (!active) {
        // Withdrawn consent: nothing of what was collected goes out any more.
        m_held.clear();
        m_backEnd->purgeQueue();
    }
    emit isActiveChanged();
}

void MCCSDataCollection::fireCustomEvent(Action action, const QString &name, const QVariantMap &cds)
{
    const QDateTime now = Os::clock().wallTime();
    QString eventName = name;
    // The exit event's name is the length of the run in seconds, replacing any name passed in: a
    // start at 10:00:00 and an exit at 10:02:05 give "125".
    if (action == ACT_APP_EXIT)
        eventName = QString::number(now.toSecsSinceEpoch() - m_startTime.toSecsSinceEpoch());
    QVariantMap props;
    if (!eventName.isEmpty())
        props.insert(QStringLiteral("e_n"), eventName);
    QMap<int, QVariant> dimensions;
    // The caller's keys are dimension numbers written as decimal text: "3" is CD_PORT and goes out
    // as "dimension4". A key that is no number, such as "port", is skipped.
    for (auto it = cds.cbegin(); it != cds.cend(); ++it) {
        bool ok = false;
        const int n = it.key().toInt(&ok, 10);
        if (ok)
            dimensions.insert(n, it.value());
    }
    // Without consent the event is lost, not held: consent given later does not bring it back.
    if (!m_isActive)
        return;

    // The launch event is stamped with the time this object was made, however much later it is
    // reported.
    const QDateTime time = action == ACT_APP_LAUNCH ? m_startTime : now;
    // These come after the caller's dimensions, so a caller's value under 0, 1, 2 or 12 is
    // replaced by the standard one.
    dimensions.insert(CD_CLIENT_ID, m_clientId);
    dimensions.insert(CD_APP_VERSION, m_version);
    dimensions.insert(CD_EVENT_TIMESTAMP, time.toString(kTimeFormat));
    dimensions.insert(CD_EVENT_TIMESTAMP_UTC, time.toUTC().toString(kTimeFormat));
    for (auto it = dimensions.cbegin(); it != dimensions.cend(); ++it) {
        const QString property = dimensionName(it.key());
        // A dimension outside the table has no property to go under.
        if (!property.isEmpty())
            props.insert(property, it.value());
    }

    // The timestamps are already in props, so a held event keeps the time it was fired, not the
    // time it is sent.
    const Posting posting{action, props};
    if (m_holding)
        m_held.append(posting);
    else
        post(posting);
}

void MCCSDataCollection::fireCustomEvent(Action action, const QString &name)
{
    fireCustomEvent(action, name, QVariantMap());
}

void MCCSDataCollection::fireCustomEvent(Action action)
{
    fireCustomEvent(action, QString(), QVariantMap());
}

void MCCSDataCollection::fireOnOffEvent(Action action, bool state, const QVariantMap &cds)
{
    fireCustomEvent(action, state ? QStringLiteral("on") : QStringLiteral("off"), cds);
}

void MCCSDataCollection::fireOnOffEvent(Action action, bool state)
{
    fireOnOffEvent(action, state, QVariantMap());
}

void MCCSDataCollection::post(const Posting &posting)
{
    qInfo() << "[MCCSDataCollection] fire" << posting.action;
    // m_front is a QPointer and turns null when the front is destroyed; the event is then logged
    // but goes nowhere.
    if (m_front)
        m_front->postEvent(categoryName(posting.action), actionName(posting.action), QString(),
                           posting.props);
}

// Runs at both the start and the end of an update. At the end the token and site id must be set
// before the held events are posted, or these would go out under the earlier ones.
void MCCSDataCollection::onLocationUpdatingChanged()
{
    if (m_location->isUpdating()) {
        m_holding = true;
        return;
    }
    m_backEnd->setAuthToken(XMatomoAnalyticsService::configuredToken());
    m_backEnd->setIdSite(XMatomoAnalyticsService::configuredIdSite());
    m_holding = false;
    // Empties m_held before posting, so the loop walks a list of its own, in the order the events
    // were fired.
    const QList<Posting> held = std::exchange(m_held, {});
    for (const Posting &posting : held)
        post(posting);
}

QString MCCSDataCollection::actionName(int action)
{
    return actionNames().value(action);
}

QString MCCSDataCollection::categoryName(int action)
{
    // Two lookups: action 32 gives category 5, hence "monitor"; action 33 or -1 gives 8, whose
    // name is empty.
    return categoryNames().value(categoryOf(action));
}

QString MCCSDataCollection::dimensionName(int dimension)
{
    return dimensionNames().value(dimension);
}
