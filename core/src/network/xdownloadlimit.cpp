/*
 * Turns the stored settings into answers for a transfer: whether it may run now, how long to wait
 * and how long to pause. Settings become maps from window start to window end, in milliseconds of
 * the day, from which the cap in force is worked out. A one-shot timer repeats that step at the
 * edges of the cap's window, so the pause calculation just reads the current cap. The mutex guards
 * the maps, the cap is atomic, and signals go out after the lock is released.
 */
#include "xdownloadlimit.h"

#include <os.h>
#include <osclock.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xs.h>

#include <QJsonArray>
#include <QSettings>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <climits>

namespace {
constexpr int kDay = 86400000;
const char *const kTimerTag = "limit.edge";
} // namespace

XDownloadLimit::XDownloadLimit(QObject *parent)
    : QObject(parent), m_timer(QSharedPointer<XDispatch>::create(QThread::currentThread()))
{}

XDownloadLimit::~XDownloadLimit() = default;

int XDownloadLimit::now()
{
    const QTime t = Os::clock().wallTime().time();
    return t.isValid() ? t.msecsSinceStartOfDay() : 0;
}

int XDownloadLimit::timeOfDay(const QString &text)
{
    // QTime has no 24:00. As 86400000 it lies above every value of now(), so a window from 20:00
    // to 24:00 stays open through the day's last millisecond.
    if (text == QLatin1String("24:00"))
        return kDay;
    const QTime t = QTime::fromString(text, QStringLiteral("hh:mm"));
    return t.isValid() ? t.msecsSinceStartOfDay() : 0;
}

std::map<int, int>::const_iterator XDownloadLimit::windowOf(const std::map<int, int> &windows,
                                                            int t)
{
    // Finds the first start after t, so the entry before it is the latest start not after t: with
    // starts 08:00 and 20:00, 09:00 gives the 08:00 window and 07:00 gives none.
    auto it = windows.upper_bound(t);
    if (it == windows.begin())
        return windows.end();
    return std::prev(it);
}

bool XDownloadLimit::inside(const std::map<int, int> &windows, int t)
{
    const auto it = windowOf(windows, t);
    // Half-open; a window whose end is not after its start holds only its start.
    return it != windows.end() && (t < it->second || t == it->first);
}

int XDownloadLimit::untilNextStart(const std::map<int, int> &windows, int t)
{
    const auto next = windows.upper_bound(t);
    if (next != windows.end())
        return next->first - t;
    // Wraps to tomorrow's first start, so the map must not be empty: at 10:00 with one window from
    // 08:00 the wait is 28800000 + 86400000 - 36000000 = 79200000 ms, or 22 hours.
    return windows.begin()->first + kDay - t;
}

void XDownloadLimit::loadSetting()
{
    const QString text = QSettings().value(QStringLiteral("DownloadLimit/setting")).toString();
    const QJsonValue value = XS::parseJson(QStringView(text));
    // Missing or empty settings leave the current limits alone, whereas setSetting with an empty
    // object clears them.
    if (value.isObject() && !value.toObject().isEmpty())
        setSetting(value.toObject());
}

void XDownloadLimit::setSetting(const QJsonObject &setting)
{
    {
        std::lock_guard lock(m_mutex);
        m_windows.clear();
        m_limitWindows.clear();
        m_downloadMax = 0;
        if (!setting.isEmpty()) {
            if (XS::jsonToBool(setting.value(QStringLiteral("download_timing_switch")), false)) {
                for (const QJsonValue &item :
                     setting.value(QStringLiteral("download_timing_list")).toArray()) {
                    const QJsonObject w = item.toObject();
                    // Of several entries with the same start, the last one stays.
                    m_windows[timeOfDay(w.value(QStringLiteral("download_start")).toString())] =
                        timeOfDay(w.value(QStringLiteral("download_end")).toString());
                }
            }
            if (XS::jsonToBool(setting.value(QStringLiteral("download_max_switch")), false)) {
                if (XS::jsonToBool(setting.value(QStringLiteral("download_limit_timing_switch")),
                                   false)) {
                    m_limitWindows[timeOfDay(
                        setting.value(QStringLiteral("download_limit_start")).toString())] =
                        timeOfDay(setting.value(QStringLiteral("download_limit_end")).toString());
                }
                const QJsonValue max = setting.value(QStringLiteral("download_max"));
                const double d = max.toDouble();
                // A fraction, a text or a number beyond int gives 0, which means no cap.
                const bool integral = max.isDouble() && d == double(qint64(d)) &&
                                      d >= double(INT_MIN) && d <= double(INT_MAX);
                m_downloadMax = integral ? int(d) : 0;
            }
        }
    }
    // Locks the mutex itself, which is not recursive, so the block above has to end first.
    updateBytesPerSec();
    emit settingChanged();
}

void XDownloadLimit::updateBytesPerSec()
{
    qint64 cap;
    qint64 interval = 0;
    {
        std::lock_guard lock(m_mutex);
        const int t = now();
        if (m_limitWindows.empty()) {
            cap = m_downloadMax;
        } else if (inside(m_limitWindows, t)) {
            cap = m_downloadMax;
            // A window whose end is not after its start holds only that millisecond: the
            // cap must come off again right after it instead of staying on for good.
            interval = std::max(windowOf(m_limitWindows, t)->second - t, 1);
        } else {
            cap = 0;
            interval = untilNextStart(m_limitWindows, t);
        }
        // Dropping the pending edge first keeps a changed setting from leaving two timers running.
        m_timer->cancel(this, QLatin1String(kTimerTag));
        m_timerInterval = interval > 0 ? interval : 0;
        if (interval > 0)
            m_timer->postLater(this, QLatin1String(kTimerTag), interval,
                               [this] { updateBytesPerSec(); });
    }
    // Announced only on a real change and outside the lock, so a directly connected slot can call
    // the locking getters.
    if (m_bytesPerSec.exchange(cap) != cap)
        emit bytesPerSecChanged();
}

qint64 XDownloadLimit::timerInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_timerInterval;
}

qint64 XDownloadLimit::throttleDelay(qint64 elapsed, qint64 bytes) const
{
    std::lock_guard lock(m_mutex);
    if (!m_windows.empty() && !inside(m_windows, now()))
        return -1;
    const qint64 cap = m_bytesPerSec.load();
    if (cap >= 1 && elapsed >= 1 && bytes >= 1) {
        // Bytes per ms equal 1000 bytes per second, the cap's unit. With a cap of 100, 150000
        // bytes in 1000 ms make a rate of 150 and a pause of 150 * 1000 / 100 - 1000 = 500 ms; a
        // rate of 300 would give 2000, cut to 1000.
        const qint64 rate = bytes / elapsed;
        if (rate > cap)
            return std::clamp<qint64>(rate * 1000 / cap - 1000, 10, 1000);
    }
    return 0;
}

int XDownloadLimit::msecsUntilAllowed() const
{
    std::lock_guard lock(m_mutex);
    // One clock reading serves both steps, so a time found outside the windows gives a wait of at
    // least 1 ms, never the 0 that means allowed.
    const int t = now();
    if (m_windows.empty() || inside(m_windows, t))
        return 0;
    return untilNextStart(m_windows, t);
}

qint64 XDownloadLimit::storageReserveFor(const QVariant &option)
{
    bool ok = false;
    const qint64 value = option.toLongLong(&ok);
    return ok && value > 0 ? value + 33554432 : qint64(524288000);
}

qint64 XDownloadLimit::storageReserve()
{
    static const qint64 reserve =
        storageReserveFor(XEnvironment::env(QStringLiteral("warning.storage")));
    return reserve;
}
