/*
 * Finds the default Wine prefix from the environment or the home folder, and turns a drive letter
 * of a given prefix into a local folder. Results never carry root, which is only put before paths
 * being looked at.
 */
#include "nativewineprefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>

#include <unistd.h>

QString NativeWinePrefix::defaultFolder()
{
    const QString folder = defaultPath();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString NativeWinePrefix::defaultPath()
{
    const QString configured = qEnvironmentVariable("WINEPREFIX");
    if (configured.isEmpty())
        return QDir::homePath() + QStringLiteral("/.wine");
    return QDir::isAbsolutePath(configured) ? QDir::cleanPath(configured) : QString();
}

QString NativeWinePrefix::driveFolder(const QString &prefix, QChar letter, const QString &root)
{
    if (prefix.isEmpty() || !letter.isLetter() || letter.unicode() > 0x7f)
        return {};
    const QChar drive = letter.toLower();
    if (drive == u'c') {
        const QString driveC = prefix + QStringLiteral("/drive_c");
        if (QFileInfo(root + driveC).isDir())
            return driveC;
    }
    const QString devices = prefix + QStringLiteral("/dosdevices");
    const QString link = devices + QLatin1Char('/') + drive + QLatin1Char(':');
    // The link's text, not where this process would follow it: an absolute target names a
    // folder of the file system the prefix lies in.
    const QByteArray linkPath = QFile::encodeName(root + link);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(linkPath.constData(), buffer, sizeof buffer);
    // Kept when readlink fails, as for a real folder in place of the link.
    QString folder = link;
    // readlink cuts a long target without an error, so a completely filled buffer is not used.
    if (n > 0 && size_t(n) < sizeof buffer) {
        const QString target = QFile::decodeName(QByteArray(buffer, qsizetype(n)));
        // A relative target counts from dosdevices: "../drive_c" under /home/u/.wine gives
        // /home/u/.wine/drive_c.
        folder = QDir::cleanPath(
            target.startsWith(QLatin1Char('/')) ? target : devices + QLatin1Char('/') + target);
    }
    return QFileInfo(root + folder).isDir() ? folder : QString();
}
