#include "nativewineprefix.h"

#include <QDir>
#include <QFileInfo>

QString NativeWinePrefix::defaultFolder()
{
    const QString configured = qEnvironmentVariable("WINEPREFIX");
    QString folder;
    if (configured.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.wine");
    else if (QDir::isAbsolutePath(configured))
        folder = QDir::cleanPath(configured);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

QString NativeWinePrefix::driveFolder(const QString &prefix, QChar letter)
{
    if (prefix.isEmpty() || !letter.isLetter() || letter.unicode() > 0x7f)
        return {};
    const QChar drive = letter.toLower();
    if (drive == u'c') {
        const QString driveC = prefix + QStringLiteral("/drive_c");
        if (QFileInfo(driveC).isDir())
            return driveC;
    }
    const QFileInfo link(prefix + QStringLiteral("/dosdevices/") + drive + QLatin1Char(':'));
    if (!link.isDir())
        return {};
    return link.isSymLink() ? QDir::cleanPath(link.symLinkTarget()) : link.absoluteFilePath();
}
