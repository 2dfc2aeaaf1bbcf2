#pragma once

#include <QObject>

// Makes the detection library known to QML: module "VmProgram" 1.0 with the catalogue
// singleton VmProgramContext, the creatable VmAppSetting and the uncreatable ProgramInfo.
class VmProgramInitializer : public QObject
{
    Q_OBJECT

public:
    explicit VmProgramInitializer(QObject *parent = nullptr);
    ~VmProgramInitializer() override;

    // Makes sure the module is registered, once per process; start-up calls it before the
    // QML engine loads the interface.
    static void init();
    static VmProgramInitializer *instance();

private:
    static void registerQmlTypes();
};
