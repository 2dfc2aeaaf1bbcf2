#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class XDownloadLimit;

// How a download fetches the bytes of a URL from an offset: it starts the transfer, reports the
// first data with the file's full size, then the arrival of more, and the end. A download makes
// one protocol object per run and deletes it when the run ends.
class XFileDownloadProtocol : public QObject
{
    Q_OBJECT

public:
    explicit XFileDownloadProtocol(QObject *parent = nullptr);
    ~XFileDownloadProtocol() override;

    // Whether the transfer needs network access.
    virtual bool requiresNetwork() const;
    virtual bool isRunning() const = 0;
    // The limit whose cap sizes the read buffer (none: no limit); not owned.
    virtual void setDownloadLimit(XDownloadLimit *limit) = 0;
    // The largest file the download takes (0: no bound). A protocol that buffers holds no more
    // than a step of it, so that a file past it is refused before it is taken in whole.
    virtual void setMaxSize(qint64 bytes);
    virtual void start(const QUrl &url, qint64 offset) = 0;
    // Ends a running transfer with finished(XDownloadError::Aborted, "download aborted").
    virtual void abort() = 0;
    // Whether every byte up to the total has been handed out by read.
    virtual bool isComplete() const = 0;
    // Takes all bytes received so far.
    virtual QByteArray read() = 0;

signals:
    // The first data is about to arrive: offset is its position in the file, total the file's
    // full size.
    void started(qlonglong offset, qlonglong total);
    void readyRead();
    // The transfer ended; error 0: the whole requested range arrived.
    void finished(int error, const QString &reason);
};
