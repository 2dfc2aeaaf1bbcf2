#include "ossavefile.h"

#include <os.h>
#include <osclock.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace {

void removeLeftoversNamed(const QString &target, const QString &pattern)
{
    const QFileInfo info(target);
    const QRegularExpression name(pattern.arg(QRegularExpression::escape(info.fileName())));
    Os::fileOps().removeLeftovers(info.absolutePath(), name,
                                  Os::clock().wallMs() - OsSaveFile::kLeftoverAgeMs);
}

// The file system makes no unnamed files (or the kernel does not know them).
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

OsSaveFile::OsSaveFile(const QString &path, Target target) : m_path(path), m_target(target) {}

OsSaveFile::~OsSaveFile()
{
    cancel();
}

bool OsSaveFile::fail(int error)
{
    return fail(qt_error_string(error));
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
    m_file = {};
    m_file.target = m_path;
    if (m_target == Target::FollowLink) {
        // As far as the links go, with a bound for a loop (which then stays the path).
        QFileInfo info(m_path);
        int depth = 128;
        while (--depth > 0 && info.isSymLink())
            info.setFile(info.symLinkTarget());
        if (depth > 0)
            m_file.target = info.filePath();
    }
    removeLeftovers(m_file.target);

    OsFileOps &files = Os::fileOps();
    int error = 0;
    if (files.createUnnamedBeside(m_file, &error))
        return true;
    if (noUnnamedFiles(error) && files.createNamedBeside(m_file, &error))
        return true;
    // No right to make a file there (a full disk is no reason: the old content stays).
    if (m_directWriteFallback && (error == EACCES || error == EPERM) &&
        files.openInPlace(m_file, m_target == Target::FollowLink, nullptr))
        return true;
    m_file.fd = -1;
    return fail(error);
}

bool OsSaveFile::write(const char *data, qint64 size)
{
    if (m_file.fd < 0)
        return fail(QStringLiteral("not open"));
    if (m_failed)
        return false;
    if (m_file.inPlace) {
        m_inPlaceData.append(data, size);
        return true;
    }
    int error = 0;
    if (!Os::fileOps().writeBeside(m_file, data, size, &error))
        return fail(error);
    return true;
}

bool OsSaveFile::commit()
{
    if (m_file.fd < 0)
        return fail(QStringLiteral("not open"));
    OsFileOps &files = Os::fileOps();
    if (m_failed) {
        cancel();
        return false;
    }
    int error = 0;
    const bool committed = m_file.inPlace ? files.commitInPlace(m_file, m_inPlaceData, &error)
                                          : files.commitBeside(m_file, &error);
    m_file.fd = -1;
    m_inPlaceData.clear();
    return committed || fail(error);
}

void OsSaveFile::cancel()
{
    if (m_file.fd >= 0)
        Os::fileOps().discard(m_file);
    m_file.fd = -1;
    m_inPlaceData.clear();
}

bool OsSaveFile::write(const QString &path, const QByteArray &data, QString *error, Target target)
{
    OsSaveFile file(path, target);
    const bool written = file.open() && file.write(data) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

void OsSaveFile::removeLeftovers(const QString &target)
{
    removeLeftoversNamed(target, QStringLiteral("\\.%1\\.[A-Za-z0-9]{6}"));
}

void OsSaveFile::removeQSaveFileLeftovers(const QString &target)
{
    // Qt's six letters, never a digit. A user's copy beside the store ("Arcwell.conf.backup")
    // would match as well: letters of one case only are taken for such a name and left, at
    // the cost of one in 32 of Qt's.
    removeLeftoversNamed(target,
                         QStringLiteral("%1\\.(?=[A-Za-z]*[a-z])(?=[A-Za-z]*[A-Z])[A-Za-z]{6}"));
}
