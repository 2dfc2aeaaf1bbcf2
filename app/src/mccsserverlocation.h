#pragma once

#include <qmlsingleton.h>

#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <optional>

class XDispatch;
class XNetworkContext;

// Decides whether the program talks to the world or the china family of servers, and writes
// the decision into the first part of the option "server.location". It decides from the
// system locale at construction and, while the user allows an IP-based query, from the reply
// of the geolocation service each time the network becomes accessible. Failed replies are
// retried every second; the fifth in a row falls back to the locale. Without a geolocation
// service in the options ("location.api") the locale decides at once and nothing is asked.
//
// Of a geolocation reply only the territory decision is kept: the public address and the
// coordinates are neither stored nor logged.
//
// The decision tasks run on a dispatcher thread of the object's own ("MCCSServerLocation"),
// the replies and property writes on the object's thread; the flags are atomic and the
// signals reach QML queued.
class MCCSServerLocation : public QObject, public QmlSingleton<MCCSServerLocation>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool queryWithIpEnabled READ queryWithIpEnabled WRITE setQueryWithIpEnabled NOTIFY
                   queryWithIpEnabledChanged)
    Q_PROPERTY(bool isWorldWide READ isWorldWide NOTIFY isWorldWideChanged)
    // The server families in the order they are asked: the decided one first.
    Q_PROPERTY(QStringList serverPreference READ serverPreference NOTIFY isWorldWideChanged)
    Q_PROPERTY(bool isUpdating READ isUpdating NOTIFY isUpdatingChanged)

public:
    enum LocationStatus {
        NoLocation = 0,
        LatandLon = 1,
    };
    Q_ENUM(LocationStatus)

    // Tests make their own; the program uses instance().
    explicit MCCSServerLocation(QObject *parent);
    ~MCCSServerLocation() override;

    // The one object, made on first use and deleted at exit.
    static MCCSServerLocation *instance();

    bool queryWithIpEnabled() const { return m_queryWithIpEnabled.load(); }
    void setQueryWithIpEnabled(bool enabled);
    bool isWorldWide() const { return m_isWorldWide.load(); }
    QStringList serverPreference() const;
    bool isUpdating() const { return m_isUpdating.load(); }
    LocationStatus locationStatus() const { return LocationStatus(m_locationStatus.load()); }
    // Geolocation replies that failed in a row (object's thread).
    int failureCount() const { return m_failureCount; }

    // The decision of a geolocation reply: world (true) or china (false); none when the reply
    // failed (code other than 0, or "countryCode", "lat" or "lon" missing or empty).
    static std::optional<bool> decisionOf(int code, const QJsonObject &reply);
    // Whether a locale of this territory talks to the world servers.
    static bool isWorldTerritory(QLocale::Territory territory);

signals:
    void queryWithIpEnabledChanged();
    void isWorldWideChanged();
    void isUpdatingChanged();
    void locationStatusChanged();

private:
    void tryUpdate();
    void runUpdate();
    void updateWithApi();
    void updateWithLocale();
    void setWorldWide(bool world);
    void onReply(int code, const QString &message, const QJsonObject &reply);
    void setUpdating(bool updating);
    void setLocationStatus(LocationStatus status);

    QSharedPointer<XDispatch> m_dispatch;
    XNetworkContext *m_networkContext = nullptr;
    std::atomic<bool> m_queryWithIpEnabled{false};
    std::atomic<bool> m_isWorldWide{true};
    std::atomic<bool> m_isUpdating{false};
    std::atomic<int> m_locationStatus{NoLocation};
    // Touched only on the object's thread, where the replies arrive.
    int m_failureCount = 0;
};
