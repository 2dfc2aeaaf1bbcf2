#include "ossavefile.h"

#include <native/nativefileops.h>

#include <QFile>
#include <QFileInfo>

OsSaveFile::OsSaveFile(const QString &path, Target target) : m_path(path), m_target(target) {}

OsSaveFile::~OsSaveFile()
{
    cancel();
}

bool OsSaveFile::fail(const QString &error)
{
    m_failed = true;
    m_error = error;
    return false;
}

bool OsSaveFile::open()
{
    cancel();
    m_failed = false;
    m_error.clear();
    m_finalPath = m_path;
    if (m_target == Target::FollowLink) {
        // As far as the links go, with a bound for a loop (which then stays the path).
        QFileInfo info(m_path);
        int depth = 128;
        while (--depth > 0 && info.isSymLink())
            info.setFile(info.symLinkTarget());
        if (depth > 0)
            m_finalPath = info.filePath();
    }
    QString error;
    m_fd = NativeFileOps::createBeside(m_finalPath, &m_temporaryPath, &error);
    if (m_fd < 0)
        return fail(error);
    return true;
}

bool OsSaveFile::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return fail(QStringLiteral("not open"));
    if (m_failed)
        return false;
    QString error;
    if (!NativeFileOps::writeAll(m_fd, data, size, &error))
        return fail(error);
    return true;
}

bool OsSaveFile::commit()
{
    if (m_fd < 0)
        return fail(QStringLiteral("not open"));
    QString error;
    const bool synced = NativeFileOps::syncAndClose(m_fd, &error);
    m_fd = -1;
    if (m_failed || !synced || !NativeFileOps::replace(m_temporaryPath, m_finalPath, &error)) {
        if (!m_failed)
            fail(error);
        QFile::remove(m_temporaryPath);
        m_temporaryPath.clear();
        return false;
    }
    m_temporaryPath.clear();
    return true;
}

void OsSaveFile::cancel()
{
    if (m_fd < 0)
        return;
    NativeFileOps::closeQuietly(m_fd);
    m_fd = -1;
    QFile::remove(m_temporaryPath);
    m_temporaryPath.clear();
}

bool OsSaveFile::write(const QString &path, const QByteArray &data, QString *error, Target target)
{
    OsSaveFile file(path, target);
    const bool written = file.open() && file.write(data) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}
