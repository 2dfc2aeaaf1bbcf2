/*
 * Builds a connector tree inside a temporary directory that is removed with the object.
 * addConnector() makes the connector's folder first, since write() creates files but no folders.
 */
#include "drmtree.h"

#include <QDir>
#include <QFile>

DrmTree::DrmTree() = default;

bool DrmTree::addConnector(const QString &name, const QByteArray &status,
                           const std::optional<QByteArray> &edid, const QString &ddcLink,
                           const QString &i2cChild)
{
    QDir dir(m_dir.path());
    if (!dir.mkpath(name) || !write(name + QStringLiteral("/status"), status))
        return false;
    // No value leaves the file out; an empty array makes an empty file.
    if (edid && !write(name + QStringLiteral("/edid"), *edid))
        return false;
    // The bus folder may exist already, so connectors can share one; a ddc link that exists
    // already makes the call fail.
    if (!ddcLink.isEmpty() && (!dir.mkpath(QStringLiteral("bus/") + ddcLink) ||
                               !QFile::link(dir.filePath(QStringLiteral("bus/") + ddcLink),
                                            dir.filePath(name + QStringLiteral("/ddc")))))
        return false;
    return i2cChild.isEmpty() || dir.mkpath(name + QLatin1Char('/') + i2cChild);
}

bool DrmTree::write(const QString &relative, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(relative));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
