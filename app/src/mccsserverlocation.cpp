/*
 * Decides whether the program uses the "world" or the "china" server family and writes that choice
 * into the "server.location" setting. The locale decides at construction; later runs, started by a
 * network change or a switch of the IP query, ask a location server if the query is enabled, the
 * network accessible and an address configured, and otherwise use the locale again. One flag
 * admits a single decision at a time, so each path through a run has to end in setUpdating(false).
 * Results are published through atomics and change signals.
 */
#include "mccsserverlocation.h"

#include "xproject/xserverurl.h"

#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>
#include <xs.h>
#include <xsingleton.h>

#include <QtDebug>

namespace {

// Also the pause before a failed query is repeated, since retries go through tryUpdate.
constexpr int kUpdateDelayMs = 1000;
// Failed replies in a row before the locale decides instead.
constexpr int kMaxFailures = 5;

// Used for log lines only; the setting takes familyName.
QLatin1String familyTag(bool world)
{
    return world ? QLatin1String("ww") : QLatin1String("cn");
}

// The server family, as "server.location" names it before its dot.
QString familyName(bool world)
{
    return world ? QStringLiteral("world") : QStringLiteral("china");
}

} // namespace

MCCSServerLocation::MCCSServerLocation(QObject *parent) : QObject(parent)
{
    m_dispatch = QSharedPointer<XDispatch>::create(QStringLiteral("MCCSServerLocation"));
    m_networkContext = XNetworkContext::instance();
    // Gives a first decision at once, before any query has run.
    updateWithLocale();
    connect(m_networkContext, &XNetworkContext::accessibleChanged, this,
            &MCCSServerLocation::tryUpdate);
}

MCCSServerLocation::~MCCSServerLocation()
{
    m_dispatch->cancelAll(false);
    // A decision that is running now still uses this object: wait for it.
    m_dispatch->flush();
    m_dispatch.reset();
}

MCCSServerLocation *MCCSServerLocation::instance()
{
    return XSingleton<MCCSServerLocation>::instance([] { return new MCCSServerLocation(nullptr); });
}

void MCCSServerLocation::setQueryWithIpEnabled(bool enabled)
{
    // The exchange returns the former value, so only a real change schedules a run. Switching off
    // does too, which brings the decision back to the locale.
    if (m_queryWithIpEnabled.exchange(enabled) == enabled)
        return;
    tryUpdate();
    emit queryWithIpEnabledChanged();
}

void MCCSServerLocation::tryUpdate()
{
    m_dispatch->postUniqueLater(this, QStringLiteral("tryUpdate"), kUpdateDelayMs,
                                [this] { runUpdate(); });
}

void MCCSServerLocation::runUpdate()
{
    // A failed exchange overwrites this variable with the current value, so it must be a fresh
    // local for each run.
    bool idle = false;
    // A decision is under way.
    if (!m_isUpdating.compare_exchange_strong(idle, true))
        return;
    emit isUpdatingChanged();
    if (!m_queryWithIpEnabled.load() || !m_networkContext->isAccessible()) {
        updateWithLocale();
        return;
    }
    if (XEnvironment::env(QStringLiteral("location.api")).toString().isEmpty()) {
        // Nothing to ask: the locale decides, as after failed replies.
        qInfo() << "[MCCSServerLocation] no location server is set up: no query";
        updateWithLocale();
        return;
    }
    updateWithApi();
}

void MCCSServerLocation::updateWithApi()
{
    QUrl url(XEnvironment::env(QStringLiteral("location.api")).toString());
    // One that may not be used fails in transport, as a missing one does.
    if (!url.isEmpty())
        url = XServerUrl::allowedUrl(url);
    auto call = QSharedPointer<XNetworkCall>::create(url, QStringLiteral("GET"), this);
    call->setContentType(QStringLiteral("application/json"));
    call->setParam(QStringLiteral("key"),
                   XEnvironment::env(QStringLiteral("location.api.key")).toString());
    call->execute([this](int code, const QString &message, const QJsonObject &reply) {
        onReply(code, message, reply);
    });
}

// Empty when the reply is unusable: a non-zero code, or a missing country, latitude or longitude.
// The coordinates are checked for presence only. With code 0 and both coordinates, "HK" gives
// false and "DE" true.
std::optional<bool> MCCSServerLocation::decisionOf(int code, const QJsonObject &reply)
{
    const QString country = XS::jsonToString(reply.value(QLatin1String("countryCode")));
    const QString lat = XS::jsonToString(reply.value(QLatin1String("lat")));
    const QString lon = XS::jsonToString(reply.value(QLatin1String("lon")));
    if (code != 0 || country.isEmpty() || lat.isEmpty() || lon.isEmpty())
        return std::nullopt;
    return country != QLatin1String("CN") && country != QLatin1String("MO") &&
           country != QLatin1String("HK");
}

void MCCSServerLocation::onReply(int code, const QString &message, const QJsonObject &reply)
{
    const std::optional<bool> world = decisionOf(code, reply);
    if (world) {
        qInfo().noquote() << QStringLiteral(
                                 "[MCCSServerLocation] Update server location with api: %1")
                                 .arg(familyTag(*world));
        setWorldWide(*world);
        m_failureCount = 0;
        setLocationStatus(LatandLon);
        setUpdating(false);
        return;
    }
    qWarning() << "[FAIL] fail to get server urls:" << code << ":" << message;
    // With a limit of 5, the first four failures raise the count to 4 and retry; the fifth finds 4
    // here, falls back to the locale and schedules no further query.
    if (m_failureCount >= kMaxFailures - 1) {
        updateWithLocale();
        m_failureCount = 0;
        return;
    }
    ++m_failureCount;
    // The flag must be clear when the delayed run starts, or that run would return at once.
    setUpdating(false);
    tryUpdate();
}

// Names the same three territories as decisionOf; change both together, or locale and server would
// disagree.
bool MCCSServerLocation::isWorldTerritory(QLocale::Territory territory)
{
    return territory != QLocale::China && territory != QLocale::HongKong &&
           territory != QLocale::Macao;
}

void MCCSServerLocation::updateWithLocale()
{
    const bool world = isWorldTerritory(QLocale().territory());
    qInfo().noquote() << QStringLiteral(
                             "[MCCSServerLocation] Update server location with locale: %1")
                             .arg(familyTag(world));
    setWorldWide(world);
    setLocationStatus(NoLocation);
    // Comes last, so that listeners see the new decision and status once updating ends.
    setUpdating(false);
}

void MCCSServerLocation::setWorldWide(bool world)
{
    if (m_isWorldWide.exchange(world) == world)
        return;
    const QString location = XEnvironment::env(QStringLiteral("server.location")).toString();
    // Only the part before the first dot is replaced: "china.x" becomes "world.x", and a value
    // without a dot becomes just the family name.
    const qsizetype dot = location.indexOf(QLatin1Char('.'));
    const QString family = familyName(world);
    XEnvironment::envRef(QStringLiteral("server.location")) =
        dot < 0 ? family : family + location.mid(dot);
    emit isWorldWideChanged();
}

// The chosen family first, then the other one: "world", "china" when worldwide.
QStringList MCCSServerLocation::serverPreference() const
{
    const bool world = isWorldWide();
    return {familyName(world), familyName(!world)};
}

void MCCSServerLocation::setUpdating(bool updating)
{
    if (m_isUpdating.exchange(updating) != updating)
        emit isUpdatingChanged();
}

void MCCSServerLocation::setLocationStatus(LocationStatus status)
{
    if (m_locationStatus.exchange(status) != status)
        emit locationStatusChanged();
}
