#include "vmprograminitializer.h"

#include <xs.h>

#include <QtQml/qqml.h>

#include <mutex>

// The module's registration, generated from the QML_ELEMENT declarations of its types.
void qml_register_types_VmProgram();

namespace {
std::mutex g_mutex;
VmProgramInitializer *g_instance = nullptr;
} // namespace

VmProgramInitializer::VmProgramInitializer(QObject *parent) : QObject(parent) {}

VmProgramInitializer::~VmProgramInitializer() = default;

void VmProgramInitializer::init()
{
    static std::once_flag once;
    std::call_once(once, &VmProgramInitializer::registerQmlTypes);
}

void VmProgramInitializer::registerQmlTypes()
{
    // The static module registers its types on its first import; asking for one of them
    // makes that happen now. Only a module that is not known at all is registered here.
    if (qmlTypeId("VmProgram", 1, 0, "VmAppSetting") < 0)
        qml_register_types_VmProgram();
}

VmProgramInitializer *VmProgramInitializer::instance()
{
    std::lock_guard lock(g_mutex);
    if (!g_instance) {
        g_instance = new VmProgramInitializer(nullptr);
        XS::registerSingleton(g_instance, &VmProgramInitializer::destroyInstance);
    }
    return g_instance;
}

void VmProgramInitializer::destroyInstance()
{
    VmProgramInitializer *initializer = nullptr;
    {
        std::lock_guard lock(g_mutex);
        std::swap(initializer, g_instance);
    }
    delete initializer;
}
