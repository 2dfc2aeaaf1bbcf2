#pragma once

#include <xcoreappupdate.h>

#include <QByteArrayView>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVersionNumber>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class XDispatch;
class XFileDownload;

// The program's self-update. A check cycle asks the update server of each name in a list, in
// order of preference, whether a newer version exists; the offer is downloaded into the
// program's own folder for it (downloadFolder) with an MD5 check, and a download that fails is
// asked for again of the next server (with that server's package name) and downloaded from
// there. A next server with no offer to download ends the cycle with its answer's status, or
// as the download's failure (downloadFailed with the first failure) where its answer gives
// none.
//
// The hand-over installs only a file signed by the publisher: a detached Ed25519 signature
// over the file's bytes ("fileSignature" of the offer) checked against the public key of the
// option "trust.appupdate.public-key", which only the built-in option file and the one beside
// the executable may set. The download is copied into a private copy "Prismlane.new" beside
// the program and the copy is what is checked and installed, so a file changed in the user's
// download folder meanwhile is never installed unchecked; then the program is moved aside to
// "Prismlane.tmp", the copy is renamed into its place and the program restarts.
// A hand-over that fails at any step puts the old program back.
//
// Offers are refused unless their link is https (plain http only to a loopback host), their
// file name is a plain name and their version is newer than the running one.
//
// Lives on the application thread, where QML calls, replies and download signals arrive; the
// check and start tasks run on a dispatcher thread of the object's own ("XAppUpdate"), so
// statusChanged may come from there (QML gets it queued).
class XAppUpdate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    // The framework's update statuses, and one of this program's own after them. QML reads
    // them as XAppUpdate.Status.
    enum Status {
        StatusUnknown = XCoreAppUpdate::StatusUnknown,
        StatusUpToDate = XCoreAppUpdate::StatusUpToDate,
        StatusNewVersionAvailable = XCoreAppUpdate::StatusNewVersionAvailable,
        StatusNewVersionDownloaded = XCoreAppUpdate::StatusNewVersionDownloaded,
        StatusNetworkError = XCoreAppUpdate::StatusNetworkError,
        StatusSignatureInvalid = XCoreAppUpdate::StatusSignatureInvalid,
        StatusOtherError = XCoreAppUpdate::StatusOtherError,
        // A check whose reply was a network failure of no known kind.
        StatusUnknownNetworkError,
    };
    Q_ENUM(Status)

    // Free space the application folder's volume must have for a download (300 MiB).
    static constexpr qint64 kRequiredSpace = 314572800;
    // Restarts of a download whose MD5 does not match, on one server.
    static constexpr int kMaxMd5Retries = 3;

    explicit XAppUpdate(QObject *parent = nullptr);
    ~XAppUpdate() override;

    Status status() const { return Status(m_status.load()); }

    // Starts a check cycle over the servers ("world", "china"), the first one first. Without
    // an update server set up (isServerSetUp) nothing is asked and nothing reported.
    Q_INVOKABLE void checkAppUpdate(const QStringList &serverList);
    // Whether the options name an update server for the current server location; the
    // built-in options name none, a deployment's "mccs.env" does.
    Q_INVOKABLE bool isServerSetUp() const;
    // Downloads the last offer.
    Q_INVOKABLE void startDownload();
    // Drops the download; nothing is reported.
    Q_INVOKABLE void stopDownload();
    // Installs the completed download and restarts (see above). The copy and its check run on
    // the thread pool; the outcome comes on this object's thread: the restart, or for a
    // refused file the status StatusSignatureInvalid and then downloadFailed with
    // XDownloadError::Refused and the reason (the file is gone, so a new download starts from
    // nothing). False when there is no program to replace (nothing happens then).
    Q_INVOKABLE bool copyDownloadedFile();
    // A hand-over is under way.
    bool isHandingOver() const;
    // For benchmarks: the completed download and its signature, as a download leaves them.
    void setDownloadedFile(const QString &path, const QString &signature)
    {
        m_downloadedFile = path;
        m_fileSignature = signature;
    }
    Q_INVOKABLE QString getVersionName() const { return m_versionName; }

    // The offer of a 9906 reply (its "getUpdateList"), as sent.
    struct Offer
    {
        QString versionName;
        QString downloadLink;
        QString fileMd5;
        QString fileSignature;
    };
    static Offer offerOf(const QJsonObject &reply);
    // The URL of a download link (percent-decoded, then read tolerantly); empty unless it is
    // https, or http to a loopback host.
    static QUrl downloadUrl(const QString &link);
    // The last path segment of url, fully decoded; empty unless it is a plain file name (not
    // empty, not "." or "..", no separator, drive colon or control character).
    static QString plainFileName(const QUrl &url);
    // The local file name of a download: the plain file name with the version inserted before
    // its suffix ("setup.exe" and 1.0.40.0 give "setup.1.0.40.0.exe"; without a suffix the
    // version is appended after a dot); empty when the name is not plain.
    static QString downloadFileName(const QUrl &url, const QString &versionName);
    // The folder a download of kind ("update", "announcement") goes to: kind in the folder
    // "downloads" of the home data folder, which is this user's alone (made so, and checked).
    // Only the program writes there, so what a server names can replace nothing but an
    // earlier download of the same kind. Empty, with *why, when that folder is not private.
    static QString downloadFolder(const QString &kind, QString *why);
    // Whether text is a version number ("1.0.40.0") above running.
    static bool isNewerVersion(const QString &text, const QVersionNumber &running);
    // Whether signature (Base64, 64 bytes) is an Ed25519 signature of data under publicKey
    // (Base64 of the 32-byte raw key).
    static bool isSignatureValid(QByteArrayView data, const QString &signature,
                                 const QString &publicKey);

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadCompleted();
    // err: a code of XDownloadError, or the download's HTTP status or negated transport error.
    void downloadFailed(int err, const QString &reason);
    void freeSpaceRequired(qlonglong bytes);
    void statusChanged();

private:
    using Handler = std::function<void(int code, const QString &message)>;

    void setStatus(Status status);
    void tryCheckUpdate(int delayMs);
    // Check task (dispatcher thread).
    void callCheckUpdate(const QString &serverName, const Handler &handler);
    void onCheckReply(int code, const QString &message, const QJsonObject &reply,
                      const Handler &handler);
    // Takes the offer; false (and why) when it is refused.
    bool takeOffer(const Offer &offer, QString *refusal);
    void onCheckResult(int code, const QString &message);
    // A check asked of the next server after a failed download brought no offer to download:
    // the cycle ends there.
    void endCycleWithoutOffer();
    bool ensureFreeSpace(const QString &folder, qint64 bytes);
    void postStart(int delayMs);
    void onDownloadFailed(int code, const QString &reason);
    void onDownloadCompleted(const QString &path);
    // The final step of a failed cycle.
    void failCycle(int code, const QString &reason);
    void dropDownload();
    // Hand-over steps; each failure puts the old program back.
    enum class CopyResult { Checked, Unreadable, NotWritten, Refused };
    // On the thread pool: the download copied to copyPath beside the program, then the copy's
    // signature checked (a refused copy is removed).
    static CopyResult writeCheckedCopy(const QString &source, const QString &program,
                                       const QString &copyPath, const QString &signature,
                                       const QString &key);
    void finishHandOver(CopyResult result, const QString &source, const QString &program,
                        const QString &copyPath);
    // The program moved aside and the checked copy renamed into its place.
    static bool putCopyInPlace(const QString &copyPath, const QString &program);

    std::atomic<int> m_status{StatusUnknown};
    int m_serverIndex = 0;
    int m_md5RetryCount = 0;
    int m_lastErrorCode = 0;
    QString m_lastErrorReason;
    QStringList m_serverList;
    // Replaced and dropped on the application thread; the start task reads it under the lock,
    // so a download dropped meanwhile is never started.
    XFileDownload *m_download = nullptr;
    std::mutex m_downloadMutex;
    QString m_versionName;
    QString m_downloadLink;
    QUrl m_downloadUrl;
    QString m_downloadedFile;
    QString m_fileMd5;
    QString m_fileSignature;
    QSharedPointer<XDispatch> m_dispatch;
    mutable std::mutex m_handOverMutex;
    std::condition_variable m_handOverEnded;
    bool m_handingOver = false;     // from the start until the outcome, on this thread
    bool m_handOverRunning = false; // while the pool task runs
};
