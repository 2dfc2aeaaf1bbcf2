#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVersionNumber>

#include <memory>
#include <mutex>
#include <shared_mutex>

class QTranslator;
class XLogger;

// The one hidden object behind XEnvironment: options, identity and the daily log.
class XEnvironmentPrivate
{
public:
    explicit XEnvironmentPrivate(const QString &appId);
    virtual ~XEnvironmentPrivate();
    XEnvironmentPrivate(const XEnvironmentPrivate &) = delete;
    XEnvironmentPrivate &operator=(const XEnvironmentPrivate &) = delete;

    // The environment, or null before XEnvironment::initialize.
    static XEnvironmentPrivate *instance();
    // Destroys the environment as application exit does, so that a test can make a new one.
    static void destroy();

    // No option file comes near this; a larger one is not read.
    static constexpr qint64 kMaxOptionFileSize = 1024 * 1024;

    // Options. Every access takes optionsLock. An untrusted file (the home folder's, which the
    // user or any program of the user may write) may not set the "trust." options. A file
    // outside the resources is read only when it is a regular file of at most
    // kMaxOptionFileSize; what is refused is logged, and its line added to *refused.
    void readOptionFile(const QString &path, bool trusted = true, QStringList *refused = nullptr);
    // The option file beside the executable: read only where nobody but this user and root can
    // change it; what is refused is logged and added to refused.
    void readTrustedOptionFile(const QString &path, QStringList *refused);
    // The options of an option file's text, read from path.
    void readOptions(const QByteArray &text, const QString &path, bool trusted);
    // Options that decide what the program trusts (the key that update files must be signed
    // with): only the built-in option files and the one beside the executable set them.
    static bool isTrustOption(const QString &key);
    bool hasOption(const QString &key) const;
    QVariant option(const QString &key) const;
    void setOption(const QString &key, const QVariant &value);
    // Inserts an invalid value when the key is absent.
    QVariant optionRef(const QString &key);
    QString currentLanguage() const;
    void setLanguage(const QString &language);

    QString homePath();

    QString appId;
    QVersionNumber version;
    QHash<QString, QVariant> options;
    QString language;

    // Guards options and language: lookups share it, changes take it alone.
    mutable std::shared_mutex optionsLock;
    std::once_flag homeOnce;
    QString home;
    // Translators installed by the start-up, taken back when the environment is destroyed.
    QList<QTranslator *> appTranslators;

    // The daily log, made by the second stage.
    std::unique_ptr<XLogger> logger;
};
