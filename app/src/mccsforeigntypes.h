#pragma once

#include <monitormanager.h>
#include <xdownloaderror.h>

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Types of the libraries below that the module's QML needs, registered in this module.
//
// Base classes of the module's types that live in libraries without a QML module of their own:
// made known (not creatable, no name) so that QML tools see what the module's types derive
// from, such as MCCSMonitorManager being a QObject with MonitorManager's members.
struct MonitorManagerForeign
{
    Q_GADGET
    QML_FOREIGN(MonitorManager)
    QML_ANONYMOUS
};

// The failure codes of downloads and the update, as XDownloadError.Aborted and so on.
namespace XDownloadErrorForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(XDownloadError)
QML_NAMED_ELEMENT(XDownloadError)
} // namespace XDownloadErrorForeign
