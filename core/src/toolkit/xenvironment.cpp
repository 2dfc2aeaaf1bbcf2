/*
 * Sets up and serves the process-wide environment in two stages. The first creates the hidden
 * object, reads the option files built into the program and settles the version; the second reads
 * the option files on disk, opens the log, picks the language and installs the translators.
 * Options share one map in which a later value replaces an earlier one, so the reading order is
 * the order of precedence. The second stage runs from the first when the application object
 * already exists; otherwise the program must call it once that object is made. Option lookups load
 * the object through an atomic pointer and hold its options lock while they read.
 */
#include "xenvironment.h"

#include "xenvironment_p.h"
#include "xlogger.h"
#include "xplatform.h"
#include "xqml.h"
#include "xs.h"

#include <os.h>
#include <osfileops.h>
#include <ossettingsformat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtDebug>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>

namespace {

// Gives lines such as "W 09:05:07.012 net: text". The category part is left out for Qt's default
// category.
const char *const kMessagePattern =
    "%{if-debug}D %{endif}%{if-info}I %{endif}%{if-warning}W %{endif}%{if-critical}E "
    "%{endif}%{if-fatal}F %{endif}%{time hh:mm:ss.zzz}%{if-category} %{category}:%{endif} "
    "%{message}";

// Null before initialize() and again after destroy(). The release store in initialize() pairs with
// the acquire load in environment(), so a thread that sees the pointer also sees the finished
// object.
std::atomic<XEnvironmentPrivate *> g_environment{nullptr};

// Registered as a Qt post routine, so the environment ends while the application object is being
// destroyed.
void destroyEnvironment()
{
    XEnvironmentPrivate::destroy();
}

XEnvironmentPrivate *environment()
{
    return g_environment.load(std::memory_order_acquire);
}

} // namespace

// Reads three built-in files, the later overriding the earlier: a key set in all of them ends with
// the value of the Override file. The object is not published yet, so code reached from here must
// use its members; the static lookups would still find no environment.
XEnvironmentPrivate::XEnvironmentPrivate(const QString &id) : appId(id)
{
    qSetMessagePattern(QString::fromLatin1(kMessagePattern));
    readOptionFile(QStringLiteral(":/") + appId + QStringLiteral(".env"));
    readOptionFile(QStringLiteral(":/XEnvironment.env"));
    readOptionFile(QStringLiteral(":/") + appId + QStringLiteral("Override.env"));
}

XEnvironmentPrivate::~XEnvironmentPrivate()
{
    logger.reset();
    // The translators are children of the application object. Deleting them here also takes them
    // off its list of children, so it does not delete them a second time.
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
    // The pointer is cleared before the object is deleted, so a lookup made during the destructor
    // finds no environment. A second call deletes null, which does nothing.
    delete g_environment.exchange(nullptr);
}

// A path starting with a colon is a Qt resource, and one that cannot be opened is passed over
// silently. Any other path is read with a size limit; a refusal goes to refused when a list is
// given, while a missing file is no refusal.
void XEnvironmentPrivate::readOptionFile(const QString &path, bool trusted, QStringList *refused)
{
    QByteArray text;
    if (path.startsWith(QLatin1Char(':'))) {
        // Built into the program.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        text = file.readAll();
    } else {
        const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(path, kMaxOptionFileSize);
        if (!read.ok()) {
            if (refused && read.status != OsFileOps::ReadStatus::Missing)
                refused->append(OsFileOps::refusalText(path, read.error));
            return;
        }
        text = read.data;
    }
    readOptions(text, path, trusted);
}

// Reads the one file on disk whose "trust." options count. Unlike in readOptionFile, refused must
// not be null here. A missing file adds no line of its own; a file that fails the ownership check
// is reported with the reason found.
void XEnvironmentPrivate::readTrustedOptionFile(const QString &path, QStringList *refused)
{
    // Judged and read as one opened file: a name swapped after the look is never read.
    QString why;
    const OsFileOps::ReadResult read =
        Os::fileOps().readFileOthersCannotChange(path, kMaxOptionFileSize, &why);
    QString line;
    if (!why.isEmpty())
        line = QStringLiteral("[FAIL] option file not used: %1 (%2)").arg(path, why);
    else if (!read.ok() && read.status != OsFileOps::ReadStatus::Missing)
        line = OsFileOps::refusalText(path, read.error);
    if (!line.isEmpty()) {
        qWarning().noquote() << line;
        refused->append(line);
    }
    if (read.ok())
        readOptions(read.data, path, true);
}

// Takes option elements at any depth, so <option key="a.b">1</option> stores the string "1" under
// "a.b". A repeated key keeps its last value. An XML error ends the loop: options stored before it
// stay, those after it are not read.
void XEnvironmentPrivate::readOptions(const QByteArray &text, const QString &path, bool trusted)
{
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("option"))
            continue;
        // The key must be taken first, since readElementText moves the reader past the start
        // element and its attributes.
        const QString key = xml.attributes().value(QLatin1String("key")).toString();
        const QString value = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // An element inside the option still leaves the text before it; a value cut short
        // by a broken document is not taken.
        if (xml.hasError() && xml.error() != QXmlStreamReader::UnexpectedElementError)
            continue;
        if (!trusted && isTrustOption(key)) {
            qWarning() << "[FAIL] option may only be set beside the executable, ignored:" << key
                       << "in" << path;
            continue;
        }
        setOption(key, value);
    }
}

// The dot belongs to the prefix: "trust.host" matches, "trustworthy" does not.
bool XEnvironmentPrivate::isTrustOption(const QString &key)
{
    return key.startsWith(QLatin1String("trust."));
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

// Needs the exclusive lock even though it returns a copy, because operator[] inserts an absent key
// with an invalid value. From then on hasOption reports that key.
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

// The first call decides the folder for the rest of the run; changing the option later has no
// effect. initializeApplication therefore first calls this after reading the file beside the
// executable, which may still set the option. The home folder's own file is read too late to move
// the folder it lies in.
QString XEnvironmentPrivate::homePath()
{
    std::call_once(homeOnce, [this] {
        // Without persistent storage the cache folder serves as home, and the shared-folder option
        // is not looked at.
        if (!XPlatform::isSupported(XPlatform::kFeaturePersistentStorage)) {
            home = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
            return;
        }
        if (XEnvironment::envDeviceChoice(QStringLiteral("xcore.shared-home-data")).toBool()) {
            QString path;
            const QStringList locations =
                QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
            // Looks for the machine-wide folder, such as one below "C:/ProgramData"; the
            // comparison ignores case. Where no location matches, the user's own writable data
            // folder is used.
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

// --- XEnvironment ---------------------------------------------------------------------------

XEnvironment::OptionRef &XEnvironment::OptionRef::operator=(const QVariant &value)
{
    // A handle holds only the key, so it may outlive the environment: an assignment is then
    // dropped, and a read gives an invalid value.
    if (XEnvironmentPrivate *d = environment())
        d->setOption(m_key, value);
    return *this;
}

QVariant XEnvironment::OptionRef::value() const
{
    XEnvironmentPrivate *d = environment();
    return d ? d->option(m_key) : QVariant();
}

// Repeated calls do nothing while an environment exists. The organisation and application names
// must be set before anything asks for the home folder or opens QSettings, because Qt builds both
// locations from them.
void XEnvironment::initialize(const QString &appId, const QString &appName, const QString &version)
{
    if (environment())
        return;
    // The settings store: its own format, which tells a failed write.
    OsSettingsFormat::install();
    QCoreApplication::setOrganizationName(organizationName);
    QCoreApplication::setApplicationName(appName);

    auto *d = new XEnvironmentPrivate(appId);
    g_environment.store(d, std::memory_order_release);
    static bool routineAdded = false;
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine(destroyEnvironment);
    }

    // The version comes from the argument, else from the resource named after appName, else from
    // the one named after appId, else it is 0.0.0.1.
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
    // Parsing stops at the first text that is not part of the number, so "1.4.2-beta" or a
    // trailing line break leaves 1.4.2, and Qt is given that cleaned form.
    d->version = QVersionNumber::fromString(text);
    QCoreApplication::setApplicationVersion(d->version.toString());

    if (QCoreApplication::instance())
        initializeApplication(nullptr, {});
}

void XEnvironment::flushLog()
{
    XEnvironmentPrivate *d = environment();
    if (d && d->logger)
        d->logger->flush();
}

// The logger doubles as the mark that this stage has run, so a second call returns early. It can
// only be made after the file beside the executable is read, because its folder lies in the home
// folder, which an option there can move.
void XEnvironment::initializeApplication(QCoreApplication *, const QString &logName)
{
    XEnvironmentPrivate *d = environment();
    if (!d)
        qFatal("[FATAL] must call XEnvironment::initialize first");
    if (d->logger)
        return;

    // Read before the log exists: a file refused here is said on standard error now (by the
    // reader) and in the log once it starts.
    QStringList refused;
    // The file beside the executable may name the servers and what is trusted: only the
    // installation's own, one that nobody but this user and root can change.
    const QString besideProgram = appPath() + QLatin1Char('/') + d->appId + QStringLiteral(".env");
    d->readTrustedOptionFile(besideProgram, &refused);
    // Read last, so the user's values replace those built in or set beside the executable, except
    // for the "trust." keys, which the false argument shuts out.
    d->readOptionFile(d->homePath() + QLatin1Char('/') + d->appId + QStringLiteral(".env"), false,
                      &refused);

    d->logger = std::make_unique<XLogger>(
        (logName.isEmpty() ? QCoreApplication::applicationName() : logName).toUtf8(),
        d->homePath() + QStringLiteral("/log"));
    // Into the file only: standard error has had them.
    for (const QString &line : std::as_const(refused))
        d->logger->write(qFormatLogMessage(QtWarningMsg, QMessageLogContext(), line).toUtf8(), true,
                         false);

    // An option wins over the system locale. Traditional Chinese of any region becomes zh_TW, so a
    // zh_HK locale in that script does too; other locales keep their name, such as de_DE. The
    // result is stored as the option for later lookups.
    QString lang = d->option(QStringLiteral("language")).toString();
    if (lang.isEmpty()) {
        const QLocale locale;
        if (locale.language() == QLocale::Chinese &&
            locale.script() == QLocale::TraditionalHanScript)
            lang = QStringLiteral("zh_TW");
        else if (locale.language() == QLocale::C) // C or POSIX: no language, English here
            lang = QStringLiteral("en");
        else
            lang = locale.name();
        d->setOption(QStringLiteral("language"), lang);
    }
    // A language saved by the user overrides the value found so far, but only as the current
    // language; the option is not changed here. Where the platform offers no such choice, a saved
    // value is removed.
    QSettings settings;
    if (XPlatform::isSupported(XPlatform::kFeatureUserLanguage))
        lang = settings.value(QStringLiteral("language"), lang).toString();
    else
        settings.remove(QStringLiteral("language"));
    OsSettingsFormat::sync(settings);
    // Must come before the translations are installed, since both installers read the current
    // language.
    d->setLanguage(lang);

    d->appTranslators = installTranslations(QStringLiteral(":/translations"));
    // Has to follow installTranslations, which may switch the language to English; then no Qt
    // catalogue is loaded. Appending it to the list lets the destructor remove it with the others.
    if (QTranslator *qt = installQtTranslations())
        d->appTranslators.append(qt);

    // A report of an earlier crash is important, so it reaches the file without delay.
    const QByteArray report = XQml::crashReport(d->homePath() + QStringLiteral("/crash"));
    if (!report.isEmpty())
        d->logger->write(report, true, false);
}

QVariant XEnvironment::env(const QString &key)
{
    XEnvironmentPrivate *d = environment();
    return d ? d->option(key) : QVariant();
}

// With key "server", select "region" and the option region set to "eu", this tries "server.eu" and
// then "server". A missing select option leads straight to the plain key.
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

// Tries names from the most specific to the plain key. For key k, device "maker.m1" and the option
// "soc.maker.m1" set to "chip.a", the order is k.maker.m1, k.chip.a, k.chip,
// k.platform.architecture, k.platform, k, with the last names filled in from the running platform.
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
        // Each turn cuts the last dotted part and a name without a dot becomes empty, so the loop
        // ends.
        const qsizetype dot = soc.lastIndexOf(QLatin1Char('.'));
        soc = dot < 0 ? QString() : soc.left(dot);
    }
    // This is the architecture the program was built for, which can differ from that of the
    // machine: a 32-bit build keeps its 32-bit name on a 64-bit system.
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

// A value in the settings store under "Environment/" beats the option, and def is returned only
// when the key is in neither. Without an environment def is returned at once and the store is not
// asked.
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

// The saved setting is looked up by the plain key alone; the device-specific names apply only to
// the options behind it.
QVariant XEnvironment::envDeviceSetting(const QString &key)
{
    const QVariant setting = QSettings().value(QStringLiteral("Environment/") + key);
    if (setting.isValid())
        return setting;
    return envDeviceChoice(key);
}

// The lookup's result is dropped on purpose: the call is made so that the key exists. The handle
// itself reads the value anew each time.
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

// Taken from the application object, so it follows a later setApplicationVersion, whereas
// versionNumber() keeps what initialize() parsed.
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

// Collects the distinct file name prefixes up to the first underscore and loads each for English
// and for the current language. "app_en.qm" and "app_zh_TW.qm" share the prefix "app_", while
// "en.qm" has an empty one. The caller receives the installed translators and has to remove them.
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
            // QTranslator shortens the name at underscores when there is no exact file, so
            // "app_de_DE" can be served by "app_de.qm".
            if (translator->load(prefix + lang, folder)) {
                QCoreApplication::installTranslator(translator);
                loaded.append(translator);
            } else {
                delete translator;
            }
        }
        return loaded;
    };

    // Qt asks the translator installed last first. English therefore goes in before the current
    // language and supplies only the texts that one lacks.
    const QList<QTranslator *> english = load(QStringLiteral("en"));
    QList<QTranslator *> own;
    const QString lang = d->currentLanguage();
    if (lang != QLatin1String("en")) {
        own = load(lang);
        // Nothing was found for the language but English is there, so the whole program switches
        // to English, and language() reports what is really shown.
        if (own.isEmpty() && !english.isEmpty()) {
            d->setOption(QStringLiteral("language"), QStringLiteral("en"));
            d->setLanguage(QStringLiteral("en"));
        }
    }
    return english + own;
}

QTranslator *XEnvironment::installQtTranslations()
{
    const QString lang = language();
    if (lang.isEmpty() || lang == QLatin1String("en"))
        return nullptr;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // "zh_TW" falls back to "qtbase_zh" where Qt has no catalogue of the region.
    if (!translator->load(QStringLiteral("qtbase_") + lang,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

// Null entries are skipped, so a result of installQtTranslations may be passed as it is. The
// objects are freed once control returns to the event loop. The environment's own translators must
// not be passed here, because its destructor deletes them itself.
void XEnvironment::removeTranslations(const QList<QTranslator *> &translators)
{
    for (QTranslator *translator : translators) {
        if (!translator)
            continue;
        QCoreApplication::removeTranslator(translator);
        translator->deleteLater();
    }
}
