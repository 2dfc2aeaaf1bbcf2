#pragma once

#include "xfiledownloadprotocol.h"

#include <QPointer>

#include <atomic>

class QNetworkReply;

// The download protocol over HTTP: a GET with a byte range ("Range: bytes=<offset>-") through
// the network context's access manager. Lives on the network thread, where it is made and
// where all its slots run. Writes no log lines; every failure is finished with an error.
//
// The reply's own framing is checked too: a body that ends before its stated length (or before
// the end of its range) is no success, and no byte past the stated end is handed out.
class XHttpDownloadProtocol : public XFileDownloadProtocol
{
    Q_OBJECT

public:
    explicit XHttpDownloadProtocol(QObject *parent = nullptr);
    ~XHttpDownloadProtocol() override;

    bool isRunning() const override;
    void setDownloadLimit(XDownloadLimit *limit) override;
    void setMaxSize(qint64 bytes) override;
    void start(const QUrl &url, qint64 offset) override;
    void abort() override;
    bool isComplete() const override;
    QByteArray read() override;

    // The read buffer of the running reply (0: unlimited, -1: no reply), for tests.
    qint64 readBufferSize() const;

    // The rules over the response headers, pure so they can be tested and fuzzed on their own.

    // The read buffer for a cap in bytes per millisecond: cap / 30 KiB, at least 1 KiB (Qt
    // reads 0 as unlimited); 16 MiB without a cap. Caps come from a 32-bit setting.
    static qint64 readBufferSizeFor(qint64 cap);
    // A Content-Length value; -1 when it is no decimal number that fits.
    static qint64 parseLength(const QByteArray &value);
    struct ContentRange
    {
        qint64 first = -1;
        qint64 last = -1;
        qint64 total = -1;
    };
    // "bytes <first>-<last>/<total>" as found in the header; false when it is missing, a
    // number does not fit, or the range does not lie within the total.
    static bool parseContentRange(const QByteArray &value, ContentRange *range);
    // The complete length of an unsatisfied range ("bytes */<length>"); -1 for anything else.
    static qint64 unsatisfiedRangeLength(const QByteArray &value);

    // What the first data of a reply decides.
    struct Head
    {
        enum Action { Start, Fail, Wait } action = Wait;
        int error = 0;
        QString reason;
        qint64 position = -1;
        qint64 total = -1;
        // The file position where the body ends; -1 when the body ends at the close.
        qint64 end = -1;
    };
    // status 0 stands for none; a header value is empty when absent (hasLength tells an
    // empty Content-Length from none).
    static Head decideHead(int status, const QString &reasonPhrase, bool hasLength,
                           const QByteArray &contentLength, const QByteArray &contentRange,
                           qint64 requestedOffset);
    // Whether a body that ended cleanly after received bytes (file position) is whole; the
    // reason of an incomplete one otherwise (empty: whole).
    static QString incompleteReason(const Head &head, qint64 received);

private:
    void onReadyRead();
    void onReplyFinished();
    // Ends the run with code and reason unless it has already ended.
    void finish(int code, const QString &reason);
    // Decides the head on the first data; false when the run has ended or must wait.
    bool takeHead();
    void applyReadBuffer();

    qint64 m_requestedOffset = 0;
    qint64 m_position = -1;
    qint64 m_total = -1;
    qint64 m_end = -1;
    QPointer<QNetworkReply> m_reply;
    XDownloadLimit *m_limit = nullptr;
    qint64 m_maxSize = 0;
    std::atomic<bool> m_running{false};
};
