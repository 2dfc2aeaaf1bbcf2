#include "vmprograminitializer.h"

#include <xsingleton.h>

#include <QtQml/qqml.h>

#include <mutex>

// The module's registration, generated from the QML_ELEMENT declarations of its types.
void qml_register_types_VmProgram();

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
    return XSingleton<VmProgramInitializer>::instance(
        [] { return new VmProgramInitializer(nullptr); });
}
