#pragma once

#include "monitorinfo.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <mutex>

// The connected monitors. updateMonitorModel enumerates them (on a pool thread: it waits
// for DDC/CI and display-configuration retries); monitorInfoList then hands out one new
// record per physical monitor, in enumeration order. The enumeration state is one per
// process and touched only under the manager's mutex.
class MonitorManager : public QObject
{
    Q_OBJECT

public:
    MonitorManager();
    ~MonitorManager() override;

    // Runs one enumeration; always true.
    bool updateMonitorModel();
    QList<QSharedPointer<MonitorInfo>> monitorInfoList();

signals:
    // After every enumeration, on the enumerating thread.
    void updateMonitorModelFinished();
    void hdmiPortUsed();

private:
    std::mutex m_mutex;
};
