#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <atomic>

// A stopwatch whose time runs at an adjustable speed: the reported time is an offset plus
// the real time since the last start or speed change, times the speed. A speed change never
// makes the reported time jump. Real time comes from the program's monotonic clock.
class XCoreElapsedTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged FINAL)
    QML_ELEMENT

public:
    explicit XCoreElapsedTimer(QObject *parent = nullptr);
    ~XCoreElapsedTimer() override;

    virtual double speed() const { return m_speed.load(); }
    virtual void setSpeed(double speed);
    Q_INVOKABLE virtual void restart(qint64 offset_usecs = 0);
    Q_INVOKABLE virtual void invalidate();
    Q_INVOKABLE virtual bool isValid() const { return m_running; }
    Q_INVOKABLE qint64 msecsElapsed() const { return usecsElapsed() / 1000; }
    Q_INVOKABLE virtual qint64 usecsElapsed() const;

    // offset + elapsed × speed, truncated toward zero and kept inside the 64-bit range (a
    // speed that is not a number adds nothing).
    static qint64 scaledUsecs(qint64 offset, qint64 elapsedUsecs, double speed);

signals:
    void speedChanged();

private:
    qint64 realUsecs() const;

    // The clock: running since m_startNs while m_running.
    bool m_running = false;
    qint64 m_startNs = 0;
    std::atomic<qint64> m_offset{0};
    mutable std::atomic<qint64> m_lastElapsed{0};
    std::atomic<double> m_speed{1.0};
};
