#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <mutex>

class Context;
class XDispatch;
class XFileDownload;

// Tells the user when new official setting files have been released. A check asks the update
// server (the first server of the list only) whether an announcement newer than the last one
// handled exists; the announcement, a small JSON file with the game's name ("game") and the
// page to open ("link"), is downloaded into the program's own folder for it
// (XAppUpdate::downloadFolder), read, deleted, its version stored in the setting
// "mccs.notify.k", and newMCCSFileReleased emitted.
//
// Download links and the announced page must be https (plain http only to a loopback host);
// the file name taken from a link must be a plain name.
//
// Lives on the application thread, where QML calls, the reply and the download signals
// arrive; the check and start tasks run on a dispatcher thread of the object's own
// ("MCCSNotify").
class MCCSNotify : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum NotifyType {
        ModelK = 0,
        ModelX = 1,
    };
    Q_ENUM(NotifyType)

    // Free space the application folder's volume must have for a download (300 MiB).
    static constexpr qint64 kRequiredSpace = 314572800;
    // An announcement file larger than this is not read: real ones hold a name and a link.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    explicit MCCSNotify(QObject *parent = nullptr);
    ~MCCSNotify() override;

    // Starts a check with the first server of the list ("world", "china"); none while the
    // options name no update server (it asks that one).
    Q_INVOKABLE void checkNotify(const QStringList &serverList);
    // Downloads the announcement of the last offer.
    Q_INVOKABLE void startDownload();
    // Stops the download (its failure is logged).
    Q_INVOKABLE void stopDownload();

    // An announcement file's content.
    struct Announcement
    {
        QString game;
        QString link;
    };
    static Announcement announcementOf(const QJsonObject &file);
    // The announcement file at path as an object: empty when it cannot be read, is larger
    // than kMaxFileBytes or is no JSON object (then logged with an excerpt of it).
    static QJsonObject readAnnouncementFile(const QString &path);
    // The version code sent for a stored announcement version: the version's code times 100;
    // 0 for a text that is not a version number.
    static qint64 versionCodeOf(const QString &version);

signals:
    void newMCCSFileReleased(const QString &game, const QString &link);

private:
    using Handler = std::function<void(int code, const QString &message)>;

    // The check task and its result handler.
    void tryCheckNotify(int code, const QString &message);
    void callCheckNotify(NotifyType type, const QString &serverName, const Handler &handler);
    void onCheckReply(int code, const QString &message, const QJsonObject &reply,
                      const Handler &handler);
    bool ensureFreeSpace(const QString &folder, qint64 bytes);
    void onDownloadFailed(int code, const QString &reason);
    void onDownloadCompleted();
    void dropDownload();

    int m_serverIndex = 0;
    QStringList m_serverList;
    // Replaced on the application thread; the start task reads it under the lock.
    XFileDownload *m_download = nullptr;
    std::mutex m_downloadMutex;
    QString m_versionName;
    QString m_downloadLink;
    QUrl m_downloadUrl;
    QString m_downloadedFile;
    NotifyType m_notifyType = ModelK;
    QSharedPointer<XDispatch> m_dispatch;
    Context *m_context = nullptr;
};
