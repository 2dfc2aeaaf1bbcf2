#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>

class VmAppSetting;

// What the QML tests of module "VmProgram" reach on the C++ side: a scan of a small simulated
// computer, a second engine's catalogue, stored entries and the engine's warnings.
class Probe : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QQmlListProperty<VmAppSetting> storedTools READ storedTools CONSTANT)
    Q_PROPERTY(int engineWarnings READ engineWarnings NOTIFY engineWarningsChanged)

public:
    explicit Probe(QObject *parent = nullptr);
    ~Probe() override;

    // Installs the simulated computer: a start menu with two programs, one a tool.
    static void installWorld();
    static void countWarning();

    QQmlListProperty<VmAppSetting> storedTools();
    int engineWarnings() const;

    // Starts the catalogue's scan and lets it complete; false when it did not publish.
    Q_INVOKABLE bool scan();
    // The catalogue as another QML engine sees it.
    Q_INVOKABLE QObject *catalogueOfAnotherEngine();

signals:
    void engineWarningsChanged();

private:
    QList<VmAppSetting *> m_storedTools;
};
