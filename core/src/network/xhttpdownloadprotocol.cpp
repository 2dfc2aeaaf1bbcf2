/*
 * Maps the body of an HTTP reply onto positions in the file. start sends the request; the first
 * data, or the end of a reply without data, goes through takeHead, where decideHead turns status
 * and headers into m_position, m_total and m_end. From then on read moves m_position forward, and
 * onReplyFinished judges whether the body was whole. A negative m_total marks a head not yet
 * decided. finish and abort both swap m_running to false, so whichever comes first reports the end
 * and later reply signals are ignored.
 */
#include "xhttpdownloadprotocol.h"

#include "xdownloaderror.h"
#include "xdownloadlimit.h"
#include "xnetworkcall.h"
#include "xnetworkcontext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

constexpr qint64 kUnlimitedReadBuffer = 16777216;
// The read buffer of a download with a largest size: a file past it is refused a step later.
constexpr qint64 kBoundedReadBuffer = 256 * 1024;
constexpr int kMaxRedirects = 3;

// Fails on a negative number and on one past 64 bits, such as 9223372036854775808; value is
// written even then, so callers must look at the result first.
bool toNumber(QByteArrayView digits, qint64 *value)
{
    bool ok = false;
    *value = digits.toLongLong(&ok);
    return ok && *value >= 0;
}

QString headerText(const QByteArray &value)
{
    return QString::fromLatin1(value);
}

} // namespace

XHttpDownloadProtocol::XHttpDownloadProtocol(QObject *parent) : XFileDownloadProtocol(parent) {}

XHttpDownloadProtocol::~XHttpDownloadProtocol()
{
    if (m_reply) {
        // Disconnected and deleted later, since this object may be destroyed while a signal of the
        // reply is still being delivered.
        m_reply->disconnect(this);
        m_reply->deleteLater();
    }
}

bool XHttpDownloadProtocol::isRunning() const
{
    return m_running.load();
}

void XHttpDownloadProtocol::setDownloadLimit(XDownloadLimit *limit)
{
    m_limit = limit;
    // Taking the limit away leaves a running reply with the buffer size it has.
    if (limit)
        applyReadBuffer();
}

void XHttpDownloadProtocol::start(const QUrl &url, qint64 offset)
{
    if (m_reply) {
        // Disconnected before the abort, whose finished signal would otherwise reach
        // onReplyFinished as the end of a run.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_running.store(true);
    m_requestedOffset = offset;
    // The negative total makes the next data go through takeHead again; a value left from an
    // earlier reply would skip it.
    m_position = -1;
    m_total = -1;
    m_end = -1;

    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // From offset 0 no range is asked for, so the usual answer is a plain 200.
    if (offset > 0)
        request.setRawHeader("Range",
                             QByteArrayLiteral("bytes=") + QByteArray::number(offset) + '-');
    // Byte positions are those of the file itself: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = XNetworkContext::instance()->manager()->get(request);
    // A limit or largest size set before start found no reply to apply to and was only stored; it
    // takes effect here.
    applyReadBuffer();
    connect(m_reply, &QNetworkReply::readyRead, this, &XHttpDownloadProtocol::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &XHttpDownloadProtocol::onReplyFinished);
}

void XHttpDownloadProtocol::abort()
{
    // Swapped before the reply is aborted, because that abort emits the reply's finished signal,
    // which onReplyFinished must ignore.
    if (!m_running.exchange(false))
        return;
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
    emit finished(XDownloadError::Aborted, QStringLiteral("download aborted"));
}

bool XHttpDownloadProtocol::isComplete() const
{
    if (m_position < 0)
        return false;
    if (m_end < 0) // ends at the close: whole once the reply is over and everything taken
        return !m_reply || (m_reply->isFinished() && m_reply->bytesAvailable() == 0);
    // Compared with the total, not with m_end: a range of bytes 100-199 out of 1000 is used up at
    // 200, yet the file is not complete.
    return m_position >= m_total;
}

QByteArray XHttpDownloadProtocol::read()
{
    if (!m_reply || m_position < 0)
        return {};
    qint64 n = m_reply->bytesAvailable();
    // Keeps bytes past the stated end back: at position 990 with end 1000 and 25 bytes waiting, 10
    // are taken.
    if (m_end >= 0)
        n = std::min(n, m_end - m_position);
    if (n <= 0)
        return {};
    const QByteArray data = m_reply->read(n);
    // Advances by what was really read, which may be less than n.
    m_position += data.size();
    return data;
}

qint64 XHttpDownloadProtocol::readBufferSize() const
{
    return m_reply ? m_reply->readBufferSize() : -1;
}

void XHttpDownloadProtocol::setMaxSize(qint64 bytes)
{
    m_maxSize = bytes;
    applyReadBuffer();
}

void XHttpDownloadProtocol::applyReadBuffer()
{
    // With neither a limit nor a largest size the reply keeps Qt's own default.
    if (!m_reply || (!m_limit && m_maxSize <= 0))
        return;
    qint64 size = m_limit ? readBufferSizeFor(m_limit->bytesPerSec()) : kUnlimitedReadBuffer;
    if (m_maxSize > 0)
        size = std::min(size, kBoundedReadBuffer);
    m_reply->setReadBufferSize(size);
}

void XHttpDownloadProtocol::onReadyRead()
{
    if (!m_running.load())
        return;
    // False means that the run has ended or that the status is left for onReplyFinished to report.
    if (m_total < 0 && !takeHead())
        return;
    // Read bytes are in m_position and unread ones in bytesAvailable, so the sum is the file
    // position reached so far. At position 600 with 500 waiting and end 1000 it is 1100, and the
    // run fails before the receiver hears of this data.
    if (m_end >= 0 && m_position + m_reply->bytesAvailable() > m_end) {
        finish(XDownloadError::InvalidArgument,
               QStringLiteral("reply runs past byte %1").arg(m_end));
        return;
    }
    emit readyRead();
}

bool XHttpDownloadProtocol::takeHead()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const Head head = decideHead(
        status, m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
        m_reply->hasRawHeader("Content-Length"), m_reply->rawHeader("Content-Length"),
        m_reply->rawHeader("Content-Range"), m_requestedOffset);
    switch (head.action) {
    case Head::Wait:
        // An error status such as 404 also lands here: its body is not file data, and
        // onReplyFinished reports the failure.
        return false;
    case Head::Fail:
        finish(head.error, head.reason);
        return false;
    case Head::Start:
        break;
    }
    // Stored before started is emitted, so a receiver that calls read or isComplete from its slot
    // sees the new positions.
    m_position = head.position;
    m_total = head.total;
    m_end = head.end;
    emit started(m_position, m_total);
    // A receiver may have ended the run (no space for the file).
    return m_running.load();
}

void XHttpDownloadProtocol::onReplyFinished()
{
    if (!m_running.load())
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reasonPhrase =
        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();

    if (error == QNetworkReply::NoError && (status == 200 || status == 206)) {
        // A body without data (an empty file) still has its head.
        if (m_total < 0 && !takeHead())
            return;
        // Data that has arrived but was not yet taken counts as received: position 800 with 200
        // waiting makes 1000.
        const qint64 received = m_position + m_reply->bytesAvailable();
        if (m_end >= 0 && received > m_end) {
            finish(XDownloadError::InvalidArgument,
                   QStringLiteral("reply runs past byte %1").arg(m_end));
            return;
        }
        Head head;
        head.total = m_total;
        head.end = m_end;
        const QString incomplete = incompleteReason(head, received);
        // A short body gets the negated error of a closed connection, although Qt saw none, so
        // that it is not taken for success.
        if (!incomplete.isEmpty())
            finish(-QNetworkReply::RemoteHostClosedError, incomplete);
        else
            finish(0, QString());
    } else if (status == 416 &&
               (error == QNetworkReply::NoError || error == QNetworkReply::UnknownContentError)) {
        // Asking for the range after the last byte means the part file is already whole.
        if (unsatisfiedRangeLength(m_reply->rawHeader("Content-Range")) == m_requestedOffset)
            finish(0, QString());
        else
            finish(416, reasonPhrase);
    } else if (error != QNetworkReply::NoError) {
        // Qt's text quotes the whole link, secrets and all; it goes on to logs and the
        // interface. The link may be a redirect's.
        finish(-int(error),
               XNetworkCall::maskedText(
                   XNetworkCall::maskedText(m_reply->errorString(), m_reply->request().url()),
                   m_reply->url()));
    } else {
        // Reached for instance by a 204: without a body there was no readyRead, so decideHead
        // never saw it and the status becomes the code here.
        finish(status, reasonPhrase);
    }
}

void XHttpDownloadProtocol::finish(int code, const QString &reason)
{
    if (!m_running.exchange(false))
        return;
    // m_running is already false, so the finished signal this abort sets off is ignored and only
    // the one below goes out.
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
    emit finished(code, reason);
}

qint64 XHttpDownloadProtocol::readBufferSizeFor(qint64 cap)
{
    if (cap <= 0)
        return kUnlimitedReadBuffer;
    // Whole division, then at least 1: a cap of 1000 gives 33 * 1024 = 33792 bytes, a cap of 20
    // gives 0 and is raised to 1024.
    cap = std::min<qint64>(cap, INT_MAX);
    return std::max<qint64>(cap / 30, 1) * 1024;
}

qint64 XHttpDownloadProtocol::parseLength(const QByteArray &value)
{
    const QByteArray digits = value.trimmed();
    if (digits.isEmpty())
        return -1;
    // Checked by hand because toLongLong would also take a sign, as in "+5".
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    qint64 length = -1;
    return toNumber(digits, &length) ? length : -1;
}

bool XHttpDownloadProtocol::parseContentRange(const QByteArray &value, ContentRange *range)
{
    static const QRegularExpression pattern(QStringLiteral("bytes (\\d+)\\-(\\d+)/(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(headerText(value));
    if (!match.hasMatch())
        return false;
    // Filled locally, so the caller's range stays untouched when a check fails.
    ContentRange r;
    if (!toNumber(match.capturedView(1).toLatin1(), &r.first) ||
        !toNumber(match.capturedView(2).toLatin1(), &r.last) ||
        !toNumber(match.capturedView(3).toLatin1(), &r.total))
        return false;
    // The last position is inclusive and must stay below the total: 0-999/1000 passes, 0-1000/1000
    // does not.
    if (r.first > r.last || r.last >= r.total)
        return false;
    *range = r;
    return true;
}

qint64 XHttpDownloadProtocol::unsatisfiedRangeLength(const QByteArray &value)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes \\*/(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(headerText(value.trimmed()));
    qint64 length = -1;
    if (!match.hasMatch() || !toNumber(match.capturedView(1).toLatin1(), &length))
        return -1;
    return length;
}

XHttpDownloadProtocol::Head
XHttpDownloadProtocol::decideHead(int status, const QString &reasonPhrase, bool hasLength,
                                  const QByteArray &contentLength, const QByteArray &contentRange,
                                  qint64 requestedOffset)
{
    Head head;
    // A missing length and an unreadable one both become -1.
    const qint64 length = hasLength ? parseLength(contentLength) : -1;
    if (status == 200) {
        head.action = Head::Start;
        // A 200 carries the file from its first byte, even if a later offset was requested.
        head.position = 0;
        // An unknown length is announced as 0, not -1: a negative total would make onReadyRead
        // take the head again. The -1 kept in end below marks a body that ends at the close.
        head.total = std::max<qint64>(length, 0);
        head.end = length;
    } else if (status == 206) {
        ContentRange range;
        // A range starting after the bytes already held would leave a hole in the file.
        const bool valid = parseContentRange(contentRange, &range) &&
                           range.first <= std::max<qint64>(requestedOffset, 0) &&
                           (!hasLength || length == range.last - range.first + 1);
        if (!valid) {
            head.action = Head::Fail;
            head.error = XDownloadError::InvalidArgument;
            head.reason = QStringLiteral("invalid content-range: %1").arg(headerText(contentRange));
        } else {
            // Requested offset 500 and "bytes 400-999/1000" with length 600: the start is not past
            // 500 and 999 - 400 + 1 is 600, so position is 400 and end is 1000. A start at 501
            // would have been refused.
            head.action = Head::Start;
            head.position = range.first;
            head.total = range.total;
            head.end = range.last + 1;
        }
    } else if (status > 200 && status <= 299) {
        // Another success status, such as 204, does not bring the file's bytes, so it ends the run
        // with the status as its code.
        head.action = Head::Fail;
        head.error = status;
        head.reason = reasonPhrase;
    }
    // Other statuses, among them 0 and 404, keep the default action Wait.
    return head;
}

QString XHttpDownloadProtocol::incompleteReason(const Head &head, qint64 received)
{
    // Without a stated end there is nothing to measure against, so the body counts as whole.
    if (head.end < 0)
        return {};
    // A range may stop short of the file: for bytes 100-199 out of 1000, end is 200 but whole is
    // 1000, and 200 received bytes are reported as incomplete.
    const qint64 whole = std::max(head.end, head.total);
    if (received < whole)
        return QStringLiteral("reply ended at byte %1 of %2").arg(received).arg(whole);
    return {};
}
