#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QFile;
class XDispatch;
class XDownloadLimit;
class XFileDownloadProtocol;

// A resumable download of one URL into one file. The bytes go into a part file beside the
// target ("<target>.download"); a later run continues where the part file ends. The free
// space of the target volume is checked against the announced size, an expected MD5 digest is
// verified before the part file takes the target's place, stalled transfers time out, and an
// optional download limit restricts when and how fast it may run.
//
// Every step runs on the network context's thread through the download's own dispatcher; only
// the MD5 check runs on the global thread pool. start, stop and the setters return at once;
// the signals reach receivers on other threads queued. Every run ends with exactly one of
// downloadCompleted or downloadFailed, except a run stopped to wait for its time window.
// Failure codes: those of XDownloadError, or what the protocol reports (an HTTP status, a
// negated transport error).
class XFileDownload : public QObject
{
    Q_OBJECT

public:
    // Makes the protocol of one run, on the network thread; the download owns it.
    using ProtocolFactory = std::function<XFileDownloadProtocol *(XFileDownload *)>;

    explicit XFileDownload(QObject *parent = nullptr);
    explicit XFileDownload(ProtocolFactory factory, QObject *parent = nullptr);
    // Stops a run and waits until the stop has been done. A subclass that overrides the file
    // steps must stop and flush in its own destructor.
    ~XFileDownload() override;

    // Ends a running download (Aborted), then downloads url into targetPath. resume: continue
    // an existing part file (else it is deleted first). md5: the expected digest, hexadecimal
    // in either case; empty for no check.
    void start(const QUrl &url, const QString &targetPath, const QString &md5 = {},
               bool resume = true);
    // Ends a running download with Aborted, "download aborted"; nothing when idle.
    void stop();
    // The limit to follow (none: unlimited); not owned, must outlive the download. reschedule:
    // a run outside the allowed windows waits for the next one instead of failing.
    void setDownloadLimit(XDownloadLimit *limit, bool reschedule = true);
    // Free space required on top of the file size (default: XDownloadLimit::storageReserve).
    void setReservedSpace(qint64 bytes);
    // The inactivity timeout in ms (default 5000); twice as long before the first data.
    void setTimeout(int ms);
    // The largest file to take (0, the default: no bound). A run whose file is announced or
    // grows larger ends at once with Aborted and leaves no part file.
    void setMaxSize(qint64 bytes);

    qint64 reservedSpace() const { return m_reservedSpace.load(); }
    int timeout() const { return m_timeout.load(); }
    // The dispatcher all steps run on, for tests that wait for them.
    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }

signals:
    // verbose: progress of the MD5 check (bytesReceived does not move then).
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal, bool verbose);
    void downloadCompleted(const QString &filePath);
    void downloadFailed(int err, const QString &reason);
    void freeSpaceRequired(qlonglong bytes);

protected:
    // The part file opened for reading and writing, neither truncated nor appended to; none
    // when it cannot be opened. The caller owns it.
    virtual QFile *openFile(const QString &path);
    // The MD5 of the whole file as lower-case hexadecimal text; empty when cancel became set
    // or the file cannot be read. total is the announced size.
    virtual QString computeHash(const QString &path, qint64 total, const std::atomic<bool> &cancel,
                                const std::function<void(double)> &progress);

private:
    // A binary semaphore out of std primitives: taken on the network thread, given back on a
    // pool thread, visible to thread sanitizers.
    class WriteLock
    {
    public:
        void acquire();
        void release();

    private:
        std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_free = true;
    };

    void onStartTask(const QUrl &url, const QString &targetPath, const QString &md5, bool resume);
    void onStarted(qint64 offset, qint64 total);
    void onReadyRead();
    void pace();
    void saveDownload();
    void onFinished(int error, const QString &reason);
    void onProtocolFinished(int error, const QString &reason);
    void onVerified(const QString &hash, bool cancelled);
    void finishDownload();
    void onLimitSettingChanged();
    void onLimitBytesPerSecChanged();
    void reschedule();
    void fail(int code, const QString &reason);
    // Past the largest size: false (the run has ended) when total is more than it.
    bool withinMaxSize(qint64 total);
    bool ensureFreeSpace(qint64 bytes);
    void armTimer(qint64 ms);
    void closeFile();
    void releaseProtocol();
    void removePartFile();
    void connectLimit();
    void disconnectLimit();
    static qint64 now();

    QSharedPointer<XDispatch> m_dispatch;
    ProtocolFactory m_factory;
    XFileDownloadProtocol *m_protocol = nullptr;
    QUrl m_url;
    QString m_targetPath;
    QString m_md5;
    QString m_partPath;
    QFile *m_file = nullptr;
    std::atomic<qint64> m_bytesReceived{-1};
    std::atomic<qint64> m_bytesTotal{-1};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_aborted{false};
    // Set while the MD5 check of a finished transfer is out; whoever clears it reports the run.
    std::atomic<bool> m_verifying{false};
    WriteLock m_writeLock;
    qint64 m_startOffset = 0;
    qint64 m_startTime = 0;
    XDownloadLimit *m_limit = nullptr;
    QMetaObject::Connection m_limitSettingConnection;
    QMetaObject::Connection m_limitRateConnection;
    std::atomic<qint64> m_reservedSpace;
    std::atomic<int> m_timeout{5000};
    std::atomic<qint64> m_maxSize{0};
    bool m_rescheduleOnLimit = true;
    // Waiting for the next time window (a "download.reschedule" task is out).
    bool m_waitingForWindow = false;
    bool m_silent = false;
};
