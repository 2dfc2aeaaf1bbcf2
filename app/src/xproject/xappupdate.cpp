#include "xappupdate.h"

#include "xservercall.h"
#include "xserverurl.h"

#include <os.h>
#include <osfileops.h>
#include <ossavefile.h>
#include <osstorage.h>
#include <xdispatch.h>
#include <xdownloaderror.h>
#include <xenvironment.h>
#include <xfiledownload.h>
#include <xnetworkcall.h>
#include <xplatform.h>
#include <xs.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <openssl/evp.h>

#include <memory>
#include <utility>

namespace {

const QString kCheckTag = QStringLiteral("tryCheckUpdate");
const QString kStartTag = QStringLiteral("delayDownload");
constexpr int kStartDelayMs = 100;
constexpr int kRetryDelayMs = 1000;
constexpr int kNewVersion = 9906;
constexpr qsizetype kSignatureSize = 64;
constexpr qsizetype kPublicKeySize = 32;

// The names of the hand-over in the program's folder.
const QString kAsideName = QStringLiteral("Prismlane.tmp");
const QString kCopyName = QStringLiteral("Prismlane.new");
// The download is copied in pieces of this size.
constexpr qsizetype kCopyStep = 1024 * 1024;

QByteArray fromBase64(const QString &text, qsizetype size)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == size ? decoded.decoded : QByteArray();
}

struct PKeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

// A name that stays inside the folder it is joined to.
bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Puts the program moved aside back at its place: renamed back, else copied back.
void restoreProgram(const QString &aside, const QString &program)
{
    if (Os::fileOps().renameFile(aside, program))
        return;
    if (QFile::copy(aside, program) && QFile::setPermissions(program, QFile::permissions(aside)))
        return;
    qWarning() << "[FAIL] can't put the program back:" << aside << "->" << program;
}

} // namespace

XAppUpdate::XAppUpdate(QObject *parent) : QObject(parent)
{
    m_dispatch = QSharedPointer<XDispatch>::create(QStringLiteral("XAppUpdate"));
}

XAppUpdate::~XAppUpdate()
{
    // A hand-over task still copies and calls back into this object.
    {
        std::unique_lock lock(m_handOverMutex);
        m_handOverEnded.wait(lock, [this] { return !m_handOverRunning; });
    }
    dropDownload();
    m_dispatch->cancelAll(false);
    // A check or start task running now still uses this object: wait for it.
    m_dispatch->flush();
    m_dispatch.reset();
}

void XAppUpdate::setStatus(Status status)
{
    if (m_status.exchange(status) != status)
        emit statusChanged();
}

// --- check cycle ----------------------------------------------------------------------------

void XAppUpdate::checkAppUpdate(const QStringList &serverList)
{
    m_serverIndex = 0;
    m_serverList = serverList;
    m_lastErrorCode = 0;
    m_lastErrorReason.clear();
    if (!isServerSetUp()) {
        // Not a failure: this installation has no server to ask.
        m_dispatch->cancel(nullptr, kCheckTag, false);
        qInfo() << "[OTA] no update server is set up: no check";
        return;
    }
    if (serverList.isEmpty()) {
        // A check of an earlier cycle that is still waiting would answer for this one.
        m_dispatch->cancel(nullptr, kCheckTag, false);
        setStatus(StatusUnknown);
        qWarning() << "[FAIL] fail to check update: no server";
        return;
    }
    tryCheckUpdate(0);
}

bool XAppUpdate::isServerSetUp() const
{
    return XServerUrl::OtaApi.isSetUp();
}

void XAppUpdate::tryCheckUpdate(int delayMs)
{
    // The task works on a copy: the list and the index belong to this thread.
    const QString server = m_serverList.value(m_serverIndex);
    m_md5RetryCount = 0;
    m_dispatch->postUniqueLater(nullptr, kCheckTag, delayMs, [this, server] {
        callCheckUpdate(server,
                        [this](int code, const QString &message) { onCheckResult(code, message); });
    });
}

void XAppUpdate::callCheckUpdate(const QString &serverName, const Handler &handler)
{
    setStatus(StatusUnknown);
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, this);
    const QString packageName =
        XEnvironment::envDeviceChoice(QStringLiteral("appupdate.token.main.") + serverName)
            .toString();
    const qint64 versionCode = qint64(XEnvironment::versionCode()) * 100;
    qInfo() << "version code:" << versionCode << "packageName:" << packageName;
    call->setParam(QStringLiteral("packageName"), packageName);
    call->setParam(QStringLiteral("versionCode"), versionCode);
    call->execute([this, handler](int code, const QString &message, const QJsonObject &reply) {
        onCheckReply(code, message, reply, handler);
    });
}

void XAppUpdate::onCheckReply(int code, const QString &message, const QJsonObject &reply,
                              const Handler &handler)
{
    qInfo() << "result code:" << code;
    if (code != kNewVersion) {
        handler(code, message);
        if (m_serverIndex != 0)
            endCycleWithoutOffer();
        return;
    }
    QString refusal;
    if (!takeOffer(offerOf(reply), &refusal)) {
        qWarning().noquote() << "[FAIL] update offer refused:" << refusal;
        if (m_serverIndex != 0)
            endCycleWithoutOffer();
        else
            setStatus(StatusOtherError);
        return;
    }
    if (m_serverIndex != 0) {
        // The cycle has moved on after a failed download: download from this server.
        qInfo() << "OTA start second download";
        postStart(kRetryDelayMs);
        return;
    }
    handler(kNewVersion, message);
}

bool XAppUpdate::takeOffer(const Offer &offer, QString *refusal)
{
    const QUrl url = downloadUrl(offer.downloadLink);
    if (url.isEmpty()) {
        *refusal = QStringLiteral("the link is neither https nor local: ") +
                   XNetworkCall::maskedUrl(QUrl(offer.downloadLink));
        return false;
    }
    if (!isNewerVersion(offer.versionName, XEnvironment::versionNumber())) {
        *refusal = QStringLiteral("version %1 is not newer than %2")
                       .arg(offer.versionName, XEnvironment::version());
        return false;
    }
    const QString name = downloadFileName(url, offer.versionName);
    if (name.isEmpty()) {
        *refusal = QStringLiteral("no plain file name in the download folder: ") +
                   XNetworkCall::maskedUrl(url);
        return false;
    }
    QString why;
    const QString folder = downloadFolder(QStringLiteral("update"), &why);
    if (folder.isEmpty()) {
        *refusal = why;
        return false;
    }
    m_downloadLink = offer.downloadLink;
    m_downloadUrl = url;
    m_versionName = offer.versionName;
    m_fileMd5 = offer.fileMd5;
    m_fileSignature = offer.fileSignature;
    m_downloadedFile = folder + QLatin1Char('/') + name;
    qInfo() << "m_downloadedFile: " << m_downloadedFile;
    // Looked at through the folder: a link at the name, or what another user put there, is
    // removed itself, never followed.
    switch (Os::fileOps().clearEntryAt(folder, name, nullptr)) {
    case OsFileOps::EntryKind::File:
        qInfo() << "update file has been downloaded. file:" << m_downloadedFile;
        Os::fileOps().removeFile(m_downloadedFile);
        break;
    case OsFileOps::EntryKind::Missing:
        break;
    default:
        Os::fileOps().removeEntryAt(folder, name);
        break;
    }
    return true;
}

void XAppUpdate::endCycleWithoutOffer()
{
    // Stopped by the user while the next server was asked: the stop ended the cycle.
    if (!m_download)
        return;
    // The answer's status tells the interface how the cycle ended. An answer that gives
    // none (unreadable, an HTTP failure, a refused offer) ends it as the download's failure:
    // the interface cannot tell that status from the one of a check just begun.
    if (status() == StatusUnknown)
        failCycle(m_lastErrorCode, m_lastErrorReason);
    else
        dropDownload();
}

void XAppUpdate::onCheckResult(int code, const QString &message)
{
    switch (code) {
    case 1:
        setStatus(StatusUpToDate);
        return;
    case kNewVersion:
        setStatus(StatusNewVersionAvailable);
        return;
    case 9901:
    case 9902:
    case 9903:
    case 9911:
    case 9999:
        setStatus(StatusOtherError);
        return;
    case -1:
    case -2:
    case -3:
    case -5:
    case -7:
        setStatus(StatusNetworkError);
        return;
    case -99:
        setStatus(StatusUnknownNetworkError);
        break;
    default:
        setStatus(StatusUnknown);
        break;
    }
    qWarning() << "[FAIL] fail to check update"
               << "error:" << code << ":" << message;
}

// --- download -------------------------------------------------------------------------------

bool XAppUpdate::ensureFreeSpace(const QString &folder, qint64 bytes)
{
    XS::makePath(folder);
    if (Os::storage().bytesAvailable(folder) >= bytes)
        return true;
    emit freeSpaceRequired(bytes);
    const qint64 available = Os::storage().bytesAvailable(folder);
    if (available >= bytes)
        return true;
    qWarning() << "[FAIL] free space required:" << bytes << "available:" << available;
    emit downloadFailed(XDownloadError::NoSpace,
                        QStringLiteral("free space required: %1").arg(bytes));
    return false;
}

void XAppUpdate::startDownload()
{
    // The hand-over needs the room in the program's folder, not in the download folder.
    if (!ensureFreeSpace(XEnvironment::appPath(), kRequiredSpace))
        return;
    dropDownload();
    auto *download = new XFileDownload;
    // Signals still queued from a download already dropped find another one held.
    connect(download, &XFileDownload::downloadFailed, this,
            [this, download](int code, const QString &reason) {
                if (download == m_download)
                    onDownloadFailed(code, reason);
            });
    connect(download, &XFileDownload::downloadCompleted, this,
            [this, download](const QString &path) {
                if (download == m_download)
                    onDownloadCompleted(path);
            });
    connect(download, &XFileDownload::downloadProgress, this,
            [this, download](qlonglong received, qlonglong total) {
                if (download == m_download)
                    emit downloadProgress(received, total);
            });
    {
        std::lock_guard lock(m_downloadMutex);
        m_download = download;
    }
    postStart(kStartDelayMs);
}

void XAppUpdate::postStart(int delayMs)
{
    const QUrl url = m_downloadUrl;
    const QString target = m_downloadedFile;
    const QString md5 = m_fileMd5;
    m_dispatch->postLater(nullptr, kStartTag, delayMs, [this, url, target, md5] {
        std::lock_guard lock(m_downloadMutex);
        if (m_download)
            m_download->start(url, target, md5, true);
    });
}

void XAppUpdate::onDownloadFailed(int code, const QString &reason)
{
    qWarning() << "[FAIL] can't download from" << XNetworkCall::maskedUrl(m_downloadUrl)
               << ", error:" << code << ":" << reason;
    if (code == XDownloadError::InvalidArgument && reason == XDownloadError::kInvalidMd5 &&
        m_md5RetryCount < kMaxMd5Retries) {
        ++m_md5RetryCount;
        qInfo() << "OTA download retry: " << m_md5RetryCount;
        postStart(kRetryDelayMs);
        return;
    }
    if (code != XDownloadError::Aborted && m_serverIndex + 1 < m_serverList.size()) {
        ++m_serverIndex;
        m_lastErrorCode = code;
        m_lastErrorReason = reason;
        qInfo() << "OTA start second checkupdate";
        // The download is kept for the next server's start.
        tryCheckUpdate(kRetryDelayMs);
        return;
    }
    failCycle(code, reason);
}

void XAppUpdate::failCycle(int code, const QString &reason)
{
    dropDownload();
    if (code == XDownloadError::Aborted)
        emit downloadFailed(XDownloadError::Aborted, reason);
    else if (m_serverIndex != 0)
        emit downloadFailed(m_lastErrorCode, m_lastErrorReason);
    else
        emit downloadFailed(code, reason);
}

void XAppUpdate::onDownloadCompleted(const QString &path)
{
    // The download names the file it made (another name when the target could not be freed).
    m_downloadedFile = path;
    dropDownload();
    emit downloadCompleted();
}

void XAppUpdate::stopDownload()
{
    dropDownload();
}

void XAppUpdate::dropDownload()
{
    XFileDownload *download = nullptr;
    {
        std::lock_guard lock(m_downloadMutex);
        download = std::exchange(m_download, nullptr);
    }
    if (!download)
        return;
    download->disconnect(this);
    download->stop();
    download->deleteLater();
}

// --- hand-over ------------------------------------------------------------------------------

bool XAppUpdate::copyDownloadedFile()
{
    const QString folder = XEnvironment::appPath();
    const QString program =
        folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (!QFileInfo(program).isFile()) {
        qWarning() << "[FAIL] file does not exist:" << program;
        return false;
    }
    {
        std::lock_guard lock(m_handOverMutex);
        if (m_handingOver)
            return true;
        m_handingOver = true;
        m_handOverRunning = true;
    }
    const QString source = m_downloadedFile;
    const QString key = XEnvironment::env(QStringLiteral("trust.appupdate.public-key")).toString();
    const QString signature = m_fileSignature;
    const QString copyPath = folder + QLatin1Char('/') + kCopyName;
    // Copying and checking a file of a hundred megabytes takes seconds: off the interface's
    // thread, the outcome back on this one. The destructor waits for the task.
    XDispatch::runInBackground(this, [this, source, program, copyPath, signature, key] {
        const CopyResult result = writeCheckedCopy(source, program, copyPath, signature, key);
        // Whatever the outcome, the download has served: removing a file this large takes
        // a while too.
        if (!source.isEmpty() && QFileInfo::exists(source))
            Os::fileOps().removeFile(source);
        XDispatch::runInContext(this, [this, source, program, copyPath, result] {
            finishHandOver(result, source, program, copyPath);
        });
        std::lock_guard lock(m_handOverMutex);
        m_handOverRunning = false;
        m_handOverEnded.notify_all();
    });
    return true;
}

bool XAppUpdate::isHandingOver() const
{
    std::lock_guard lock(m_handOverMutex);
    return m_handingOver;
}

XAppUpdate::CopyResult XAppUpdate::writeCheckedCopy(const QString &source, const QString &program,
                                                    const QString &copyPath,
                                                    const QString &signature, const QString &key)
{
    QFile in(source);
    if (source.isEmpty() || !Os::fileOps().openFile(in, QIODevice::ReadOnly))
        return CopyResult::Unreadable;
    const auto removeCopy = [&copyPath] {
        if (QFileInfo::exists(copyPath))
            Os::fileOps().removeFile(copyPath);
    };

    // The private copy, whole and on disk before anything is moved; it runs as the program
    // did. Copied in steps: the download is never held in memory.
    {
        OsSaveFile copy(copyPath);
        if (!copy.open()) {
            qWarning() << "[FAIL] can't write the update beside the program:" << copyPath
                       << copy.errorString();
            return CopyResult::NotWritten;
        }
        QByteArray buffer(kCopyStep, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), buffer.size());
            if (got < 0)
                return CopyResult::Unreadable;
            if (got == 0)
                break;
            if (!copy.write(buffer.constData(), got)) {
                qWarning() << "[FAIL] can't write the update beside the program:" << copyPath
                           << copy.errorString();
                return CopyResult::NotWritten;
            }
        }
        if (!copy.commit()) {
            qWarning() << "[FAIL] can't write the update beside the program:" << copyPath
                       << copy.errorString();
            return CopyResult::NotWritten;
        }
    }
    if (!QFile::setPermissions(copyPath, QFile::permissions(program))) {
        qWarning() << "[FAIL] can't write the update beside the program:" << copyPath
                   << "permissions not set";
        removeCopy();
        return CopyResult::NotWritten;
    }

    // Checked on the copy, mapped rather than read: the bytes checked are the bytes installed,
    // whatever happens to the file in the user's download folder meanwhile.
    QFile written(copyPath);
    if (!written.open(QIODevice::ReadOnly)) {
        removeCopy();
        return CopyResult::NotWritten;
    }
    const qint64 size = written.size();
    const uchar *mapped = size > 0 ? written.map(0, size) : nullptr;
    if (size > 0 && !mapped) {
        removeCopy();
        return CopyResult::NotWritten;
    }
    const bool valid = isSignatureValid(
        QByteArrayView(reinterpret_cast<const char *>(mapped), mapped ? size : 0), signature, key);
    if (mapped)
        written.unmap(const_cast<uchar *>(mapped));
    written.close();
    if (!valid) {
        removeCopy();
        return CopyResult::Refused;
    }
    return CopyResult::Checked;
}

void XAppUpdate::finishHandOver(CopyResult result, const QString &source, const QString &program,
                                const QString &copyPath)
{
    {
        std::lock_guard lock(m_handOverMutex);
        m_handingOver = false;
    }
    if (result == CopyResult::Refused) {
        const QString key =
            XEnvironment::env(QStringLiteral("trust.appupdate.public-key")).toString();
        const QString why = m_fileSignature.isEmpty() ? QStringLiteral("no signature")
                            : fromBase64(key, kPublicKeySize).isEmpty()
                                ? QStringLiteral("no valid update key")
                                : QStringLiteral("signature does not match");
        qWarning().noquote() << "[FAIL] update file refused:" << why << "- removed:" << source;
        // The file is gone: an offer taken again downloads it anew.
        setStatus(StatusSignatureInvalid);
        emit downloadFailed(XDownloadError::Refused, why);
        return;
    }
    if (result == CopyResult::Checked && putCopyInPlace(copyPath, program))
        qDebug().noquote() << QStringLiteral("copy ") + source + QStringLiteral(" to ") + program;
    else
        qWarning() << "[FAIL] fail to copy" << source << "to" << program;
    if (QFileInfo::exists(copyPath))
        Os::fileOps().removeFile(copyPath);
    XPlatform::restartApplication(false, program);
}

bool XAppUpdate::putCopyInPlace(const QString &copyPath, const QString &program)
{
    const QString folder = QFileInfo(program).absolutePath();
    const QString aside = XS::renamePath(program, folder + QLatin1Char('/') + kAsideName);
    if (aside.isEmpty())
        return false;
    if (!Os::fileOps().renameFile(copyPath, program)) {
        qWarning() << "[FAIL] can't put the update in place:" << program;
        restoreProgram(aside, program);
        return false;
    }
    return true;
}

// --- readers --------------------------------------------------------------------------------

XAppUpdate::Offer XAppUpdate::offerOf(const QJsonObject &reply)
{
    const QJsonObject list = reply.value(QLatin1String("getUpdateList")).toObject();
    const auto text = [&list](const char *name) {
        return XS::jsonToString(list.value(QLatin1String(name)), QString());
    };
    return Offer{text("versionName"), text("downloadLink"), text("fileMd5"), text("fileSignature")};
}

QUrl XAppUpdate::downloadUrl(const QString &link)
{
    const QUrl url(QUrl::fromPercentEncoding(link.toUtf8()), QUrl::TolerantMode);
    return XNetworkCall::isAllowedServerUrl(url) ? url : QUrl();
}

QString XAppUpdate::plainFileName(const QUrl &url)
{
    // The segment is cut before decoding, so an encoded separator stays inside the name and
    // makes it refused.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString name =
        QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    return isPlainName(name) ? name : QString();
}

QString XAppUpdate::downloadFileName(const QUrl &url, const QString &versionName)
{
    QString name = plainFileName(url);
    if (name.isEmpty())
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    if (suffix.isEmpty())
        name += (name.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + versionName;
    else
        name.replace(suffix, versionName + QLatin1Char('.') + suffix, Qt::CaseSensitive);
    return isPlainName(name) ? name : QString();
}

QString XAppUpdate::downloadFolder(const QString &kind, QString *why)
{
    const QString home = XEnvironment::homePath();
    if (home.isEmpty()) {
        *why = QStringLiteral("no home data folder for downloads");
        return {};
    }
    const QString downloads = home + QStringLiteral("/downloads");
    // A folder of this user's own that others may use is made this user's alone again, so
    // that nothing can be put in it from now on.
    QString reason;
    if (!OsFileOps::makeOwnPrivateFolder(downloads, &reason)) {
        *why = QStringLiteral("no folder of this user's own for downloads: %1 (%2)")
                   .arg(downloads, reason);
        return {};
    }
    // What was put there before (a link, another user's folder) is removed, not followed.
    if (!Os::fileOps().makeFolderAt(downloads, kind, &reason)) {
        *why = QStringLiteral("no folder of this user's own for downloads: %1").arg(reason);
        return {};
    }
    return downloads + QLatin1Char('/') + kind;
}

bool XAppUpdate::isNewerVersion(const QString &text, const QVersionNumber &running)
{
    // The whole text, nothing around it (the reader skips leading blanks).
    qsizetype suffix = -1;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (version.isNull() || suffix != text.size() || !text.front().isDigit())
        return false;
    return QVersionNumber::compare(version.normalized(), running.normalized()) > 0;
}

bool XAppUpdate::isSignatureValid(QByteArrayView data, const QString &signature,
                                  const QString &publicKey)
{
    const QByteArray sig = fromBase64(signature, kSignatureSize);
    const QByteArray raw = fromBase64(publicKey, kPublicKeySize);
    if (sig.isEmpty() || raw.isEmpty())
        return false;
    const std::unique_ptr<EVP_PKEY, PKeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.constData()),
        size_t(raw.size())));
    const std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()),
                            size_t(sig.size()),
                            reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size())) == 1;
}
