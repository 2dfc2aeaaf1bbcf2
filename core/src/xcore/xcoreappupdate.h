#pragma once

#include <xdownloaderror.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class XFileDownload;

// The framework's driver of an application update: a state machine around a check, a
// download and an installation. A product derives from it and supplies the check and the
// installation through the two hooks; the download (resumable, MD5-checked, following the
// network context's download limit) is done here.
//
// Lives on the thread that made it; the hooks' callbacks may be called from any thread and
// act on this object's thread. An installer already in the download folder is used only when
// its MD5 matches; otherwise it is deleted and downloaded again.
class XCoreAppUpdate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QUrl downloadFolder READ downloadFolder WRITE setDownloadFolder NOTIFY
                   downloadFolderChanged)

public:
    enum State {
        StateUnknown = 0,
        StateChecking = 1,
        StateChecked = 2,
        StateDownloading = 3,
        StateDownloaded = 4,
        StateInstalling = 5,
        StateCompleted = 6,
        StateFailed = 7,
    };
    Q_ENUM(State)
    enum Status {
        StatusUnknown = 0,
        StatusUpToDate = 1,
        StatusNewVersionAvailable = 2,
        StatusNewVersionDownloaded = 3,
        StatusNetworkError = 4,
        StatusSignatureInvalid = 5,
        StatusOtherError = 6,
    };
    Q_ENUM(Status)
    // downloadFailed carries the codes of XDownloadError; this one also goes by the class's
    // own name.
    enum Error {
        ErrorDownloadLimit = XDownloadError::DownloadLimit,
    };
    Q_ENUM(Error)

    using FoundCallback =
        std::function<void(const QString &version, const QUrl &url, const QString &md5)>;
    using StatusCallback = std::function<void(XCoreAppUpdate::Status status)>;
    using StateCallback = std::function<void(XCoreAppUpdate::State state)>;

    explicit XCoreAppUpdate(QObject *parent = nullptr);
    ~XCoreAppUpdate() override;

    State state() const { return m_state; }
    Status status() const { return m_status; }
    QString version() const { return m_version; }
    QUrl downloadFolder() const { return m_downloadFolder; }
    void setDownloadFolder(const QUrl &folder);
    // The download folder joined with the file name of the download URL.
    QString installerPath() const { return m_installerPath; }

    Q_INVOKABLE void reset();
    Q_INVOKABLE void checkUpdate();
    // autoReschedule: outside the allowed download windows, wait for the next one instead of
    // failing with ErrorDownloadLimit.
    Q_INVOKABLE void startDownload(bool autoReschedule = false);
    Q_INVOKABLE void stopDownload();
    Q_INVOKABLE void installUpdate(const QStringList &extraParams = {});
    // Whether the download limit forbids downloading now.
    Q_INVOKABLE bool isDelayed() const;

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void downloadCompleted();
    void downloadFailed(int err, const QString &reason);
    void freeSpaceRequired(qlonglong bytes);
    void stateChanged();
    void statusChanged();
    void versionChanged();
    void downloadFolderChanged();

protected:
    // The product's check: calls found with the new version, or status with the outcome
    // (StatusUpToDate or an error). The first of the two to arrive decides.
    virtual void onCheckUpdate(FoundCallback found, StatusCallback status) = 0;
    // The product's installation of the downloaded installer; reports through state.
    virtual void onInstallUpdate(const QString &installerPath, const QStringList &extraParams,
                                 StateCallback state) = 0;

    // Whether the volume of path has bytes free, after asking for room (freeSpaceRequired)
    // once; otherwise downloadFailed(XDownloadError::NoSpace) and false.
    bool ensureFreeSpace(const QString &path, qint64 bytes);

private:
    void setState(State state);
    void setStatus(Status status);
    void onFound(int check, const QString &version, const QUrl &url, const QString &md5);
    void onCheckStatus(int check, Status status);
    void onInstallerVerified(int check, bool valid);
    void dropDownload();

    State m_state = StateUnknown;
    Status m_status = StatusUnknown;
    XFileDownload *m_download = nullptr;
    QString m_version;
    QUrl m_downloadFolder;
    QUrl m_downloadUrl;
    QString m_md5;
    QString m_installerPath;
    // Counts the checks, so the answers of an earlier one (or one reset) are dropped.
    int m_check = 0;
    bool m_decided = false;
};
