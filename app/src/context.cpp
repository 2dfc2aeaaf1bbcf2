#include "context.h"

#include <xenvironment.h>
#include <xs.h>

#include <mutex>
#include <utility>

namespace {

std::mutex &instanceMutex()
{
    static std::mutex m;
    return m;
}

Context *g_instance = nullptr;

} // namespace

Context::Context(QObject *parent) : QObject(parent) {}

Context::~Context() = default;

Context *Context::instance()
{
    std::lock_guard lock(instanceMutex());
    if (!g_instance) {
        g_instance = new Context;
        XS::registerSingleton(g_instance, &Context::destroyInstance);
    }
    return g_instance;
}

void Context::destroyInstance()
{
    Context *context = nullptr;
    {
        std::lock_guard lock(instanceMutex());
        std::swap(context, g_instance);
    }
    delete context;
}

QString Context::settingFilesPath()
{
    return XEnvironment::appPath() + QStringLiteral("/SettingFiles");
}

void Context::setMonitorBusy(bool busy)
{
    m_monitorBusy.store(busy, std::memory_order_release);
}

bool Context::isMonitorBusy() const
{
    return m_monitorBusy.load(std::memory_order_acquire);
}
