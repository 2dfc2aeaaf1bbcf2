/*
 * Uploads a file as a chain of tasks on one dispatcher: startUpload queues a stop and then a
 * start, so an earlier run is reported before the next one begins. The start task checks its
 * input, opens the file and hands it to the access manager, and the reply's signals carry the run
 * on from there. m_running decides who reports the end: whichever of onStopTask, fail and
 * onReplyFinished swaps it to false emits the signal, and the others stay silent.
 */
#include "xfileupload.h"

#include "xdownloaderror.h"
#include "xnetworkcall.h"
#include "xnetworkcontext.h"

#include <os.h>
#include <osfileops.h>
#include <xdispatch.h>
#include <xdispatch_p.h>

#include <QFile>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtDebug>

namespace {

const QLatin1String kStartTag("download.start");
const QLatin1String kStopTag("download.stop");
const QLatin1String kTagPrefix("download.");

} // namespace

XFileUpload::XFileUpload(QObject *parent)
    : QObject(parent),
      m_dispatch(QSharedPointer<XDispatch>::create(XNetworkContext::instance()->dispatch()))
{}

XFileUpload::~XFileUpload()
{
    // This only queues the stop; the flush below is what waits for it, so no task still uses the
    // members when they are destroyed.
    stopUpload();
    m_dispatch->flush(nullptr, [this] { closeFile(); });
    m_dispatch->cancelAll(true);
}

void XFileUpload::startUpload(const QUrl &url, const QString &path)
{
    stopUpload();
    m_dispatch->post(nullptr, kStartTag, [this, url, path] { onStartTask(url, path); });
}

void XFileUpload::stopUpload()
{
    // Both task tags begin with this prefix, so a start still waiting in the queue is covered too.
    m_dispatch->cancel(nullptr, kTagPrefix, true);
    m_dispatch->post(nullptr, kStopTag, [this] { onStopTask(); });
}

void XFileUpload::onStopTask()
{
    closeFile();
    // Cleared before the abort below, which makes the reply emit finished: onReplyFinished then
    // finds false and sends no second signal.
    if (!m_running.exchange(false))
        return;
    emit uploadFailed(XDownloadError::Aborted, QStringLiteral("upload aborted"));
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void XFileUpload::onStartTask(const QUrl &url, const QString &path)
{
    // Set before the checks, because fail emits uploadFailed only if it finds this true.
    m_running.store(true);
    m_url = url;
    m_path = path;
    if (!url.isValid()) {
        fail(XDownloadError::InvalidArgument,
             QStringLiteral("source url is invalid: ") + XNetworkCall::maskedUrl(url));
        return;
    }
    if (path.isEmpty()) {
        fail(XDownloadError::InvalidArgument, QStringLiteral("source path is empty"));
        return;
    }
    if (!XNetworkContext::instance()->isAccessible()) {
        fail(XDownloadError::NetworkNotAccessible, QStringLiteral("network is not accessable"));
        return;
    }
    // m_file is overwritten next, so a file left from before must be released first.
    closeFile();
    m_file = new QFile(path);
    if (!Os::fileOps().openFile(*m_file, QIODevice::ReadOnly)) {
        qWarning() << "[FAIL] can't open file:" << path;
        fail(XDownloadError::FileError, QStringLiteral("can't open file"));
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_file->size());
    qInfo() << "[UPLOAD]" << path << "->" << XNetworkCall::maskedUrl(url);
    // The manager reads from m_file while it sends and does not own it, so the file has to stay
    // open until the reply has finished.
    QNetworkReply *reply = XNetworkContext::instance()->manager()->put(request, m_file);
    m_reply = reply;
    QObject *worker = static_cast<QObject *>(m_dispatch->worker());
    connect(reply, &QNetworkReply::uploadProgress, worker,
            [this, reply](qint64 sent, qint64 total) {
                // Qt closes with 0 of 0, which is no progress.
                if (reply == m_reply && m_running.load() && total > 0)
                    emit uploadProgress(sent, total);
            });
    // The reply lives on the network thread; so do the handlers.
    connect(reply, &QNetworkReply::finished, worker, [this, reply] {
        // An aborted reply may finish after a newer upload has replaced m_reply; it must not end
        // that run, but is still deleted.
        if (reply == m_reply)
            onReplyFinished();
        reply->deleteLater();
    });
}

void XFileUpload::onReplyFinished()
{
    if (!m_running.exchange(false))
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    // Gives 0 when no status line arrived, which is why the test below leaves 0 out. A 204 keeps
    // code 0 and completes; a 304 without a transport error fails with 304.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason =
        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    int code = 0;
    QString text;
    // As a download reports them: the transport error first, then an unexpected status.
    if (error != QNetworkReply::NoError) {
        code = -int(error);
        text = m_reply->errorString();
    } else if (status != 0 && (status < 200 || status > 299)) {
        code = status;
        text = reason;
    }
    if (code == 0) {
        closeFile();
        qInfo() << "[UPLOADED]" << m_path << "->" << XNetworkCall::maskedUrl(m_url);
        emit uploadCompleted();
        return;
    }
    closeFile();
    qWarning() << "[FAIL] upload failed, error:" << code << ":"
               << XNetworkCall::maskedText(text, m_url) << ":" << m_path << "->"
               << XNetworkCall::maskedUrl(m_url);
    emit uploadFailed(code, text);
}

void XFileUpload::closeFile()
{
    if (!m_file)
        return;
    m_file->close();
    // Deleted later, not at once: onStopTask closes the file while the reply may still hold it as
    // its source.
    m_file->deleteLater();
    m_file = nullptr;
}

void XFileUpload::fail(int code, const QString &reason)
{
    closeFile();
    if (m_running.exchange(false))
        emit uploadFailed(code, reason);
}
