#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A D-Bus bus of a test's own: a dbus-daemon with a session bus's rules that starts no service
// on demand, so nothing of the machine answers on it. For the native parts that talk to the
// desktop's services, and as the session bus of a program the test starts
// (DBUS_SESSION_BUS_ADDRESS). The daemon ends, and the connections close, when it goes.
class TestBus
{
public:
    TestBus() = default;
    ~TestBus();
    TestBus(const TestBus &) = delete;
    TestBus &operator=(const TestBus &) = delete;

    // Starts the daemon: its address, empty when it did not start.
    QString start();
    QString address() const { return m_address; }
    // A new connection to the bus, named after role.
    QDBusConnection connect(const QString &role);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QStringList m_names;
};
