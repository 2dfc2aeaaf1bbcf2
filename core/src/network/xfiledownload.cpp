#include "xfiledownload.h"

#include "xdownloaderror.h"
#include "xdownloadlimit.h"
#include "xhttpdownloadprotocol.h"
#include "xnetworkcall.h"
#include "xnetworkcontext.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>
#include <osstorage.h>
#include <xdispatch.h>
#include <xdispatch_p.h>
#include <xs.h>

#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <limits>

namespace {

const QLatin1String kStartTag("download.start");
const QLatin1String kStopTag("download.stop");
const QLatin1String kTimeoutTag("download.timeout");
const QLatin1String kSaveTag("download.save");
const QLatin1String kRescheduleTag("download.reschedule");
const QLatin1String kResumeTag("download.resume");

// A file's folder and name, for the steps that use an entry through its folder.
struct Entry
{
    QString folder;
    QString name;
};
Entry entryOf(const QString &path)
{
    const QFileInfo info(path);
    return {info.absolutePath(), info.fileName()};
}
const QLatin1String kTagPrefix("download.");

constexpr int kRangeNotSatisfiable = 416;

QString abortedText()
{
    return QStringLiteral("download aborted");
}

qint64 saturatedSum(qint64 a, qint64 b)
{
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    return a + b;
}

} // namespace

void XFileDownload::WriteLock::acquire()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_free; });
    m_free = false;
}

void XFileDownload::WriteLock::release()
{
    std::lock_guard lock(m_mutex);
    m_free = true;
    m_cv.notify_all();
}

XFileDownload::XFileDownload(QObject *parent) : XFileDownload(ProtocolFactory(), parent) {}

XFileDownload::XFileDownload(ProtocolFactory factory, QObject *parent)
    : QObject(parent),
      m_dispatch(QSharedPointer<XDispatch>::create(XNetworkContext::instance()->dispatch())),
      m_factory(std::move(factory)), m_reservedSpace(XDownloadLimit::storageReserve())
{
    if (!m_factory)
        m_factory = [](XFileDownload *) { return new XHttpDownloadProtocol; };
}

XFileDownload::~XFileDownload()
{
    stop();
    m_dispatch->flush(nullptr, [this] {
        disconnectLimit();
        releaseProtocol();
        closeFile();
    });
    // What is still queued (an MD5 result) would find this object gone.
    m_dispatch->cancelAll(true);
}

void XFileDownload::start(const QUrl &url, const QString &targetPath, const QString &md5,
                          bool resume)
{
    stop();
    m_dispatch->post(nullptr, kStartTag, [this, url, targetPath, md5, resume] {
        onStartTask(url, targetPath, md5, resume);
    });
}

void XFileDownload::stop()
{
    m_dispatch->cancel(nullptr, kTagPrefix, true);
    m_dispatch->post(nullptr, kStopTag, [this] {
        m_waitingForWindow = false;
        fail(XDownloadError::Aborted, abortedText());
    });
}

void XFileDownload::setDownloadLimit(XDownloadLimit *limit, bool reschedule)
{
    m_dispatch->post(nullptr, QString(), [this, limit, reschedule] {
        disconnectLimit();
        m_limit = limit;
        m_rescheduleOnLimit = reschedule;
        if (m_protocol)
            m_protocol->setDownloadLimit(limit);
        connectLimit();
    });
}

void XFileDownload::setReservedSpace(qint64 bytes)
{
    m_reservedSpace.store(bytes);
}

void XFileDownload::setMaxSize(qint64 bytes)
{
    m_maxSize.store(std::max<qint64>(bytes, 0));
}

bool XFileDownload::withinMaxSize(qint64 total)
{
    const qint64 max = m_maxSize.load();
    if (max <= 0 || total <= max)
        return true;
    qWarning() << "[FAIL] download larger than" << max
               << "bytes:" << XNetworkCall::maskedUrl(m_url);
    fail(XDownloadError::Aborted, QStringLiteral("file larger than %1 bytes").arg(max));
    // Nothing of it is kept to resume.
    removePartFile();
    return false;
}

void XFileDownload::setTimeout(int ms)
{
    m_timeout.store(ms);
    m_dispatch->post(nullptr, QString(), [this, ms] {
        if (m_running.load() && !m_aborted.load())
            armTimer(ms);
    });
}

QFile *XFileDownload::openFile(const QString &path)
{
    auto *file = new QFile;
    // Through its folder, never through a link (a link there, or another user's file, gives
    // way to a new file of this user's own). Unbuffered: a full volume shows at the write
    // that meets it, not at a later close.
    const Entry entry = entryOf(path);
    QString why;
    if (!Os::fileOps().openFileAt(*file, entry.folder, entry.name, &why)) {
        qWarning().noquote() << QStringLiteral("[FAIL] can't open file %1: %2").arg(path, why);
        delete file;
        return nullptr;
    }
    return file;
}

QString XFileDownload::computeHash(const QString &path, qint64 total,
                                   const std::atomic<bool> &cancel,
                                   const std::function<void(double)> &progress)
{
    Q_UNUSED(total);
    return QString::fromLatin1(XS::fileHash(path, &cancel, progress));
}

qint64 XFileDownload::now()
{
    // Monotonic: a change of the system time must not make the rate jump.
    return Os::clock().monotonicMs();
}

void XFileDownload::onStartTask(const QUrl &url, const QString &targetPath, const QString &md5,
                                bool resume)
{
    m_running.store(true);
    m_aborted.store(false);
    m_waitingForWindow = false;
    m_url = url;
    m_targetPath = targetPath;
    m_md5 = md5;

    if (!url.isValid()) {
        fail(XDownloadError::InvalidArgument,
             QStringLiteral("source url is invalid: ") + XNetworkCall::maskedUrl(url));
        return;
    }
    if (targetPath.isEmpty()) {
        fail(XDownloadError::InvalidArgument, QStringLiteral("target path is empty"));
        return;
    }
    if (m_limit && m_limit->msecsUntilAllowed() != 0) {
        // As during the transfer: without rescheduling, the limit is a failure.
        if (m_rescheduleOnLimit)
            reschedule();
        else
            fail(XDownloadError::DownloadLimit, QStringLiteral("violate download limit"));
        return;
    }
    m_silent = false;
    m_protocol = m_factory(this);
    if (m_protocol->requiresNetwork() && !XNetworkContext::instance()->isAccessible()) {
        fail(XDownloadError::NetworkNotAccessible, QStringLiteral("network is not accessable"));
        releaseProtocol();
        return;
    }

    const QFileInfo part(targetPath + QStringLiteral(".download"));
    XS::makePath(part.absolutePath());
    m_startTime = now();
    m_startOffset = 0;
    m_partPath = part.absoluteFilePath();
    // Only a part file of this user's own is resumed; a link at its name (never followed) and
    // anything else that is not one is removed.
    const Entry entry = entryOf(m_partPath);
    qint64 partSize = 0;
    switch (Os::fileOps().clearEntryAt(entry.folder, entry.name, &partSize)) {
    case OsFileOps::EntryKind::File:
        if (resume)
            m_startOffset = partSize;
        else
            Os::fileOps().removeEntryAt(entry.folder, entry.name);
        break;
    case OsFileOps::EntryKind::Missing:
        break;
    default:
        Os::fileOps().removeEntryAt(entry.folder, entry.name);
        break;
    }
    m_bytesReceived.store(-1);
    m_bytesTotal.store(-1);

    if (m_limit)
        m_protocol->setDownloadLimit(m_limit);
    m_protocol->setMaxSize(m_maxSize.load());
    QObject *worker = static_cast<QObject *>(m_dispatch->worker());
    connect(m_protocol, &XFileDownloadProtocol::started, worker,
            [this](qlonglong offset, qlonglong total) { onStarted(offset, total); });
    connect(m_protocol, &XFileDownloadProtocol::readyRead, worker, [this] { onReadyRead(); });
    connect(m_protocol, &XFileDownloadProtocol::finished, worker,
            [this](int error, const QString &reason) { onFinished(error, reason); });
    // Armed first, so a protocol that ends at once leaves no timer behind.
    armTimer(2 * qint64(m_timeout.load()));
    m_protocol->start(url, m_startOffset);
}

void XFileDownload::onStarted(qint64 offset, qint64 total)
{
    if (!m_running.load() || m_aborted.load())
        return;
    if (!withinMaxSize(total))
        return;
    // The whole file must fit, also when resuming.
    if (!ensureFreeSpace(saturatedSum(std::max<qint64>(total, 0), m_reservedSpace.load())))
        return;
    if (offset > 0)
        qInfo() << "resume download" << m_targetPath << "from" << offset;
    m_bytesReceived.store(offset);
    m_bytesTotal.store(total);
    // The rate counts what this run moves, from where its data begins.
    m_startOffset = offset;
}

bool XFileDownload::ensureFreeSpace(qint64 bytes)
{
    const QString folder = QFileInfo(m_targetPath).absolutePath();
    XS::makePath(folder);
    qint64 available = Os::storage().bytesAvailable(folder);
    if (available >= bytes)
        return true;
    emit freeSpaceRequired(bytes);
    // A receiver on this thread may have made room.
    available = Os::storage().bytesAvailable(folder);
    if (available >= bytes)
        return true;
    qWarning() << "[FAIL] free space required:" << bytes << "available:" << available;
    fail(XDownloadError::NoSpace,
         QStringLiteral("free space required: %1, available: %2").arg(bytes).arg(available));
    return false;
}

void XFileDownload::onReadyRead()
{
    pace();
    if (m_running.load() && !m_aborted.load())
        armTimer(m_timeout.load());
}

void XFileDownload::pace()
{
    if (m_aborted.load() || !m_running.load() || !m_protocol)
        return;
    if (!m_limit || m_bytesReceived.load() < 0) {
        saveDownload();
        return;
    }
    const qint64 delay =
        m_limit->throttleDelay(now() - m_startTime, m_bytesReceived.load() - m_startOffset);
    if (delay < 0) {
        if (m_rescheduleOnLimit)
            reschedule();
        else
            fail(XDownloadError::DownloadLimit, QStringLiteral("violate download limit"));
        return;
    }
    m_dispatch->cancel(nullptr, kSaveTag);
    if (delay < 1)
        saveDownload();
    else
        m_dispatch->postLater(nullptr, kSaveTag, delay, [this] { saveDownload(); });
}

void XFileDownload::saveDownload()
{
    if (m_aborted.load() || !m_running.load() || !m_protocol)
        return;
    const QByteArray data = m_protocol->read();
    if (data.isEmpty())
        return;
    if (m_bytesReceived.load() < 0)
        m_bytesReceived.store(0);
    // A file that announced no size (or another one) is stopped as it passes the bound.
    if (!withinMaxSize(saturatedSum(m_bytesReceived.load(), data.size())))
        return;
    if (!m_file) {
        m_file = openFile(m_partPath);
        if (!m_file) {
            qWarning() << "[FAIL] can't open file:" << m_partPath;
            fail(XDownloadError::FileError, QStringLiteral("can't open file"));
            return;
        }
        // The part file holds exactly the bytes before the write position: a server that
        // ignored the range restarts it at 0 and leaves no stale tail; a position past its end
        // would leave a hole.
        const qint64 at = m_bytesReceived.load();
        const qint64 size = m_file->size();
        if (at > size || (size != at && !m_file->resize(at)) || !m_file->seek(at)) {
            qWarning() << "[FAIL] can't seek file:" << m_partPath << "to:" << at;
            fail(XDownloadError::FileError, QStringLiteral("can't seek file"));
            return;
        }
    }
    if (m_file->write(data) != data.size()) {
        qWarning() << "[FAIL] can't write file:" << m_partPath;
        fail(XDownloadError::FileError, QStringLiteral("can't write file"));
        return;
    }
    m_bytesReceived.fetch_add(data.size());
    emit downloadProgress(m_bytesReceived.load(), m_bytesTotal.load(), false);
}

void XFileDownload::onFinished(int error, const QString &reason)
{
    armTimer(0);
    onProtocolFinished(error, reason);
}

void XFileDownload::onProtocolFinished(int error, const QString &reason)
{
    // Paced bytes still wait in the protocol.
    if (error == 0 && m_protocol && !m_protocol->isComplete()) {
        m_dispatch->cancel(nullptr, kSaveTag);
        saveDownload();
    }
    const bool wasRunning = m_running.exchange(false);
    closeFile();
    releaseProtocol();
    if (!wasRunning || m_silent)
        return;
    if (error == kRangeNotSatisfiable || error == XDownloadError::FileError)
        removePartFile();
    if (error != 0) {
        // The reason goes on to the owner's log lines and the interface: masked here once.
        const QString masked = XNetworkCall::maskedText(reason, m_url);
        qWarning() << "[FAIL] download failed, error:" << error << ":" << masked << ":"
                   << XNetworkCall::maskedUrl(m_url) << "->" << m_targetPath;
        emit downloadFailed(error, masked);
        return;
    }
    qInfo() << "[DOWNLOADED]" << XNetworkCall::maskedUrl(m_url) << "->" << m_targetPath;
    const Entry part = entryOf(m_partPath);
    if (Os::fileOps().clearEntryAt(part.folder, part.name, nullptr) != OsFileOps::EntryKind::File) {
        // An empty file never had data to open the part file with.
        QFile *file = openFile(m_partPath);
        if (!file) {
            qWarning() << "[FAIL] can't open file:" << m_partPath;
            emit downloadFailed(XDownloadError::FileError, QStringLiteral("can't open file"));
            return;
        }
        delete file;
    }
    if (m_md5.isEmpty()) {
        finishDownload();
        return;
    }
    if (m_aborted.load()) {
        emit downloadFailed(XDownloadError::Aborted, abortedText());
        return;
    }
    m_writeLock.acquire();
    m_verifying.store(true);
    const QString path = m_partPath;
    const qint64 total = m_bytesTotal.load();
    XDispatch::runInBackground(this, [this, path, total] {
        const QString hash = computeHash(path, total, m_aborted, [this](double done) {
            if (done < 1.0)
                emit downloadProgress(m_bytesReceived.load(), m_bytesTotal.load(), true);
        });
        const bool cancelled = m_aborted.load();
        // Posted while the lock is held: a failure step (and so the destructor) waits for it,
        // and nothing here touches the download after the release.
        m_dispatch->post(nullptr, kResumeTag,
                         [this, hash, cancelled] { onVerified(hash, cancelled); });
        m_writeLock.release();
    });
}

void XFileDownload::onVerified(const QString &hash, bool cancelled)
{
    // A failure step during the check has reported the run already.
    if (!m_verifying.exchange(false))
        return;
    // Hexadecimal digits have no case.
    if (!hash.isEmpty() && hash.compare(m_md5, Qt::CaseInsensitive) == 0) {
        qInfo() << "[VERIFIED]" << m_targetPath;
        finishDownload();
        return;
    }
    if (cancelled) {
        emit downloadFailed(XDownloadError::Aborted, abortedText());
        return;
    }
    removePartFile();
    qWarning() << "[FAIL] fail to verify file:" << m_targetPath << "expect-md5:" << m_md5
               << "got-md5:" << hash;
    emit downloadFailed(XDownloadError::InvalidArgument, QString(XDownloadError::kInvalidMd5));
}

void XFileDownload::finishDownload()
{
    const QString path = XS::renamePath(m_partPath, m_targetPath);
    if (path.isEmpty())
        emit downloadFailed(XDownloadError::InvalidArgument, QStringLiteral("can't rename file"));
    else
        emit downloadCompleted(path);
}

void XFileDownload::onLimitSettingChanged()
{
    // Only a run that is out (transferring, verifying or waiting for its window) follows it.
    const bool verifying = m_verifying.load();
    if (!m_running.load() && !verifying && !m_waitingForWindow)
        return;
    if (m_limit->msecsUntilAllowed() == 0 && (verifying || (m_protocol && m_protocol->isRunning())))
        return;
    if (m_rescheduleOnLimit)
        reschedule();
    else
        fail(XDownloadError::DownloadLimit, QStringLiteral("violate download limit"));
}

void XFileDownload::onLimitBytesPerSecChanged()
{
    m_startTime = now();
    if (m_bytesReceived.load() >= 0)
        m_startOffset = m_bytesReceived.load();
    if (m_protocol)
        m_protocol->setDownloadLimit(m_limit);
}

void XFileDownload::reschedule()
{
    m_dispatch->cancel(nullptr, kTagPrefix, true);
    m_dispatch->post(nullptr, QString(), [this] {
        // Ends the run without a signal; the part file stays for the next one.
        m_silent = true;
        fail(XDownloadError::Aborted, abortedText());
        const qint64 wait = m_limit ? m_limit->msecsUntilAllowed() : 0;
        m_waitingForWindow = true;
        m_dispatch->postLater(nullptr, kRescheduleTag, wait,
                              [this, url = m_url, target = m_targetPath, md5 = m_md5] {
                                  m_waitingForWindow = false;
                                  start(url, target, md5, true);
                              });
    });
}

void XFileDownload::fail(int code, const QString &reason)
{
    // A run fails once; from here on an MD5 check stops early.
    if (m_aborted.exchange(true))
        return;
    closeFile();
    if (code == kRangeNotSatisfiable || code == XDownloadError::FileError)
        removePartFile();
    // Waits for a running MD5 check to see the flag and hand over its result.
    m_writeLock.acquire();
    m_writeLock.release();
    bool report = false;
    if (m_running.exchange(false)) {
        // Its own finished then finds the download no longer running.
        if (m_protocol)
            m_protocol->abort();
        releaseProtocol();
        report = true;
    } else if (m_verifying.exchange(false)) {
        report = true;
    }
    if (report && code != 0 && !m_silent)
        emit downloadFailed(code, reason);
}

void XFileDownload::armTimer(qint64 ms)
{
    m_dispatch->cancel(nullptr, kTimeoutTag);
    if (ms >= 1)
        m_dispatch->postLater(nullptr, kTimeoutTag, ms, [this] {
            fail(XDownloadError::Timeout, QStringLiteral("download timeouted"));
        });
}

void XFileDownload::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    delete m_file;
    m_file = nullptr;
}

void XFileDownload::releaseProtocol()
{
    if (!m_protocol)
        return;
    m_protocol->disconnect(static_cast<QObject *>(m_dispatch->worker()));
    m_protocol->deleteLater();
    m_protocol = nullptr;
}

void XFileDownload::removePartFile()
{
    if (m_partPath.isEmpty())
        return;
    // The part file's name itself: a link there goes, never what it leads to.
    const Entry entry = entryOf(m_partPath);
    Os::fileOps().removeEntryAt(entry.folder, entry.name);
}

void XFileDownload::connectLimit()
{
    if (!m_limit)
        return;
    QObject *worker = static_cast<QObject *>(m_dispatch->worker());
    m_limitSettingConnection = connect(m_limit, &XDownloadLimit::settingChanged, worker,
                                       [this] { onLimitSettingChanged(); });
    m_limitRateConnection = connect(m_limit, &XDownloadLimit::bytesPerSecChanged, worker,
                                    [this] { onLimitBytesPerSecChanged(); });
}

void XFileDownload::disconnectLimit()
{
    disconnect(m_limitSettingConnection);
    disconnect(m_limitRateConnection);
    m_limitSettingConnection = {};
    m_limitRateConnection = {};
}
