#include "context.h"

#include "context_p.h"

#include <xenvironment.h>

#include <mutex>

Context::Context(QObject *parent) : XCoreContext(parent), d(std::make_unique<ContextPrivate>()) {}

Context::~Context() = default;

XCoreContext *Context::create()
{
    return new Context(nullptr);
}

void Context::installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { XCoreContext::setInstanceFactory(&Context::create); });
}

Context *Context::instance()
{
    installFactory();
    return qobject_cast<Context *>(XCoreContext::instance());
}

QString Context::settingFilesPath()
{
    return XEnvironment::appPath() + QStringLiteral("/SettingFiles");
}

void Context::setMonitorBusy(bool busy)
{
    d->monitorBusy.store(busy, std::memory_order_release);
}

bool Context::isMonitorBusy() const
{
    return d->monitorBusy.load(std::memory_order_acquire);
}
