#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVersionNumber>

class QCoreApplication;
class QTranslator;

// The process-wide environment: the application's identity, version, folders, UI language,
// translations, the daily log and the options read from the ".env" option files (the home
// folder's file, which the user may write, may not set the "trust." options).
//
// A static facade over one hidden object made by initialize(). Lookups may come from any
// thread once initialize() has run; the option store is locked for every read and write.
class XEnvironment
{
public:
    XEnvironment() = delete;

    // A handle on one option, the only way to change an option at run time. Every read and
    // every assignment takes the option store's lock, so a handle may be used while other
    // threads look options up.
    class OptionRef
    {
    public:
        OptionRef &operator=(const QVariant &value);
        OptionRef &operator=(const OptionRef &other) { return *this = other.value(); }
        OptionRef(const OptionRef &) = default;
        operator QVariant() const { return value(); }
        QVariant value() const;
        QString toString() const { return value().toString(); }

    private:
        friend class XEnvironment;
        explicit OptionRef(const QString &key) : m_key(key) {}
        QString m_key;
    };

    // The names the user's folders and settings store go by, ".../Velmar/Arcwell": the
    // organisation, which initialize() gives the application object, and the program's name,
    // which the program gives initialize() as appName. The start-up needs both before that.
    static constexpr QLatin1String organizationName{"Velmar"};
    static constexpr QLatin1String programName{"Arcwell"};

    static void initialize(const QString &appId, const QString &appName, const QString &version);
    static void initializeApplication(QCoreApplication *app, const QString &logName = {});

    static QVariant env(const QString &key);
    static QVariant envChoice(const QString &key, const QString &select);
    static QVariant envDeviceChoice(const QString &key);
    static QVariant envSetting(const QString &key, const QVariant &def = {});
    static QVariant envDeviceSetting(const QString &key);
    static OptionRef envRef(const QString &key);

    static QString appId();
    static QString appPath();
    static QString homePath();
    static QString dataPath();
    static QString version();
    static QVersionNumber versionNumber();
    static int versionCode();
    static int versionCode(const QVersionNumber &v);
    static QString language();
    // Writes the log lines still waiting before it returns (nothing without a log). For an
    // end that skips the environment's own exit routine.
    static void flushLog();

    static QList<QTranslator *> installTranslations(const QString &folder);
    static void removeTranslations(const QList<QTranslator *> &translators);
    // Qt's own texts (the labels and buttons of its widget dialogs, the file dialog's above
    // all) in the current language, from Qt's translations folder: installed and returned, or
    // null for English and where Qt has no catalogue for the language.
    static QTranslator *installQtTranslations();
};
