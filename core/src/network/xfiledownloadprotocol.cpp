/*
 * Supplies the defaults a protocol inherits: it needs network access and ignores a largest size.
 */
#include "xfiledownloadprotocol.h"

XFileDownloadProtocol::XFileDownloadProtocol(QObject *parent) : QObject(parent) {}

XFileDownloadProtocol::~XFileDownloadProtocol() = default;

bool XFileDownloadProtocol::requiresNetwork() const
{
    return true;
}

void XFileDownloadProtocol::setMaxSize(qint64) {}
