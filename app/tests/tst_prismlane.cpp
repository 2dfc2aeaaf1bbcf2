// The program itself, started as a user would: several instances of one copy on one private
// computer (home, configuration, runtime and temporary folders of its own), offscreen; and, in
// the run tst_prismlane_desktop, on an X desktop (Xvfb with openbox) as a session starts it.
#include <childprocess.h>
#include <drmtree.h>
#include <osdesktopentry.h>
#include <prismlaneversion.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sim/edidbuilder.h>
#include <startup.h>
#include <testbus.h>
#include <testfiles.h>
#include <testhttpserver.h>
#include <testpaths.h>
#include <x11trayhost.h>
#include <x11windows.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

Q_DECLARE_METATYPE(TestHttpServer::Response)

namespace {

// Slow builds (sanitizers) start slowly.
constexpr int kTimeout = 60000;

// A path as one word of a shell command.
QString shellWord(const QString &path)
{
    return "'" + QString(path).replace("'", "'\\''") + "'";
}

// Shell commands for "unshare -m": the configuration and data folders below the computer's
// root go onto small file systems of their own, with what they hold, and those are filled to
// the last block (where dd ends, for want of room).
QString fullFolders(const QString &root)
{
    return "r=" + shellWord(root) + R"( && for d in config data; do
    s=$(mktemp -d "$r/tmp/full-XXXXXX") && cp -a "$r/$d/." "$s/" &&
        mount -t tmpfs -o size=4m prismlane-test "$r/$d" && cp -a "$s/." "$r/$d/" || exit 111
    dd if=/dev/zero of="$r/$d/.filler" bs=4096 2>/dev/null || true
done)";
}

// Whether somebody listens at the local socket path. What it is told is not the hand-over
// message, which a running instance ignores without a word.
bool isListening(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    if (!probe.waitForConnected(1000))
        return false;
    probe.write("are you there?");
    probe.waitForBytesWritten(1000);
    probe.disconnectFromServer();
    return true;
}

// One user's computer with one copy of the program.
class Computer
{
public:
    Computer() : m_root(QStringLiteral("/tmp/prismlane-XXXXXX"))
    {
        // A short root: the socket path must fit the system's limit.
        for (const char *folder : {"bin", "home", "config", "data", "cache", "runtime", "tmp"})
            QDir(m_root.path()).mkpath(folder);
        QFile::setPermissions(path("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        std::error_code error;
        const QString program = TestPaths::fromEnvironment("PRISMLANE_PROGRAM");
        std::filesystem::create_hard_link(program.toStdString(),
                                          path("bin/Prismlane").toStdString(), error);
        if (error)
            QFile::copy(program, path("bin/Prismlane"));
    }

    bool isValid() const { return m_root.isValid() && QFileInfo(program()).isExecutable(); }
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString program() const { return m_program.isEmpty() ? path("bin/Prismlane") : m_program; }
    // Installs the program as README says, into prefix (cmake --install of the build this test
    // belongs to); later starts run what the installation's link names. *output gets what the
    // command said.
    bool install(const QString &prefix, QByteArray *output)
    {
        const ChildProcess::Result installed = ChildProcess::run(
            TestPaths::fromEnvironment("PRISMLANE_CMAKE"),
            {"--install", TestPaths::fromEnvironment("PRISMLANE_BUILD_TREE"), "--prefix", prefix},
            kTimeout);
        *output = installed.out + installed.err;
        m_program = prefix + "/bin/prismlane";
        return installed.ok();
    }
    // Later starts run this program file.
    void useProgram(const QString &program) { m_program = program; }
    QString endpoint() const { return path(m_instanceFolder + "/Prismlane"); }
    QString lockFile() const { return path(m_instanceFolder + "/Prismlane.lock"); }

    // Starts without XDG_RUNTIME_DIR (su, ssh without a session, cron): Qt's runtime folder is
    // then <tmp>/runtime-<user>, and where Qt refuses that one the program's folder in the
    // cache folder holds the lock and the endpoint.
    void startWithoutRuntimeFolder()
    {
        m_runtimeFolder = false;
        m_instanceFolder = "cache/Prismlane";
    }
    // Later starts run on the test's X server (DISPLAY, Qt's xcb platform), not offscreen.
    void useDesktop(bool desktop = true) { m_desktop = desktop; }
    // Later desktop starts run on this X display rather than the test's.
    void setDisplay(const QString &display) { m_display = display; }
    // Later starts end by themselves, not killed: in a sanitizer build the leak check runs at
    // their end, and the suppressions of Qt Quick's own leaks name frames deep in Qt, which
    // only full stacks show.
    void endByThemselves() { m_endByThemselves = true; }
    // A deployment's option file beside the executable.
    bool setOptions(const QMap<QString, QString> &options)
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<environment>\n";
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            xml += "  <option key=\"" + it.key().toUtf8() + "\">" +
                   it.value().toHtmlEscaped().toUtf8() + "</option>\n";
        xml += "</environment>\n";
        QFile file(path("bin/mccs.env"));
        return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "PRISMLANE_SIM_WORLD", "PRISMLANE_RESTART_OF"}) {
            if (!m_desktop || qstrcmp(name, "DISPLAY") != 0)
                env.remove(name);
        }
        if (m_desktop && !m_display.isEmpty())
            env.insert("DISPLAY", m_display);
        if (m_endByThemselves && env.contains("ASAN_OPTIONS"))
            env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.insert("XDG_DATA_HOME", path("data"));
        env.insert("XDG_CACHE_HOME", path("cache"));
        if (m_runtimeFolder)
            env.insert("XDG_RUNTIME_DIR", path("runtime"));
        else
            env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", path("tmp"));
        env.insert("QT_QPA_PLATFORM", m_desktop ? "xcb" : "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        return env;
    }

    // Starts an instance; it runs until it ends by itself or the computer goes.
    QProcess *start(const QStringList &arguments = {},
                    const QProcessEnvironment &extra = QProcessEnvironment())
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(path("home"));
        // What this start sees otherwise is mounted in a mount namespace of its own.
        QStringList mounts;
        if (m_readOnlyProgramFolder)
            mounts << "mount --bind -o ro " + shellWord(QFileInfo(program()).canonicalPath()) +
                          " " + shellWord(QFileInfo(program()).canonicalPath());
        if (!m_drmFolder.isEmpty())
            mounts << "mount -t tmpfs none /sys/class"
                   << "mkdir /sys/class/drm"
                   << "mount --bind " + shellWord(m_drmFolder) + " /sys/class/drm";
        if (m_fullFolders)
            mounts << fullFolders(m_root.path());
        if (!mounts.isEmpty())
            process->start("unshare",
                           QStringList{"-m", "--propagation", "private", "sh", "-c",
                                       mounts.join(" && ") + " && exec \"$0\" \"$@\"", program()} +
                               arguments);
        else
            process->start(program(), arguments);
        m_instances.push_back(std::move(process));
        return m_instances.back().get();
    }

    // Later starts see the program's folder (the one of the file its path leads to) read-only:
    // a read-only mount of it, in a mount namespace of each start's own.
    void setReadOnlyProgramFolder(bool readOnly) { m_readOnlyProgramFolder = readOnly; }
    // Later starts see folder as /sys/class/drm, and nothing else of /sys/class.
    void setDrmFolder(const QString &folder) { m_drmFolder = folder; }
    // Later starts are past the licence and the data-collection question.
    void agreeToEverything()
    {
        QSettings settings(path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("eulaVersion", 1);
        settings.setValue("gdprVersion", 1);
        settings.setValue("membership", 1);
        settings.setValue("announcement/dataCollectConfirm", true);
    }
    // Later starts find their configuration and data folders on full disks: as they are, on
    // file systems of their own without a free block, in a mount namespace of each start's
    // own. What such a start sees of a file: path(relative) below seenBy(process).
    void setFullFolders(bool full) { m_fullFolders = full; }
    static QString seenBy(const QProcess *process)
    {
        return "/proc/" + QString::number(process->processId()) + "/root";
    }

    // A later start that hands over: its exit code.
    int handOver(QByteArray *err = nullptr)
    {
        QProcess *later = start();
        if (!later->waitForFinished(kTimeout) || later->exitStatus() != QProcess::NormalExit)
            return -1;
        if (err)
            *err = later->readAllStandardError();
        return later->exitCode();
    }

    // The daily log, all days of this run.
    QString log() const
    {
        QString text;
        const QDir folder(path("data/Velmar/Arcwell/log"));
        for (const QString &name : folder.entryList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    int logCount(const QString &part) const { return log().count(part); }

    // An instance has started and listens for later ones: the n-th start of this computer.
    bool waitRunning(int launches) const
    {
        // The other process's log file and socket: looked at until they show it.
        return QTest::qWaitFor(
            [&] {
                return logCount("[MCCS] === Launch app ===") >= launches && isListening(endpoint());
            },
            kTimeout);
    }

    bool waitForLog(const QString &part, int count = 1) const
    {
        return QTest::qWaitFor([&] { return logCount(part) >= count; }, kTimeout);
    }

    qint64 lockHolder() const
    {
        QLockFile lock(lockFile());
        qint64 pid = 0;
        QString host;
        QString application;
        return lock.getLockInfo(&pid, &host, &application) ? pid : 0;
    }

private:
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_instances;
    QString m_program;
    bool m_readOnlyProgramFolder = false;
    QString m_drmFolder;
    bool m_fullFolders = false;
    bool m_runtimeFolder = true;
    bool m_desktop = false;
    QString m_display;
    bool m_endByThemselves = false;
    QString m_instanceFolder = "runtime";
};

// The test's own look at the X server.
class XConnection
{
public:
    XConnection() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(m_c); }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    bool isValid() const { return !xcb_connection_has_error(m_c); }
    // The program's windows the window manager manages.
    QList<X11Windows::Window> windowsOf(const QProcess *process) const
    {
        return X11Windows::clients(m_c, process->processId());
    }
    // Any window, as windowsOf describes one.
    X11Windows::Window describe(quint32 window) const { return X11Windows::describe(m_c, window); }
    // The one of them that is the main window (378 wide), if any.
    std::optional<X11Windows::Window> mainWindowOf(const QProcess *process) const
    {
        for (const X11Windows::Window &w : windowsOf(process)) {
            if (w.size.width() == 378)
                return w;
        }
        return std::nullopt;
    }

    // The window the window manager has made active, and the one with the input focus.
    quint32 activeWindow() const
    {
        const QList<quint32> active = X11Windows::values32(m_c, root(), atom("_NET_ACTIVE_WINDOW"));
        return active.isEmpty() ? 0 : active.first();
    }
    quint32 inputFocus() const
    {
        const Reply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return reply ? reply->focus : 0;
    }
    // Where a window lies on the screen.
    QRect placeOf(quint32 window) const
    {
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
        const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, window, root(), 0, 0), nullptr));
        if (!geometry || !origin)
            return {};
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    // What the screen shows in a rectangle, as the X server has it (the root window's image).
    QImage image(const QRect &r) const
    {
        const Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), qint16(r.x()), qint16(r.y()),
                          quint16(r.width()), quint16(r.height()), ~0u),
            nullptr));
        if (!reply || reply->depth != 24)
            return {};
        const QImage view(xcb_get_image_data(reply.get()), r.width(), r.height(),
                          QImage::Format_RGB32);
        return view.copy();
    }
    // Presses and releases the key of a keysym, with a modifier's held (0 for none), through
    // XTest as a keyboard does; true once the X server has taken it.
    bool press(quint32 keysym, quint32 modifier = 0) const
    {
        const xcb_keycode_t key = keycodeOf(keysym);
        const xcb_keycode_t held = modifier ? keycodeOf(modifier) : 0;
        if (!key || (modifier && !held))
            return false;
        const auto fake = [this](quint8 type, xcb_keycode_t code) {
            xcb_test_fake_input(m_c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        };
        if (held)
            fake(XCB_KEY_PRESS, held);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        if (held)
            fake(XCB_KEY_RELEASE, held);
        // A request with a reply: the X server has taken what came before it.
        inputFocus();
        return !xcb_connection_has_error(m_c);
    }

private:
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    template <typename T>
    using Reply = std::unique_ptr<T, FreeDeleter>;

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    xcb_atom_t atom(const char *name) const
    {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, quint16(qstrlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    xcb_keycode_t keycodeOf(quint32 keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        const Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, quint8(count)), nullptr));
        if (!map)
            return 0;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i) {
            if (keysyms[i] == keysym)
                return xcb_keycode_t(setup->min_keycode + i / map->keysyms_per_keycode);
        }
        return 0;
    }

    xcb_connection_t *m_c;
};

QString describe(const QList<X11Windows::Window> &windows)
{
    QStringList out;
    for (const X11Windows::Window &w : windows)
        out.append(QStringLiteral("\"%1\" %2x%3 %4%5")
                       .arg(w.title)
                       .arg(w.size.width())
                       .arg(w.size.height())
                       .arg(X11Windows::stateName(w.state), w.viewable ? " viewable" : ""));
    return out.join(", ");
}

// Whether this machine lets us put a folder of ours in the place of /sys/class, in a mount
// namespace of our own.
bool sysfsMountsWork()
{
    const QStringList probe{"-m", "sh", "-c", "mount -t tmpfs none /sys/class"};
    return ChildProcess::run("unshare", probe, kTimeout).ok();
}

// Whether this machine lets us make a folder read-only for root: a read-only mount of it in a
// mount namespace of our own, where nobody can make a file.
bool readOnlyMountsWork()
{
    QTemporaryDir folder;
    QProcess probe;
    probe.start("unshare", {"-m", "sh", "-c",
                            "mount --bind -o ro \"$0\" \"$0\" && ! touch \"$0/x\" 2>/dev/null",
                            folder.path()});
    return probe.waitForFinished(kTimeout) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0 && !QFileInfo::exists(folder.filePath("x"));
}

// Whether this machine lets us make a full disk: a small tmpfs, mounted in a mount namespace of
// our own, that takes no more than its size.
bool fullDisksWork()
{
    QTemporaryDir folder;
    const QString script = "mount -t tmpfs -o size=64k prismlane-test \"$0\" && "
                           "! dd if=/dev/zero of=\"$0/x\" bs=4096 count=32 2>/dev/null";
    const QStringList probe{"-m", "--propagation", "private", "sh", "-c", script, folder.path()};
    return ChildProcess::run("unshare", probe, kTimeout).ok() &&
           !QFileInfo::exists(folder.filePath("x"));
}

// What is planted where the program reads a file: a FIFO, a link to /dev/zero, a folder, or a
// (sparse) file of 2 GB.
constexpr qint64 kLargeSize = qint64(2) << 30;

bool plant(const QString &path, const QString &kind)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == "fifo")
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == "zero")
        return QFile::link("/dev/zero", path);
    if (kind == "large") {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kLargeSize);
    }
    return QDir().mkpath(path);
}

// What plant put there is still there as it was.
bool isPlanted(const QString &path, const QString &kind)
{
    const QFileInfo info(path);
    if (kind == "fifo")
        return info.exists() && !info.isFile() && !info.isDir() && !info.isSymLink();
    if (kind == "zero")
        return info.isSymLink() && info.symLinkTarget() == "/dev/zero";
    if (kind == "large")
        return info.isFile() && info.size() == kLargeSize;
    return info.isDir();
}

// The files and links below a folder, by their paths relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The Exec items of a desktop file's action, by the desktop-entry rules; empty when the main
// group does not list the action or its group has no Exec.
QStringList desktopActionExec(const QString &desktopFile, const QString &action)
{
    QString group;
    QStringList actions;
    QString exec;
    for (const QString &line : QString::fromUtf8(TestFiles::read(desktopFile)).split('\n')) {
        if (line.startsWith('[')) {
            group = line;
        } else if (group == "[Desktop Entry]" && line.startsWith("Actions=")) {
            actions = line.mid(8).split(';', Qt::SkipEmptyParts);
        } else if (group == "[Desktop Action " + action + "]" && line.startsWith("Exec=")) {
            exec = OsDesktopEntry::unescapeValue(line.mid(5));
        }
    }
    return actions.contains(action) ? OsDesktopEntry::execItems(exec) : QStringList();
}

// desktop-file-validate's verdict on a desktop file: empty when it has nothing to say.
QString validationOf(const QString &desktopFile)
{
    const ChildProcess::Result validated =
        ChildProcess::run("desktop-file-validate", {desktopFile});
    if (!validated.finished)
        return "desktop-file-validate did not run";
    return QString::fromUtf8(validated.out + validated.err).trimmed() +
           (validated.exitCode == 0 ? QString()
                                    : " (exit code " + QString::number(validated.exitCode) + ")");
}

// Reads what process says on standard error (where its log lines go too) until it has said
// part; *err collects it.
bool waitForError(QProcess *process, const QByteArray &part, QByteArray *err)
{
    QDeadlineTimer deadline(kTimeout);
    while (!err->contains(part) && !deadline.hasExpired() &&
           process->state() == QProcess::Running) {
        process->waitForReadyRead(100);
        *err += process->readAllStandardError();
    }
    return err->contains(part);
}

// Starts an X server of its own (Xvfb picks a free display number and writes it to the pipe
// it is given): its display name, empty when none could be started.
QString startXServer(QProcess *server)
{
    server->setProgram("Xvfb");
    server->setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    server->start();
    if (!server->waitForStarted(kTimeout))
        return {};
    QByteArray number;
    QDeadlineTimer deadline(kTimeout);
    while (!number.contains('\n') && !deadline.hasExpired() &&
           server->state() == QProcess::Running) {
        server->waitForReadyRead(100);
        number += server->readAllStandardOutput();
    }
    return number.contains('\n') ? ':' + QString::fromLatin1(number.trimmed()) : QString();
}

// What the end of a run leaves: no lock, no endpoint; the settings store and the registry
// stand-in as the run wrote them (the client id in both).
void checkCleanEnd(const Computer &computer)
{
    QVERIFY2(!QFileInfo::exists(computer.lockFile()), qPrintable(computer.lockFile()));
    QVERIFY(!QFileInfo::exists(computer.endpoint()));
    QSettings store(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
    QCOMPARE(store.status(), QSettings::NoError);
    const QString id = store.value("Analytics/uuid").toString();
    QVERIFY(!id.isEmpty());
    const QJsonDocument registry =
        QJsonDocument::fromJson(TestFiles::read(computer.path("config/Velmar/registry.json")));
    QVERIFY(registry.isObject());
    QVERIFY(registry.toJson().contains(id.toUtf8()));
}

bool kill(QProcess *process)
{
    process->kill();
    return process->waitForFinished(kTimeout);
}

// Busy processes, twice as many as there are processors, while it lives.
class CpuLoad
{
public:
    CpuLoad()
    {
        for (int i = 0; i < 2 * QThread::idealThreadCount(); ++i) {
            auto busy = std::make_unique<QProcess>();
            busy->start("sh", {"-c", "while :; do :; done"});
            m_busy.push_back(std::move(busy));
        }
    }
    ~CpuLoad()
    {
        for (const auto &busy : m_busy) {
            busy->kill();
            busy->waitForFinished(kTimeout);
        }
    }
    CpuLoad(const CpuLoad &) = delete;
    CpuLoad &operator=(const CpuLoad &) = delete;
    bool isValid() const
    {
        return std::all_of(m_busy.cbegin(), m_busy.cend(),
                           [](const auto &busy) { return busy->waitForStarted(kTimeout); });
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_busy;
};

// What an instance killed long ago leaves in folder: its lock file, naming a process that is
// gone, and its endpoint, where nobody listens.
bool leaveKilledInstance(const QString &folder)
{
    const char *const script = R"(
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(os.path.join(sys.argv[1], 'Prismlane'))
with open(os.path.join(sys.argv[1], 'Prismlane.lock'), 'w') as f:
    f.write('%d\nPrismlane\n%s\n' % (os.getpid(), socket.gethostname()))
)";
    if (!ChildProcess::python(script, {folder}, kTimeout).ok())
        return false;
    QFile lock(folder + "/Prismlane.lock");
    return lock.open(QIODevice::ReadWrite) &&
           lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                            QFileDevice::FileModificationTime);
}

} // namespace

// A desktop's StatusNotifierWatcher, as its panel runs one: a host is there, and the items that
// register are recorded (their bus names).
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return items; }
    QStringList items;

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        items.append(service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
};

class TestPrismlane : public QObject
{
    Q_OBJECT

private slots:
    void secondStartHandsOver();
    void killedInstanceLeavesNothingInTheWay();
    void autoStart_data();
    void autoStart();
    void logOnEntryWaitsForTheLicence_data();
    void logOnEntryWaitsForTheLicence();
    void builtInOptionsAskNoServer();
    void settingsOfTheOldOrganisation();
    void settingsStoreThatIsNoFile_data();
    void settingsStoreThatIsNoFile();
    void optionFileThatIsNoFile_data();
    void optionFileThatIsNoFile();
    void restartLeavesOneInstance();
    void endSignals_data();
    void endSignals();
    void quitArgument();
    void displayConnectionEnds_data();
    void displayConnectionEnds();
    void startsAtOnceUnderLoad_data();
    void startsAtOnceUnderLoad();
    void readOnlyInstallation();
    void besideTheProgramOthersMayChange_data();
    void besideTheProgramOthersMayChange();
    void fullDiskKeepsTheFiles();
    void runtimeFolderOfAnotherUser();
    void monitorsOfTheMachine_data();
    void monitorsOfTheMachine();
    void secretsStayOutOfTheLog_data();
    void secretsStayOutOfTheLog();
    void desktopLogOnStart_data();
    void desktopLogOnStart();
    void desktopWindowNames();
    void desktopNotificationAreaItem_data();
    void desktopNotificationAreaItem();
    void desktopKeysFromTheStart_data();
    void desktopKeysFromTheStart();
    void desktopLicenceClosedQuits();
    void installation();
    void desktopInstallation();
};

// The running instance gets the message and comes to the front; the later start ends with 1
// and runs none of the start-up. A lock held for long is no less held.
void TestPrismlane::secondStartHandsOver()
{
    Computer computer;
    QVERIFY(computer.isValid());
    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY(computer.log().contains("[MCCS] application path: \"" + computer.program() + '"'));

    QByteArray err;
    QCOMPARE(computer.handOver(&err), 1);
    QVERIFY2(err.contains("[UI] prevent multiple application instances"), err.constData());
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));

    QFile lock(computer.lockFile());
    QVERIFY(lock.open(QIODevice::ReadWrite));
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                             QFileDevice::FileModificationTime));
    lock.close();
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance", 2));
    QCOMPARE(computer.lockHolder(), first->processId());
    QCOMPARE(computer.logCount("[MCCS] === Launch app ==="), 1);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(kill(first));
}

// A killed instance leaves its lock and its endpoint: the next start takes both over and
// later starts hand over to it.
void TestPrismlane::killedInstanceLeavesNothingInTheWay()
{
    Computer computer;
    QVERIFY(computer.isValid());
    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY(kill(first));
    QVERIFY(QFileInfo::exists(computer.lockFile()));
    QVERIFY(QFileInfo::exists(computer.endpoint()));
    QVERIFY(!isListening(computer.endpoint()));

    QProcess *second = computer.start();
    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.lockHolder(), second->processId());
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
    QVERIFY(!computer.log().contains("[MCCS] can not listen app trigger"));
    QVERIFY(kill(second));
}

// Offscreen there is no notification area: a log-on start that keeps the window out of sight
// minimises it (desktopLogOnStart has it with one).
void TestPrismlane::autoStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QVariant>("autoLaunchHide");
    QTest::addColumn<bool>("outOfSight");
    QTest::newRow("at log-on") << QStringList{"--autostart"} << QVariant() << true;
    QTest::newRow("at log-on, kept hidden") << QStringList{"--autostart"} << QVariant(true) << true;
    QTest::newRow("at log-on, shown") << QStringList{"--autostart"} << QVariant(false) << false;
    QTest::newRow("by the user") << QStringList{} << QVariant() << false;
    QTest::newRow("capitals") << QStringList{"--AUTOSTART"} << QVariant() << false;
}

void TestPrismlane::autoStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QVariant, autoLaunchHide);
    QFETCH(bool, outOfSight);
    Computer computer;
    QVERIFY(computer.isValid());
    if (autoLaunchHide.isValid())
        QSettings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat)
            .setValue("autoLaunchHide", autoLaunchHide);
    QProcess *instance = computer.start(arguments);
    QVERIFY(computer.waitRunning(1));
    // Logged after the start-up's decision.
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
    QCOMPARE(computer.log().contains("[MCCS] started at log-on: the window starts minimised"),
             outOfSight);
    QCOMPARE(computer.logCount("[UI] no notification area"), outOfSight ? 1 : 0);
    QVERIFY(!computer.log().contains("[MCCS] started at log-on: the window stays hidden"));
    QVERIFY(kill(instance));
}

void TestPrismlane::logOnEntryWaitsForTheLicence_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("first start") << false;
    QTest::newRow("licence accepted before") << true;
}

// The start at log-on is the XDG autostart entry in the user's config folder. A first start
// asks for the licence and leaves none; a start past an accepted licence writes it.
void TestPrismlane::logOnEntryWaitsForTheLicence()
{
    QFETCH(bool, accepted);
    Computer computer;
    QVERIFY(computer.isValid());
    if (accepted)
        QSettings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat)
            .setValue("eulaVersion", 1);
    const QString entry = computer.path("config/autostart/Arcwell.desktop");
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    if (accepted) {
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(entry); }, kTimeout));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains("\nExec=" + computer.program() + " --autostart\n"),
                 qPrintable(text));
    } else {
        QVERIFY(computer.waitForLog("[GUI] licence agreement asked"));
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(!QFileInfo::exists(computer.path("config/autostart")));
    }
    QVERIFY(kill(instance));
}

// The program as built, without a deployment's options: past the licence, the start-up's
// update check asks nobody and says so once; no request goes out and no error is logged.
void TestPrismlane::builtInOptionsAskNoServer()
{
    Computer computer;
    QVERIFY(computer.isValid());
    {
        QSettings settings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("eulaVersion", 1);
        settings.setValue("membership", 1);
    }
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY(computer.waitForLog("[OTA] no update server is set up: no check"));
    QCOMPARE(computer.logCount("[OTA] no update server is set up: no check"), 1);
    QCOMPARE(computer.logCount("[REQUEST]"), 0);
    QCOMPARE(computer.logCount("[FAIL] fail to check update"), 0);
    QVERIFY(kill(instance));
}

// Settings of the old organisation move into the current store before anything reads them.
void TestPrismlane::settingsOfTheOldOrganisation()
{
    Computer computer;
    QVERIFY(computer.isValid());
    const QString oldStore = computer.path("config/Velmar Corporation/Arcwell.conf");
    const QString store = computer.path("config/Velmar/Arcwell.conf");
    {
        QSettings old(oldStore, QSettings::IniFormat);
        old.setValue("autoLaunchHide", false);
        old.setValue("ota/autoUpdate", false);
        QSettings current(store, QSettings::IniFormat);
        current.setValue("ota/autoUpdate", true);
        current.setValue("membership", 1);
    }
    QProcess *instance = computer.start({"--autostart"});
    QVERIFY(computer.waitRunning(1));
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
    // The moved "autoLaunchHide" decided already.
    QVERIFY(!computer.log().contains("[MCCS] started at log-on: the window stays hidden"));
    QVERIFY(kill(instance));

    QSettings current(store, QSettings::IniFormat);
    QCOMPARE(current.value("autoLaunchHide").toString(), "false");
    QCOMPARE(current.value("ota/autoUpdate").toString(), "false");
    QCOMPARE(current.value("membership").toString(), "1");
    QVERIFY(QSettings(oldStore, QSettings::IniFormat).allKeys().isEmpty());
}

void TestPrismlane::settingsStoreThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a file of 2 GB") << "large";
}

// A FIFO where the settings store belongs would block the start for good, a folder would
// take nothing, a huge file would be read whole: the program starts on its defaults, says so
// once and leaves the path alone.
void TestPrismlane::settingsStoreThatIsNoFile()
{
    QFETCH(QString, kind);
    Computer computer;
    QVERIFY(computer.isValid());
    const QString store = computer.path("config/Velmar/Arcwell.conf");
    QVERIFY(plant(store, kind));
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    QCOMPARE(computer.logCount("[FAIL] settings store not used: " + store), 1);
    QVERIFY(kill(instance));
    QVERIFY(isPlanted(store, kind));
    // Nothing of the store beside it either (no saved copy, no lock).
    QStringList beside = QDir(computer.path("config/Velmar")).entryList({"Arcwell*"}, QDir::Files);
    beside.removeOne("Arcwell.conf"); // the large one
    QVERIFY2(beside.isEmpty(), qPrintable(beside.join(", ")));
}

void TestPrismlane::optionFileThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to /dev/zero") << "zero";
    QTest::newRow("a file of 2 GB") << "large";
}

// The option file of the data folder is read before the log exists: one that is no regular
// file or far too large is refused on standard error at once and in the log once it starts,
// and the program runs as it would without it (later starts hand over to it).
void TestPrismlane::optionFileThatIsNoFile()
{
    QFETCH(QString, kind);
    Computer computer;
    QVERIFY(computer.isValid());
    const QString file = computer.path("data/Velmar/Arcwell/mccs.env");
    QVERIFY(plant(file, kind));
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    const QString refusal = "[FAIL] file not read: " + file;
    QCOMPARE(computer.logCount(refusal), 1);
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(kill(instance));
    QVERIFY(QString::fromUtf8(instance->readAllStandardError()).contains(refusal));
    QVERIFY(isPlanted(file, kind));
}

// A restart's copy, started while the old instance is still quitting, waits for it instead of
// handing over to it: afterwards the copy is the one instance.
void TestPrismlane::restartLeavesOneInstance()
{
    Computer computer;
    QVERIFY(computer.isValid());
    QProcess *old = computer.start();
    QVERIFY(computer.waitRunning(1));

    QProcessEnvironment marker;
    marker.insert("PRISMLANE_RESTART_OF", QString::number(old->processId()));
    QProcess *copy = computer.start({}, marker);
    QByteArray err;
    QDeadlineTimer deadline(kTimeout);
    while (!err.contains("[UI] restarted: waiting for the previous instance to end") &&
           !deadline.hasExpired()) {
        copy->waitForReadyRead(100);
        err += copy->readAllStandardError();
    }
    QVERIFY2(err.contains("[UI] restarted: waiting"), err.constData());
    QCOMPARE(copy->state(), QProcess::Running);
    QVERIFY(kill(old));

    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.lockHolder(), copy->processId());
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
    QCOMPARE(copy->state(), QProcess::Running);
    QVERIFY(kill(copy));
}

void TestPrismlane::endSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// Log-out (SIGTERM), Ctrl+C and a lost session end the program as "Exit" does, at once: the
// line logged just before (still waiting for its write) is in the log, the store and the
// registry are written, the lock and the endpoint are gone, and the next start is the one
// instance.
void TestPrismlane::endSignals()
{
    QFETCH(int, signal);
    Computer computer;
    QVERIFY(computer.isValid());
    computer.endByThemselves();
    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    QCOMPARE(computer.handOver(), 1);
    QByteArray err;
    QVERIFY(waitForError(first, "[MCCS] triggered by another instance", &err));
    QElapsedTimer ending;
    ending.start();
    QCOMPARE(::kill(pid_t(first->processId()), signal), 0);
    QVERIFY(first->waitForFinished(kTimeout));
    qInfo("ended %lld ms after the signal", qint64(ending.elapsed()));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    const QString log = computer.log();
    QVERIFY2(log.contains("[MCCS] triggered by another instance"), qPrintable(log));
    QVERIFY(log.contains("[MCCS] ending on " + QString::fromLatin1(QTest::currentDataTag())));
    checkCleanEnd(computer);

    QProcess *next = computer.start();
    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.lockHolder(), next->processId());
    QCOMPARE(computer.logCount("[UI] prevent multiple application instances"), 0);
    QVERIFY(kill(next));
}

// "--quit" asks the running instance to end and starts nothing itself: 0 once the message is
// written; with none running 1, and nothing of the start-up is done (no log, no store, no
// lock).
void TestPrismlane::quitArgument()
{
    Computer computer;
    QVERIFY(computer.isValid());
    computer.endByThemselves();
    QProcess *alone = computer.start({"--quit"});
    QVERIFY(alone->waitForFinished(kTimeout));
    QCOMPARE(alone->exitStatus(), QProcess::NormalExit);
    QCOMPARE(alone->exitCode(), 1);
    QVERIFY2(alone->readAllStandardError().contains("[UI] no running instance to quit"),
             "said why");
    QCOMPARE(filesBelow(computer.path("config")), QStringList());
    QCOMPARE(filesBelow(computer.path("data")), QStringList());
    QCOMPARE(filesBelow(computer.path("runtime")), QStringList());
    QCOMPARE(filesBelow(computer.path("cache")), QStringList());

    QProcess *running = computer.start();
    QVERIFY(computer.waitRunning(1));
    QProcess *quit = computer.start({"--quit"});
    QVERIFY(quit->waitForFinished(kTimeout));
    QCOMPARE(quit->exitStatus(), QProcess::NormalExit);
    QCOMPARE(quit->exitCode(), 0);
    QVERIFY(running->waitForFinished(kTimeout));
    QCOMPARE(running->exitStatus(), QProcess::NormalExit);
    QCOMPARE(running->exitCode(), 0);
    QCOMPARE(computer.logCount("[MCCS] asked to quit by another instance"), 1);
    QCOMPARE(computer.logCount("[MCCS] === Launch app ==="), 1);
    QCOMPARE(computer.logCount("[UI] prevent multiple application instances"), 0);
    checkCleanEnd(computer);
}

// At log-out the X server may end before the session's signal comes: Qt's X11 plugin then
// ends the program from inside the event loop. The lines waiting are written all the same,
// the store too, and the lock is let go of; the next start runs.
void TestPrismlane::displayConnectionEnds_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::newRow("licence asked") << false;
    QTest::newRow("main window") << true;
}

void TestPrismlane::displayConnectionEnds()
{
    QFETCH(bool, agreed);
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("Xvfb is not installed");
    QProcess server;
    const QString display = startXServer(&server);
    QVERIFY2(!display.isEmpty(), "Xvfb started");
    Computer computer;
    QVERIFY(computer.isValid());
    computer.endByThemselves();
    computer.useDesktop();
    computer.setDisplay(display);
    if (agreed)
        computer.agreeToEverything();
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    QCOMPARE(computer.handOver(), 1);
    QByteArray err;
    QVERIFY(waitForError(instance, "[MCCS] triggered by another instance", &err));
    QElapsedTimer ending;
    ending.start();
    server.terminate();
    QVERIFY(server.waitForFinished(kTimeout));
    QVERIFY(instance->waitForFinished(kTimeout));
    qInfo("ended %lld ms after the X server", qint64(ending.elapsed()));
    QCOMPARE(instance->exitStatus(), QProcess::NormalExit);
    const QString log = computer.log();
    QVERIFY2(log.contains("[MCCS] triggered by another instance"), qPrintable(log));
    QVERIFY2(log.contains("The X11 connection broke"), qPrintable(log));
    QVERIFY(log.contains("[MCCS] the program ends outside its event loop"));
    QVERIFY(!QFileInfo::exists(computer.lockFile()));
    QSettings store(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
    QVERIFY(!store.value("Analytics/uuid").toString().isEmpty());

    computer.useDesktop(false);
    QProcess *next = computer.start();
    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.lockHolder(), next->processId());
    QVERIFY(kill(next));
}

void TestPrismlane::startsAtOnceUnderLoad_data()
{
    QTest::addColumn<QString>("found"); // what is in the instance folder before
    // Empty where the lock is taken; else the line each start logs as it goes on without one.
    QTest::addColumn<QString>("unlocked");
    QTest::newRow("nothing there") << ""
                                   << "";
    QTest::newRow("a killed instance's lock and endpoint") << "killed"
                                                           << "";
    QTest::newRow("a FIFO at the lock") << "fifo"
                                        << "";
    QTest::newRow("a folder at the lock") << "folder"
                                          << "";
    QTest::newRow("a link at the lock") << "link"
                                        << "";
    // The two starts without a lock by design: every copy runs, each says why.
    QTest::newRow("without a lock: no folder of the user's own")
        << "no folder"
        << "[FAIL] no folder of this user's own for the single-instance lock: ";
    QTest::newRow("without a lock: the lock's path cannot be cleared")
        << "blocked"
        << "; started without the single-instance lock";
}

// Ten starts at once in one home, on a machine busy with twice as many processes as it has
// processors: one instance is left, every other start hands over to it and ends with 1.
void TestPrismlane::startsAtOnceUnderLoad()
{
    if (!qEnvironmentVariableIsSet("PRISMLANE_LOAD_TEST"))
        QSKIP("loads the machine: the run tst_prismlane_load");
    QFETCH(QString, found);
    QFETCH(QString, unlocked);
    constexpr int kStarts = 10;
    Computer computer;
    QVERIFY(computer.isValid());
    const QString lock = computer.lockFile();
    if (found == "killed") {
        QVERIFY(leaveKilledInstance(computer.path("runtime")));
    } else if (found == "fifo") {
        QVERIFY(mkfifo(QFile::encodeName(lock).constData(), 0600) == 0);
    } else if (found == "folder") {
        QVERIFY(QDir().mkpath(lock));
    } else if (found == "link") {
        QVERIFY(QFile::link(computer.path("home"), lock));
    } else if (found == "blocked") {
        QVERIFY(QDir().mkpath(lock + "/inside"));
        QVERIFY(QDir().mkpath(lock + ".bad/earlier"));
    } else if (found == "no folder") {
        // Another user made the runtime folder Qt would take, and the program's own folder in
        // the cache is open to everybody.
        computer.startWithoutRuntimeFolder();
        const QString runtime = computer.path("tmp/runtime-root");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chown(QFile::encodeName(runtime).constData(), 65534, 65534) == 0);
        QVERIFY(QDir().mkpath(computer.path("cache/Prismlane")));
        QVERIFY(::chmod(QFile::encodeName(computer.path("cache/Prismlane")).constData(), 0777) ==
                0);
    }

    std::vector<QProcess *> starts;
    std::vector<QByteArray> errors(kStarts);
    {
        CpuLoad load;
        QVERIFY(load.isValid());
        for (int i = 0; i < kStarts; ++i)
            starts.push_back(computer.start());
        // Each start has ended or is running with its window.
        const auto settled = [&] {
            bool all = true;
            for (int i = 0; i < kStarts; ++i) {
                errors[i] += starts[i]->readAllStandardError();
                all = all && (starts[i]->state() == QProcess::NotRunning ||
                              errors[i].contains("[MCCS] === Launch app ==="));
            }
            return all;
        };
        QVERIFY(QTest::qWaitFor(settled, kTimeout));
    }

    int running = 0;
    for (int i = 0; i < kStarts; ++i) {
        if (starts[i]->state() != QProcess::NotRunning) {
            ++running;
            continue;
        }
        QCOMPARE(starts[i]->exitStatus(), QProcess::NormalExit);
        QCOMPARE(starts[i]->exitCode(), 1);
        QVERIFY2(errors[i].contains("[UI] prevent multiple application instances"),
                 errors[i].constData());
    }
    if (!unlocked.isEmpty()) {
        QCOMPARE(running, kStarts);
        QCOMPARE(computer.logCount(unlocked), kStarts);
        QCOMPARE(computer.logCount("[MCCS] === Launch app ==="), kStarts);
        return;
    }
    QCOMPARE(running, 1);
    QCOMPARE(computer.logCount("[MCCS] === Launch app ==="), 1);
    QVERIFY(!computer.log().contains("without the single-instance lock"));
    const auto one = std::find_if(starts.cbegin(), starts.cend(), [](const QProcess *p) {
        return p->state() != QProcess::NotRunning;
    });
    QCOMPARE(computer.lockHolder(), (*one)->processId());
    QVERIFY(QTest::qWaitFor([&] { return isListening(computer.endpoint()); }, kTimeout));
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
}

// Installed in a folder that cannot be written: the setting files are the user's, in the data
// folder, copied from the installation's at the first start only.
void TestPrismlane::readOnlyInstallation()
{
    if (!readOnlyMountsWork())
        QSKIP("no mount namespaces here: root cannot be kept from writing a folder otherwise");
    Computer computer;
    QVERIFY(computer.isValid());
    QVERIFY(QDir().mkpath(computer.path("bin/SettingFiles")));
    QFile shipped(computer.path("bin/SettingFiles/profile.mccs"));
    QVERIFY(shipped.open(QIODevice::WriteOnly));
    shipped.write("shipped");
    shipped.close();
    const QStringList installed =
        QDir(computer.path("bin"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString copy = computer.path("data/Velmar/Arcwell/SettingFiles/profile.mccs");

    computer.setReadOnlyProgramFolder(true);
    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    QCOMPARE(computer.logCount("[Context] application folder not writable:"), 1);
    QCOMPARE(computer.logCount("[Context] setting files copied from:"), 1);
    QCOMPARE(TestFiles::read(copy), QByteArray("shipped"));
    QVERIFY(kill(first));

    // What the user changed stays.
    QFile changed(copy);
    QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("changed");
    changed.close();
    QProcess *second = computer.start();
    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.logCount("[Context] application folder not writable:"), 2);
    QCOMPARE(computer.logCount("[Context] setting files copied from:"), 1);
    QCOMPARE(TestFiles::read(copy), QByteArray("changed"));
    QVERIFY(kill(second));
    QCOMPARE(QDir(computer.path("bin"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             installed);

    // Writable: the installation's own, as ever.
    computer.setReadOnlyProgramFolder(false);
    QProcess *third = computer.start();
    QVERIFY(computer.waitRunning(3));
    QCOMPARE(computer.logCount("[Context] application folder not writable:"), 2);
    QVERIFY(QFileInfo(computer.path("bin/Archive")).isDir());
    QVERIFY(kill(third));
}

void TestPrismlane::besideTheProgramOthersMayChange_data()
{
    QTest::addColumn<QString>("name"); // beside the executable: "SettingFiles" or "mccs.env"
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<QString>("why"); // empty: it is used
    QTest::newRow("a setting-files folder open to everybody")
        << "SettingFiles" << 0777 << 0u << "mode 0777: others may write it";
    QTest::newRow("a setting-files folder of another user")
        << "SettingFiles" << 0755 << 65534u << "owned by uid 65534";
    QTest::newRow("the installation's setting-files folder") << "SettingFiles" << 0755 << 0u << "";
    QTest::newRow("an option file writable by its group")
        << "mccs.env" << 0664 << 0u << "mode 0664: its group may write it";
    QTest::newRow("an option file of another user")
        << "mccs.env" << 0644 << 65534u << "owned by uid 65534";
    QTest::newRow("the installation's option file") << "mccs.env" << 0644 << 0u << "";
}

// What lies beside the executable and another user can change is not used: the setting files
// are the user's own, in the data folder, and an option file naming a server is not read. The
// log says why once. (Tests run as root, the user here.)
void TestPrismlane::besideTheProgramOthersMayChange()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(uint, owner);
    QFETCH(QString, why);
    TestHttpServer server;
    server.route("/tvservice_api/api/response.php",
                 TestHttpServer::Response::json(R"({"result_code": 1, "message": "ok"})"));
    Computer computer;
    QVERIFY(computer.isValid());
    {
        QSettings settings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("eulaVersion", 1);
        settings.setValue("membership", 1);
    }
    const QString path = computer.path("bin/" + name);
    if (name == "mccs.env") {
        QVERIFY(computer.setOptions(
            {{"ota.api.world.production", QString("http://127.0.0.1:%1/").arg(server.port())},
             {"ota.api.appkey", "AbCdEfG"},
             {"ota.api.appsecret", "0123456789abcdef0123456789abcdef"}}));
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    QVERIFY(::chown(QFile::encodeName(path).constData(), owner, owner) == 0);
    const QString refusal =
        name == "mccs.env" ? "[FAIL] option file not used: " + path + " (" + why + ")"
                           : "[Context] setting files folder not used: " + path + " (" + why + ")";
    const QString userFolder = computer.path("data/Velmar/Arcwell/SettingFiles");

    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    if (name == "mccs.env") {
        QVERIFY(computer.waitForLog(why.isEmpty() ? "[REQUEST]"
                                                  : "[OTA] no update server is set up: no check"));
        // "[REQUEST]" is logged as the request leaves; the server sees it on this event loop.
        if (why.isEmpty())
            QTRY_VERIFY(!server.requests("/tvservice_api/api/response.php").isEmpty());
        else
            QVERIFY(server.requests("/tvservice_api/api/response.php").isEmpty());
    } else {
        QCOMPARE(QFileInfo(userFolder).isDir(), !why.isEmpty());
    }
    QVERIFY(kill(instance));
    if (why.isEmpty()) {
        QVERIFY(!computer.log().contains("not used:"));
        return;
    }
    QCOMPARE(computer.logCount(refusal), 1);
    if (name == "mccs.env")
        QVERIFY(QString::fromUtf8(instance->readAllStandardError()).contains(refusal));
}

// Started with its configuration and data folders on full disks, the program cannot write what
// it writes at its start: the registry file and the settings store keep what the last run left
// in them, the daily log takes no part of a line, standard error says each once, and it runs
// all the same (later starts hand over to it).
void TestPrismlane::fullDiskKeepsTheFiles()
{
    if (!fullDisksWork())
        QSKIP("no mount namespaces or no tmpfs here: a full disk of the test's own cannot be made");
    Computer computer;
    QVERIFY(computer.isValid());
    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY(kill(first));
    const QString registry = computer.path("config/Velmar/registry.json");
    const QString store = computer.path("config/Velmar/Arcwell.conf");
    // A start writes the registry file only for what changed: without the machine's identifier
    // in it, the next start makes one and writes it.
    QVERIFY(TestFiles::read(registry).contains("\"UUID\""));
    QFile registryFile(registry);
    QVERIFY(registryFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(registryFile.write(QJsonDocument(QJsonObject{{"keys", QJsonObject{}}}).toJson()) > 0);
    registryFile.close();
    // Nor is the settings store written when nothing changes: without the font map the next
    // start makes it anew and writes it.
    {
        QSettings settings(store, QSettings::IniFormat);
        QVERIFY(settings.childGroups().contains("FontMap"));
        settings.remove("FontMap");
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    const QByteArray registryBefore = TestFiles::read(registry);
    const QByteArray storeBefore = TestFiles::read(store);
    QVERIFY(!registryBefore.isEmpty());
    QVERIFY(!storeBefore.isEmpty());
    const QStringList days =
        QDir(computer.path("data/Velmar/Arcwell/log")).entryList({"*.log"}, QDir::Files);
    QCOMPARE(days.size(), 1);
    const QString log = computer.path("data/Velmar/Arcwell/log/" + days.first());
    const QByteArray logBefore = TestFiles::read(log);

    computer.setFullFolders(true);
    QProcess *second = computer.start();
    QVERIFY(second->waitForStarted(kTimeout));
    const QStringList said{
        "[FAIL] can't write registry file: \"" + registry + '"',
        "[FAIL] can't write settings store: " + store,
        "[FAIL] log file can't be written: " + computer.path("data/Velmar/Arcwell/log/"),
    };
    QString err;
    const auto saidAll = [&] {
        for (const QString &line : said) {
            if (!err.contains(line))
                return false;
        }
        return true;
    };
    QDeadlineTimer deadline(kTimeout);
    while (!saidAll() && second->state() == QProcess::Running && !deadline.hasExpired()) {
        second->waitForReadyRead(100);
        err += QString::fromUtf8(second->readAllStandardError());
    }
    QVERIFY2(saidAll(), qPrintable(err));
    QVERIFY(QTest::qWaitFor([&] { return isListening(computer.endpoint()); }, kTimeout));
    QCOMPARE(second->state(), QProcess::Running);
    const QString seen = Computer::seenBy(second);
    QCOMPARE(TestFiles::read(seen + registry), registryBefore);
    QCOMPARE(TestFiles::read(seen + store), storeBefore);
    QCOMPARE(QDir(seen + computer.path("config/Velmar")).entryList(QDir::Files | QDir::Hidden),
             QDir(computer.path("config/Velmar")).entryList(QDir::Files | QDir::Hidden));
    QCOMPARE(computer.handOver(), 1);
    err += QString::fromUtf8(second->readAllStandardError());
    QCOMPARE(err.count("[FAIL] log file can't be written:"), 1);
    // The log holds the first run's lines and at most whole ones of this run.
    const QDir logs(seen + computer.path("data/Velmar/Arcwell/log"));
    for (const QString &name : logs.entryList({"*.log"}, QDir::Files)) {
        const QByteArray text = TestFiles::read(logs.filePath(name));
        QVERIFY2(text.endsWith('\n'), qPrintable(name));
    }
    QVERIFY(TestFiles::read(logs.filePath(QFileInfo(log).fileName())).startsWith(logBefore));
    QVERIFY(kill(second));
}

// Another local user ("nobody") made <tmp>/runtime-<user> first, so Qt refuses it; that user
// also holds a lock file and listens where the shared temporary folder would keep the
// program's. The program starts all the same, in a folder of the user's own, says where on
// standard error and in the log, and later starts hand over to it alone.
void TestPrismlane::runtimeFolderOfAnotherUser()
{
    Computer computer;
    QVERIFY(computer.isValid());
    computer.startWithoutRuntimeFolder();
    const QString shared = computer.path("tmp");
    // Reachable by the other user, as /tmp is.
    QVERIFY(QFile::setPermissions(computer.path(""), QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner | QFile::ExeOther));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
    const char *const other = R"(
import os, socket, sys
tmp = sys.argv[1]
os.mkdir(os.path.join(tmp, 'runtime-root'), 0o700)
with open(os.path.join(tmp, 'Prismlane.lock'), 'w') as f:
    f.write('%d\nPrismlane\n%s\n' % (os.getpid(), socket.gethostname()))
s = socket.socket(socket.AF_UNIX)
s.bind(os.path.join(tmp, 'Prismlane'))
s.listen(8)
print('ready', flush=True)
while True:
    c, _ = s.accept()
    print('handed over:', c.recv(64), flush=True)
    c.close()
)";
    QProcess otherUser;
    otherUser.setWorkingDirectory("/");
    // The system's own Python: a user's own (under root's home) is not the other user's to run.
    const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
    QVERIFY(!python.isEmpty());
    otherUser.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", python, "-c",
                                other, shared});
    QVERIFY2(otherUser.waitForReadyRead(kTimeout), otherUser.readAllStandardError().constData());
    QCOMPARE(otherUser.readLine().trimmed(), QByteArray("ready"));
    QCOMPARE(QFileInfo(shared + "/runtime-root").ownerId(), 65534u);
    QCOMPARE(QFileInfo(shared + "/Prismlane.lock").ownerId(), 65534u);

    QProcess *first = computer.start();
    QVERIFY(computer.waitRunning(1));
    const QString note = "[UI] no usable runtime folder: the single-instance lock and the "
                         "hand-over are in " +
                         computer.path("cache/Prismlane");
    QCOMPARE(computer.logCount(note), 1);
    QCOMPARE(QFileInfo(computer.path("cache/Prismlane")).permissions() & 0x0077,
             QFile::Permissions());
    QCOMPARE(computer.handOver(), 1);
    QVERIFY(computer.waitForLog("[MCCS] triggered by another instance"));
    QCOMPARE(computer.lockHolder(), first->processId());
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(kill(first));
    QVERIFY2(first->readAllStandardError().contains(note.toUtf8()), "not on standard error");
    QVERIFY(!otherUser.readAll().contains("handed over"));
    otherUser.kill();
    QVERIFY(otherUser.waitForFinished(kTimeout));
}

void TestPrismlane::monitorsOfTheMachine_data()
{
    QTest::addColumn<QString>("world"); // PRISMLANE_SIM_WORLD
    QTest::newRow("native") << "";
    QTest::newRow("built-in world") << "builtin";
}

// A KX271K on DisplayPort whose DDC/CI bus has no device (i2c-dev not loaded). Natively the
// program shows no monitor, never a stand-in one: the not-found path runs, and standard error
// and the log say once which bus and what to do. Asked for, the built-in world's KX271K is
// there instead.
void TestPrismlane::monitorsOfTheMachine()
{
    QFETCH(QString, world);
    if (!sysfsMountsWork())
        QSKIP("no mount namespaces here: the machine's own displays cannot be kept out");
    int bus = 20;
    while (QFileInfo::exists(QString("/dev/i2c-%1").arg(bus)))
        ++bus;
    DrmTree drm;
    QVERIFY(drm.isValid());
    QVERIFY(drm.addConnector(
        "card0-DP-1", "connected\n",
        EdidBuilder().setName("KX271K").setProductCode("4b11").setSerial("VLM0000777").build(), {},
        QString("i2c-%1").arg(bus)));
    Computer computer;
    QVERIFY(computer.isValid());
    computer.agreeToEverything();
    computer.setDrmFolder(drm.root());
    QProcessEnvironment env;
    if (!world.isEmpty())
        env.insert("PRISMLANE_SIM_WORLD", world);
    QProcess *instance = computer.start({}, env);
    QVERIFY(computer.waitRunning(1));
    const QString notFound = "[MCCS] Supported monitor not found!";
    const QString builtIn = "[MonitorModel] Serial number of KX271K: VLM0000001";
    const QString unusable = QString("can't open the DDC/CI bus of a connected display: "
                                     "/dev/i2c-%1 of card0-DP-1 (missing)")
                                 .arg(bus);
    if (world.isEmpty()) {
        QVERIFY2(computer.waitForLog(notFound), qPrintable(computer.log()));
        QCOMPARE(computer.logCount("[Os] monitor bus: native, no accessible DDC/CI bus: no "
                                   "monitor"),
                 1);
        QCOMPARE(computer.logCount(unusable), 1);
        QCOMPARE(computer.logCount("sudo modprobe i2c-dev; sudo usermod -aG i2c"), 1);
        QCOMPARE(computer.logCount("[MonitorModel]"), 0);
    } else {
        QVERIFY2(computer.waitForLog(builtIn), qPrintable(computer.log()));
        QCOMPARE(computer.logCount(notFound), 0);
        QCOMPARE(computer.logCount(unusable), 0);
    }
    QVERIFY(kill(instance));
    const QString err = QString::fromUtf8(instance->readAllStandardError());
    QCOMPARE(err.count(unusable), world.isEmpty() ? 1 : 0);
    QCOMPARE(computer.logCount("VLM0000777"), 0);
}

void TestPrismlane::secretsStayOutOfTheLog_data()
{
    // The update check's answer, the announcement's (its file, or a link that fails), and the
    // geolocation service's; each with secrets in one form or another.
    QTest::addColumn<TestHttpServer::Response>("update");
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TestHttpServer::Response>("location");
    QTest::addColumn<QStringList>("secrets");
    // Lines that show the path ran.
    QTest::addColumn<QStringList>("lines");
    using R = TestHttpServer::Response;
    QTest::newRow("malformed offer, announcement, 503")
        << R::json(R"({"result_code": 9906, "getUpdateList": {"downloadLink": )"
                   R"("https://dl.example.invalid/setup.exe?token=OfferT0k&X-Amz-Signature=)"
                   R"(OfferSig;sid=OfferSid", "versionName": "9.0.0.0")")
        << "/notices/kx-notice.json?session=NoticeSess;X-Amz-Credential=NoticeCred"
        << QByteArray(R"({"game": "Skyfall", "link": "https://page.example.invalid/p?token=)"
                      R"(PageT0k&auth=PageAuth;code=PageCode#access_token=PageFrag"})")
        << R(503, "<html>busy: retry at http://LocUs3r@geo.example.invalid/r?pwd=LocPwd"
                  "#id_token=LocFrag</html>")
        << QStringList{"OfferT0k", "OfferSig", "OfferSid", "NoticeSess", "NoticeCred", "PageT0k",
                       "PageAuth", "PageCode", "PageFrag", "LocUs3r",    "LocPwd",     "LocFrag"}
        << QStringList{"[FAIL] network call json parse error:", "[MCCSNotify] game: Skyfall link:",
                       "[FAIL] fail to get server urls:"};
    QTest::newRow("503, malformed announcement, array")
        << R(503, "Service Unavailable; mirror: http://OtaMirr0r@m.example.invalid/?passwd="
                  "OtaPasswd&session=OtaSess")
        << "/notices/kx-notice.json"
        << QByteArray(R"({"game": "Skyfall", "link": "https://page.example.invalid/p?token=)"
                      R"(FileT0k#access_token=FileFrag", )")
        << R::json(R"([{"query": "192.0.2.1", "link": "https://geo.example.invalid/?key=GeoK3y"}])")
        << QStringList{"OtaMirr0r", "OtaPasswd", "OtaSess", "FileT0k", "FileFrag", "GeoK3y"}
        << QStringList{"[FAIL] announcement file is not a json object:",
                       "[MCCSNotify] file is empty:", "[FAIL] network call result is not a json"};
    QTest::newRow("array offer, failed download, malformed location")
        << R::json(R"([{"downloadLink": "http://ArrUs3r@dl.example.invalid/a.exe?code=ArrCode"}])")
        << "/notices/missing.json?X-Amz-Signature=DlSig;pwd=DlPwd#access_token=DlFrag"
        << QByteArray() << R::json(R"({"countryCode": "DE", "lat": 1, "key=GeoBroken&token=GeoT0k)")
        << QStringList{"ArrUs3r", "ArrCode", "DlSig", "DlPwd", "DlFrag", "GeoBroken", "GeoT0k"}
        << QStringList{"[FAIL] can't download from",
                       "[FAIL] download failed, error:", "[FAIL] network call json parse error:"};
}

// A deployment's servers on 127.0.0.1 whose addresses and answers carry secrets: the token in
// the update server's address (its user name), the geolocation key, the links of offers and
// announcements, and bodies that are not the JSON expected. None of their values reaches the
// daily log or standard error.
void TestPrismlane::secretsStayOutOfTheLog()
{
    QFETCH(TestHttpServer::Response, update);
    QFETCH(QString, announcement);
    QFETCH(QByteArray, file);
    QFETCH(TestHttpServer::Response, location);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, lines);
    secrets << "OtaUs3rT0ken"
            << "GeoKeyValue0123"
            << "AbCdEfG"
            << "0123456789abcdef0123456789abcdef";
    TestHttpServer server;
    const QString host = QString("127.0.0.1:%1").arg(server.port());
    const QString offer = QString(R"({"result_code": 9906, "message": "ok", "getUpdateList": )"
                                  R"({"versionName": "1.0.1.0", "downloadLink": "http://%1%2"}})")
                              .arg(host, announcement);
    server.route("/tvservice_api/api/response.php",
                 [update, offer](const TestHttpServer::Request &request) {
                     return request.query.queryItemValue("packageName") == "mccs"
                                ? update
                                : TestHttpServer::Response::json(offer.toUtf8());
                 });
    server.route("/notices/kx-notice.json", TestHttpServer::Response(200, file));
    server.route("/json/", location);

    Computer computer;
    QVERIFY(computer.isValid());
    QVERIFY(computer.setOptions({
        {"ota.api.world.production", "http://OtaUs3rT0ken@" + host + "/"},
        {"ota.api.appkey", "AbCdEfG"},
        {"ota.api.appsecret", "0123456789abcdef0123456789abcdef"},
        {"location.api", "http://" + host + "/json/"},
        {"location.api.key", "GeoKeyValue0123"},
    }));
    computer.agreeToEverything();
    // The monitor's start-up ends with the announcement check.
    QSettings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat)
        .setValue("autoGameModeEnable", false);
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    for (const QString &line : lines) {
        if (!computer.waitForLog(line)) {
            kill(instance);
            QFAIL(qPrintable(line + " never logged; standard error ends:\n" +
                             QString::fromUtf8(instance->readAllStandardError().right(6000))));
        }
    }
    QVERIFY(server.requests("/tvservice_api/api/response.php").size() >= 2);
    QVERIFY(server.requests("/json/").size() >= 1);
    QVERIFY(kill(instance));
    const QString log = computer.log();
    const QString err = QString::fromUtf8(instance->readAllStandardError());
    QVERIFY(log.contains("[REQUEST] \"GET\" \"http://***@" + host + "/tvservice_api"));
    QVERIFY(err.contains("[REQUEST]"));
    for (const QString &secret : secrets) {
        QVERIFY2(!log.contains(secret), qPrintable(secret + " in the log:\n" + log));
        QVERIFY2(!err.contains(secret), qPrintable(secret + " on standard error:\n" + err));
    }
}

void TestPrismlane::desktopLogOnStart_data()
{
    QTest::addColumn<bool>("notificationArea");
    QTest::addColumn<bool>("areaLater");
    QTest::newRow("no notification area") << false << false;
    QTest::newRow("notification area") << true << false;
    QTest::newRow("notification area later") << false << true;
}

// A start at log-on on a desktop with a notification area or without: with one the window stays
// hidden and the icon docks there; without one the window manager has it minimised, and the log
// says why once; one that comes later (a panel that starts after the log-on entries) gets the
// icon, and the window is hidden then. A second start brings it to the front either way. The
// icon has its image before it shows: Qt's warning of one without never comes.
void TestPrismlane::desktopLogOnStart()
{
    QFETCH(bool, notificationArea);
    QFETCH(bool, areaLater);
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    X11TrayHost tray;
    if (notificationArea)
        QVERIFY(tray.start());
    XConnection x;
    QVERIFY(x.isValid());
    Computer computer;
    QVERIFY(computer.isValid());
    computer.useDesktop();
    {
        QSettings settings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("eulaVersion", 1);
        settings.setValue("membership", 1);
    }
    QProcess *instance = computer.start({"--autostart"});
    QVERIFY(computer.waitRunning(1));
    if (notificationArea) {
        QVERIFY(computer.waitForLog("[MCCS] started at log-on: the window stays hidden"));
        QVERIFY(QTest::qWaitFor([&] { return !tray.dockRequests().isEmpty(); }, kTimeout));
        QVERIFY2(!x.mainWindowOf(instance), qPrintable(describe(x.windowsOf(instance))));
    } else {
        QVERIFY(computer.waitForLog("[MCCS] started at log-on: the window starts minimised"));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto main = x.mainWindowOf(instance);
                         return main && main->state == X11Windows::State::Iconic && main->hidden;
                     },
                     kTimeout),
                 qPrintable(describe(x.windowsOf(instance))));
    }
    if (areaLater) {
        QVERIFY(tray.start());
        QVERIFY(QTest::qWaitFor([&] { return !tray.dockRequests().isEmpty(); }, kTimeout));
        // Hidden: the window manager no longer has it.
        QVERIFY2(QTest::qWaitFor([&] { return !x.mainWindowOf(instance); }, kTimeout),
                 qPrintable(describe(x.windowsOf(instance))));
    }
    QCOMPARE(computer.logCount("[UI] no notification area"), notificationArea ? 0 : 1);

    QCOMPARE(computer.handOver(), 1);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const auto main = x.mainWindowOf(instance);
                     return main && main->state == X11Windows::State::Normal && main->viewable &&
                            !main->hidden;
                 },
                 kTimeout),
             qPrintable(describe(x.windowsOf(instance))));
    QVERIFY(kill(instance));
    QVERIFY(!computer.log().contains("No Icon set"));
    QVERIFY(!QString::fromUtf8(instance->readAllStandardError()).contains("No Icon set"));
}

// What a task bar shows of the program's windows, the main window and the licence of a first
// start: each its own title ("Prismlane" or its heading), never the application's "Arcwell", and
// the program's icon (the 64 x 60 picture); the program's name as the instance of WM_CLASS.
void TestPrismlane::desktopWindowNames()
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    XConnection x;
    QVERIFY(x.isValid());
    Computer computer;
    QVERIFY(computer.isValid());
    computer.useDesktop();
    QProcessEnvironment english;
    english.insert("LANG", "en_US.UTF-8");
    english.insert("LC_ALL", "en_US.UTF-8");
    QProcess *instance = computer.start({}, english);
    QVERIFY(computer.waitRunning(1));
    const QString licence = "End-User License Agreement (EULA) Software license terms";
    const auto shown = [&](const QString &title) {
        for (const X11Windows::Window &w : x.windowsOf(instance)) {
            if (w.title == title && w.viewable)
                return true;
        }
        return false;
    };
    QVERIFY2(QTest::qWaitFor([&] { return shown(licence) && shown("Prismlane"); }, kTimeout),
             qPrintable(describe(x.windowsOf(instance))));
    const QList<X11Windows::Window> windows = x.windowsOf(instance);
    for (const X11Windows::Window &w : windows) {
        QVERIFY2(!w.title.isEmpty() && w.title != "Arcwell", qPrintable(describe(windows)));
        QVERIFY2(w.iconSizes.contains(QSize(64, 60)), qPrintable(w.title));
        QVERIFY(!w.wmClass.isEmpty());
        QCOMPARE(w.wmClass.first(), "Prismlane");
    }
    QVERIFY(kill(instance));
}

// The notification-area item is listed by the program's name, as its windows are, whichever kind
// of notification area the desktop has: a StatusNotifierItem (a panel's watcher on the session
// bus; its Title, read over D-Bus as a panel reads it, the rest Qt's) or an XEmbed icon (its
// window's title). No window's title changes for it.
void TestPrismlane::desktopNotificationAreaItem_data()
{
    QTest::addColumn<bool>("statusNotifier");
    QTest::addColumn<bool>("areaLater");
    QTest::addColumn<QString>("locale");
    QTest::newRow("StatusNotifierItem") << true << false << "en_US.UTF-8";
    QTest::newRow("StatusNotifierItem, Arabic") << true << false << "ar_EG.UTF-8";
    QTest::newRow("XEmbed") << false << false << "en_US.UTF-8";
    QTest::newRow("XEmbed, Arabic") << false << false << "ar_EG.UTF-8";
    // A panel that comes after the program.
    QTest::newRow("XEmbed, later") << false << true << "en_US.UTF-8";
}

void TestPrismlane::desktopNotificationAreaItem()
{
    QFETCH(bool, statusNotifier);
    QFETCH(bool, areaLater);
    QFETCH(QString, locale);
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    XConnection x;
    QVERIFY(x.isValid());
    TestBus bus;
    QVERIFY(!bus.start().isEmpty());
    FakeWatcher watcher;
    QDBusConnection panel = bus.connect("panel");
    X11TrayHost tray;
    if (statusNotifier) {
        QVERIFY(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                     QDBusConnection::ExportAllContents));
        QVERIFY(panel.registerService("org.kde.StatusNotifierWatcher"));
    } else if (!areaLater) {
        QVERIFY(tray.start());
    }
    Computer computer;
    QVERIFY(computer.isValid());
    computer.useDesktop();
    {
        QSettings settings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("eulaVersion", 1);
        settings.setValue("membership", 1);
    }
    QProcessEnvironment env;
    env.insert("LANG", locale);
    env.insert("LC_ALL", locale);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    // With a StatusNotifierItem, started at log-on: the window stays hidden until the item is
    // clicked.
    QProcess *instance =
        computer.start(statusNotifier ? QStringList{"--autostart"} : QStringList(), env);
    QVERIFY(computer.waitRunning(1));
    if (statusNotifier)
        QVERIFY(computer.waitForLog("[MCCS] started at log-on: the window stays hidden"));
    else
        QVERIFY2(QTest::qWaitFor([&] { return x.mainWindowOf(instance).has_value(); }, kTimeout),
                 qPrintable(describe(x.windowsOf(instance))));

    if (statusNotifier) {
        QVERIFY(QTest::qWaitFor([&] { return !watcher.items.isEmpty(); }, kTimeout));
        const QString item = watcher.items.first();
        // Read as a panel reads it: the properties one by one and all at once.
        const auto property = [&](const QString &name) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
            get << QString("org.kde.StatusNotifierItem") << name;
            const QDBusReply<QDBusVariant> reply = panel.call(get, QDBus::Block, kTimeout);
            return reply.isValid() ? reply.value().variant() : QVariant();
        };
        QCOMPARE(property("Title").toString(), "Prismlane");
        // The application's name, as Qt gives it: stable between sessions.
        QCOMPARE(property("Id").toString(), "Arcwell");
        QCOMPARE(property("Status").toString(), "Active");
        QCOMPARE(property("Category").toString(), "ApplicationStatus");
        // Qt's menu and picture, passed on.
        QVERIFY(!property("Menu").value<QDBusObjectPath>().path().isEmpty());
        const QDBusArgument pixmaps = property("IconPixmap").value<QDBusArgument>();
        QCOMPARE(pixmaps.currentSignature(), "a(iiay)");
        int pictures = 0;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> bytes;
            pixmaps.endStructure();
            QVERIFY(width > 0 && height > 0);
            QCOMPARE(bytes.size(), qsizetype(width) * height * 4);
            ++pictures;
        }
        pixmaps.endArray();
        QVERIFY(pictures > 0);
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll");
        getAll << QString("org.kde.StatusNotifierItem");
        const QDBusMessage all = panel.call(getAll, QDBus::Block, kTimeout);
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        const QVariantMap values = qdbus_cast<QVariantMap>(all.arguments().value(0));
        QCOMPARE(values.value("Title").toString(), "Prismlane");
        QCOMPARE(values.value("Id").toString(), "Arcwell");
        QVERIFY(values.contains("ToolTip"));
        // A click on it reaches the program, which shows its window.
        QVERIFY2(!x.mainWindowOf(instance), qPrintable(describe(x.windowsOf(instance))));
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        activate << 10 << 10;
        QCOMPARE(panel.call(activate, QDBus::Block, kTimeout).type(), QDBusMessage::ReplyMessage);
        QVERIFY2(QTest::qWaitFor([&] { return x.mainWindowOf(instance).has_value(); }, kTimeout),
                 qPrintable(describe(x.windowsOf(instance))));
    } else {
        if (areaLater)
            QVERIFY(tray.start());
        QVERIFY(QTest::qWaitFor([&] { return !tray.dockRequests().isEmpty(); }, kTimeout));
        const quint32 icon = tray.dockRequests().first();
        QVERIFY(QTest::qWaitFor([&] { return x.describe(icon).title == "Prismlane"; }, kTimeout));
    }
    for (const X11Windows::Window &w : x.windowsOf(instance))
        QVERIFY2(w.title == "Prismlane" || !w.title.contains("Prismlane"),
                 qPrintable(describe(x.windowsOf(instance))));
    QCOMPARE(x.mainWindowOf(instance)->title, "Prismlane");
    QVERIFY(kill(instance));
}

void TestPrismlane::desktopKeysFromTheStart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("notificationArea");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<quint32>("key");
    QTest::newRow("English") << "en" << false << false << quint32(0x20);
    QTest::newRow("Arabic, notification area") << "ar" << true << false << quint32(0xff0d);
    QTest::newRow("language restart") << "ar" << false << true << quint32(0x20);
    QTest::newRow("language restart, notification area") << "ar" << true << true << quint32(0xff0d);
}

// The keyboard works in the main window as soon as the start-up's windows (the splash, the
// monitor detection) are gone and the window manager has made it the active window, without a
// click: the first Tab shows the focus ring (the window's picture on the screen changes) and
// Space or Return presses the button it is on (the settings window opens). So also after the
// restart that follows a change of the language, the copy started while the instance that
// started it ends. A dialog that shows for a moment over the window as the window manager gives
// it the focus must not keep the focus from it.
void TestPrismlane::desktopKeysFromTheStart()
{
    QFETCH(QString, language);
    QFETCH(bool, notificationArea);
    QFETCH(bool, restart);
    QFETCH(quint32, key);
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    constexpr quint32 kTab = 0xff09;
    X11TrayHost tray;
    if (notificationArea)
        QVERIFY(tray.start());
    XConnection x;
    QVERIFY(x.isValid());
    Computer computer;
    QVERIFY(computer.isValid());
    computer.useDesktop();
    computer.agreeToEverything();
    const auto setLanguage = [&](const QString &code) {
        QSettings settings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat);
        settings.setValue("language", code);
        // Past the close question: nothing here closes the window.
        settings.setValue("appAbandonVersion", PRISMLANE_VERSION);
    };
    setLanguage(restart ? "en" : language);
    // A monitor, so that the detection's dialog shows after the splash.
    QProcessEnvironment env;
    env.insert("PRISMLANE_SIM_WORLD", "builtin");
    QProcess *instance = computer.start({}, env);
    const auto settled = [&](QProcess *process, int launches) {
        QVERIFY(computer.waitRunning(launches));
        QVERIFY(computer.waitForLog("qml: [Info] checkAutoGameMode", launches));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QList<X11Windows::Window> windows = x.windowsOf(process);
                         const auto main = x.mainWindowOf(process);
                         const bool alone = std::count_if(windows.cbegin(), windows.cend(),
                                                          [](const X11Windows::Window &w) {
                                                              return w.viewable;
                                                          }) == 1;
                         return main && main->viewable && alone && x.activeWindow() == main->id &&
                                x.inputFocus() == main->id;
                     },
                     kTimeout),
                 qPrintable(describe(x.windowsOf(process))));
    };
    settled(instance, 1);
    if (restart) {
        // The restart: a copy that waits for this instance to end, which then ends.
        setLanguage(language);
        QProcessEnvironment marker = env;
        marker.insert("PRISMLANE_RESTART_OF", QString::number(instance->processId()));
        QProcess *copy = computer.start({}, marker);
        // Said before the log is there.
        QByteArray err;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         err += copy->readAllStandardError();
                         return err.contains("[UI] restarted: waiting for the previous instance");
                     },
                     kTimeout),
                 err.constData());
        QVERIFY(kill(instance));
        instance = copy;
        settled(instance, 2);
    }
    const QRect place = x.placeOf(x.mainWindowOf(instance)->id);
    const QImage before = x.image(place);
    QVERIFY(!before.isNull());
    QVERIFY(x.press(kTab));
    QVERIFY2(QTest::qWaitFor([&] { return x.image(place) != before; }, 5000),
             "Tab shows no focus ring");
    QVERIFY(x.press(key));
    QVERIFY2(QTest::qWaitFor([&] { return x.windowsOf(instance).size() > 1; }, 5000),
             qPrintable("the key opens no window: " + describe(x.windowsOf(instance))));
    QVERIFY(kill(instance));
}

// The licence of a first start closed through the window manager (Alt+F4) declines it, and the
// program quits at once, main window and all: the main window, which turns a window manager's
// close into hiding, does not keep it from quitting.
void TestPrismlane::desktopLicenceClosedQuits()
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    constexpr quint32 kAlt = 0xffe9;
    constexpr quint32 kF4 = 0xffc1;
    XConnection x;
    QVERIFY(x.isValid());
    Computer computer;
    QVERIFY(computer.isValid());
    computer.endByThemselves();
    computer.useDesktop();
    QProcessEnvironment english;
    english.insert("LANG", "en_US.UTF-8");
    QProcess *instance = computer.start({}, english);
    QVERIFY(computer.waitRunning(1));
    const QString licence = "End-User License Agreement (EULA) Software license terms";
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (const X11Windows::Window &w : x.windowsOf(instance)) {
                         if (w.title == licence && w.viewable && x.activeWindow() == w.id &&
                             x.inputFocus() == w.id)
                             return true;
                     }
                     return false;
                 },
                 kTimeout),
             qPrintable(describe(x.windowsOf(instance))));
    QVERIFY(x.press(kF4, kAlt));
    QVERIFY2(instance->waitForFinished(kTimeout), qPrintable(describe(x.windowsOf(instance))));
    QCOMPARE(instance->exitStatus(), QProcess::NormalExit);
    QCOMPARE(instance->exitCode(), 0);
    QVERIFY(computer.log().contains("[GUI] licence agreement declined"));
}

// Installed as README says, into a prefix with characters the desktop-entry rules quote: the
// program in a folder of its own with a link on the search path, the desktop file the program
// names itself by, valid and starting the installed program, the icon in the theme, and nothing
// else. Started through the link, it runs in its folder, keeps its application-folder files
// there, and writes a valid log-on entry that shows the product.
void TestPrismlane::installation()
{
    Computer computer;
    QVERIFY(computer.isValid());
    computer.endByThemselves();
    const QString prefix = computer.path("my $prefix");
    QByteArray output;
    QVERIFY2(computer.install(prefix, &output), output.constData());
    const QStringList installed{"bin/prismlane", "lib/prismlane/Prismlane",
                                "share/applications/Prismlane.desktop",
                                "share/icons/hicolor/128x128/apps/prismlane.png",
                                "share/icons/hicolor/64x64/apps/prismlane.png"};
    QCOMPARE(filesBelow(prefix), installed);
    const QFileInfo link(prefix + "/bin/prismlane");
    QVERIFY(link.isSymLink());
    QCOMPARE(QFile::symLinkTarget(link.filePath()), prefix + "/lib/prismlane/Prismlane");
    QCOMPARE(QFileInfo(link.filePath()).canonicalFilePath(),
             QFileInfo(prefix + "/lib/prismlane/Prismlane").canonicalFilePath());
    QVERIFY(QFileInfo(prefix + "/lib/prismlane/Prismlane").isExecutable());
    QCOMPARE(
        QCryptographicHash::hash(TestFiles::read(prefix + "/lib/prismlane/Prismlane"),
                                 QCryptographicHash::Sha256),
        QCryptographicHash::hash(TestFiles::read(TestPaths::fromEnvironment("PRISMLANE_PROGRAM")),
                                 QCryptographicHash::Sha256));
    // The program's icons, square and of the size of the theme's folder each lies in.
    for (const int size : {64, 128}) {
        const QString icon =
            prefix + QString("/share/icons/hicolor/%1x%1/apps/prismlane.png").arg(size);
        QImageReader reader(icon);
        QCOMPARE(reader.format(), "png");
        QCOMPARE(reader.size(), QSize(size, size));
        QCOMPARE(TestFiles::read(icon),
                 TestFiles::read(TestPaths::fromEnvironment("PRISMLANE_PROGRAM_ICONS") +
                                 QString("/prismlane-%1.png").arg(size)));
    }

    // The desktop file is the one the program names itself by to the desktop.
    const QString desktopFile =
        prefix + "/share/applications/" + programDesktopFileName() + ".desktop";
    QVERIFY2(QFileInfo(desktopFile).isFile(), qPrintable(desktopFile));
    QCOMPARE(validationOf(desktopFile), QString());
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::parse(TestFiles::read(desktopFile));
    QVERIFY(entry);
    QCOMPARE(entry->type, "Application");
    QCOMPARE(entry->name, "Prismlane");
    QCOMPARE(entry->icon, "prismlane");
    // The program itself, as the log-on entry starts it, so that its windows are named alike.
    QCOMPARE(OsDesktopEntry::execItems(entry->exec),
             QStringList{prefix + "/lib/prismlane/Prismlane"});
    // Its windows' class, the application name (desktopInstallation sees them).
    QVERIFY(QString::fromUtf8(TestFiles::read(desktopFile)).contains("\nStartupWMClass=Arcwell\n"));
    // A launcher's or dock's "Quit" on the program's entry: the program with "--quit".
    const QStringList quit = desktopActionExec(desktopFile, "Quit");
    QCOMPARE(quit, (QStringList{prefix + "/lib/prismlane/Prismlane", "--quit"}));

    QSettings(computer.path("config/Velmar/Arcwell.conf"), QSettings::IniFormat)
        .setValue("eulaVersion", 1);
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY2(computer.log().contains("[MCCS] application path: \"" + prefix +
                                     "/lib/prismlane/Prismlane\""),
             qPrintable(computer.log()));
    const QString logOn = computer.path("config/autostart/Arcwell.desktop");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(logOn); }, kTimeout));
    QCOMPARE(validationOf(logOn), QString());
    const std::optional<OsDesktopEntry> logOnEntry = OsDesktopEntry::parse(TestFiles::read(logOn));
    QVERIFY(logOnEntry);
    QCOMPARE(logOnEntry->name, "Prismlane");
    QCOMPARE(logOnEntry->icon, entry->icon);
    QCOMPARE(OsDesktopEntry::execItems(logOnEntry->exec),
             (QStringList{prefix + "/lib/prismlane/Prismlane", "--autostart"}));
    // The entry's "Quit" ends it.
    computer.useProgram(quit.first());
    QProcess *quitting = computer.start(quit.mid(1));
    QVERIFY(quitting->waitForFinished(kTimeout));
    QCOMPARE(quitting->exitCode(), 0);
    QVERIFY(instance->waitForFinished(kTimeout));
    QCOMPARE(instance->exitCode(), 0);
    computer.useProgram(prefix + "/bin/prismlane");
    // What it wrote lies in its own folder; the rest of the installation is as installed.
    QVERIFY(QFileInfo(prefix + "/lib/prismlane/SettingFiles").isDir());
    QVERIFY(QFileInfo(prefix + "/lib/prismlane/Archive").isDir());
    const auto outsideItsFolder = [](QStringList files) {
        files.removeIf([](const QString &file) { return file.startsWith("lib/prismlane/"); });
        return files;
    };
    QCOMPARE(outsideItsFolder(filesBelow(prefix)), outsideItsFolder(installed));

    // Installed where the user cannot write: the user's own folders take its place.
    if (!readOnlyMountsWork())
        QSKIP("no mount namespaces here: root cannot be kept from writing a folder otherwise");
    const QStringList own = filesBelow(prefix + "/lib/prismlane");
    computer.setReadOnlyProgramFolder(true);
    QProcess *readOnly = computer.start();
    QVERIFY(computer.waitRunning(2));
    QCOMPARE(computer.logCount("[Context] application folder not writable: \"" + prefix +
                               "/lib/prismlane/SettingFiles\""),
             1);
    QVERIFY(QFileInfo(computer.path("data/Velmar/Arcwell/SettingFiles")).isDir());
    QVERIFY(kill(readOnly));
    QCOMPARE(filesBelow(prefix + "/lib/prismlane"), own);
}

// The installed program on a desktop, started as its desktop file says: its windows carry the
// class that file names (StartupWMClass), so a task bar pairs them with it, and the program's
// icon.
void TestPrismlane::desktopInstallation()
{
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        QSKIP("needs an X desktop: the run tst_prismlane_desktop");
    XConnection x;
    QVERIFY(x.isValid());
    Computer computer;
    QVERIFY(computer.isValid());
    computer.useDesktop();
    const QString prefix = computer.path("usr");
    QByteArray output;
    QVERIFY2(computer.install(prefix, &output), output.constData());
    const QString desktopFile = prefix + "/share/applications/Prismlane.desktop";
    QString wmClass;
    for (const QString &line : QString::fromUtf8(TestFiles::read(desktopFile)).split('\n')) {
        if (line.startsWith("StartupWMClass="))
            wmClass = line.mid(15);
    }
    QCOMPARE(wmClass, "Arcwell");
    // Started as a menu starts it: what its Exec line names.
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::parse(TestFiles::read(desktopFile));
    QVERIFY(entry);
    const QStringList exec = OsDesktopEntry::execItems(entry->exec);
    QCOMPARE(exec.size(), 1);
    computer.useProgram(exec.first());
    QProcess *instance = computer.start();
    QVERIFY(computer.waitRunning(1));
    QVERIFY2(QTest::qWaitFor([&] { return x.mainWindowOf(instance).has_value(); }, kTimeout),
             qPrintable(describe(x.windowsOf(instance))));
    const QList<X11Windows::Window> windows = x.windowsOf(instance);
    for (const X11Windows::Window &w : windows) {
        QCOMPARE(w.wmClass.size(), 2);
        // Qt's: the program's name and the application's, as from the build.
        QCOMPARE(w.wmClass, (QStringList{"Prismlane", wmClass}));
        QVERIFY2(w.iconSizes.contains(QSize(64, 60)), qPrintable(w.title));
    }
    QVERIFY(kill(instance));
}

QTEST_GUILESS_MAIN(TestPrismlane)
#include "tst_prismlane.moc"
