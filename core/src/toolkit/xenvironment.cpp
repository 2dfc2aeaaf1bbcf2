#include "xenvironment.h"

#include "xenvironment_p.h"
#include "xplatform.h"
#include "xqml.h"
#include "xs.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtDebug>
#include <QThread>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

const char *const kMessagePattern =
    "%{if-debug}D %{endif}%{if-info}I %{endif}%{if-warning}W %{endif}%{if-critical}E "
    "%{endif}%{if-fatal}F %{endif}%{time hh:mm:ss.zzz}%{if-category} %{category}:%{endif} "
    "%{message}";

// Feature numbers of XCoreContext::PlatformFeature.
constexpr int kPlatformPersistentStorage = 11;
constexpr int kPlatformUserLanguage = 20;

std::atomic<XEnvironmentPrivate *> g_environment{nullptr};

// The logger the installed handler writes to, and the handler it passes messages on to. Kept
// apart from the environment pointer so the handler never reads a half-made logger.
std::atomic<XEnvironmentPrivate *> g_logger{nullptr};
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

// Held shared by every running handler; the destructor takes it alone once the handler is
// removed, so no thread is still inside the logger when it goes.
std::shared_mutex &handlerGate()
{
    static std::shared_mutex gate;
    return gate;
}

// Messages logged while this thread is already handling one (by Qt or by a handler further
// down the chain) are only buffered; flushLog never re-enters on the same thread.
thread_local int t_handlerDepth = 0;
thread_local bool t_flushing = false;

void destroyEnvironment()
{
    XEnvironmentPrivate::destroy();
}

XEnvironmentPrivate *environment()
{
    return g_environment.load(std::memory_order_acquire);
}

} // namespace

// --- XEnvironmentPrivate: options -----------------------------------------------------------

XEnvironmentPrivate::XEnvironmentPrivate(const QString &id) : appId(id)
{
    qSetMessagePattern(QString::fromLatin1(kMessagePattern));
    readOptionFile(QStringLiteral(":/") + appId + QStringLiteral(".env"));
    readOptionFile(QStringLiteral(":/XEnvironment.env"));
    readOptionFile(QStringLiteral(":/") + appId + QStringLiteral("Override.env"));
}

XEnvironmentPrivate::~XEnvironmentPrivate()
{
    if (logDispatch) {
        qInstallMessageHandler(nullptr);
        g_logger.store(nullptr, std::memory_order_release);
        g_previousHandler.store(nullptr);
        {
            // Waits for handlers still running on other threads.
            std::unique_lock gate(handlerGate());
        }
        logDispatch->flush(nullptr, [this] { flushLog(); });
        // Nothing may run on the logger thread once this object is gone.
        logDispatch->cancelAll();
        logDispatch->flush();
        // Post routines run before Qt counts as closing down, so the dispatch does not wait
        // for its thread here; the thread must not outlive the program's statics.
        const QPointer<QThread> thread = logDispatch->thread();
        logDispatch.reset();
        if (thread && thread != QThread::currentThread())
            thread->wait();
    }
    logFile.close();
    for (QTranslator *translator : std::as_const(appTranslators)) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

XEnvironmentPrivate *XEnvironmentPrivate::instance()
{
    return environment();
}

void XEnvironmentPrivate::destroy()
{
    delete g_environment.exchange(nullptr);
}

void XEnvironmentPrivate::readOptionFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(file.readAll());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("option"))
            continue;
        const QString key = xml.attributes().value(QLatin1String("key")).toString();
        const QString value = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // An element inside the option still leaves the text before it; a value cut short
        // by a broken document is not taken.
        if (!xml.hasError() || xml.error() == QXmlStreamReader::UnexpectedElementError)
            setOption(key, value);
    }
}

bool XEnvironmentPrivate::hasOption(const QString &key) const
{
    std::shared_lock lock(optionsLock);
    return options.contains(key);
}

QVariant XEnvironmentPrivate::option(const QString &key) const
{
    std::shared_lock lock(optionsLock);
    return options.value(key);
}

void XEnvironmentPrivate::setOption(const QString &key, const QVariant &value)
{
    std::unique_lock lock(optionsLock);
    options.insert(key, value);
}

QVariant XEnvironmentPrivate::optionRef(const QString &key)
{
    std::unique_lock lock(optionsLock);
    return options[key];
}

QString XEnvironmentPrivate::currentLanguage() const
{
    std::shared_lock lock(optionsLock);
    return language;
}

void XEnvironmentPrivate::setLanguage(const QString &text)
{
    std::unique_lock lock(optionsLock);
    language = text;
}

QString XEnvironmentPrivate::homePath()
{
    std::call_once(homeOnce, [this] {
        if (!XPlatform::isSupported(kPlatformPersistentStorage)) {
            home = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            return;
        }
        if (XEnvironment::envDeviceChoice(QStringLiteral("xcore.shared-home-data")).toBool()) {
            QString path;
            const QStringList locations =
                QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
            for (const QString &location : locations) {
                if (location.contains(QLatin1String("programdata"), Qt::CaseInsensitive)) {
                    path = location;
                    break;
                }
            }
            if (path.isEmpty())
                path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            XS::makePath(path);
            // For the owner only: an option file planted here by another local user could
            // redirect every server address.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            home = path;
            return;
        }
        home = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    });
    return home;
}

// --- XEnvironmentPrivate: logger ------------------------------------------------------------

void XEnvironmentPrivate::startLogger(const QString &name)
{
    logName = name.toUtf8();
    logDispatch = QSharedPointer<XDispatch>::create(QStringLiteral("XLogger"));
    previousHandler = qInstallMessageHandler(&XEnvironmentPrivate::handleMessage);
    g_previousHandler.store(previousHandler);
    g_logger.store(this, std::memory_order_release);
}

QString XEnvironmentPrivate::locationText(const char *file, int line, const char *function)
{
    if (!file || !*file)
        return {};
    QString text = QString::fromUtf8(file);
    qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = text.lastIndexOf(QLatin1Char('\\'));
    if (slash >= 0)
        text = text.mid(slash + 1);
    if (line > 0)
        text += QLatin1Char(':') + QString::number(line);
    if (function && *function) {
        const QString signature = QString::fromUtf8(function);
        QString name = signature;
        const qsizetype paren = signature.indexOf(QLatin1Char('('));
        if (paren >= 0) {
            const qsizetype blank = signature.lastIndexOf(QLatin1Char(' '), paren);
            name = signature.mid(blank + 1, paren - blank - 1);
        }
        if (!name.isEmpty())
            text += QLatin1Char(' ') + name;
    }
    return text;
}

void XEnvironmentPrivate::handleMessage(QtMsgType type, const QMessageLogContext &context,
                                        const QString &message)
{
    // A flush in progress on this thread already keeps the logger alive (the destructor
    // waits for it), and taking the gate here could wait behind the destructor.
    std::shared_lock<std::shared_mutex> gate;
    if (t_handlerDepth == 0 && !t_flushing)
        gate = std::shared_lock(handlerGate());
    ++t_handlerDepth;
    struct DepthGuard
    {
        ~DepthGuard() { --t_handlerDepth; }
    } depthGuard;

    const QtMessageHandler previous = g_previousHandler.load();
    XEnvironmentPrivate *d = g_logger.load(std::memory_order_acquire);
    if (!d) {
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }

    const QLatin1String marker("{*}");
    const bool urgent = message.startsWith(QLatin1String("[URGENT]"));
    const bool fatal = message.startsWith(QLatin1String("[FATAL]"));
    const bool hasMarker = message.contains(marker);
    const bool important = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;

    QString text = message;
    bool located = false;
    if ((important || type == QtDebugMsg || hasMarker) && context.file && *context.file) {
        const QString location = locationText(context.file, context.line, context.function);
        if (!location.isEmpty()) {
            located = true;
            if (hasMarker)
                text.replace(marker, QLatin1Char('(') + location + QLatin1Char(')'));
            else
                text = QLatin1Char('(') + location + QLatin1String(") ") + message;
        }
    }
    if (hasMarker && !located)
        text.remove(marker);

    const QByteArray line = qFormatLogMessage(type, context, text).toUtf8();
    // Qt ends the process right after a fatal message: it must be on disk before that.
    const bool now = urgent || fatal || type == QtFatalMsg;
    d->writeLog(line, important, now);
    if (!urgent && previous)
        previous(type, context, text);
}

void XEnvironmentPrivate::writeLog(const QByteArray &line, bool important, bool now)
{
    bool inlineFlush = false;
    {
        std::lock_guard lock(mutex);
        pending.append(line);
        if (!line.endsWith('\n'))
            pending.append('\n');
        if (important)
            importantPending = true;
        if (openFailed && inFlight == 0 && pending.size() > kPendingLimit)
            trimPendingLocked();
        if (!logDispatch)
            return;
        lastWriteMs = Os::clock().monotonicMs();
        inlineFlush = (now || QCoreApplication::closingDown()) && !t_flushing;
        if (inlineFlush) {
            if (flushTask != FlushTask::None) {
                logDispatch->cancel(nullptr, QStringLiteral("flush"));
                flushTask = FlushTask::None;
            }
        } else if (importantPending || pending.size() + inFlight >= kFlushThreshold || now) {
            // Decided under the lock: a warning still pending keeps the write immediate,
            // whatever other threads log after it.
            if (flushTask != FlushTask::Immediate)
                postFlushLocked(0, FlushTask::Immediate);
        } else if (flushTask == FlushTask::None) {
            postFlushLocked(kFlushDelayMs, FlushTask::Delayed);
        }
    }
    if (inlineFlush)
        flushLog();
}

void XEnvironmentPrivate::postFlushLocked(qint64 delay, FlushTask kind)
{
    logDispatch->postUniqueLater(nullptr, QStringLiteral("flush"), delay,
                                 [this] { runFlushTask(); });
    flushTask = kind;
}

void XEnvironmentPrivate::runFlushTask()
{
    {
        std::lock_guard lock(mutex);
        if (flushTask == FlushTask::Delayed) {
            const qint64 remaining = lastWriteMs + kFlushDelayMs - Os::clock().monotonicMs();
            if (remaining > 0) {
                postFlushLocked(remaining, FlushTask::Delayed);
                return;
            }
        }
        flushTask = FlushTask::None;
    }
    flushLog();
}

void XEnvironmentPrivate::trimPendingLocked()
{
    const qsizetype excess = pending.size() - kPendingLimit;
    if (excess <= 0)
        return;
    qsizetype end = pending.indexOf('\n', excess - 1);
    end = end < 0 ? pending.size() : end + 1;
    droppedLines += std::count(pending.constBegin(), pending.constBegin() + end, '\n');
    droppedBytes += end;
    pending.remove(0, end);
}

qsizetype XEnvironmentPrivate::pendingSize() const
{
    std::lock_guard lock(mutex);
    return pending.size() + inFlight;
}

void XEnvironmentPrivate::flushLog()
{
    if (t_flushing)
        return;
    std::lock_guard flushing(flushMutex);
    t_flushing = true;
    struct FlushingGuard
    {
        ~FlushingGuard() { t_flushing = false; }
    } flushingGuard;

    QByteArray copy;
    {
        std::lock_guard lock(mutex);
        if (pending.isEmpty())
            return;
        // Taken whole, so lines logged meanwhile start a new buffer instead of copying this.
        copy.swap(pending);
        inFlight = copy.size();
        importantPending = false;
    }

    const QDate today = Os::clock().wallTime().date();
    if (today != logDate)
        openLogFile(today);

    bool open = logFile.isOpen();
    if (!open && !logFile.fileName().isEmpty()) {
        // The folder may have been removed or not made at the change of file.
        QDir().mkpath(QFileInfo(logFile.fileName()).absolutePath());
        open = Os::fileOps().openFile(logFile, QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!open) {
        std::lock_guard lock(mutex);
        copy.append(pending);
        pending.swap(copy);
        inFlight = 0;
        openFailed = true;
        trimPendingLocked();
        return;
    }

    qint64 lines = 0;
    qint64 bytes = 0;
    {
        std::lock_guard lock(mutex);
        openFailed = false;
        std::swap(lines, droppedLines);
        std::swap(bytes, droppedBytes);
    }
    if (lines > 0) {
        const QString notice = QStringLiteral("[FAIL] log file could not be opened, %1 lines "
                                              "(%2 bytes) dropped")
                                   .arg(lines)
                                   .arg(bytes);
        logFile.write(qFormatLogMessage(QtWarningMsg, QMessageLogContext(), notice).toUtf8() +
                      '\n');
    }
    logFile.write(copy);
    logFile.flush();

    std::lock_guard lock(mutex);
    inFlight = 0;
}

void XEnvironmentPrivate::openLogFile(const QDate &date)
{
    const QString folder = homePath() + QStringLiteral("/log");
    // Not XS::makePath: its failure message would come back here as another log line.
    QDir().mkpath(folder);

    if (logFile.isOpen())
        logFile.close();
    const QString name = QString::fromUtf8(logName);
    logFile.setFileName(folder + QLatin1Char('/') + name + QLatin1Char('-') +
                        date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    logDate = date;

    const QString ownPrefix = name + QLatin1Char('-');
    int ownBudget = 7;
    int otherBudget = 7;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        int &budget = file.fileName().startsWith(ownPrefix) ? ownBudget : otherBudget;
        if (budget > 0)
            --budget;
        else
            Os::fileOps().removeFile(file.absoluteFilePath());
    }
}

// --- XEnvironment ---------------------------------------------------------------------------

XEnvironment::OptionRef &XEnvironment::OptionRef::operator=(const QVariant &value)
{
    if (XEnvironmentPrivate *d = environment())
        d->setOption(m_key, value);
    return *this;
}

QVariant XEnvironment::OptionRef::value() const
{
    XEnvironmentPrivate *d = environment();
    return d ? d->option(m_key) : QVariant();
}

void XEnvironment::initialize(const QString &appId, const QString &appName, const QString &version)
{
    if (environment())
        return;
    QCoreApplication::setOrganizationName(QStringLiteral("Velmar"));
    QCoreApplication::setApplicationName(appName);

    auto *d = new XEnvironmentPrivate(appId);
    g_environment.store(d, std::memory_order_release);
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine(destroyEnvironment);
    }

    QString text = version;
    if (text.isEmpty())
        text = QString::fromUtf8(
            XS::readData(QLatin1Char(':') + appName + QStringLiteral(".version")));
    if (text.isEmpty())
        text =
            QString::fromUtf8(XS::readData(QLatin1Char(':') + appId + QStringLiteral(".version")));
    if (text.isEmpty()) {
        text = QStringLiteral("0.0.0.1");
        qWarning() << "[FAIL] app version is unknown";
    }
    d->version = QVersionNumber::fromString(text);
    QCoreApplication::setApplicationVersion(d->version.toString());

    if (QCoreApplication::instance())
        initializeApplication(nullptr, {});
}

void XEnvironment::initializeApplication(QCoreApplication *, const QString &logName)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        qFatal("[FATAL] must call XEnvironment::initialize first");
    if (d->logDispatch)
        return;

    d->readOptionFile(appPath() + QLatin1Char('/') + d->appId + QStringLiteral(".env"));
    d->readOptionFile(d->homePath() + QLatin1Char('/') + d->appId + QStringLiteral(".env"));

    d->startLogger(logName.isEmpty() ? QCoreApplication::applicationName() : logName);

    QString lang = d->option(QStringLiteral("language")).toString();
    if (lang.isEmpty()) {
        const QLocale locale;
        if (locale.language() == QLocale::Chinese &&
            locale.script() == QLocale::TraditionalHanScript)
            lang = QStringLiteral("zh_TW");
        else
            lang = locale.name();
        d->setOption(QStringLiteral("language"), lang);
    }
    QSettings settings;
    if (XPlatform::isSupported(kPlatformUserLanguage))
        lang = settings.value(QStringLiteral("language"), lang).toString();
    else
        settings.remove(QStringLiteral("language"));
    d->setLanguage(lang);

    d->appTranslators = installTranslations(QStringLiteral(":/translations"));

    // A report of an earlier crash is important, so it reaches the file without delay.
    const QByteArray report = XQml::crashReport(d->homePath() + QStringLiteral("/crash"));
    if (!report.isEmpty())
        d->writeLog(report, true, false);
}

QVariant XEnvironment::env(const QString &key)
{
    XEnvironmentPrivate *d = environment();
    return d ? d->option(key) : QVariant();
}

QVariant XEnvironment::envChoice(const QString &key, const QString &select)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        return {};
    // One lock for the whole choice, so a change of select cannot fall in between.
    std::shared_lock lock(d->optionsLock);
    const auto selected = d->options.constFind(select);
    if (selected != d->options.constEnd()) {
        const auto chosen =
            d->options.constFind(key + QLatin1Char('.') + selected.value().toString());
        if (chosen != d->options.constEnd())
            return chosen.value();
    }
    return d->options.value(key);
}

QVariant XEnvironment::envDeviceChoice(const QString &key)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        return {};
    const QString manufacturer = XPlatform::deviceManufacturer();
    const QString model = XPlatform::deviceModel();
    const QString platform = XPlatform::platformName();
    const QString device = manufacturer + QLatin1Char('.') + model;

    std::shared_lock lock(d->optionsLock);
    QStringList keys{key + QLatin1Char('.') + device};
    QString soc = d->options.value(QStringLiteral("soc.") + device).toString();
    while (!soc.isEmpty()) {
        keys.append(key + QLatin1Char('.') + soc);
        const qsizetype dot = soc.lastIndexOf(QLatin1Char('.'));
        soc = dot < 0 ? QString() : soc.left(dot);
    }
    keys.append(key + QLatin1Char('.') + platform + QLatin1Char('.') +
                QSysInfo::buildCpuArchitecture());
    keys.append(key + QLatin1Char('.') + platform);
    keys.append(key);
    for (const QString &candidate : std::as_const(keys)) {
        const auto found = d->options.constFind(candidate);
        if (found != d->options.constEnd())
            return found.value();
    }
    return {};
}

QVariant XEnvironment::envSetting(const QString &key, const QVariant &def)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        return def;
    const QVariant setting = QSettings().value(QStringLiteral("Environment/") + key);
    if (setting.isValid())
        return setting;
    std::shared_lock lock(d->optionsLock);
    const auto found = d->options.constFind(key);
    return found != d->options.constEnd() ? found.value() : def;
}

QVariant XEnvironment::envDeviceSetting(const QString &key)
{
    const QVariant setting = QSettings().value(QStringLiteral("Environment/") + key);
    if (setting.isValid())
        return setting;
    return envDeviceChoice(key);
}

XEnvironment::OptionRef XEnvironment::envRef(const QString &key)
{
    if (XEnvironmentPrivate *d = environment())
        d->optionRef(key);
    return OptionRef(key);
}

QString XEnvironment::appId()
{
    XEnvironmentPrivate *d = environment();
    return d ? d->appId : QString();
}

QString XEnvironment::appPath()
{
    return XPlatform::applicationPath();
}

QString XEnvironment::homePath()
{
    XEnvironmentPrivate *d = environment();
    return d ? d->homePath() : QString();
}

QString XEnvironment::dataPath()
{
    return homePath() + QStringLiteral("/data");
}

QString XEnvironment::version()
{
    return QCoreApplication::applicationVersion();
}

QVersionNumber XEnvironment::versionNumber()
{
    XEnvironmentPrivate *d = environment();
    return d ? d->version : QVersionNumber();
}

int XEnvironment::versionCode()
{
    return versionCode(versionNumber());
}

int XEnvironment::versionCode(const QVersionNumber &v)
{
    // 32-bit arithmetic that wraps like the servers' own computation.
    const quint32 code = quint32(v.segmentAt(0)) * 1000000u + quint32(v.segmentAt(1)) * 10000u +
                         quint32(v.segmentAt(2)) * 100u + quint32(v.segmentAt(3));
    return int(code);
}

QString XEnvironment::language()
{
    XEnvironmentPrivate *d = environment();
    return d ? d->currentLanguage() : QString();
}

QList<QTranslator *> XEnvironment::installTranslations(const QString &folder)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        return {};
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.qm")},
                                                     QDir::Files | QDir::Readable, QDir::Unsorted);
    QStringList prefixes;
    for (const QString &file : files) {
        const qsizetype underscore = file.indexOf(QLatin1Char('_'));
        const QString prefix = underscore < 0 ? QString() : file.left(underscore + 1);
        if (!prefixes.contains(prefix))
            prefixes.append(prefix);
    }
    if (prefixes.isEmpty())
        return {};

    const auto load = [&](const QString &lang) {
        QList<QTranslator *> loaded;
        for (const QString &prefix : std::as_const(prefixes)) {
            auto *translator = new QTranslator(QCoreApplication::instance());
            if (translator->load(prefix + lang, folder)) {
                QCoreApplication::installTranslator(translator);
                loaded.append(translator);
            } else {
                delete translator;
            }
        }
        return loaded;
    };

    const QList<QTranslator *> english = load(QStringLiteral("en"));
    QList<QTranslator *> own;
    const QString lang = d->currentLanguage();
    if (lang != QLatin1String("en")) {
        own = load(lang);
        if (own.isEmpty() && !english.isEmpty()) {
            d->setOption(QStringLiteral("language"), QStringLiteral("en"));
            d->setLanguage(QStringLiteral("en"));
        }
    }
    return english + own;
}

void XEnvironment::removeTranslations(const QList<QTranslator *> &translators)
{
    for (QTranslator *translator : translators) {
        if (!translator)
            continue;
        QCoreApplication::removeTranslator(translator);
        translator->deleteLater();
    }
}
