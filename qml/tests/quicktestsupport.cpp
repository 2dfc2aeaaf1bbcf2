/*
 * Lets QML tests run the program on a simulated system and gives them calls to steer and inspect
 * it. QuickTestMain::run() creates the application, one QuickTestSupport and a Setup, then hands
 * over to Qt Quick Test. Setup's applicationAvailable() installs the simulated world and the local
 * HTTP server before the program's context; qmlEngineAvailable() then connects the engine. Later
 * calls from tests work on m_os.world and m_server, so they need that start-up done. resetWorld()
 * swaps the world for a new one, and resetServer() restores the default answers. At the end run()
 * fails a passing run if Setup counted QML warnings.
 */
#include "quicktestsupport.h"

#include <childprocess.h>
#include <monitorworld.h>
#include <networkfixture.h>
#include <testpaths.h>
#include <testthreads.h>

#include <context.h>
#include <mccsfile.h>
#include <mccsmonitormanager.h>
#include <mccstrayicon.h>
#include <native/nativeautostartrunprovider.h>
#include <native/nativeregistry.h>
#include <os.h>
#include <osregistry.h>
#include <prismlaneversion.h>
#include <programinfo.h>
#include <sim/simdesktop.h>
#include <sim/simfolders.h>
#include <sim/simmonitorbus.h>
#include <sim/simnotifier.h>
#include <sim/simprocesscontrol.h>
#include <sim/simstorage.h>
#include <startup.h>
#include <vmprogramcontext.h>
#include <vmprogramiconprovider.h>
#include <vmprograminitializer.h>
#include <widgetdialogs.h>
#include <widgetstyle.h>
#include <x11trayhost.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QtQuickTest>
#include <QUrl>

#include <cstdio>
#include <optional>

// Null until the first object is constructed. Each constructor overwrites it, and run() builds
// just one.
QuickTestSupport *QuickTestSupport::s_instance = nullptr;

QuickTestSupport::QuickTestSupport(QObject *parent) : QObject(parent)
{
    s_instance = this;
}

QuickTestSupport *QuickTestSupport::instance()
{
    return s_instance;
}

namespace {

// The feature code that pictureMode() reads from a simulated monitor.
constexpr int kPictureMode = 0xDC;

// A file with its folders; executable for its owner, group and others when asked.
bool writeFileWithMode(const QString &path, const QByteArray &data, bool executable)
{
    // The result is not looked at, because a folder that could not be made shows up as a failed
    // open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, so true means the whole content was accepted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    // A plain file ends up as 0640 and an executable one as 0751, whatever the process's umask.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return file.setPermissions(permissions);
}

} // namespace

// The order matters: the world must exist before its drive root is set, and the server before its
// address goes into the environment. Both addresses therefore lead to the local server, where
// resetServer() scripts the paths.
void QuickTestSupport::install()
{
    m_os = OsFixture::install();
    m_os.world->folders().setDriveRoot(m_drives.path());
    XPlatform::setApplicationPath(m_appFolder.path());
    m_server = std::make_unique<TestHttpServer>();
    resetServer();
    XEnvironment::envRef("location.api") = m_server->url(QStringLiteral("/json/")).toString();
    XEnvironment::envRef("ota.api") = m_server->url(QStringLiteral("/")).toString();
    // Web pages the interface opens are recorded, never handed to a browser.
    for (const QString &scheme : {QStringLiteral("https"), QStringLiteral("http")})
        QDesktopServices::setUrlHandler(scheme, this, "recordOpenedUrl");
}

void QuickTestSupport::recordOpenedUrl(const QUrl &url)
{
    m_openedUrls.append(url.toString());
}

QString QuickTestSupport::serverUrl(const QString &path) const
{
    return m_server->url(path).toString();
}

void QuickTestSupport::route(const QString &path, int status, const QString &body)
{
    m_server->route(path, TestHttpServer::Response(status, body.toUtf8()));
}

// Scripts one path to answer by the value of a query item. Each entry of answers maps such a value
// to a map with "status" and "body"; a missing status means 200 and a missing body an empty one.
void QuickTestSupport::routeByQueryItem(const QString &path, const QString &name,
                                        const QVariantMap &answers)
{
    // The answers are turned into plain responses now and captured by value, so the handler does
    // not depend on the caller's map later.
    QHash<QString, TestHttpServer::Response> responses;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        const QVariantMap answer = it.value().toMap();
        responses.insert(it.key(), TestHttpServer::Response(
                                       answer.value(QStringLiteral("status"), 200).toInt(),
                                       answer.value(QStringLiteral("body")).toString().toUtf8()));
    }
    m_server->route(path, [name, responses](const TestHttpServer::Request &request) {
        const QString value = request.query.queryItemValue(name);
        // An unlisted value falls back to the entry with the empty key, and without one to 404.
        // With entries "1" and "", a request for 1 gets the first, while 7 or no item at all gets
        // the second.
        return responses.value(responses.contains(value) ? value : QString(),
                               TestHttpServer::Response(404));
    });
}

void QuickTestSupport::stall(const QString &path)
{
    m_server->route(path, TestHttpServer::Response::stalled());
}

// Drops the routes and records of earlier tests, then scripts the two default answers again: a
// fixed location in Germany and "no update". Routes a test added have to be set anew afterwards.
void QuickTestSupport::resetServer()
{
    m_server->reset();
    m_server->route(QStringLiteral("/json/"),
                    TestHttpServer::Response::json(
                        R"({"status": "success", "countryCode": "DE", "lat": 52.5, "lon": 13.4})"));
    m_server->route(
        QStringLiteral("/tvservice_api/api/response.php"),
        TestHttpServer::Response::json(R"({"result_code": 1, "message": "no update"})"));
}

int QuickTestSupport::requestCount(const QString &path) const
{
    return m_server->count(path);
}

// Index counts the recorded requests for this path from 0. An index out of range gives an empty
// string, just as a missing item does.
QString QuickTestSupport::requestQueryItem(const QString &path, int index,
                                           const QString &name) const
{
    const QList<TestHttpServer::Request> requests = m_server->requests(path);
    return index >= 0 && index < requests.size() ? requests.at(index).query.queryItemValue(name)
                                                 : QString();
}

// Copies each shown toast into a map, with the link as text, so that a test can compare plain
// values.
QVariantList QuickTestSupport::toasts() const
{
    QVariantList out;
    for (const SimNotifier::Shown &shown : m_os.world->notifier().shown())
        out.append(QVariantMap{{QStringLiteral("text"), shown.toast.text},
                               {QStringLiteral("buttonText"), shown.toast.buttonText},
                               {QStringLiteral("link"), shown.toast.link.toString()}});
    return out;
}

// Gives an enum's keys with their numbers, so tests need not repeat them. A null object or an
// unknown enum name gives an empty map.
QVariantMap QuickTestSupport::enumValues(QObject *object, const QString &enumName) const
{
    QVariantMap out;
    if (!object)
        return out;
    const QMetaObject *meta = object->metaObject();
    // Finds only enums registered with the meta-object system, those of base classes included.
    const int index = meta->indexOfEnumerator(enumName.toUtf8().constData());
    if (index < 0)
        return out;
    const QMetaEnum e = meta->enumerator(index);
    for (int i = 0; i < e.keyCount(); ++i)
        out.insert(QString::fromLatin1(e.key(i)), e.value(i));
    return out;
}

void QuickTestSupport::attach(QQmlEngine *engine)
{
    // holdIncubation() works on the engine attached last, while quit requests of every attached
    // engine add to the same counter.
    m_engine = engine;
    connect(engine, &QQmlEngine::quit, this, [this] {
        ++m_quitRequests;
        emit quitRequestsChanged();
    });
}

// Freezes asynchronous object creation: until releaseIncubation(), objects that QML creates
// asynchronously stay unfinished, so a test can look at the loading state.
void QuickTestSupport::holdIncubation()
{
    // A second hold must do nothing, or it would store the idle controller as the engine's own and
    // lose the real one.
    if (!m_engine || m_heldIncubation)
        return;
    m_engineIncubation = m_engine->incubationController();
    // A controller that incubates nothing by itself.
    m_heldIncubation = std::make_unique<QQmlIncubationController>();
    // The engine does not take ownership, so m_heldIncubation has to live for as long as it is
    // set.
    m_engine->setIncubationController(m_heldIncubation.get());
}

void QuickTestSupport::releaseIncubation()
{
    if (!m_engine || !m_heldIncubation)
        return;
    // Finishes what piled up during the hold. It loops because one call is limited to 1000 ms and
    // a finished object may start further ones.
    while (m_heldIncubation->incubatingObjectCount() > 0)
        m_heldIncubation->incubateFor(1000);
    // The engine gets its own controller back before the idle one is destroyed.
    m_engine->setIncubationController(m_engineIncubation);
    m_heldIncubation.reset();
    m_engineIncubation = nullptr;
}

QString QuickTestSupport::language() const
{
    // Takes the part before the underscore: "de_DE" gives "de", and a name without one is returned
    // whole.
    return QLocale::system().name().section(QLatin1Char('_'), 0, 0);
}

void QuickTestSupport::advance(int ms)
{
    m_os.advance(ms);
}

bool QuickTestSupport::settle()
{
    // The two threads come first because they may still start requests; if they do not fall
    // asleep, the network is not waited for.
    return TestThreads::waitAsleep({"XAppUpdate", "MCCSNotify"}) && networkSettles();
}

// Replaces the simulated system and empties the folder behind its drives. The new world knows
// nothing of install(), so the drive root is set again here. The HTTP server, recorded URLs and
// quit requests are left alone.
void QuickTestSupport::resetWorld()
{
    m_os.world = std::make_shared<SimWorld>();
    Os::installWorld(m_os.world);
    QDir(m_drives.path()).removeRecursively();
    // The removal above takes the folder itself along with its content, so it has to be made
    // again.
    QDir().mkpath(m_drives.path());
    m_os.world->folders().setDriveRoot(m_drives.path());
    // Points the program back at its usual folder before the one from useApplicationFolderCopy()
    // is deleted.
    XPlatform::setApplicationPath(m_appFolder.path());
    m_applicationFolder.reset();
}

// Switches from the simulated registry to the native one, with its data in a temporary folder but
// autostart entries in the user's default folder. Returns the path where this program's entry
// would appear.
QString QuickTestSupport::useNativeAutoStart()
{
    m_registryFolder = std::make_unique<QTemporaryDir>();
    const QString folder = NativeAutostartRunProvider::defaultFolder();
    const QString entry = folder + QLatin1Char('/') + QCoreApplication::applicationName() +
                          QStringLiteral(".desktop");
    // An entry left by an earlier run would make autostart look switched on from the beginning.
    QFile::remove(entry);
    auto registry = std::make_shared<NativeRegistry>(
        m_registryFolder->filePath(QStringLiteral("registry.json")),
        m_registryFolder->filePath(QStringLiteral("no-dmi")), folder);
    // The entry is described before the registry is installed, so the program never meets it
    // without that description.
    Os::describeAutostartEntry(*registry);
    Os::setRegistry(registry);
    return entry;
}

// Points the program at a temporary folder that holds a small script under the running
// executable's file name. Returns the script's path, or an empty string, with the application path
// unchanged, if it could not be written. The folder lasts until the next call or resetWorld().
QString QuickTestSupport::useApplicationFolderCopy()
{
    m_applicationFolder = std::make_unique<QTemporaryDir>();
    const QString folder = m_applicationFolder->path();
    QFile program(folder + QLatin1Char('/') +
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!program.open(QIODevice::WriteOnly) || program.write("#!/bin/sh\n") < 0)
        return {};
    program.close();
    program.setPermissions(program.permissions() | QFile::ExeOwner);
    XPlatform::setApplicationPath(folder);
    return program.fileName();
}

// Takes a double because that is what a QML number is; whole byte counts are exact up to 2 to the
// power of 53.
void QuickTestSupport::setFreeSpace(double bytes)
{
    m_os.world->storage().setBytesAvailable(qint64(bytes));
}

int QuickTestSupport::processStarts() const
{
    return int(m_os.world->processControl().starts().size());
}

int QuickTestSupport::addMonitor(const QString &model, const QString &product)
{
    return MonitorWorld::addDisplay(*m_os.world, {MonitorWorld::kx(model, product)});
}

// The reference belongs to the current world, so callers fetch it for each use and do not keep it
// across resetWorld().
SimMonitorBus &QuickTestSupport::bus() const
{
    return m_os.world->monitorBus();
}

int QuickTestSupport::vcp(int monitor, int code) const
{
    return int(bus().monitor(monitor).value(code));
}

void QuickTestSupport::setVcp(int monitor, int code, int value)
{
    bus().updateMonitor(monitor, [code, value](SimMonitor &m) {
        // Only the value changes: a feature at 50 of 100 set to 30 keeps its maximum of 100 and
        // its type. A feature the monitor lacks is added with maximum 0.
        const std::optional<SimMonitor::Feature> f = m.feature(code);
        m.setFeature(code, quint32(value), f ? f->maximum : 0,
                     f ? f->type : OsMonitorBus::SetParameter);
    });
}

// Makes the given code fail the given number of times. Any direction other than "read" or "write",
// an empty one included, means both.
void QuickTestSupport::failVcp(int monitor, int code, int times, const QString &direction)
{
    const SimMonitor::Direction d = direction == QLatin1String("read")    ? SimMonitor::Read
                                    : direction == QLatin1String("write") ? SimMonitor::Write
                                                                          : SimMonitor::ReadWrite;
    bus().updateMonitor(monitor, [code, times, d](SimMonitor &m) { m.fail(code, times, d); });
}

void QuickTestSupport::clearFailures(int monitor)
{
    bus().updateMonitor(monitor, [](SimMonitor &m) { m.clearFailures(); });
}

void QuickTestSupport::setDdc(int monitor, bool answers)
{
    bus().updateMonitor(monitor, [answers](SimMonitor &m) { m.ddc = answers; });
}

bool QuickTestSupport::blanked(int monitor) const
{
    return bus().monitor(monitor).blanked;
}

// The values written successfully to one feature, in the order of the bus's call list. Failed
// writes are left out, and clearCalls() starts the list afresh.
QVariantList QuickTestSupport::writes(int monitor, int code) const
{
    QVariantList values;
    for (const SimMonitorBus::Call &call : bus().calls(SimMonitorBus::SetVcp)) {
        if (call.monitor == monitor && call.code == code && call.ok)
            values.append(int(call.value));
    }
    return values;
}

void QuickTestSupport::clearCalls()
{
    bus().clearCalls();
}

QString QuickTestSupport::settingFilesFolder() const
{
    return Context::settingFilesPath();
}

void QuickTestSupport::clearSettingFiles()
{
    QDir(Context::settingFilesPath()).removeRecursively();
}

// Saves through the program's own MCCSFile, so the file has the format its reader expects. Returns
// the path, or an empty string when saving fails.
QString QuickTestSupport::writeSettingFile(const QString &fileName, const QString &model,
                                           const QString &vcpList)
{
    const QJsonObject object{{QStringLiteral("mode"), QStringLiteral("mode_3")},
                             {QStringLiteral("model"), model},
                             {QStringLiteral("vcp_list"), vcpList}};
    const QString path = Context::settingFilesPath() + QLatin1Char('/') + fileName;
    QDir().mkpath(Context::settingFilesPath());
    return MCCSFile::save(path, object) ? path : QString();
}

// Creates missing folders, replaces existing content and writes the text as UTF-8. An empty result
// means failure.
QString QuickTestSupport::writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        return {};
    return path;
}

bool QuickTestSupport::exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

QStringList QuickTestSupport::listFiles(const QString &folder) const
{
    // Sorted by name, so that a test can compare the whole list. Hidden files are included and
    // subfolders are not.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Unpacks the file with Python instead of the program's own reader, so a mistake shared by its
// saving and loading code cannot hide. An unreadable file or content that is no JSON object gives
// an empty map.
QVariant QuickTestSupport::readSettingFile(const QString &path) const
{
    // A Qt-compressed file: four bytes of length, then a zlib stream of the JSON text.
    const ChildProcess::Result run = ChildProcess::python(
        QStringLiteral("import sys, zlib\n"
                       "data = open(sys.argv[1], 'rb').read()\n"
                       "sys.stdout.write(zlib.decompress(data[4:]).decode('utf-8'))\n"),
        {path});
    if (!run.ok())
        return QVariantMap();
    return QJsonDocument::fromJson(run.out).object().toVariantMap();
}

QString QuickTestSupport::tempFolder(const QString &name) const
{
    // The same name leads to the same folder each time, with whatever earlier calls left in it.
    const QString path = QDir::tempPath() + QStringLiteral("/quicktest/") + name;
    QDir().mkpath(path);
    return path;
}

// Plays a file drag onto the window as enter, move and drop, at a point in window coordinates.
// Returns whether the drop was accepted; a null window gives false.
bool QuickTestSupport::dropFiles(QQuickWindow *window, qreal x, qreal y, const QStringList &paths)
{
    if (!window)
        return false;
    // May live on the stack, because sendEvent() delivers each event before it returns.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint point(qRound(x), qRound(y));
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    // A refused move means the system would never deliver a drop here. The leave event ends the
    // hover state that the enter event began.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

void QuickTestSupport::clearSettings()
{
    QSettings().clear();
}

void QuickTestSupport::resetQuitRequests()
{
    m_quitRequests = 0;
    // Emitted so that bindings on the counter see the zero.
    emit quitRequestsChanged();
}

// Counts only those process starts whose program is this very executable, compared as exact text;
// processStarts() counts all of them.
int QuickTestSupport::restarts() const
{
    const QString program = QCoreApplication::applicationFilePath();
    int count = 0;
    for (const SimProcessControl::Start &start : m_os.world->processControl().starts())
        count += start.program == program ? 1 : 0;
    return count;
}

int QuickTestSupport::pictureMode(int monitor) const
{
    return int(m_os.world->monitorBus().monitor(monitor).value(kPictureMode));
}

void QuickTestSupport::addInstalledGame(const QString &name, const QString &windowsPath)
{
    // Where Battle.net's games are registered.
    const QString key =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\"
                       "CurrentVersion\\Uninstall\\") +
        name;
    OsRegistry &registry = Os::registry();
    registry.setValue(key, QStringLiteral("Publisher"), QStringLiteral("Blizzard Entertainment"));
    registry.setValue(key, QStringLiteral("DisplayName"), name);
    // The registry holds native separators, so "C:/Games/a.exe" is stored with backslashes.
    registry.setValue(key, QStringLiteral("DisplayIcon"), QString(windowsPath).replace('/', '\\'));
}

// Puts a program file on the simulated drive and a desktop entry in the common start menu that
// stands for its shortcut. Exec keeps the Windows path, while the files go where localPath() maps
// it.
void QuickTestSupport::addStartMenuProgram(const QString &name, const QString &windowsPath)
{
    const QString menu = QStringLiteral("C:/ProgramData/Microsoft/Windows/Start Menu/Programs/");
    const SimFolders &folders = m_os.world->folders();
    writeFileWithMode(folders.localPath(windowsPath), "program", true);
    // Both values go in with a single arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\"\n")
            .arg(name, windowsPath);
    writeFileWithMode(folders.localPath(menu + name + QStringLiteral(".desktop")), entry.toUtf8(),
                      false);
}

QString QuickTestSupport::startMenuFolder() const
{
    const QString folder = m_os.world->folders().localFolders(OsFolders::CommonPrograms).value(0);
    QDir().mkpath(folder);
    return folder;
}

// Starts a scan and returns true once the catalogue has published its list, or false when the time
// limit passes first.
bool QuickTestSupport::scanPrograms()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    // Attached before the scan starts, so that a signal sent during startScan() counts as well.
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    // The loaders run on real threads; the merge and completion delays pass on the clock.
    return m_os.advanceUntil([&] { return !published.isEmpty(); }, 100, 60000);
}

QString QuickTestSupport::makeProgramFile(const QString &name, bool executable)
{
    const QString path = m_files.filePath(name);
    return writeFileWithMode(path, "#!/bin/sh\n", executable) ? path : QString();
}

bool QuickTestSupport::removeFile(const QString &path)
{
    return QFile::remove(path);
}

bool QuickTestSupport::removeFolder(const QString &path)
{
    return QDir(path).removeRecursively();
}

QString QuickTestSupport::homeFolder() const
{
    return QDir::homePath();
}

void QuickTestSupport::removeSettingFiles()
{
    QDir(Context::settingFilesPath()).removeRecursively();
}

// Adds a process, gives it a window and makes that window active, in this order because the window
// needs the process id. The returned window id is a double for QML, and endProgram() takes it
// back.
double QuickTestSupport::startProgram(const QString &imagePath, const QString &title)
{
    const qint64 pid = m_os.world->processControl().addProcess(imagePath);
    const OsDesktop::WindowId window = m_os.world->desktop().addWindow(pid, title);
    m_os.world->desktop().activate(window);
    return double(window);
}

void QuickTestSupport::endProgram(double window)
{
    SimDesktop &desktop = m_os.world->desktop();
    const auto id = OsDesktop::WindowId(window);
    // The process is found through its window, so its id must be read before the window is
    // removed.
    const qint64 pid = desktop.windowProcessId(id);
    desktop.removeWindow(id);
    m_os.world->processControl().endProcess(pid, 0);
}

void QuickTestSupport::handToContext(QQuickWindow *window)
{
    Context::instance()->setWindow(window);
}

QString QuickTestSupport::grab(QQuickWindow *window, const QString &name)
{
    if (!window)
        return {};
    return saveScreenshot(window->grabWindow(), name);
}

QString QuickTestSupport::saveScreenshot(const QImage &picture, const QString &name)
{
    if (picture.isNull())
        return {};
    // One folder for each locale, so runs in different languages do not overwrite each other's
    // pictures.
    const QString folder = TestPaths::binary() + "/screenshots/" + QLocale::system().name();
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    return picture.save(path) ? path : QString();
}

bool QuickTestSupport::trayIconShown(QObject *trayIcon) const
{
    // The cast gives null for a null object or one of another type, and the answer is then false.
    const auto *tray = qobject_cast<MCCSTrayIcon *>(trayIcon);
    return tray && tray->systemTrayIcon() && tray->systemTrayIcon()->isVisible();
}

// Separators appear as empty strings, so an index in the list matches the position in the menu. No
// tray icon or no menu gives an empty list.
QStringList QuickTestSupport::trayMenuTexts(QObject *trayIcon) const
{
    const auto *tray = qobject_cast<MCCSTrayIcon *>(trayIcon);
    QStringList out;
    if (!tray || !tray->systemTrayIcon() || !tray->systemTrayIcon()->contextMenu())
        return out;
    for (const QAction *action : tray->systemTrayIcon()->contextMenu()->actions())
        out.append(action->isSeparator() ? QString() : action->text());
    return out;
}

// Emits the icon's own signal, so the program reacts as to a real click. The reason is the number
// of a QSystemTrayIcon::ActivationReason.
void QuickTestSupport::activateTrayIcon(QObject *trayIcon, int reason)
{
    const auto *tray = qobject_cast<MCCSTrayIcon *>(trayIcon);
    if (tray && tray->systemTrayIcon())
        emit tray->systemTrayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
}

// Opens the tray menu, clicks the entry with exactly this text and waits for the menu to close. It
// returns false if the entry is missing, the menu does not appear, or a requested screenshot
// cannot be saved.
bool QuickTestSupport::chooseFromTrayMenu(QObject *trayIcon, const QString &text,
                                          const QString &screenshot)
{
    const auto *tray = qobject_cast<MCCSTrayIcon *>(trayIcon);
    QMenu *menu = tray && tray->systemTrayIcon() ? tray->systemTrayIcon()->contextMenu() : nullptr;
    if (!menu)
        return false;
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions()) {
        // Separators are passed over, and of several entries with the same text the last one is
        // taken.
        if (!action->isSeparator() && action->text() == text)
            chosen = action;
    }
    if (!chosen)
        return false;
    // Where a notification area opens it: near a corner of the screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // On a 1920 by 1080 area starting at 0,0 the corner is 1919,1079, so the menu is asked for at
    // 1911,1071, and Qt shifts it to fit on the screen.
    menu->popup(screen ? screen->availableGeometry().bottomRight() - QPoint(8, 8) : QPoint());
    if (!menu->windowHandle() || !QTest::qWaitForWindowExposed(menu->windowHandle()))
        return false;
    if (!screenshot.isEmpty()) {
        // Paints at once, so that the picture shows the finished menu.
        menu->repaint();
        if (grabScreen(screenshot).isEmpty())
            return false;
    }
    // The action's rectangle is in menu coordinates, which is also what mouseClick() expects.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    return QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000);
}

// Lists the names in an archive. A file that cannot be read gives an invalid value, which a test
// can tell from the empty list of an empty archive.
QVariant QuickTestSupport::zipEntries(const QString &path) const
{
    const ChildProcess::Result run =
        ChildProcess::python(QStringLiteral("import sys, zipfile\n"
                                            "for name in zipfile.ZipFile(sys.argv[1]).namelist():\n"
                                            "    print(name)\n"),
                             {path});
    if (!run.ok())
        return {};
    return QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {

// Receives the start-up calls of Qt Quick Test, which finds both slots by name through the
// meta-object. Their names and signatures must therefore stay as they are.
class Setup : public QObject
{
    Q_OBJECT

public:
    explicit Setup(QuickTestSupport *support) : m_support(support) {}
    int warningCount() const { return m_warnings; }

public slots:
    void applicationAvailable()
    {
        // The program's files (the setting-files folder above all) never go next to the test
        // executable, which several test runs share.
        const QString appFolder = QDir::tempPath() + QStringLiteral("/application");
        QDir().mkpath(appFolder);
        // Holds for the environment set up next; install() then moves the application path to its
        // own temporary folder.
        XPlatform::setApplicationPath(appFolder);
        XEnvironment::initialize("mccs", "Arcwell", PRISMLANE_VERSION);
        // As the program names itself to the desktop.
        setProgramIdentity();
        // As the program's platform start-up has it.
        Os::followWindowFocus();
        // Comes before the context and the program list, so that they meet the simulated system
        // and the local server's addresses from their first use.
        m_support->install();
        Context::installFactory();
        VmProgramInitializer::init();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:///qml"));
        // The engine takes ownership of the provider, so each engine needs a new one.
        engine->addImageProvider(ProgramInfo::ICON_PROVIDER, new VmProgramIconProvider);
        // The program's widgets take the interface's colours, as at the program's start.
        WidgetStyle::applyPalette(*engine);
        Context::instance()->setEngine(engine);
        m_support->attach(engine);
        // As the program does at start: Qt's own dialogs speak the interface's language.
        XEnvironment::installQtTranslations();
        // Warnings outside the test functions (loading a file) fail the run too.
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors) {
                // Debug and information messages come through the same signal and must not fail
                // the run.
                const QtMsgType type = error.messageType();
                if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
                    continue;
                std::fprintf(stderr, "QML warning: %s\n", qPrintable(error.toString()));
                ++m_warnings;
            }
        });
    }

private:
    // Not owned here: the application object is its parent.
    QuickTestSupport *m_support;
    int m_warnings = 0;
};

} // namespace

// The application is declared first and so destroyed last, taking the support object with it as
// its child. Setup goes before both and can use its pointer throughout.
int QuickTestMain::run(int argc, char **argv, const char *name, const char *sourceDir, bool widgets)
{
    // The application object the program has: the tray and the file dialogs need widgets.
    std::unique_ptr<QCoreApplication> app;
    if (widgets) {
        app = std::make_unique<QApplication>(argc, argv);
        // The program's widgets (the stand-in file dialog) look and behave as the program has
        // them.
        WidgetStyle::apply();
        WidgetDialogs::install();
    } else {
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Module "PrismlaneTest" hands every engine this one (QmlSingleton).
    auto *support = new QuickTestSupport(app.get());
    Setup setup(support);
    // Qt Quick Test uses the application object that already exists instead of creating its own.
    const int result = quick_test_main_with_setup(argc, argv, name, sourceDir, &setup);
    // Only a passing result is changed: 0 with two warnings becomes 1, while a count of failed
    // tests is returned as it is.
    if (result == 0 && setup.warningCount() > 0) {
        std::fprintf(stderr, "FAIL: %d QML warnings\n", setup.warningCount());
        return 1;
    }
    return result;
}

#include "quicktestsupport.moc"
