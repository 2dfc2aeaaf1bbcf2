#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The application's context.
class Context : public QObject
{
    Q_OBJECT

public:
    // The process-wide context, made on first use and deleted at exit.
    static Context *instance();

    // The folder of the setting files: "SettingFiles" in the application folder, without a
    // separator at the end. Neither created nor checked here.
    static QString settingFilesPath();

    // Set while a monitor operation runs: no automatic colour-mode check starts meanwhile.
    // Set and read from any thread.
    Q_INVOKABLE void setMonitorBusy(bool busy);
    Q_INVOKABLE bool isMonitorBusy() const;

private:
    explicit Context(QObject *parent = nullptr);
    ~Context() override;

    static void destroyInstance();

    std::atomic<bool> m_monitorBusy{false};
};
