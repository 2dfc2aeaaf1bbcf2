#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <atomic>

class QFile;
class QNetworkReply;
class XDispatch;

// Sends one local file to a server: an HTTP PUT of the file's bytes
// ("application/octet-stream") through the network context's access manager. The
// counterpart of XFileDownload, with its conventions: every step runs on the network
// context's thread, the signals reach receivers on other threads queued, and every upload
// ends with exactly one of uploadCompleted or uploadFailed.
//
// Failure codes (XDownloadError): Aborted "upload aborted" (stopUpload), InvalidArgument an
// invalid URL or no source file, FileError "can't open file", NetworkNotAccessible no network;
// a negated transport error number with the platform's error text (a 404 gives -203); an
// unexpected HTTP status without transport error as itself with its reason phrase.
class XFileUpload : public QObject
{
    Q_OBJECT

public:
    explicit XFileUpload(QObject *parent = nullptr);
    // Stops an upload and waits until the stop has been done.
    ~XFileUpload() override;

    // Ends a running upload (Aborted), then uploads the file at path to url.
    void startUpload(const QUrl &url, const QString &path);
    // Ends a running upload with Aborted, "upload aborted"; nothing when idle.
    void stopUpload();

    QSharedPointer<XDispatch> dispatch() const { return m_dispatch; }

signals:
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void uploadCompleted();
    void uploadFailed(int err, const QString &reason);

private:
    void onStartTask(const QUrl &url, const QString &path);
    void onStopTask();
    void onReplyFinished();
    void fail(int code, const QString &reason);
    void closeFile();

    QSharedPointer<XDispatch> m_dispatch;
    QString m_path;
    QUrl m_url;
    // Made and used on the network thread, open while an upload runs.
    QFile *m_file = nullptr;
    QPointer<QNetworkReply> m_reply;
    std::atomic<bool> m_running{false};
};
