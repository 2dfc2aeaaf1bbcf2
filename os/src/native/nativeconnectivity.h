#pragma once

#include <osconnectivity.h>

#include <QNetworkInformation>

#include <memory>

class QObject;

// Connectivity from Qt's network information (the first backend that reports
// reachability), mapped onto the network list manager's flags. It knows no IPv6 and no
// traffic counts; some backends report online without any network.
//
// setListener must be called on the application thread; changes are reported there. The
// backend attaches on the next turn of that thread's event loop, and its first answer is
// reported to the listener then.
class NativeConnectivity : public OsConnectivity
{
public:
    NativeConnectivity();
    ~NativeConnectivity() override;

    quint32 flags() const override;
    void setListener(std::function<void(quint32)> listener) override;

    static quint32 flagsOf(QNetworkInformation::Reachability reachability);

private:
    static QNetworkInformation *information();

    std::unique_ptr<QObject> m_context;
};
