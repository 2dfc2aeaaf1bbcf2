#include "xlogger.h"

#include <os.h>
#include <osclock.h>
#include <osfileops.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace {

// The logger the installed handler writes to, and the handler it passes messages on to. Kept
// apart from the environment so the handler never reads a half-made logger.
std::atomic<XLogger *> g_logger{nullptr};
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

// Held shared by every running handler; the destructor takes it alone once the handler is
// removed, so no thread is still inside the logger when it goes.
std::shared_mutex &handlerGate()
{
    static std::shared_mutex gate;
    return gate;
}

// Messages logged while this thread is already handling one (by Qt or by a handler further
// down the chain) are only buffered; flush never re-enters on the same thread.
thread_local int t_handlerDepth = 0;
thread_local bool t_flushing = false;
// The UTF-8 text of the line being handled, kept from line to line so a line costs no
// allocation of its own; a buffer that grew past kLineBufferLimit is given back. The main
// thread's goes before the exit handlers run, and those still log: a line then has a buffer of
// its own.
thread_local bool t_lineGone = false;
struct LineBuffer
{
    QByteArray bytes;
    ~LineBuffer() { t_lineGone = true; }
};
thread_local LineBuffer t_line;
constexpr qsizetype kLineBufferLimit = 64 * 1024;

// qFormatLogMessage holds one lock of Qt's for the whole process, which puts a thread to sleep
// as soon as it finds it taken, and the next unlock has to wake it: with several threads logging
// together, most of a line's time went to those sleeps and wake-ups. Threads take turns here
// first: a turn is waited for by spinning about as long as a few lines take to format, and
// only then by sleeping, so Qt's lock is never found taken and a turn rarely passes through the
// kernel.
class FormatTurn
{
public:
    void lock()
    {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (!m_taken.load(std::memory_order_relaxed) &&
                !m_taken.exchange(true, std::memory_order_acquire))
                return;
            pause();
        }
        // Counted before the lock is tried again: an unlock either sees the sleeper or is
        // seen by its try.
        m_sleepers.fetch_add(1);
        while (m_taken.exchange(true))
            m_taken.wait(true);
        m_sleepers.fetch_sub(1);
    }
    void unlock()
    {
        m_taken.store(false);
        if (m_sleepers.load() > 0)
            m_taken.notify_one();
    }

private:
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    static constexpr int kSpins = 4000;
    std::atomic<bool> m_taken{false};
    std::atomic<int> m_sleepers{0};
};
FormatTurn g_formatTurn;

QString formatLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    std::lock_guard turn(g_formatTurn);
    return qFormatLogMessage(type, context, text);
}

bool startsWith(QStringView text, QLatin1String prefix)
{
    // Most lines start with neither marker: one character tells.
    return !text.isEmpty() && text.front() == QLatin1Char('[') && text.startsWith(prefix);
}

bool containsMarker(QStringView text)
{
    for (qsizetype at = text.indexOf(u'{'); at >= 0; at = text.indexOf(u'{', at + 1)) {
        if (text.sliced(at).startsWith(u"{*}"))
            return true;
    }
    return false;
}

} // namespace

XLogger::XLogger(const QByteArray &name, const QString &folder)
    : m_name(name), m_folder(folder),
      m_dispatch(QSharedPointer<XDispatch>::create(QStringLiteral("XLogger")))
{
    m_previousHandler = qInstallMessageHandler(&XLogger::handleMessage);
    g_previousHandler.store(m_previousHandler);
    g_logger.store(this, std::memory_order_release);
}

XLogger::~XLogger()
{
    qInstallMessageHandler(nullptr);
    g_logger.store(nullptr, std::memory_order_release);
    g_previousHandler.store(nullptr);
    {
        // Waits for handlers still running on other threads.
        std::unique_lock gate(handlerGate());
    }
    m_dispatch->flush(nullptr, [this] { flush(); });
    // Nothing may run on the logger thread once this object is gone.
    m_dispatch->cancelAll();
    m_dispatch->flush();
    // Post routines run before Qt counts as closing down, so the dispatch does not wait for its
    // thread here; the thread must not outlive the program's statics.
    const QPointer<QThread> thread = m_dispatch->thread();
    m_dispatch.reset();
    if (thread && thread != QThread::currentThread())
        thread->wait();
    m_file.close();
}

QString XLogger::locationText(const char *file, int line, const char *function)
{
    if (!file || !*file)
        return {};
    QString text = QString::fromUtf8(file);
    qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        slash = text.lastIndexOf(QLatin1Char('\\'));
    if (slash >= 0)
        text = text.mid(slash + 1);
    if (line > 0)
        text += QLatin1Char(':') + QString::number(line);
    if (function && *function) {
        const QString signature = QString::fromUtf8(function);
        QString name = signature;
        const qsizetype paren = signature.indexOf(QLatin1Char('('));
        if (paren >= 0) {
            const qsizetype blank = signature.lastIndexOf(QLatin1Char(' '), paren);
            name = signature.mid(blank + 1, paren - blank - 1);
        }
        if (!name.isEmpty())
            text += QLatin1Char(' ') + name;
    }
    return text;
}

void XLogger::handleMessage(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    // A flush in progress on this thread already keeps the logger alive (the destructor
    // waits for it), and taking the gate here could wait behind the destructor.
    std::shared_lock<std::shared_mutex> gate;
    if (t_handlerDepth == 0 && !t_flushing)
        gate = std::shared_lock(handlerGate());
    ++t_handlerDepth;
    struct DepthGuard
    {
        ~DepthGuard() { --t_handlerDepth; }
    } depthGuard;

    const QtMessageHandler previous = g_previousHandler.load();
    XLogger *d = g_logger.load(std::memory_order_acquire);
    if (!d) {
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }

    const QLatin1String marker("{*}");
    const bool urgent = startsWith(message, QLatin1String("[URGENT]"));
    const bool fatal = startsWith(message, QLatin1String("[FATAL]"));
    const bool hasMarker = containsMarker(message);
    const bool important = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;

    QString text = message;
    bool located = false;
    if ((important || type == QtDebugMsg || hasMarker) && context.file && *context.file) {
        const QString location = locationText(context.file, context.line, context.function);
        if (!location.isEmpty()) {
            located = true;
            if (hasMarker)
                text.replace(marker, QLatin1Char('(') + location + QLatin1Char(')'));
            else
                text = QLatin1Char('(') + location + QLatin1String(") ") + message;
        }
    }
    if (hasMarker && !located)
        text.remove(marker);

    const QString formatted = formatLine(type, context, text);
    // Encoded into the thread's buffer, line feed included; a message logged while this one
    // is handled (by a handler further down) has a buffer of its own.
    QByteArray nested;
    QByteArray &buffer = t_handlerDepth == 1 && !t_lineGone ? t_line.bytes : nested;
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    buffer.resize(toUtf8.requiredSpace(formatted.size()) + 1);
    char *end = toUtf8.appendToBuffer(buffer.data(), formatted);
    if (end == buffer.data() || end[-1] != '\n')
        *end++ = '\n';
    // Qt ends the process right after a fatal message: it must be on disk before that.
    const bool now = urgent || fatal || type == QtFatalMsg;
    d->write(QByteArrayView(buffer.data(), end - buffer.data()), important, now);
    if (buffer.capacity() > kLineBufferLimit)
        buffer = QByteArray();
    if (!urgent && previous)
        previous(type, context, text);
}

void XLogger::write(QByteArrayView line, bool important, bool now)
{
    bool inlineFlush = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending.append(line);
        if (!line.endsWith('\n'))
            m_pending.append('\n');
        if (important)
            m_importantPending = true;
        if (m_failure != Failure::None && m_inFlight == 0 && m_pending.size() > kPendingLimit)
            trimPendingLocked();
        if (!m_dispatch)
            return;
        m_lastWriteMs = Os::clock().monotonicMs();
        inlineFlush = (now || QCoreApplication::closingDown()) && !t_flushing;
        if (inlineFlush) {
            if (m_flushTask != FlushTask::None) {
                m_dispatch->cancel(nullptr, QStringLiteral("flush"));
                m_flushTask = FlushTask::None;
            }
        } else if (m_flushTask == FlushTask::Retry) {
            // The file could not be written: the retry comes in its time.
        } else if (m_importantPending || m_pending.size() + m_inFlight >= kFlushThreshold || now) {
            // Decided under the lock: a warning still m_pending keeps the write immediate,
            // whatever other threads log after it.
            if (m_flushTask != FlushTask::Immediate)
                postFlushLocked(0, FlushTask::Immediate);
        } else if (m_flushTask == FlushTask::None) {
            postFlushLocked(kFlushDelayMs, FlushTask::Delayed);
        }
    }
    if (inlineFlush)
        flush();
}

void XLogger::postFlushLocked(qint64 delay, FlushTask kind)
{
    m_dispatch->postUniqueLater(nullptr, QStringLiteral("flush"), delay,
                                [this] { runFlushTask(); });
    m_flushTask = kind;
}

void XLogger::runFlushTask()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_flushTask == FlushTask::Delayed) {
            const qint64 remaining = m_lastWriteMs + kFlushDelayMs - Os::clock().monotonicMs();
            if (remaining > 0) {
                postFlushLocked(remaining, FlushTask::Delayed);
                return;
            }
        }
        m_flushTask = FlushTask::None;
    }
    flush();
}

void XLogger::trimPendingLocked()
{
    const qsizetype excess = m_pending.size() - kPendingLimit;
    if (excess <= 0)
        return;
    qsizetype end = m_pending.indexOf('\n', excess - 1);
    end = end < 0 ? m_pending.size() : end + 1;
    m_droppedLines += std::count(m_pending.constBegin(), m_pending.constBegin() + end, '\n');
    m_droppedBytes += end;
    m_dropCause = m_failure;
    m_pending.remove(0, end);
}

qsizetype XLogger::pendingSize() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size() + m_inFlight;
}

void XLogger::flush()
{
    if (t_flushing)
        return;
    std::lock_guard flushing(m_flushMutex);
    t_flushing = true;
    struct FlushingGuard
    {
        ~FlushingGuard() { t_flushing = false; }
    } flushingGuard;

    QByteArray copy;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending.isEmpty())
            return;
        // Taken whole, so lines logged meanwhile start a new buffer instead of copying this:
        // the one written last time, whose room they fill without growing it.
        copy.swap(m_pending);
        m_pending.swap(m_spare);
        m_inFlight = copy.size();
        m_importantPending = false;
    }

    const QDate today = Os::clock().wallTime().date();
    if (today != m_date)
        openFile(today);

    bool open = m_file.isOpen();
    QString why;
    if (!open && !m_path.isEmpty()) {
        // The folder may have been removed or not made at the change of file.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        // Only a regular file: a FIFO there would block this thread in the open for good, and
        // with it the program's end, which waits for the log.
        OsFileOps::ReadStatus status = OsFileOps::ReadStatus::Failed;
        open = Os::fileOps().openRegularFileForAppend(m_file, m_path, kNewFilePermissions, &status,
                                                      &why);
        if (!open && status == OsFileOps::ReadStatus::NotRegular && m_refusedPath != m_path) {
            // Said once per file: the handler before this one (standard error) has it at
            // once, and it waits here with the rest of the lines.
            m_refusedPath = m_path;
            m_failureSaid = true;
            qWarning().noquote()
                << QStringLiteral("[FAIL] log file not used: %1 (%2)").arg(m_path, why);
        }
    }
    if (!open) {
        keepForLater(std::move(copy), Failure::Open, why);
        return;
    }

    qint64 lines = 0;
    qint64 bytes = 0;
    Failure dropCause = Failure::None;
    {
        std::lock_guard lock(m_mutex);
        std::swap(lines, m_droppedLines);
        std::swap(bytes, m_droppedBytes);
        std::swap(dropCause, m_dropCause);
    }
    QByteArray text;
    if (lines > 0) {
        const QString notice =
            QStringLiteral("[FAIL] log file could not be %1, %2 lines (%3 bytes) dropped")
                .arg(QLatin1String(dropCause == Failure::Open ? "opened" : "written"))
                .arg(lines)
                .arg(bytes);
        text = qFormatLogMessage(QtWarningMsg, QMessageLogContext(), notice).toUtf8() + '\n';
    }
    // One unbuffered write, checked: what a full disk lets through of it is taken back, so the
    // file holds whole lines only and what was not written waits for room.
    if (!OsFileOps::writeAll(m_file, text.isEmpty() ? copy : text + copy, &why)) {
        {
            std::lock_guard lock(m_mutex);
            m_droppedLines += lines;
            m_droppedBytes += bytes;
            if (lines > 0)
                m_dropCause = dropCause;
        }
        keepForLater(std::move(copy), Failure::Write, why);
        return;
    }

    copy.resize(0);
    std::lock_guard lock(m_mutex);
    m_inFlight = 0;
    m_failure = Failure::None;
    m_failureSaid = false;
    // A buffer a burst made large is given back.
    if (copy.capacity() <= kSpareLimit)
        m_spare.swap(copy);
}

void XLogger::keepForLater(QByteArray copy, Failure failure, const QString &why)
{
    bool say = false;
    {
        std::lock_guard lock(m_mutex);
        copy.append(m_pending);
        m_pending.swap(copy);
        m_inFlight = 0;
        m_failure = failure;
        trimPendingLocked();
        say = !m_failureSaid;
        m_failureSaid = true;
        // Tried again after a while, not at every line: while the disk stays full, a line
        // costs no more than its place in memory. A write queued meanwhile waits for it too.
        if (m_dispatch)
            postFlushLocked(kRetryDelayMs, FlushTask::Retry);
    }
    if (!say)
        return;
    // Once, on standard error (the handler before this one): the log itself cannot say it.
    const QString notice = QStringLiteral("[FAIL] log file can't be written: %1 (%2); its lines "
                                          "wait until it can")
                               .arg(m_path, why.isEmpty() ? QStringLiteral("unknown") : why);
    if (const QtMessageHandler previous = g_previousHandler.load())
        previous(QtWarningMsg, QMessageLogContext(), notice);
    else
        std::fprintf(stderr, "%s\n", qPrintable(notice));
}

void XLogger::openFile(const QDate &date)
{
    const QString &folder = m_folder;
    // Not XS::makePath: its failure message would come back here as another log line.
    QDir().mkpath(folder);

    if (m_file.isOpen())
        m_file.close();
    const QString name = QString::fromUtf8(m_name);
    m_path = folder + QLatin1Char('/') + name + QLatin1Char('-') +
             date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
    m_date = date;

    const QString ownPrefix = name + QLatin1Char('-');
    int ownBudget = 7;
    int otherBudget = 7;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Time);
    for (const QFileInfo &file : files) {
        int &budget = file.fileName().startsWith(ownPrefix) ? ownBudget : otherBudget;
        if (budget > 0)
            --budget;
        else
            Os::fileOps().removeFile(file.absoluteFilePath());
    }
}
