/*
 * Takes an update from the check to the installation, reporting through state, status and signals.
 * checkUpdate() numbers a check and calls the product's hook; onFound() or onCheckStatus() takes
 * the first answer, and an installer already on disk is hashed before onInstallerVerified()
 * settles the outcome. startDownload() uses the URL, path and MD5 that onFound() stored, so a
 * version has to be found first. m_check tells answers to older checks apart, and m_download does
 * the same for signals of a dropped download.
 */
#include "xcoreappupdate.h"

#include <os.h>
#include <osfileops.h>
#include <osstorage.h>
#include <xdispatch.h>
#include <xdownloadlimit.h>
#include <xenvironment.h>
#include <xfiledownload.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>
#include <xs.h>

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <atomic>

namespace {

constexpr qint64 kRequiredSpace = 314572800; // 300 MiB in the application folder
constexpr int kDownloadTimeoutMs = 30000;

} // namespace

XCoreAppUpdate::XCoreAppUpdate(QObject *parent) : QObject(parent) {}

XCoreAppUpdate::~XCoreAppUpdate()
{
    // The download is made without a parent, so it has to be stopped and released here.
    dropDownload();
}

void XCoreAppUpdate::setDownloadFolder(const QUrl &folder)
{
    if (m_downloadFolder == folder)
        return;
    m_downloadFolder = folder;
    emit downloadFolderChanged();
}

void XCoreAppUpdate::setState(State state)
{
    if (m_state == state)
        return;
    // Stored before the signal, so a handler that reads the property gets the new value.
    m_state = state;
    emit stateChanged();
}

void XCoreAppUpdate::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void XCoreAppUpdate::reset()
{
    dropDownload();
    // Makes any answer or hash result still on its way carry an old number, so it is ignored when
    // it arrives.
    ++m_check;
    setState(StateUnknown);
    setStatus(StatusUnknown);
}

void XCoreAppUpdate::checkUpdate()
{
    // With check 1 unanswered, a second call makes m_check 2, and a late answer carrying 1 is
    // dropped.
    const int check = ++m_check;
    m_decided = false;
    // Has to precede the hook call, as answers are accepted only in StateChecking.
    setState(StateChecking);
    setStatus(StatusUnknown);
    // The product may answer from any thread; the answer is handled on this object's.
    QPointer<XCoreAppUpdate> self(this);
    onCheckUpdate(
        [self, check](const QString &version, const QUrl &url, const QString &md5) {
            if (self)
                XDispatch::runInContext(self.data(), [self, check, version, url, md5] {
                    // Tested again because the object may be deleted between the queueing and the
                    // run.
                    if (self)
                        self->onFound(check, version, url, md5);
                });
        },
        [self, check](Status status) {
            if (self)
                XDispatch::runInContext(self.data(), [self, check, status] {
                    if (self)
                        self->onCheckStatus(check, status);
                });
        });
}

void XCoreAppUpdate::onFound(int check, const QString &version, const QUrl &url, const QString &md5)
{
    // The state stays StateChecking while a file is hashed, so m_decided is what turns away a
    // second answer in that time.
    if (check != m_check || m_decided || m_state != StateChecking)
        return;
    m_decided = true;
    m_downloadUrl = url;
    m_md5 = md5;
    m_version = version;
    emit versionChanged();
    // Fixed for this version: a later setDownloadFolder() has no effect on it until a version is
    // found again.
    m_installerPath =
        QDir(m_downloadFolder.toLocalFile()).filePath(url.fileName(QUrl::FullyDecoded));
    if (!QFileInfo(m_installerPath).isFile()) {
        // Status goes first, so a handler of stateChanged already reads the matching status.
        setStatus(StatusNewVersionAvailable);
        setState(StateChecked);
        return;
    }
    if (md5.isEmpty()) {
        // Nothing to check it against, as the download would not check it either.
        onInstallerVerified(check, true);
        return;
    }
    // A left-over file may be anything: only a whole, matching installer counts. Hashed on
    // the pool, as an installer is large.
    QPointer<XCoreAppUpdate> self(this);
    const QString path = m_installerPath;
    XDispatch::runInBackground(this, [self, check, path, md5] {
        // Stays false, so a reset does not cut the hashing short; it only makes the result
        // ignored.
        const std::atomic<bool> cancel{false};
        const QString hash = QString::fromLatin1(XS::fileHash(path, &cancel));
        // An empty hash counts as a mismatch even though md5 is known to be filled here. Case is
        // ignored, so "AB12" matches "ab12".
        const bool valid = !hash.isEmpty() && hash.compare(md5, Qt::CaseInsensitive) == 0;
        if (self)
            XDispatch::runInContext(self.data(), [self, check, valid] {
                if (self)
                    self->onInstallerVerified(check, valid);
            });
    });
}

void XCoreAppUpdate::onInstallerVerified(int check, bool valid)
{
    // m_decided is already true by now, so the number and the state alone identify a stale result.
    if (check != m_check || m_state != StateChecking)
        return;
    if (valid) {
        qInfo() << "[UPDATE] installer has been downloaded:" << m_installerPath;
        setStatus(StatusNewVersionDownloaded);
        setState(StateDownloaded);
        return;
    }
    qWarning() << "[UPDATE] installer does not match its md5, removed:" << m_installerPath;
    Os::fileOps().removeFile(m_installerPath);
    setStatus(StatusNewVersionAvailable);
    setState(StateChecked);
}

void XCoreAppUpdate::onCheckStatus(int check, Status status)
{
    if (check != m_check || m_decided || m_state != StateChecking)
        return;
    m_decided = true;
    setStatus(status);
    // Only StatusUpToDate completes the check; StatusNetworkError, for one, ends in StateFailed.
    setState(status == StatusUpToDate ? StateCompleted : StateFailed);
}

bool XCoreAppUpdate::ensureFreeSpace(const QString &path, qint64 bytes)
{
    // The folder is made first, so that there is an existing path to ask the free space of.
    XS::makePath(path);
    qint64 available = Os::storage().bytesAvailable(path);
    if (available >= bytes)
        return true;
    // Only a directly connected handler can free room in time, since the space is measured again
    // as soon as emit returns. With 200 MiB free and 300 needed, a handler that frees 150 turns
    // the answer into true.
    emit freeSpaceRequired(bytes);
    available = Os::storage().bytesAvailable(path);
    if (available >= bytes)
        return true;
    emit downloadFailed(
        XDownloadError::NoSpace,
        QStringLiteral("free space required: %1, available: %2").arg(bytes).arg(available));
    return false;
}

void XCoreAppUpdate::startDownload(bool autoReschedule)
{
    // Checked before the old download is dropped, so a lack of space leaves a running download and
    // the state as they are.
    if (!ensureFreeSpace(XEnvironment::appPath(), kRequiredSpace))
        return;
    dropDownload();
    setState(StateDownloading);
    auto *download = new XFileDownload;
    // Stored before start(), since the handlers below act only on the download held here.
    m_download = download;
    // The application folder has been checked above; the installer needs no reserve of its own.
    download->setReservedSpace(0);
    download->setDownloadLimit(XNetworkContext::instance()->downloadLimit(), autoReschedule);
    download->setTimeout(kDownloadTimeoutMs);
    // Signals still queued from a download already dropped find another one held.
    connect(download, &XFileDownload::downloadFailed, this,
            [this, download](int code, const QString &reason) {
                if (download != m_download)
                    return;
                if (m_state == StateDownloading) {
                    qWarning() << "[FAIL] can't download from:"
                               << XNetworkCall::maskedUrl(m_downloadUrl) << "error:" << code << ":"
                               << reason;
                    emit downloadFailed(code, reason);
                    setState(StateFailed);
                }
                dropDownload();
            });
    connect(download, &XFileDownload::downloadCompleted, this, [this, download] {
        if (download != m_download)
            return;
        if (m_state == StateDownloading) {
            emit downloadCompleted();
            setState(StateDownloaded);
        }
        dropDownload();
    });
    connect(download, &XFileDownload::downloadProgress, this,
            [this, download](qlonglong received, qlonglong total) {
                if (download == m_download && m_state == StateDownloading)
                    emit downloadProgress(received, total);
            });
    download->start(m_downloadUrl, m_installerPath, m_md5, true);
}

void XCoreAppUpdate::stopDownload()
{
    dropDownload();
}

void XCoreAppUpdate::dropDownload()
{
    // Cleared before anything is emitted, so a stateChanged handler that calls stopDownload()
    // finds nothing left to drop.
    XFileDownload *download = std::exchange(m_download, nullptr);
    if (!download)
        return;
    // Only a download in progress falls back to StateUnknown; an outcome set before the call, such
    // as StateFailed or StateDownloaded, stays.
    if (m_state == StateDownloading)
        setState(StateUnknown);
    // Disconnected before stop(), so whatever stopping emits no longer reaches this object.
    download->disconnect(this);
    download->stop();
    // Deletion is deferred because this also runs inside handlers of the download's own signals,
    // where the sender must outlive the emission.
    download->deleteLater();
}

void XCoreAppUpdate::installUpdate(const QStringList &extraParams)
{
    setState(StateInstalling);
    QPointer<XCoreAppUpdate> self(this);
    // The path is handed over as onFound() left it, with no look at the file, so callers wait for
    // StateDownloaded first. What the product reports becomes the state directly.
    onInstallUpdate(m_installerPath, extraParams, [self](State state) {
        if (self)
            XDispatch::runInContext(self.data(), [self, state] {
                if (self)
                    self->setState(state);
            });
    });
}

bool XCoreAppUpdate::isDelayed() const
{
    // Any value but 0 counts as delayed: 60000 gives true, and so would a negative one.
    return XNetworkContext::instance()->downloadLimit()->msecsUntilAllowed() != 0;
}
