#include "nativeconnectivity.h"

#include <QObject>
#include <QtDebug>

#include <mutex>

NativeConnectivity::NativeConnectivity() = default;

NativeConnectivity::~NativeConnectivity() = default;

QNetworkInformation *NativeConnectivity::information()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            qWarning() << "[FAIL] no network information backend";
    });
    return QNetworkInformation::instance();
}

quint32 NativeConnectivity::flagsOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
        return Disconnected;
    case QNetworkInformation::Reachability::Local:
        return Ipv4Subnet;
    case QNetworkInformation::Reachability::Site:
        return Ipv4LocalNetwork;
    case QNetworkInformation::Reachability::Online:
        return Ipv4Internet;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Ipv4NoTraffic;
}

quint32 NativeConnectivity::flags() const
{
    const QNetworkInformation *info = information();
    return flagsOf(info ? info->reachability() : QNetworkInformation::Reachability::Unknown);
}

void NativeConnectivity::setListener(std::function<void(quint32)> listener)
{
    // Deleting the context object ends the previous connection, and drops an attach still due.
    m_context.reset();
    if (!listener)
        return;
    // Loading the backend takes a plugin and its system libraries: it waits until the event
    // loop has turned once, through what was due then (the program's first window shows in
    // that turn), so the program's first window comes without it. What the backend says then
    // counts as a change, as a change before it attached would have been reported.
    m_context = std::make_unique<QObject>();
    QObject *context = m_context.get();
    const auto attach = [context, listener = std::move(listener)] {
        QNetworkInformation *info = information();
        if (!info)
            return;
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                         [listener](QNetworkInformation::Reachability r) { listener(flagsOf(r)); });
        listener(flagsOf(info->reachability()));
    };
    // Posted from a posted call: the event loop takes it in its next turn, not the one it is in.
    QMetaObject::invokeMethod(
        context,
        [context, attach] { QMetaObject::invokeMethod(context, attach, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}
