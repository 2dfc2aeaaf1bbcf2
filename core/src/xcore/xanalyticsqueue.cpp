/*
 * Analytics records are kept as percent-encoded lines in an on-disk queue and sent in batches,
 * with retries. post() encodes a record on the caller's thread; the worker appends it to the queue
 * file. An upload renames that file to the ".old" path, loads its lines into m_pending, and sends
 * one batch at a time, each result starting the next step. File and batch state is used on the
 * worker without a lock, while m_activeMutex guards the call in flight. Two counters mark work as
 * outdated: m_purges for lines not yet written, m_generation for a batch already sent.
 */
#include "xanalyticsqueue.h"

#include "xcoreanalytics.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>
#include <ossettingsformat.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xnetworkcall.h>
#include <xnetworkcontext.h>
#include <xs.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

#include <utility>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// Marks the start of an upload run. The steps between batches use kPendingsTag, so post(), which
// looks for this tag alone, can still queue a new start while a run is going on.
const QString kUploadTag = QStringLiteral("upload");

// Guards g_postHook, which all queues share. post() holds it while the hook runs, so a hook that
// calls setPostHook() or post() would deadlock.
std::mutex g_postHookMutex;
std::function<void(XAnalyticsQueue &)> g_postHook;
const QString kPendingsTag = QStringLiteral("upload.pendings");

// Narrows a file to owner read and write if group or others have any right to it. For a missing
// file no permissions are reported, so nothing is changed.
void keepOwnerOnly(const QString &path)
{
    if (QFile::permissions(path) & kOthers)
        QFile::setPermissions(path, kOwnerOnly);
}

// The same set that QByteArray::toPercentEncoding() leaves as it is by default. The two must
// agree, or isEncoded() would refuse lines that encodeItems() wrote.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Unreserved characters and "%XX" escapes only.
bool isEncoded(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // The whole escape must lie inside the text: "%41" passes with i = 0 and size 3, while
            // "%4" fails since i + 2 reaches its size of 2.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return false;
            i += 2;
        } else if (!isUnreserved(c)) {
            return false;
        }
    }
    return true;
}

// Text of a value before percent-encoding. Types that QVariant can't turn into a string, such as a
// map, come out as empty text.
QByteArray valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    return value.toString().toUtf8();
}

} // namespace

// m_path is built from m_policy because the parameter has already been moved from; this needs
// m_policy to be declared before m_path in the class.
XAnalyticsQueue::XAnalyticsQueue(QObject *owner, Policy policy)
    : m_owner(owner), m_policy(std::move(policy)),
      m_path(XEnvironment::homePath() + QLatin1Char('/') + m_policy.fileName),
      m_dispatch(XCoreAnalytics::makeDispatch()), m_results(XCoreAnalytics::makeDispatch()),
      m_network(XNetworkContext::instance())
{
    // The file object belongs to the worker thread.
    m_dispatch->flush(nullptr, [this] { m_file = std::make_unique<QFile>(m_path); });
}

XAnalyticsQueue::~XAnalyticsQueue()
{
    // Results go first: a batch result handled later would use the file and queue state that is
    // torn down below.
    m_results->cancelAll(false);
    m_results->flush();
    // No upload starts now; lines of records already handled still reach the file.
    m_dispatch->cancel(m_owner, QString(), true);
    // The file is closed and deleted on the worker thread, where it was made, and before the
    // dispatchers go away.
    m_dispatch->flush(nullptr, [this] {
        closeFile();
        m_file.reset();
    });
    m_results.reset();
    m_dispatch.reset();
}

// Recomputes whether records are taken and sent: it must be running with a valid endpoint and a
// token. Returns true only when the answer changed. Call it after changing one of these inputs,
// since m_active is a stored result and doesn't follow them by itself.
bool XAnalyticsQueue::updateActive()
{
    std::lock_guard lock(m_activeMutex);
    const bool isRunning = running.get();
    const bool hasEndpoint = endpoint.get().isValid();
    const bool hasToken = !token.get().isEmpty();
    if (isRunning && !hasEndpoint && !m_serverNoted) {
        m_serverNoted = true;
        qInfo() << "[SKIP] no analytics server is set up, nothing is sent:" << m_policy.fileName;
    }
    // Each reason is logged once per queue object, and the token is looked at only when an
    // endpoint exists: with both missing, only the server note appears.
    if (isRunning && hasEndpoint && !hasToken && !m_tokenNoted) {
        m_tokenNoted = true;
        qInfo() << "[SKIP] analytics token is empty, nothing is sent:" << m_policy.fileName;
    }
    const bool active = isRunning && hasEndpoint && hasToken;
    // The exchange stores the new state and yields the old one in a single step, so an unchanged
    // state neither schedules an upload nor cancels one.
    if (m_active.exchange(active) == active)
        return false;
    if (active) {
        scheduleUpload(kActivatedDelayMs);
    } else {
        // After the flag: a record that finds the new generation also finds the flag down.
        ++m_purges;
        m_dispatch->cancelAll(false);
        if (QSharedPointer<XNetworkCall> call = std::exchange(m_call, {}))
            call->abort();
    }
    return true;
}

// Emptying m_call under the lock hands the call to one caller alone, so this and updateActive()
// can't both abort the same one.
void XAnalyticsQueue::abortCall()
{
    QSharedPointer<XNetworkCall> call;
    {
        std::lock_guard lock(m_activeMutex);
        call = std::exchange(m_call, {});
    }
    if (call)
        call->abort();
}

// Merges the sources by rank: props overwrite fixed, params only fill gaps, the user identity
// overwrites "uid", and the client identity only fills a gap. Keys of props and params are renamed
// first, those of fixed are not. With x mapped to a, fixed {a:1}, props {x:2} and params {a:3}
// give {a:2}.
QVariantMap XAnalyticsQueue::items(QVariantMap fixed, const QVariantMap &props,
                                   const QVariantMap &params) const
{
    const QMap<QString, QString> renamed = mapping.get();
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        fixed.insert(renamed.value(it.key(), it.key()), it.value());
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString key = renamed.value(it.key(), it.key());
        if (!fixed.contains(key))
            fixed.insert(key, it.value());
    }
    const QString user = userIdentity.get();
    if (!user.isEmpty())
        fixed.insert(QStringLiteral("uid"), user);
    const QString client = clientIdentity.get();
    if (!client.isEmpty() && !fixed.contains(m_policy.clientKey))
        fixed.insert(m_policy.clientKey, client);
    return fixed;
}

void XAnalyticsQueue::post(const QVariantMap &items)
{
    // Taken before the check: a withdrawal (or a purge) that comes after either finds the
    // flag down here or changes the generation before the line would be written.
    const quint64 generation = m_purges.load();
    if (!isActive())
        return;
    // Encoded and measured here, so the worker gets finished bytes and a line too large for any
    // batch never reaches the file.
    const QByteArray line = encodeItems(items);
    if (!fits(line))
        return;
    {
        std::lock_guard lock(g_postHookMutex);
        if (g_postHook)
            g_postHook(*this);
    }
    m_dispatch->post(nullptr, {}, [this, line, generation] {
        // Checked as it writes: a purge queued after this line still keeps it off the disk.
        if (generation == m_purges.load())
            write(line + '\n');
    });
    // An upload already waiting will pick this line up from the file, so a stream of records
    // doesn't queue one upload each.
    if (!m_dispatch->contains(m_owner, kUploadTag))
        scheduleUpload(kQueuedDelayMs);
}

// Does nothing while inactive or offline, and leaves no timer behind; a later call, such as the
// one from the next post(), has to try again.
void XAnalyticsQueue::scheduleUpload(qint64 ms)
{
    if (!isActive() || !isOnline())
        return;
    m_dispatch->postUniqueLater(m_owner, kUploadTag, ms, [this] { startUpload(); });
}

void XAnalyticsQueue::setPostHook(std::function<void(XAnalyticsQueue &)> hook)
{
    std::lock_guard lock(g_postHookMutex);
    g_postHook = std::move(hook);
}

void XAnalyticsQueue::purge()
{
    // Its result finds the generation changed: nothing of it is put back.
    abortCall();
    // Lines of records handled before now are never written.
    ++m_purges;
    // state() and purge() both rely on flush() returning after the function has run. Here it means
    // the files have been dealt with when purge() returns.
    m_dispatch->flush(nullptr, [this] {
        // m_uploading is left alone: if a batch is under way, its result still arrives, and
        // onBatchResult() clears the flag after seeing the changed generation.
        ++m_generation;
        closeFile();
        m_pending.clear();
        m_batch.clear();
        m_uploadFile.clear();
        m_failures = 0;
        removeFile(oldFilePath());
        removeFile(m_path);
        qInfo() << "[XAnalyticsQueue] queue deleted:" << m_path;
    });
}

// Reads the worker's fields on the worker, so the values belong together. The function writes to a
// local by reference, which holds only because flush() waits.
XAnalyticsQueue::State XAnalyticsQueue::state() const
{
    State s;
    m_dispatch->flush(nullptr, [this, &s] {
        s.pendingLines = int(m_pending.size());
        s.uploading = m_uploading;
        s.failures = m_failures;
        s.uploadFile = m_uploadFile;
    });
    return s;
}

// --- worker thread ----------------------------------------------------------------------------

void XAnalyticsQueue::write(const QByteArray &line)
{
    if (!m_file->isOpen()) {
        const QString path = QFileInfo(m_path).absoluteFilePath();
        XS::makePath(QFileInfo(path).absolutePath());
        // Created for the owner only; an older file gets the same. Only a regular file is
        // written on (a FIFO would block the worker in the open), and not one that the upload
        // would refuse to read.
        OsFileOps::ReadStatus status = OsFileOps::ReadStatus::Failed;
        QString why;
        if (!Os::fileOps().openRegularFileForAppend(*m_file, path, kOwnerOnly, &status, &why)) {
            qWarning() << "[FAIL] can't open analytics file:" << path << why;
            return;
        }
        if (m_file->size() > kMaxFileSize) {
            m_file->close();
            qWarning() << "[FAIL] can't open analytics file:" << path << "larger than"
                       << kMaxFileSize << "bytes";
            return;
        }
        keepOwnerOnly(path);
        // Must come before the first append, while the end of the file is still what an earlier
        // run left.
        dropTornLine(*m_file, path);
    }
    QString why;
    // What a full disk took of the line is taken back: the queue holds whole lines only.
    if (!OsFileOps::writeAll(*m_file, line, &why)) {
        // Only the first of a row of failures is logged; the next successful write arms the
        // warning again.
        if (!m_writeFailed)
            qWarning() << "[FAIL] can't write analytics file:" << m_path << why;
        m_writeFailed = true;
        return;
    }
    m_writeFailed = false;
}

// Reads backwards in steps of 4096 bytes until a line end turns up, so a large file isn't loaded
// whole. For the 6 bytes "a=1\nb=" the line end is at 3, and the file is cut to 4 bytes. Without
// any line end it is cut to 0. If reading fails, the file is left as it is.
void XAnalyticsQueue::dropTornLine(QFile &file, const QString &path)
{
    // A line cut short by the last run would run into the next one written, and the two
    // would read as one damaged line: the file is cut back to its last complete line.
    qint64 size = file.size();
    if (size == 0)
        return;
    QFile reader;
    if (!Os::fileOps().openRegularFile(reader, path, nullptr, nullptr))
        return;
    constexpr qint64 kStep = 4096;
    qint64 end = size;
    while (end > 0) {
        const qint64 from = qMax<qint64>(0, end - kStep);
        if (!reader.seek(from))
            return;
        const QByteArray chunk = reader.read(end - from);
        if (chunk.size() != end - from)
            return;
        const qsizetype lf = chunk.lastIndexOf('\n');
        if (lf >= 0) {
            // One past the line end, so the line end itself is kept. A file that ends with one
            // gives end == size and isn't touched.
            end = from + lf + 1;
            break;
        }
        end = from;
    }
    if (end == size)
        return;
    qWarning() << "[FAIL] torn analytics line dropped:" << size - end << "bytes";
    file.resize(end);
}

void XAnalyticsQueue::closeFile()
{
    if (m_file && m_file->isOpen())
        m_file->close();
}

void XAnalyticsQueue::removeFile(const QString &path)
{
    if (QFileInfo::exists(path))
        Os::fileOps().removeFile(path);
}

bool XAnalyticsQueue::isOnline() const
{
    return m_network->isAccessible();
}

// Queues the next step of a run instead of calling uploadPendings() directly, which leaves a pause
// between batches and lets queued writes in.
void XAnalyticsQueue::postPendings(qint64 ms)
{
    m_dispatch->postLater(m_owner, kPendingsTag, ms, [this] { uploadPendings(); });
}

// The limit counts encoded bytes without the line end; a line of exactly batchBytes still fits.
bool XAnalyticsQueue::fits(const QByteArray &line) const
{
    if (line.size() <= m_policy.batchBytes)
        return true;
    qWarning() << "[FAIL] analytics line larger than a batch dropped:" << line.size() << "bytes,"
               << m_policy.fileName;
    return false;
}

// Loads the next file to send into m_pending and notes it in m_uploadFile. Returns false when
// there is nothing to send. An ".old" file left by an earlier run goes first, and the queue is
// renamed only when none exists, so unsent lines are not replaced.
bool XAnalyticsQueue::chooseUploadFile()
{
    // A damaged file is dropped and the next one tried: at most the ".old" and the queue.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString old = oldFilePath();
        if (!QFileInfo::exists(old)) {
            if (!QFileInfo::exists(m_path))
                return false;
            // An open file would follow the rename and new lines would land in the file being
            // uploaded. Once closed, the next write() opens a fresh queue file.
            closeFile();
            // A failed rename is not reported: the read below then finds nothing.
            Os::fileOps().renameFile(m_path, old);
        }
        // What the reader refuses (logged there) is dropped as a damaged file is: it would
        // stand in the way of every later upload.
        const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(old, kMaxFileSize);
        // A missing file is not damage: its empty data gives a single blank line, which
        // uploadPendings() skips before it clears m_uploadFile.
        bool damaged = !read.ok() && read.status != OsFileOps::ReadStatus::Missing;
        QList<QByteArray> lines;
        if (!damaged)
            lines = readLines(read.data, &damaged);
        if (!damaged) {
            m_uploadFile = old;
            m_pending = std::move(lines);
            return true;
        }
        qWarning() << "[FAIL] damaged analytics file dropped:" << old;
        removeFile(old);
    }
    return false;
}

// Begins a run. Lines still in m_pending, left when the retries ran out or sending was withdrawn,
// go before any file is read.
void XAnalyticsQueue::startUpload()
{
    // A batch in flight goes on by itself when its result comes.
    if (!isActive() || !isOnline() || m_uploading)
        return;
    if (m_pending.isEmpty() && !chooseUploadFile()) {
        // Nothing to send yet, so it looks again after the usual delay for as long as the queue is
        // active and online.
        scheduleUpload(kQueuedDelayMs);
        return;
    }
    // A new run gets its full number of retries; the retries themselves enter through
    // uploadPendings() and keep the count.
    m_failures = 0;
    uploadPendings();
}

// Sends one batch from m_pending, or finishes the run when none is left by deleting the uploaded
// file and scheduling the next start. Runs on the worker, with at most one batch in flight.
void XAnalyticsQueue::uploadPendings()
{
    if (!isActive() || !isOnline() || m_uploading)
        return;
    if (m_pending.isEmpty()) {
        if (!m_uploadFile.isEmpty()) {
            removeFile(m_uploadFile);
            m_uploadFile.clear();
        }
        scheduleUpload(kQueuedDelayMs);
        return;
    }
    if (m_policy.beforeBatch) {
        m_policy.beforeBatch();
        // The hook is outside code and may have changed the active state, so it is checked again
        // before lines are taken.
        if (!isActive())
            return;
    }

    QList<QByteArray> batch;
    qint64 bytes = 0;
    while (batch.size() < m_policy.batchLines && !m_pending.isEmpty()) {
        const QByteArray &line = m_pending.first();
        // Without this, an oversized line at the front would end the loop with an empty batch each
        // time and block those behind it. Such a line can come from a file written under a larger
        // limit.
        if (!fits(line)) {
            m_pending.removeFirst();
            continue;
        }
        // With a limit of 100, lines of 60, 30 and 20 bytes give a batch of the first two: 90
        // fits, 110 doesn't. The third waits for the next batch.
        if (bytes + line.size() > m_policy.batchBytes)
            break;
        // Counted before takeFirst(), which removes the element that line refers to.
        bytes += line.size();
        batch.append(m_pending.takeFirst());
    }

    QList<Query> queries;
    for (const QByteArray &line : std::as_const(batch)) {
        // decodeLine() accepts a blank line as an empty query, which would otherwise be sent as a
        // record without items.
        if (line.isEmpty())
            continue;
        if (std::optional<Query> query = decodeLine(line))
            queries.append(*query);
    }
    // Only blank or unreadable lines were taken. They are not put back, and the next step goes on
    // with the rest or finishes the file.
    if (queries.isEmpty()) {
        postPendings(kNextBatchDelayMs);
        return;
    }

    QSharedPointer<XNetworkCall> call = m_policy.makeCall(queries);
    const quint64 generation = m_generation;
    // Held until the call is sent, so a withdrawal either lowers the flag before the check below
    // or finds the call in m_call and can abort it.
    std::lock_guard lock(m_activeMutex);
    if (!m_active.load()) {
        // Withdrawn while the batch was made: it goes back, unsent.
        m_pending = batch + m_pending;
        return;
    }
    m_batch = std::move(batch);
    m_uploading = true;
    m_call = call;
    // The result goes through m_results, not m_dispatch, so that the cancelAll() in updateActive()
    // can't drop it; m_uploading would then stay set and block every later upload.
    call->send([this, generation](int code, const QString &reason) {
        // On the owner's thread: the state belongs to the worker.
        m_results->post(nullptr, {}, [this, generation, code, reason] {
            onBatchResult(generation, code, reason);
        });
    });
}

// Ends the batch in flight. On success its lines are forgotten and the file shrinks to what is
// unsent; on failure they return to the front of m_pending, in order, for a retry.
void XAnalyticsQueue::onBatchResult(quint64 generation, int code, const QString &reason)
{
    {
        std::lock_guard lock(m_activeMutex);
        m_call.reset();
    }
    // Cleared before the generation check, since a purged batch must also make room for the next
    // one.
    m_uploading = false;
    if (generation != m_generation) {
        // Purged while the batch was under way: nothing of it is kept.
        postPendings(kNextBatchDelayMs);
        return;
    }
    if (code == 0) {
        m_failures = 0;
        m_batch.clear();
        if (!m_uploadFile.isEmpty()) {
            if (m_pending.isEmpty()) {
                removeFile(m_uploadFile);
                m_uploadFile.clear();
            } else {
                // The file is rewritten without the lines just sent, so a restart doesn't send
                // them again. If saving fails, the old content stays and the run goes on from
                // memory.
                QByteArray rest;
                for (const QByteArray &line : std::as_const(m_pending))
                    rest += line + '\n';
                if (XS::saveData(m_uploadFile, rest))
                    keepOwnerOnly(m_uploadFile);
            }
        }
        postPendings(kNextBatchDelayMs);
        return;
    }
    qWarning() << m_policy.failText << code << ":" << reason;
    m_pending = m_batch + m_pending;
    m_batch.clear();
    // With a limit of 3, the first send and three retries may fail before the run stops. The lines
    // stay in m_pending and in the file until another startUpload().
    if (m_failures >= kMaxFailures)
        return;
    ++m_failures;
    postPendings(kRetryDelayMs);
}

// --- records ------------------------------------------------------------------------------------

qint64 XAnalyticsQueue::Record::durationMs() const
{
    return start.isValid() && end.isValid() ? start.msecsTo(end) : 0;
}

// Turns the five signals of the front into one Record type for a single handler. Each connection
// keeps its own copy of the handler and ends with the receiver.
void XAnalyticsQueue::connectFront(XCoreAnalytics *front, QObject *receiver, RecordHandler handler)
{
    using R = Record;
    // Direct, so the handler runs in the thread that emits the signal, before the emit returns,
    // whatever thread the receiver lives in.
    const Qt::ConnectionType direct = Qt::DirectConnection;
    QObject::connect(
        front, &XCoreAnalytics::appStarted, receiver,
        [handler](const QDateTime &start, const QVariantMap &props) {
            handler(R{R::AppStarted, {}, {}, {}, {}, start, {}, props});
        },
        direct);
    QObject::connect(
        front, &XCoreAnalytics::appEnded, receiver,
        [handler](const QDateTime &start, const QDateTime &end, const QVariantMap &props) {
            handler(R{R::AppEnded, {}, {}, {}, {}, start, end, props});
        },
        direct);
    QObject::connect(
        front, &XCoreAnalytics::viewStarted, receiver,
        [handler](const QString &view, const QDateTime &start, const QVariantMap &props) {
            handler(R{R::ViewStarted, view, {}, {}, {}, start, {}, props});
        },
        direct);
    QObject::connect(
        front, &XCoreAnalytics::viewEnded, receiver,
        [handler](const QString &view, const QDateTime &start, const QDateTime &end,
                  const QVariantMap &props) {
            handler(R{R::ViewEnded, view, {}, {}, {}, start, end, props});
        },
        direct);
    QObject::connect(
        front, &XCoreAnalytics::eventFired, receiver,
        [handler](const QString &category, const QString &action, const QString &desc,
                  const QDateTime &time, const QVariantMap &props) {
            // An event has a single time, which is stored as the start; the end stays invalid.
            handler(R{R::EventFired, {}, category, action, desc, time, {}, props});
        },
        direct);
}

// --- the line format --------------------------------------------------------------------------

QByteArray XAnalyticsQueue::encodeItems(const QVariantMap &items)
{
    QByteArray line;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        // decodeLine() refuses an empty key, and one refused line makes the whole file count as
        // damaged.
        if (it.key().isEmpty())
            continue;
        if (!line.isEmpty())
            line += '&';
        // Keys are encoded as well, so no key can break the line apart.
        line +=
            it.key().toUtf8().toPercentEncoding() + '=' + valueText(it.value()).toPercentEncoding();
    }
    return line;
}

// Like encodeItems(), but for decoded pairs: their order and repeated keys are kept.
QByteArray XAnalyticsQueue::encodeQuery(const Query &query)
{
    QByteArray line;
    for (const Item &item : query) {
        if (!line.isEmpty())
            line += '&';
        line += item.first.toPercentEncoding() + '=' + item.second.toPercentEncoding();
    }
    return line;
}

// Strict inverse of the encoding: "a=b%26c&d=" gives a = "b&c" and d = "". A part without '=',
// with an empty key or with a character that should have been escaped makes the whole line
// invalid. An empty line is valid and gives an empty query.
std::optional<XAnalyticsQueue::Query> XAnalyticsQueue::decodeLine(const QByteArray &line)
{
    Query query;
    if (line.isEmpty())
        return query;
    for (const QByteArray &part : line.split('&')) {
        const qsizetype equals = part.indexOf('=');
        // Splits at the first '='. A second one would be in the value, where isEncoded() refuses
        // it.
        if (equals <= 0)
            return std::nullopt;
        const QByteArrayView key = QByteArrayView(part).first(equals);
        const QByteArrayView value = QByteArrayView(part).sliced(equals + 1);
        if (!isEncoded(key) || !isEncoded(value))
            return std::nullopt;
        query.append({QByteArray::fromPercentEncoding(key.toByteArray()),
                      QByteArray::fromPercentEncoding(value.toByteArray())});
    }
    return query;
}

// Splits a file into lines and checks each. "a=1\nb=2\n" gives "a=1", "b=2" and a blank last
// entry; "a=1\nb=" gives "a=1" and a blank. One complete line that can't be decoded sets damaged
// for the whole file, yet the lines are returned all the same.
QList<QByteArray> XAnalyticsQueue::readLines(const QByteArray &data, bool *damaged)
{
    QList<QByteArray> lines = data.split('\n');
    // Every line is written with its line end: a last one without it was cut short (a full
    // disk, a power loss). It alone is dropped; the complete lines before it are kept.
    if (!lines.last().isEmpty()) {
        qWarning() << "[FAIL] torn analytics line dropped:" << lines.last().size() << "bytes";
        lines.last().clear();
    }
    bool bad = false;
    for (const QByteArray &line : std::as_const(lines)) {
        if (!decodeLine(line)) {
            bad = true;
            break;
        }
    }
    if (damaged)
        *damaged = bad;
    return lines;
}

// --- configuration ----------------------------------------------------------------------------

QString XAnalyticsQueue::choice(const QString &key)
{
    return XEnvironment::envChoice(key, QStringLiteral("server.location")).toString();
}

// A token set for this application's name wins over the general one under the bare prefix.
QString XAnalyticsQueue::configuredToken(const QString &prefix)
{
    const QString token = choice(prefix + QLatin1Char('.') + QCoreApplication::applicationName());
    return token.isEmpty() ? choice(prefix) : token;
}

// A missing or refused address gives an empty QUrl, which is invalid, so updateActive() keeps the
// queue off.
QUrl XAnalyticsQueue::configuredEndpoint(const QString &key)
{
    const QString text = choice(key);
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    if (!XNetworkCall::isAllowedServerUrl(url)) {
        qWarning() << "[FAIL] analytics endpoint is neither https nor local:"
                   << XNetworkCall::maskedUrl(url);
        return {};
    }
    return url;
}

QString XAnalyticsQueue::clientUuidSetting()
{
    return QStringLiteral("Analytics/uuid");
}

// Made at the first call and stored, so later runs report the same identity. The sync follows at
// once instead of waiting for QSettings to write in its own time.
QString XAnalyticsQueue::clientUuid()
{
    const QString key = clientUuidSetting();
    QSettings settings;
    QString uuid = settings.value(key).toString();
    if (uuid.isEmpty()) {
        uuid = XS::makeUuid();
        settings.setValue(key, uuid);
        OsSettingsFormat::sync(settings);
    }
    return uuid;
}

// Wall-clock time, which can jump when the system clock is set.
qint64 XAnalyticsQueue::nowMs()
{
    return Os::clock().wallMs();
}
