/*
 * Runs a chain from a server check to a signal with a game name and page link. checkNotify posts a
 * task that sends the request; onCheckReply vets the offer and stores its URL, version and target
 * path in members; tryCheckNotify then calls startDownload, which reads those members. A finished
 * download is read back, its page link checked, its version saved and the signal emitted. The
 * saved version feeds the next request. The held download pointer is shared with the dispatcher
 * thread and is touched by the start task only under the mutex.
 */
#include "mccsnotify.h"

#include "xappupdate.h"
#include "xservercall.h"
#include "xserverurl.h"

#include <context.h>
#include <os.h>
#include <osfileops.h>
#include <osstorage.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xfiledownload.h>
#include <xnetworkcall.h>
#include <xs.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QtDebug>
#include <QVersionNumber>

#include <utility>

namespace {

const QString kCheckTag = QStringLiteral("tryCheckNotify");
const QString kStartTag = QStringLiteral("delayDownload");
constexpr int kStartDelayMs = 100;
constexpr int kNewAnnouncement = 9906;
const QString kDefaultVersion = QStringLiteral("1.0.0.0");

// The letter is part of two keys, the stored version's setting and the package name's lookup, so
// changing it loses the stored version and the lookup together. A value other than ModelX gives
// "k".
QString letterOf(MCCSNotify::NotifyType type)
{
    return type == MCCSNotify::ModelX ? QStringLiteral("x") : QStringLiteral("k");
}

// The setting that holds the version of the last announcement handled.
QString versionSetting(MCCSNotify::NotifyType type)
{
    return QStringLiteral("mccs.notify.") + letterOf(type);
}

} // namespace

MCCSNotify::MCCSNotify(QObject *parent) : QObject(parent)
{
    m_dispatch = QSharedPointer<XDispatch>::create(QStringLiteral("MCCSNotify"));
    m_context = Context::instance();
}

// The order matters: with the download dropped first, a start task that still gets to run finds a
// null pointer and does nothing. Only then are waiting tasks cancelled and a running one waited
// for.
MCCSNotify::~MCCSNotify()
{
    dropDownload();
    m_dispatch->cancelAll(false);
    // A check or start task running now still uses this object: wait for it.
    m_dispatch->flush();
    m_dispatch.reset();
}

// The type is set back to ModelK here, so the version read and later stored is that of
// "mccs.notify.k".
void MCCSNotify::checkNotify(const QStringList &serverList)
{
    m_serverIndex = 0;
    m_serverList = serverList;
    m_notifyType = ModelK;
    if (!XServerUrl::OtaApi.isSetUp()) {
        // Not a failure: this installation has no server to ask.
        qInfo() << "[MCCSNotify] no update server is set up: no check";
        return;
    }
    if (serverList.isEmpty()) {
        qWarning() << "[FAIL] fail to check notify: no server";
        return;
    }
    // The task works on copies: these members belong to this thread.
    const QString server = m_serverList.value(m_serverIndex);
    const NotifyType type = m_notifyType;
    m_dispatch->postUniqueLater(nullptr, kCheckTag, 0, [this, type, server] {
        callCheckNotify(type, server, [this](int code, const QString &message) {
            tryCheckNotify(code, message);
        });
    });
}

// Runs in the check task. For ModelK and the server "world" the package name is looked up under
// "notify.series-k.world".
void MCCSNotify::callCheckNotify(NotifyType type, const QString &serverName, const Handler &handler)
{
    auto call = QSharedPointer<XServerCall>::create(XServerUrl::OtaApi, this);
    const QString packageName =
        XEnvironment::envDeviceChoice(QStringLiteral("notify.series-") + letterOf(type) +
                                      QLatin1Char('.') + serverName)
            .toString();
    const qint64 versionCode =
        versionCodeOf(m_context->setting(versionSetting(type), kDefaultVersion).toString());
    qInfo() << "[MCCSNotify] callCheckNotify packageName:" << packageName
            << "version code:" << versionCode;
    call->setParam(QStringLiteral("packageName"), packageName);
    call->setParam(QStringLiteral("versionCode"), versionCode);
    // The signed request's own "apiversion" replaces this one on the wire.
    call->setHeader(QStringLiteral("Action"), QStringLiteral("CheckAndroidVerInfo"));
    call->setHeader(QStringLiteral("APIVersion"), QStringLiteral("1.0"));
    call->execute([this, handler](int code, const QString &message, const QJsonObject &reply) {
        onCheckReply(code, message, reply, handler);
    });
}

// Passes codes other than 9906 straight to the handler. A refused offer returns without calling
// it, so no download starts.
void MCCSNotify::onCheckReply(int code, const QString &message, const QJsonObject &reply,
                              const Handler &handler)
{
    qInfo() << "[MCCSNotify] result code:" << code;
    if (code != kNewAnnouncement) {
        handler(code, message);
        return;
    }
    const XAppUpdate::Offer offer = XAppUpdate::offerOf(reply);
    const QUrl url = XAppUpdate::downloadUrl(offer.downloadLink);
    const QString name = XAppUpdate::plainFileName(url);
    if (url.isEmpty() || name.isEmpty()) {
        qWarning() << "[FAIL] announcement refused, the link is not https or names no plain file:"
                   << XNetworkCall::maskedUrl(QUrl(offer.downloadLink));
        return;
    }
    QString why;
    const QString folder = XAppUpdate::downloadFolder(QStringLiteral("announcement"), &why);
    if (folder.isEmpty()) {
        qWarning().noquote() << "[FAIL] announcement refused:" << why;
        return;
    }
    // Stored only once the link, the name and the folder have passed, so a refused offer leaves
    // the previous one whole. A link path ending in "/news.json" gives a target ending in
    // "/downloads/announcement/news.json".
    m_downloadLink = offer.downloadLink;
    m_downloadUrl = url;
    m_versionName = offer.versionName;
    m_downloadedFile = folder + QLatin1Char('/') + name;
    // Looked at through the folder: a link at the name, or what another user put there, is
    // removed itself, never followed.
    switch (Os::fileOps().clearEntryAt(folder, name, nullptr)) {
    case OsFileOps::EntryKind::File:
        m_context->urlFileDelete(QUrl::fromLocalFile(m_downloadedFile));
        break;
    case OsFileOps::EntryKind::Missing:
        break;
    default:
        Os::fileOps().removeEntryAt(folder, name);
        break;
    }
    // Must come last: the handler leads to startDownload, which reads the members set above and
    // needs the target name cleared.
    handler(kNewAnnouncement, message);
}

// Handles the result of a check rather than making one. The listed codes end the check with just
// the log line above them; a code not listed adds a warning with the server's message.
void MCCSNotify::tryCheckNotify(int code, const QString &message)
{
    qInfo().noquote() << QStringLiteral("[MCCSNotify] CheckNotify type: ") +
                             QString::fromLatin1(
                                 QMetaEnum::fromType<NotifyType>().valueToKey(m_notifyType)) +
                             QStringLiteral(" result: ") + QString::number(code);
    switch (code) {
    case kNewAnnouncement:
        startDownload();
        return;
    case 1:
    case -1:
    case -2:
    case -3:
    case -5:
    case -7:
    case 9901:
    case 9902:
    case 9903:
    case 9911:
    case 9999:
        return;
    default:
        qWarning() << "[FAIL] fail to check notify"
                   << "error:" << code << ":" << message;
    }
}

// The folder is created first so that there is a place to measure. Exactly the requested number of
// bytes is enough.
bool MCCSNotify::ensureFreeSpace(const QString &folder, qint64 bytes)
{
    XS::makePath(folder);
    return Os::storage().bytesAvailable(folder) >= bytes;
}

void MCCSNotify::startDownload()
{
    if (!ensureFreeSpace(XEnvironment::appPath(), kRequiredSpace)) {
        qWarning() << "[MCCSNotify] free space required";
        return;
    }
    // Comes after the space check, so a call refused for lack of space leaves a download already
    // held untouched.
    dropDownload();
    // Has no parent: m_download holds it until dropDownload hands it to deleteLater.
    auto *download = new XFileDownload;
    // An announcement is a few hundred bytes: one past the bound is cut off as it arrives.
    download->setMaxSize(kMaxFileBytes);
    // Signals still queued from a download already dropped find another one held.
    connect(download, &XFileDownload::downloadFailed, this,
            [this, download](int code, const QString &reason) {
                if (download == m_download)
                    onDownloadFailed(code, reason);
            });
    connect(download, &XFileDownload::downloadCompleted, this,
            [this, download](const QString &path) {
                if (download != m_download)
                    return;
                // The download names the file it made (another name when the target could not
                // be freed).
                m_downloadedFile = path;
                onDownloadCompleted();
            });
    {
        std::lock_guard lock(m_downloadMutex);
        m_download = download;
    }
    // Copies for the task, which runs on another thread while a new offer may replace the members.
    const QUrl url = m_downloadUrl;
    const QString target = m_downloadedFile;
    m_dispatch->postLater(nullptr, kStartTag, kStartDelayMs, [this, url, target] {
        // Held through start(), so dropDownload cannot take the pointer in the middle of it: its
        // stop() comes after start() has returned, or the task finds null.
        std::lock_guard lock(m_downloadMutex);
        if (m_download)
            m_download->start(url, target, QString(), true);
    });
}

// Only logs: there is no retry and no move to another server. The stored version stays as it was,
// so the next check sends the same version code again.
void MCCSNotify::onDownloadFailed(int code, const QString &reason)
{
    qWarning() << "[FAIL] can't download from" << XNetworkCall::maskedUrl(m_downloadUrl)
               << ", error:" << code << ":" << reason;
}

void MCCSNotify::onDownloadCompleted()
{
    qInfo() << "[MCCSNotify] downloadCompleted";
    // The object is finished with, but this runs from its own completion signal; dropDownload only
    // schedules the deletion, which makes the call possible here.
    dropDownload();
    const QJsonObject file = readAnnouncementFile(m_downloadedFile);
    // Also true for a file that was unreadable, too large or not an object. The version is not
    // stored, so a later check asks with the old one.
    if (file.isEmpty()) {
        qWarning().noquote() << QStringLiteral("[MCCSNotify] file is empty: ") + m_downloadedFile;
        return;
    }
    const Announcement announcement = announcementOf(file);
    // The page link may be a signed one.
    qInfo().noquote() << QStringLiteral("[MCCSNotify] game: ") + announcement.game +
                             QStringLiteral(" link: ") +
                             XNetworkCall::maskedUrl(QUrl(announcement.link));
    const QUrl fileUrl = QUrl::fromLocalFile(m_downloadedFile);
    // An empty link passes this test and is announced without a page. A refused link deletes the
    // file but leaves the version unstored.
    if (!announcement.link.isEmpty() &&
        !XNetworkCall::isAllowedServerUrl(QUrl(announcement.link, QUrl::StrictMode))) {
        // The toast opens the page: only a secure one.
        qWarning() << "[FAIL] announcement refused, its page is neither https nor local:"
                   << XNetworkCall::maskedUrl(QUrl(announcement.link));
        m_context->urlFileDelete(fileUrl);
        return;
    }
    // Stored before the signal, so a check started by a receiver already sends the new version's
    // code.
    m_context->setSetting(versionSetting(m_notifyType), m_versionName);
    m_context->urlFileDelete(fileUrl);
    emit newMCCSFileReleased(announcement.game, announcement.link);
}

// Unlike dropDownload, keeps the object held and connected, which lets its failure signal still
// reach onDownloadFailed.
void MCCSNotify::stopDownload()
{
    std::lock_guard lock(m_downloadMutex);
    if (m_download)
        m_download->stop();
}

void MCCSNotify::dropDownload()
{
    XFileDownload *download = nullptr;
    {
        std::lock_guard lock(m_downloadMutex);
        // Taking the pointer out under the lock makes this caller the only one to stop and delete
        // the object; a second call finds null and returns.
        download = std::exchange(m_download, nullptr);
    }
    if (!download)
        return;
    // Disconnected before stop(), so a deliberate drop is not reported as a failed download.
    download->disconnect(this);
    download->stop();
    download->deleteLater();
}

QJsonObject MCCSNotify::readAnnouncementFile(const QString &path)
{
    // Through its folder: a link there is not read.
    const QFileInfo info(path);
    const OsFileOps::ReadResult read =
        Os::fileOps().readEntry(info.absolutePath(), info.fileName(), kMaxFileBytes);
    // An unreadable or empty file returns here without the log below, which is for content that
    // was read but is no object.
    if (!read.ok() || read.data.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(read.data, &error);
    // Both tests are needed: "[1, 2]" parses without an error, yet is an array and not an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning().noquote() << "[FAIL] announcement file is not a json object:" << path << "\n"
                             << (error.error != QJsonParseError::NoError
                                     ? error.errorString()
                                     : QStringLiteral("json is not an object"))
                             << "\n"
                             << XNetworkCall::excerpt(read.data);
        return {};
    }
    return document.object();
}

// Checks nothing itself; onDownloadCompleted tests the link before it is announced.
MCCSNotify::Announcement MCCSNotify::announcementOf(const QJsonObject &file)
{
    return Announcement{XS::jsonToString(file.value(QLatin1String("game")), QString()),
                        XS::jsonToString(file.value(QLatin1String("link")), QString())};
}

qint64 MCCSNotify::versionCodeOf(const QString &version)
{
    qsizetype suffix = -1;
    const QVersionNumber number = QVersionNumber::fromString(version, &suffix);
    if (number.isNull() || suffix != version.size())
        return 0;
    // Widened before the multiplication, so the product is computed in 64 bits. XAppUpdate scales
    // the program's own version code by the same 100.
    return qint64(XEnvironment::versionCode(number)) * 100;
}
