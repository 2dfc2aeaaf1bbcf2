#pragma once

#include <osdevicewatch.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <thread>

// Volumes and cameras as Linux shows them. Volumes are the block-device mounts under
// /media, /run/media and /mnt, read from the mount table, which the kernel flags for poll()
// whenever a mount comes or goes. Each mount point gets a drive letter from D: in the order
// first seen, and keeps it for the run, remounted or not. Cameras are the video4linux nodes
// (/dev/video<N>) appearing and disappearing in the device folder, watched with inotify.
//
// A thread of the watch's own waits for both while a listener is set and reports on that
// thread. Mounts that exist when a listener is set are not reported; they only get their
// letters.
class NativeDeviceWatch : public OsDeviceWatch
{
public:
    // mountInfo: the mount table; deviceFolder: where device nodes appear. Tests pass files
    // of their own.
    explicit NativeDeviceWatch(QString mountInfo = QStringLiteral("/proc/self/mountinfo"),
                               QString deviceFolder = QStringLiteral("/dev"));
    ~NativeDeviceWatch() override;

    void setListener(std::function<void(const Change &change)> listener) override;

    // The mount points of a mount table (mountinfo format) that count as volumes, in table
    // order, each once. Malformed lines are skipped.
    static QStringList volumeMountPoints(const QByteArray &mountInfo);
    // Whether a device folder entry is a video-capture node.
    static bool isVideoNode(const QString &name);

    // Reads the mount table again and reports the volumes gone and come since the last read
    // (the watch's thread does this when the kernel flags a change; a regular file standing
    // in for the table is never flagged).
    void rescanMounts();
    // The drive letter ('D'...) given to a mount point, or a null QChar when it has none.
    QChar driveLetter(const QString &mountPoint) const;

private:
    void stop();
    void run();
    void readDeviceEvents();
    void report(const Change &change);
    // Under m_stateMutex: the mask of the letters of mountPoints, giving new ones letters.
    quint32 maskOf(const QStringList &mountPoints);

    const QString m_mountInfo;
    const QString m_deviceFolder;

    std::mutex m_listenerMutex;
    std::function<void(const Change &)> m_listener;

    mutable std::mutex m_stateMutex;
    QSet<QString> m_mounted;
    QHash<QString, int> m_letters; // mount point -> bit (3 is D)
    int m_nextBit = 3;

    std::thread m_thread;
    int m_mountFd = -1;
    int m_inotifyFd = -1;
    int m_wakeFd = -1;
};
