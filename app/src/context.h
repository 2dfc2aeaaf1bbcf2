#pragma once

#include <xcorecontext.h>

#include <QString>

#include <memory>

struct ContextPrivate;

// The application's context: the framework context with what the program adds to it. The
// one instance is what XCoreContext::instance returns once installFactory has run.
class Context : public XCoreContext
{
    Q_OBJECT

public:
    ~Context() override;

    // Makes XCoreContext::instance create a Context. Once per process, before anything asks
    // for the instance; a second call does nothing.
    static void installFactory();
    // The framework context seen as the application's (installing the factory when nothing
    // has yet). Any thread.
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

    // The factory XCoreContext::instance runs under its creation lock.
    static XCoreContext *create();

    std::unique_ptr<ContextPrivate> d;
};
