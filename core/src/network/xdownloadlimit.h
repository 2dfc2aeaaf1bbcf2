#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <map>
#include <mutex>

class XDispatch;

// The process-wide limits on downloads: the daily time windows in which downloads may run at
// all, and a speed cap that applies all day or only within its own daily window. Configured
// only by the settings key "DownloadLimit/setting"; without it downloads are unlimited.
//
// Times of day come from the program's clock, so tests step through midnight without waiting.
class XDownloadLimit : public QObject
{
    Q_OBJECT

public:
    explicit XDownloadLimit(QObject *parent = nullptr);
    ~XDownloadLimit() override;

    void loadSetting();
    void setSetting(const QJsonObject &setting);
    void updateBytesPerSec();

    // -1: must not transfer now; otherwise the pause in ms (0: none) for a transfer that has
    // moved bytes in elapsed ms.
    qint64 throttleDelay(qint64 elapsed, qint64 bytes) const;
    // 0 when downloads may start now, else the wait until the next allowed window.
    int msecsUntilAllowed() const;
    // The effective cap now, in 1000 bytes per second (0: none).
    qint64 bytesPerSec() const { return m_bytesPerSec.load(); }
    // Milliseconds since midnight of "hh:mm" or "24:00"; anything else is 0.
    static int timeOfDay(const QString &text);
    // Bytes to keep free on the target volume, from the option "warning.storage" as the
    // environment had it on first use.
    static qint64 storageReserve();
    // The reserve for an option value: above 0 gives it plus 32 MiB, else 500 MiB.
    static qint64 storageReserveFor(const QVariant &option);

    // The interval the edge timer runs for (0: stopped), for tests.
    qint64 timerInterval() const;

signals:
    void settingChanged();
    void bytesPerSecChanged();

private:
    // Local time of day in ms since midnight.
    static int now();
    // The window with the greatest start not after t, or end() when none.
    static std::map<int, int>::const_iterator windowOf(const std::map<int, int> &windows, int t);
    static bool inside(const std::map<int, int> &windows, int t);
    static int untilNextStart(const std::map<int, int> &windows, int t);

    mutable std::mutex m_mutex;
    std::atomic<qint64> m_bytesPerSec{0};
    int m_downloadMax = 0;
    std::map<int, int> m_windows;
    std::map<int, int> m_limitWindows;
    // The single-shot edge timer: a delayed task on the owner's thread.
    QSharedPointer<XDispatch> m_timer;
    qint64 m_timerInterval = 0;
};
