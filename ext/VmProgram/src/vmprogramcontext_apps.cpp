// The catalogue's helpers for one program file: where a program is installed and its
// version strings.
#include "vmprogramcontext.h"

#include <os.h>
#include <osfileversions.h>
#include <osfolders.h>
#include <vmregistryspy.h>

namespace {

// Answers two questions about a program file: where it is installed and what its version resource
// says. The path lookup goes from the narrowest source to the widest: the App Paths registry keys,
// the two Program Files folders, then the system's search path. The version lookup picks one
// translation of the resource and returns its non-empty strings, and the product version is that
// same lookup asked for a single name. Nothing is kept between calls.
const QString kUserAppPaths =
    QStringLiteral("@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
const QString kMachineAppPaths =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

const QStringList &standardVersionNames()
{
    static const QStringList names = {
        QStringLiteral("Comments"),         QStringLiteral("InternalName"),
        QStringLiteral("ProductName"),      QStringLiteral("CompanyName"),
        QStringLiteral("LegalCopyright"),   QStringLiteral("ProductVersion"),
        QStringLiteral("FileDescription"),  QStringLiteral("LegalTrademarks"),
        QStringLiteral("PrivateBuild"),     QStringLiteral("FileVersion"),
        QStringLiteral("OriginalFilename"), QStringLiteral("SpecialBuild"),
    };
    return names;
}

} // namespace

// The registry is asked for the bare file name, but the Program Files folders get the whole path
// given: "Vendor/app.exe" is looked up as the key "app.exe", then as "Vendor/app.exe" under each
// folder.
QString VmProgramContext::appInstalledPath(const QString &path)
{
    OsFolders &folders = Os::folders();
    // Without a separator both searches give -1, so the name starts at 0 and is the whole path. A
    // path ending in a separator gives an empty name and skips the registry.
    const QString name = path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (!name.isEmpty()) {
        // The user's own registration wins over the machine's.
        for (const QString &key : {kUserAppPaths, kMachineAppPaths}) {
            const QString registered = VmRegistrySpy::readValue(key + name).toString();
            // A registration can outlive its program, so one whose file is gone is passed over and
            // the search goes on.
            if (!registered.isEmpty() && folders.isFile(registered))
                return registered;
        }
    }
    for (const OsFolders::KnownFolder folder :
         {OsFolders::ProgramFiles, OsFolders::ProgramFilesX86}) {
        const QString candidate =
            OsFolders::fromWindowsSeparators(folders.knownFolder(folder) + QLatin1Char('/') + path);
        if (folders.isFile(candidate))
            return candidate;
    }
    return folders.findInSearchPath(path);
}

QMap<QString, QString> VmProgramContext::appVersionInfo(const QString &path,
                                                        const QStringList &names)
{
    if (path.isEmpty())
        return {};
    OsFileVersions &versions = Os::fileVersions();
    const QList<OsFileVersions::Translation> translations = versions.versionResource(path);
    if (translations.isEmpty())
        return {};
    const quint16 language = versions.uiLanguage();
    // The first translation serves when none has the user interface's language.
    const OsFileVersions::Translation *chosen = &translations.first();
    for (const OsFileVersions::Translation &t : translations) {
        if (t.language == language) {
            chosen = &t;
            break;
        }
    }
    QMap<QString, QString> info;
    for (const QString &name : names.isEmpty() ? standardVersionNames() : names) {
        QString value = chosen->strings.value(name);
        // A resource string ends at its first NUL.
        const qsizetype nul = value.indexOf(QChar(0));
        if (nul >= 0)
            value.truncate(nul);
        // A string the resource lacks, or one that is empty, gets no key, so a caller's value()
        // returns an empty string for it.
        if (!value.isEmpty())
            info.insert(name, value);
    }
    return info;
}

QString VmProgramContext::appVersionNumber(const QString &path)
{
    return appVersionInfo(path, {QStringLiteral("ProductVersion")})
        .value(QStringLiteral("ProductVersion"));
}
