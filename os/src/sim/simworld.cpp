/*
 * Ties the simulated parts of a machine into one world, which is made bare, with one built-in
 * monitor, or from JSON. The constructor creates the parts and connects those that need each
 * other: the display settings and a mounted registry key get the monitor bus, the session gets the
 * registry. fromFile parses a file and hands its object to fromJson, which fills a new world
 * section by section and returns null at the first one that fails. The console user must be set
 * before the registry tree is copied in.
 */
#include "simworld.h"

#include <osjson.h>
#include <osregistry.h>
#include <osregistrynode.h>
#include <osregistrytreeprovider.h>
#include <sim/simclockwatch.h>
#include <sim/simconnectivity.h>
#include <sim/simdesktop.h>
#include <sim/simdevicewatch.h>
#include <sim/simdisplayenumprovider.h>
#include <sim/simdisplaysettings.h>
#include <sim/simfileops.h>
#include <sim/simfileversions.h>
#include <sim/simfolders.h>
#include <sim/simfolderwatch.h>
#include <sim/simmachine.h>
#include <sim/simmonitorbus.h>
#include <sim/simnetworkinterfaces.h>
#include <sim/simnotifier.h>
#include <sim/simpackages.h>
#include <sim/simprocesscontrol.h>
#include <sim/simsession.h>
#include <sim/simstorage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Desktops are far smaller. The bound keeps the rectangle arithmetic (the right edge at
// x + width - 1, the next display placed after it) well inside int.
constexpr int kMaxCoordinate = 1 << 20;

// The first min.size() members of a JSON array as numbers from min[i] to kMaxCoordinate;
// nullopt (logged) when one is not.
std::optional<QList<int>> coordinates(const QJsonArray &a, const QList<int> &min,
                                      const QString &what)
{
    QList<int> out;
    // min also decides how many members are read; the callers have checked that the array has
    // exactly that many.
    for (qsizetype i = 0; i < min.size(); ++i) {
        const std::optional<int> n = OsJson::number<int>(a.at(i), min.at(i), kMaxCoordinate);
        if (!n) {
            // The refusal is only logged: the caller keeps its default rectangle or point, and
            // loading goes on.
            OsJson::logRefused(what, a.at(i));
            return std::nullopt;
        }
        out.append(*n);
    }
    return out;
}

// Builds one display from its JSON form. Unusable geometry leaves the defaults in place, but a
// monitor that cannot be read fails the whole display, and through it the whole world.
std::optional<SimDisplay> displayFromJson(const QJsonObject &o, QString *error)
{
    SimDisplay d;
    d.device = o.value(QStringLiteral("device")).toString();
    const QJsonArray g = o.value(QStringLiteral("geometry")).toArray();
    // A missing array has size 0 and is passed over like one of the wrong length, without a log
    // entry.
    if (g.size() == 4) {
        // The position may be negative, but width and height start at 0. For example, [-1920, 0,
        // 1920, 1080] gives a rectangle whose right edge is at -1920 + 1920 - 1 = -1.
        if (const auto r = coordinates(g, {-kMaxCoordinate, -kMaxCoordinate, 0, 0},
                                       QStringLiteral("simulated display's geometry")))
            d.geometry = QRect(r->at(0), r->at(1), r->at(2), r->at(3));
    }
    const QJsonArray origin = o.value(QStringLiteral("logicalOrigin")).toArray();
    if (origin.size() == 2) {
        if (const auto p = coordinates(origin, {-kMaxCoordinate, -kMaxCoordinate},
                                       QStringLiteral("simulated display's logicalOrigin")))
            d.logicalOrigin = QPoint(p->at(0), p->at(1));
    }
    // Attached unless the JSON says otherwise, while the failure flags are off unless it turns
    // them on.
    d.adapterAttached = o.value(QStringLiteral("adapterAttached")).toBool(true);
    d.monitorInfoFails = o.value(QStringLiteral("monitorInfoFails")).toBool();
    d.physicalCountFails = o.value(QStringLiteral("physicalCountFails")).toBool();
    // When no number can be read this counts as 0 and does not fail the display.
    d.physicalMonitorFailures =
        OsJson::read<int>(o.value(QLatin1String("physicalMonitorFailures")), 0,
                          QStringLiteral("simulated display's physicalMonitorFailures"))
            .value_or(0);
    d.sourceNameFails = o.value(QStringLiteral("sourceNameFails")).toBool();
    for (const QJsonValue &v : o.value(QStringLiteral("monitors")).toArray()) {
        std::optional<SimMonitor> m = SimMonitor::fromJson(v.toObject(), error);
        if (!m)
            return std::nullopt;
        d.monitors.append(std::move(*m));
    }
    return d;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// m_monitorBus must therefore be declared before m_displaySettings, and m_registry before
// m_session, or those two would be built from a pointer that does not exist yet.
SimWorld::SimWorld()
    : m_registry(std::make_shared<OsRegistry>()), m_machine(std::make_shared<SimMachine>()),
      m_fileOps(std::make_shared<SimFileOps>()), m_monitorBus(std::make_shared<SimMonitorBus>()),
      m_clockWatch(std::make_shared<SimClockWatch>()),
      m_connectivity(std::make_shared<SimConnectivity>()),
      m_networkInterfaces(std::make_shared<SimNetworkInterfaces>()),
      m_deviceWatch(std::make_shared<SimDeviceWatch>()),
      m_displaySettings(std::make_shared<SimDisplaySettings>(m_monitorBus)),
      m_processControl(std::make_shared<SimProcessControl>()),
      m_notifier(std::make_shared<SimNotifier>()),
      m_session(std::make_shared<SimSession>(m_registry)),
      m_folders(std::make_shared<SimFolders>()), m_packages(std::make_shared<SimPackages>()),
      m_desktop(std::make_shared<SimDesktop>()), m_storage(std::make_shared<SimStorage>()),
      m_fileVersions(std::make_shared<SimFileVersions>()),
      m_folderWatch(std::make_shared<SimFolderWatch>())
{
    m_registry->mount(QLatin1String(SimDisplayEnumProvider::kKey),
                      std::make_shared<SimDisplayEnumProvider>(m_monitorBus));
}

SimWorld::~SimWorld() = default;

std::shared_ptr<SimWorld> SimWorld::builtIn()
{
    auto world = std::make_shared<SimWorld>();
    // One KX271K on DisplayPort.
    SimMonitor monitor = SimMonitor::withEdid(QStringLiteral("KX271K"), QStringLiteral("4b11"),
                                              QStringLiteral("VLM0000001"), 1);
    monitor.addDefaultFeatures();
    monitor.hdrSupported = true;
    monitor.wcgSupported = true;
    // Apart from its monitor the display keeps the defaults of SimDisplay, its geometry included.
    SimDisplay display;
    display.monitors.append(std::move(monitor));
    world->m_monitorBus->addDisplay(std::move(display));
    return world;
}

// Sections may be left out: an absent array or object reads as empty, so its loop does nothing. On
// failure the half-filled world is dropped with the local pointer, so a caller gets either a
// complete world or null.
std::shared_ptr<SimWorld> SimWorld::fromJson(const QJsonObject &object, QString *error,
                                             const QString &baseFolder)
{
    auto world = std::make_shared<SimWorld>();
    // Either member may stand alone; the other keeps the session's present value. This comes
    // before the registry section because setConsoleUser decides whose hive HKCU is, and values
    // copied under HKCU should land in that user's.
    if (object.contains(QStringLiteral("consoleUserSid")) ||
        object.contains(QStringLiteral("consoleUserName"))) {
        world->m_session->setConsoleUser(
            object.value(QStringLiteral("consoleUserName")).toString(world->m_session->userName()),
            object.value(QStringLiteral("consoleUserSid")).toString(world->m_session->sidText()));
    }
    world->m_session->setElevated(object.value(QStringLiteral("elevated")).toBool());
    const QJsonObject folders = object.value(QStringLiteral("folders")).toObject();
    // Tested with contains, so that an absent member leaves the default root alone while an empty
    // one is still passed on.
    if (folders.contains(QStringLiteral("driveRoot"))) {
        const QString root = folders.value(QStringLiteral("driveRoot")).toString();
        // A relative root starts at baseFolder: "drive" with the base "/tests" becomes
        // "/tests/drive". QDir::filePath returns an absolute root unchanged, and without a base
        // the root is used as written.
        world->m_folders->setDriveRoot(
            root.isEmpty() || baseFolder.isEmpty() ? root : QDir(baseFolder).filePath(root));
    }
    const QJsonObject known = folders.value(QStringLiteral("known")).toObject();
    for (auto it = known.begin(); it != known.end(); ++it) {
        OsFolders::KnownFolder folder;
        // An unknown name fails the load, so a misspelt folder in a test's world does not go
        // unnoticed.
        if (!SimFolders::knownFolderFromName(it.key(), &folder)) {
            if (error)
                *error = QStringLiteral("unknown folder: ") + it.key();
            return nullptr;
        }
        // Unlike driveRoot, these paths are taken as written and not resolved against baseFolder.
        world->m_folders->setKnownFolder(folder, it.value().toString());
    }
    // A missing section is fine, but one of the wrong type is an error; toObject alone would turn
    // it into an empty object and hide the mistake.
    if (object.contains(QStringLiteral("registry"))) {
        if (!object.value(QStringLiteral("registry")).isObject()) {
            if (error)
                *error = QStringLiteral("\"registry\" is not an object");
            return nullptr;
        }
        const auto tree =
            OsRegistryNode::fromJson(object.value(QStringLiteral("registry")).toObject());
        for (const QString &root : tree->childNames()) {
            // Copy each root's subtree into place through the public interface, so the
            // registry's own rules (names, types) apply.
            std::function<void(const OsRegistryNode &, const QString &)> copy =
                [&](const OsRegistryNode &node, const QString &path) {
                    // The key is created even when it has no values, so empty keys of the JSON
                    // exist too. Its children follow with their names joined by a backslash: the
                    // child "Software" of "HKCU" is copied to "HKCU\Software".
                    world->m_registry->createKey(path);
                    for (const QString &name : node.valueNames())
                        world->m_registry->setValue(path, name, *node.value(name));
                    for (const QString &child : node.childNames())
                        copy(*node.child(child), path + QLatin1Char('\\') + child);
                };
            // The lambda refers to itself through the variable copy, which therefore has to be a
            // named std::function and must live until this call returns.
            copy(*tree->child(root), root);
        }
    }
    for (const QJsonValue &v : object.value(QStringLiteral("commands")).toArray()) {
        const QJsonObject c = v.toObject();
        QStringList args;
        for (const QJsonValue &a : c.value(QStringLiteral("arguments")).toArray())
            args.append(a.toString());
        // A command counts as finished unless the JSON says false, and its output is stored as
        // UTF-8 bytes.
        world->m_machine->setCommand(c.value(QStringLiteral("program")).toString(), args,
                                     c.value(QStringLiteral("finished")).toBool(true),
                                     c.value(QStringLiteral("output")).toString().toUtf8());
    }
    world->m_machine->setWirelessProfile(
        object.value(QStringLiteral("wirelessProfile")).toString());
    // Displays reach the bus in the order of the array.
    for (const QJsonValue &v : object.value(QStringLiteral("displays")).toArray()) {
        std::optional<SimDisplay> display = displayFromJson(v.toObject(), error);
        if (!display)
            return nullptr;
        world->m_monitorBus->addDisplay(std::move(*display));
    }
    for (const QJsonValue &v : object.value(QStringLiteral("absentMonitors")).toArray()) {
        std::optional<SimMonitor> monitor = SimMonitor::fromJson(v.toObject(), error);
        if (!monitor)
            return nullptr;
        world->m_monitorBus->addAbsentMonitor(std::move(*monitor));
    }
    // Called even without the member, with an empty array then.
    if (!world->m_fileVersions->loadJson(object.value(QStringLiteral("fileVersions")).toArray(),
                                         error))
        return nullptr;
    if (object.contains(QStringLiteral("uiLanguage"))) {
        const std::optional<quint16> language = OsJson::read<quint16>(
            object.value(QStringLiteral("uiLanguage")), 0, QStringLiteral("uiLanguage"));
        // Here an unreadable value ends the load, whereas a bad physicalMonitorFailures falls back
        // to 0.
        if (!language) {
            if (error)
                *error = QStringLiteral("bad uiLanguage");
            return nullptr;
        }
        world->m_fileVersions->setUiLanguage(*language);
    }
    if (object.contains(QStringLiteral("packages"))) {
        if (!object.value(QStringLiteral("packages")).isObject()) {
            if (error)
                *error = QStringLiteral("\"packages\" is not an object");
            return nullptr;
        }
        // baseFolder goes along because the logo files of the packages may be relative to it.
        if (!world->m_packages->loadJson(object.value(QStringLiteral("packages")).toObject(), error,
                                         baseFolder))
            return nullptr;
    }
    return world;
}

std::shared_ptr<SimWorld> SimWorld::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // True for broken JSON, where the document is null, and for valid JSON of another kind. The
    // text [1, 2] parses without an error and is reported as "not an object"; broken text gets the
    // parser's own message.
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return nullptr;
    }
    // The file's absolute folder becomes the base, so relative paths in the JSON do not depend on
    // the working directory.
    return fromJson(doc.object(), error, QFileInfo(path).absolutePath());
}

// Mounts a second provider for the same key in a registry from outside. It is given this world's
// bus, so it and the world's own registry draw on the same displays.
void SimWorld::attachToNativeRegistry(OsRegistry &registry)
{
    registry.mount(QLatin1String(SimDisplayEnumProvider::kKey),
                   std::make_shared<SimDisplayEnumProvider>(m_monitorBus));
}
