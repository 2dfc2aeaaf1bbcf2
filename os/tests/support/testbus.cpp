/*
 * Runs a private dbus-daemon from a configuration file in a temporary folder and opens named
 * connections to it. start() has to come first, since connect() uses the address it read. The
 * names are kept so that the destructor can close the connections before it ends the daemon.
 */
#include "testbus.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

constexpr int kTimeout = 10000;

} // namespace

TestBus::~TestBus()
{
    for (const QString &name : std::as_const(m_names))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished(kTimeout);
    }
}

QString TestBus::start()
{
    // A second call gives the known address instead of starting another daemon; without a usable
    // temporary folder the address stays empty.
    if (!m_address.isEmpty() || !m_dir.isValid())
        return m_address;
    const QString config = m_dir.filePath("bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=" +
        QDir::tempPath().toUtf8() +
        "</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out what is still buffered, so the daemon reads the whole file.
    file.close();
    m_daemon = std::make_unique<QProcess>();
    m_daemon->start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!m_daemon->waitForStarted(kTimeout))
        return {};
    // The daemon prints its address as one line on standard output. The time limit holds for each
    // wait, not for the loop as a whole.
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(kTimeout))
            return {};
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    return m_address;
}

QDBusConnection TestBus::connect(const QString &role)
{
    // Unique in the process: a name Qt still holds would give the old connection.
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("testbus-%1-%2").arg(role).arg(connections.fetch_add(1));
    m_names.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
