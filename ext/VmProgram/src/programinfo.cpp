/*
 * Holds what is known about one program, gives it to views through properties with change signals,
 * and launches it. A loader reads a link file or a property map and passes the values through the
 * setters; setTargetUrl derives the type from the target's URL, and launch() follows that type to
 * a local program, a web address or an installed package. Whether the target exists and can be run
 * is looked up on first demand and remembered until the target or the command is set anew. The
 * icon is an address for an image provider and carries the version and, where needed, an index.
 */
#include "programinfo.h"

#include "programinfo_p.h"

#include <os.h>
#include <oscommandline.h>
#include <osdesktopentry.h>
#include <osfolders.h>
#include <ospackages.h>
#include <osshelllinks.h>
#include <process.h>
#include <vmprogramcontext.h>
#include <vmsecurity.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtDebug>
#include <QUrlQuery>

#include <algorithm>

const QString ProgramInfo::ICON_PROVIDER = QStringLiteral("app");
const QString ProgramInfo::SCHEME_DESKTOP_APP = QStringLiteral("file");
// Serves twice: as the scheme by which setTargetUrl recognises a managed target, and as the prefix
// before the id in that target's icon path.
const QString ProgramInfo::SCHEME_MANAGED_APP = QStringLiteral("uwp");

namespace {

// The scheme Qt Quick uses for image providers; the host part of such an address names the
// provider.
const QString kIconScheme = QStringLiteral("image");
// With the version in the query, a new version gives the icon a new address, and an image cache
// that goes by address loads it again.
const QString kVersionItem = QStringLiteral("v");
const QString kIndexItem = QStringLiteral("i");

// The Windows folder variables, by upper-case name.
QString folderVariable(const QString &upper)
{
    // The comparisons below are exact, so the caller must pass the name in upper case. An empty
    // result means that the name is no folder variable or that the folder is unknown; variable()
    // then goes on to the environment.
    OsFolders &folders = Os::folders();
    if (upper == u"PROGRAMDATA" || upper == u"ALLUSERSPROFILE")
        return folders.knownFolder(OsFolders::ProgramData);
    if (upper == u"PROGRAMFILES" || upper == u"PROGRAMW6432")
        return folders.knownFolder(OsFolders::ProgramFiles);
    if (upper == u"PROGRAMFILES(X86)")
        return folders.knownFolder(OsFolders::ProgramFilesX86);
    if (upper == u"USERPROFILE")
        return folders.knownFolder(OsFolders::UserProfile);
    if (upper == u"APPDATA")
        return folders.knownFolder(OsFolders::RoamingAppData);
    if (upper == u"LOCALAPPDATA")
        return folders.knownFolder(OsFolders::LocalAppData);
    // No separator at the end: "%SYSTEMDRIVE%\x" becomes "C:\x".
    if (upper == u"SYSTEMDRIVE")
        return QStringLiteral("C:");
    if (upper == u"SYSTEMROOT" || upper == u"WINDIR")
        return QStringLiteral("C:/Windows");
    return {};
}

// Looks in three places, the first hit winning: the folder names above, the environment by exact
// name, then the environment without regard to case. No value means unknown, which differs from a
// variable that is set but empty: the latter is replaced by nothing.
std::optional<QString> variable(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString folder = folderVariable(name.toUpper());
    if (!folder.isEmpty())
        return folder;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(name))
        return environment.value(name);
    // Windows names ignore case while the names here do not: "%Path%" finds PATH only through this
    // loop. An exact match has been tried before, so it wins over one that differs in case.
    const QStringList keys = environment.keys();
    for (const QString &key : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return environment.value(key);
    }
    return std::nullopt;
}

// The file name of a path with either separator, looked at in place.
QStringView fileNameIn(QStringView path)
{
    // lastIndexOf gives -1 for a missing separator, so a bare name is sliced from 0 and stays
    // whole. In "C:\a/b.exe" the separators are at 2 and 4, and the name starts at 5. The result
    // points into the caller's text and must not outlive it.
    const qsizetype i = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.sliced(i + 1);
}

QString fileNameOf(const QString &path)
{
    return fileNameIn(path).toString();
}

// The name up to the first dot, as a file's base name.
QString baseNameOf(const QString &path)
{
    const QString name = fileNameOf(path);
    // Without a dot indexOf gives -1, and left(-1) returns the whole name. "my.tool.exe" gives
    // "my".
    return name.left(name.indexOf(QLatin1Char('.')));
}

// The local path of a file URL; a Windows path keeps its drive first ("/C:/x" is "C:/x").
QString localPathOf(const QUrl &url)
{
    QString path = url.toLocalFile();
    // The length test must come first, as at(2) needs three characters. The two character tests
    // spare an ordinary path the copy that mid(1) makes.
    if (path.size() >= 3 && path.at(0) == QLatin1Char('/') && path.at(2) == QLatin1Char(':') &&
        OsFolders::isDrivePath(path.mid(1)))
        path.remove(0, 1);
    return path;
}

// Works on its own copy of the URL. addQueryItem appends, so the old item has to go first:
// "i=3&v=1" with v set to 2 becomes "i=3&v=2" and not a query with two versions.
QUrl withItem(QUrl url, const QString &item, const QString &value)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(item);
    query.addQueryItem(item, value);
    url.setQuery(query);
    return url;
}

// What the program is started as: the local file behind a path, or the path itself when this
// machine has nothing there (a bare name found through the search path, or a start that
// fails and says so).
QString localProgram(const QString &path)
{
    const QString local = Os::folders().localPath(path);
    return local.isEmpty() ? path : local;
}

QString localFolder(const QString &path)
{
    // An empty result lets the program start in this program's own working folder.
    return path.isEmpty() ? QString() : Os::folders().localPath(path);
}

} // namespace

// Replaces each %NAME% that variable() knows and leaves other text as it is. In "50% of
// %USERPROFILE%" the first pair encloses " of ", which is no variable; that text stays and the
// second '%' is then read as an opening one, so the folder is still filled in. A value put in is
// not searched for further variables.
QString expandEnvironmentVariables(const QString &text)
{
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    out.reserve(text.size());
    // Everything before i has already been dealt with. Each round either leaves the loop or moves
    // i to a closing '%' behind the opening one, so the loop ends.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = text.indexOf(QLatin1Char('%'), open + 1);
        // A single '%' with no partner, as in "100%", is kept with the rest of the text.
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        if (const std::optional<QString> value = variable(text.mid(open + 1, close - open - 1))) {
            out += *value;
            i = close + 1;
        } else {
            // Not a variable: the text stays, and its closing '%' may open the next one.
            out += QStringView(text).mid(open, close - open);
            i = close;
        }
    }
    return out;
}

// Accepts either separator, so Linux paths, Windows drive paths and paths beginning with two
// backslashes count alike. Only the form is judged, not whether a file is there.
bool isAbsoluteProgramPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
           OsFolders::isDrivePath(path);
}

ProgramInfo::ProgramInfo(QObject *parent) : QObject(parent) {}

// An absolute path is returned unchanged; another name is looked up among the installed programs.
// The callers that launch take an empty result as not found and give up.
QString ProgramInfo::programPath(const QString &target)
{
    return isAbsoluteProgramPath(target) ? target : VmProgramContext::appInstalledPath(target);
}

QUrl ProgramInfo::workingDirUrl() const
{
    return m_workingDir.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_workingDir);
}

QString ProgramInfo::desktopTarget() const
{
    return m_desktopTarget;
}

// Decodes the path again, the counterpart of the DecodedMode in setManagedTarget, so the id comes
// back as it was given.
QString ProgramInfo::managedTarget() const
{
    return m_type == TypeManaged ? m_target.path(QUrl::FullyDecoded) : QString();
}

// The index is the whole query of the target: "uwp:id?2" gives 2. A missing or unreadable query
// gives 0, the first app, for which setManagedTarget writes no query.
int ProgramInfo::managedTargetAppIndex() const
{
    if (m_type != TypeManaged)
        return 0;
    bool ok = false;
    const int index = m_target.query(QUrl::FullyDecoded).toInt(&ok, 10);
    return ok ? index : 0;
}

// Fills the remembered answers, which is why a const method changes members. Files that appear or
// vanish later are not noticed until setCommand or a different target clears the flag.
void ProgramInfo::lookUpTarget() const
{
    if (m_targetLookedUp)
        return;
    // Set before the early returns, so that a target found missing is remembered too and not
    // looked up at each question.
    m_targetLookedUp = true;
    m_targetExists = false;
    m_targetExecutable = false;
    const QString target = desktopTarget();
    if (target.isEmpty())
        return;
    if (!m_command.isEmpty()) {
        // A Windows program is no Linux program: what runs is the command, Wine.
        const QString local = Os::folders().localPath(target);
        if (local.isEmpty())
            return;
        m_targetExists = QFileInfo::exists(local);
        const QString program = programPath(m_command.first());
        // Both halves must be there: the target file and an executable program to run it. An empty
        // program path would otherwise be passed on to the file check.
        m_targetExecutable =
            m_targetExists && !program.isEmpty() && QFileInfo(localProgram(program)).isExecutable();
        return;
    }
    // What may be run is there: one look for the usual entry.
    bool executable = false;
    const QString local = Os::folders().localPathExecutable(target, &executable);
    if (local.isEmpty())
        return;
    m_targetExecutable = executable;
    // An executable target exists as well, so the second look at the disk is only made for one
    // that cannot be run.
    m_targetExists = executable || QFileInfo::exists(local);
}

bool ProgramInfo::desktopTargetExists() const
{
    lookUpTarget();
    return m_targetExists;
}

bool ProgramInfo::isDesktopTargetExecutable() const
{
    lookUpTarget();
    return m_targetExecutable;
}

// Splits the stored text by the rules it was stored with, which setArguments records. Under the
// Windows rules the text -f "a b" is read as x -f "a b"; dropping the x leaves "-f" and "a b".
QStringList ProgramInfo::argumentItems() const
{
    if (m_arguments.isEmpty())
        return {};
    if (m_argumentRules == DesktopEntryRules)
        return OsDesktopEntry::execItems(m_arguments);
    // The Windows rules read the first item as a program, without escapes: a placeholder
    // keeps every argument under the argument rules.
    return OsCommandLine::split(QStringLiteral("x ") + m_arguments).mid(1);
}

// Finds the application id in a line such as "flatpak --user run --branch=stable org.example.App":
// options are skipped, the first other item must be "run", and the next item that is no option is
// the id. Anything else gives an empty text.
QString ProgramInfo::flatpakApplication() const
{
    // Asked of every entry at every load: the file name is looked at in place.
    if (m_type != TypeDesktop || fileNameIn(m_desktopTarget) != QLatin1String("flatpak"))
        return {};
    const QStringList items = argumentItems();
    const auto isOption = [](const QString &item) { return item.startsWith(QLatin1Char('-')); };
    auto it = std::find_if_not(items.begin(), items.end(), isOption);
    if (it == items.end() || *it != QLatin1String("run"))
        return {};
    // it + 1 is valid here because the test above has ruled out end(). With nothing behind "run"
    // the search itself returns end().
    it = std::find_if_not(it + 1, items.end(), isOption);
    return it == items.end() ? QString() : *it;
}

// Like the setters after it, returns early when the value is unchanged, so that a binding that
// writes back what it has read does not set off another round of signals.
void ProgramInfo::setDisplayName(const QString &displayName)
{
    if (displayName == m_displayName)
        return;
    m_displayName = displayName;
    emit displayNameChanged();
}

void ProgramInfo::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    emit descriptionChanged();
}

void ProgramInfo::setProductName(const QString &productName)
{
    if (productName == m_productName)
        return;
    m_productName = productName;
    emit productNameChanged();
}

void ProgramInfo::setPublisherName(const QString &publisherName)
{
    if (publisherName == m_publisherName)
        return;
    m_publisherName = publisherName;
    emit publisherNameChanged();
}

void ProgramInfo::setVersion(const QString &version)
{
    if (version == m_version)
        return;
    m_version = version;
    emit versionChanged();
    // An icon set before its version receives it here; one set afterwards receives it in
    // setIconUrl. Without an icon there is no address to add it to.
    if (m_icon.isValid()) {
        m_icon = withItem(m_icon, kVersionItem, version);
        emit iconChanged();
    }
}

void ProgramInfo::setArguments(const QString &arguments, ArgumentRules rules)
{
    // Stored before the comparison: the same text under other rules splits differently, so the
    // rules must change even when the text does not and no signal is sent.
    m_argumentRules = rules;
    if (arguments == m_arguments)
        return;
    m_arguments = arguments;
    emit argumentsChanged();
}

void ProgramInfo::setWorkingDir(const QString &workingDir)
{
    // Converted before the comparison, so the same folder written with backslashes is no change.
    const QString dir = OsFolders::fromWindowsSeparators(workingDir);
    if (dir == m_workingDir)
        return;
    m_workingDir = dir;
    emit workingDirChanged();
}

void ProgramInfo::setShell(const QString &shell)
{
    if (shell == m_shell)
        return;
    m_shell = shell;
    emit shellChanged();
}

// The single place where the target, its type and the local path change together. A local file is
// a desktop program, the managed scheme a package and any other valid URL a web address; an empty
// URL is invalid and leaves TypeNone.
void ProgramInfo::setTargetUrl(const QUrl &url)
{
    if (url == m_target)
        return;
    m_target = url;
    // The remembered answers belong to the old target. Cleared before the signals, so a slot that
    // asks about the file looks up the new one.
    m_targetLookedUp = false;
    Type type = TypeNone;
    if (url.isLocalFile())
        type = TypeDesktop;
    else if (url.scheme() == SCHEME_MANAGED_APP)
        type = TypeManaged;
    else if (url.isValid())
        type = TypeWeb;
    m_desktopTarget = type == TypeDesktop ? localPathOf(url) : QString();
    emit targetChanged();
    if (type != m_type) {
        m_type = type;
        emit typeChanged();
    }
}

// A version already present in the given address is kept; otherwise the known one is added. The
// comparison with the old icon comes after that, so setting the same plain address twice sends one
// signal.
void ProgramInfo::setIconUrl(const QUrl &url)
{
    QUrl icon = url;
    // No icon stays no icon: a version alone is no address.
    if (!icon.isEmpty() && !m_version.isEmpty() && !QUrlQuery(icon).hasQueryItem(kVersionItem))
        icon = withItem(icon, kVersionItem, m_version);
    if (icon == m_icon)
        return;
    m_icon = icon;
    emit iconChanged();
}

void ProgramInfo::setIconFile(const QString &path, int index)
{
    if (path.isEmpty()) {
        setIconUrl(QUrl());
        return;
    }
    // "image://app/" and the path as written, so an absolute path keeps its leading '/'. The
    // scheme and host are made once: every entry's icon has them.
    static const QUrl provider = [] {
        QUrl url;
        url.setScheme(kIconScheme);
        url.setHost(ICON_PROVIDER);
        return url;
    }();
    // A copy: the path and query set below must not end up in the shared provider address.
    QUrl icon = provider;
    const QString file = OsFolders::fromWindowsSeparators(path);
    QString iconPath;
    iconPath.reserve(file.size() + 1);
    iconPath.append(QLatin1Char('/')).append(file);
    // The decoded mode escapes each '%' and is the tolerant one otherwise, whose escaping of
    // nothing is skipped where there is nothing to escape.
    icon.setPath(iconPath,
                 iconPath.contains(QLatin1Char('%')) ? QUrl::DecodedMode : QUrl::TolerantMode);
    // Index 0 is left out, so an icon without the item means the first one in the file.
    if (index > 0)
        icon.setQuery(kIndexItem + QLatin1Char('=') + QString::number(index));
    setIconUrl(icon);
}

// A bare name is first resolved through programPath; if nothing is found, the target becomes an
// empty URL and the type TypeNone. With withIcon the target file also serves as the icon's source,
// otherwise the icon is left as it was.
void ProgramInfo::setDesktopTarget(const QString &path, bool withIcon)
{
    const QString target = OsFolders::fromWindowsSeparators(programPath(path));
    setTargetUrl(target.isEmpty() ? QUrl() : QUrl::fromLocalFile(target));
    if (withIcon)
        setIconFile(target, 0);
}

void ProgramInfo::setCommand(const QStringList &command)
{
    m_command = command;
    // Whether the target counts as executable depends on the command, so the old answer no longer
    // holds.
    m_targetLookedUp = false;
}

void ProgramInfo::setManagedTarget(const QString &id, int index)
{
    QUrl target;
    target.setScheme(SCHEME_MANAGED_APP);
    // DecodedMode takes the id literally, so a '%' in it is escaped and not read as the start of
    // an escape.
    target.setPath(id, QUrl::DecodedMode);
    if (index > 0)
        target.setQuery(QString::number(index));
    setTargetUrl(target);

    QUrl icon = target;
    icon.setScheme(kIconScheme);
    icon.setHost(ICON_PROVIDER);
    icon.setPath(QLatin1Char('/') + SCHEME_MANAGED_APP + QLatin1Char(':') + id, QUrl::DecodedMode);
    if (index > 0)
        icon.setQuery(kIndexItem + QLatin1Char('=') + QString::number(index));
    setIconUrl(icon);
}

// Reads a shortcut into the setters. An unreadable or hidden one returns false before any of them
// is called, so the other values stay as they were.
bool ProgramInfo::loadFromLinkFile(const QString &path)
{
    // Kept for launchDesktop, which reads the shortcut again when the first start fails.
    m_linkFile = path;
    const std::optional<OsShellLinks::Link> link = Os::shellLinks().readLink(path);
    if (!link || link->hidden)
        return false;
    // A desktop entry names its icon itself (a program file has none here): the icon
    // provider reads it from the entry.
    const bool entryIcon = !link->icon.isEmpty();
    // Set before the target, so that a slot called for the new target already judges it with the
    // right command.
    setCommand(link->command);
    setDesktopTarget(link->target, !entryIcon);
    if (entryIcon)
        setIconFile(m_type == TypeDesktop ? path : QString(), 0);
    setDisplayName(link->displayName.isEmpty() ? baseNameOf(path) : link->displayName);
    setDescription(link->description);
    // The list is turned into one text for the arguments property; DesktopEntryRules tells
    // argumentItems to split it by the matching rules.
    setArguments(OsDesktopEntry::execLine(link->arguments), DesktopEntryRules);
    setWorkingDir(link->workingDir);
    // Needs the target set above. Entries missing from the map come back empty and clear what an
    // earlier load left.
    const QMap<QString, QString> info = VmProgramContext::appVersionInfo(desktopTarget(), {});
    setProductName(info.value(QStringLiteral("ProductName")));
    setPublisherName(info.value(QStringLiteral("CompanyName")));
    setVersion(info.value(QStringLiteral("ProductVersion")));
    return true;
}

// The first of desktopTarget, managedTarget and target that is present decides; with none of them
// nothing is changed. The name derived from the target is only a default, and displayName and icon
// replace what the target has set.
bool ProgramInfo::loadFromProperties(const QVariantMap &properties)
{
    const auto text = [&properties](const char *key) {
        return properties.value(QLatin1String(key)).toString();
    };
    if (properties.contains(QStringLiteral("desktopTarget"))) {
        setDesktopTarget(expandEnvironmentVariables(text("desktopTarget")), true);
        setDisplayName(baseNameOf(desktopTarget()));
    } else if (properties.contains(QStringLiteral("managedTarget"))) {
        setManagedTarget(text("managedTarget"),
                         properties.value(QStringLiteral("managedTargetAppIndex")).toInt());
    } else if (properties.contains(QStringLiteral("target"))) {
        const QUrl target = properties.value(QStringLiteral("target")).toUrl();
        setTargetUrl(target);
        setDisplayName(target.fileName(QUrl::FullyDecoded));
    } else {
        return false;
    }
    if (properties.contains(QStringLiteral("displayName")))
        setDisplayName(text("displayName"));
    if (properties.contains(QStringLiteral("icon")))
        setIconUrl(properties.value(QStringLiteral("icon")).toUrl());
    // These texts are set even when their key is missing, which empties them. The name, the icon
    // and the working folder are touched only when given.
    setDescription(text("description"));
    setProductName(text("productName"));
    setPublisherName(text("publisherName"));
    setVersion(text("version"));
    // The text comes from the caller in Windows form, so its variables are filled in before it is
    // stored to be split by the Windows rules.
    setArguments(expandEnvironmentVariables(text("arguments")), WindowsRules);
    setShell(text("shell"));
    // workingDir is a text that may hold variables, workingFolder a URL; the second counts only
    // without the first.
    if (properties.contains(QStringLiteral("workingDir")))
        setWorkingDir(expandEnvironmentVariables(text("workingDir")));
    else if (properties.contains(QStringLiteral("workingFolder")))
        setWorkingDir(localPathOf(properties.value(QStringLiteral("workingFolder")).toUrl()));
    return true;
}

bool ProgramInfo::launch()
{
    switch (m_type) {
    case TypeManaged:
        return launchManaged();
    case TypeDesktop:
        return launchDesktop();
    case TypeWeb:
        return launchWeb();
    case TypeNone:
        break;
    }
    return false;
}

namespace {

// Starts a command's items, its program found as a shortcut's target is.
bool startCommand(const QStringList &command, QWindow::Visibility visibility,
                  const QString &workingDir)
{
    // An empty command gives an empty program, so first() is never asked of an empty list.
    // programPath returns an empty text for a name it cannot resolve, which ends the start here.
    const QString program =
        command.isEmpty() ? QString() : ProgramInfo::programPath(command.first());
    if (program.isEmpty())
        return false;
    return Process::startProgramAsUser(localProgram(program), command.mid(1), nullptr, visibility,
                                       localFolder(workingDir));
}

} // namespace

bool ProgramInfo::launchDesktop()
{
    // A Wine entry starts as its desktop entry says: Wine, in the prefix the entry names.
    if (!m_command.isEmpty()
            ? startCommand(m_command, QWindow::FullScreen, m_workingDir)
            : Process::startProgramAsUser(localProgram(desktopTarget()), argumentItems(), nullptr,
                                          QWindow::FullScreen, localFolder(m_workingDir)))
        return true;
    // Only a program loaded from a shortcut has a second try.
    if (m_linkFile.isEmpty())
        return false;
    // The shortcut may name the program anew (it moved since the catalogue read it): start
    // what it names now, as the shortcut says.
    qInfo().noquote() << "[PROCESS] re-launch with link file:"
                      << QDir::toNativeSeparators(m_linkFile);
    const std::optional<OsShellLinks::Link> link = Os::shellLinks().readLink(m_linkFile);
    if (!link)
        return false;
    // The values come from the fresh link alone; the properties of this object stay as loaded, so
    // the views still show the earlier target.
    if (!link->command.isEmpty())
        return startCommand(link->command, QWindow::Hidden, link->workingDir);
    const QString target = programPath(link->target);
    if (target.isEmpty())
        return false;
    return Process::startProgramAsUser(localProgram(target), link->arguments, nullptr,
                                       QWindow::Hidden, localFolder(link->workingDir));
}

// Without a shell the desktop's own handler opens the address. A shell is given only the stored
// arguments, so the address must be among them if the shell is to open it; if the shell does not
// start, the handler is used after all.
bool ProgramInfo::launchWeb()
{
    if (!m_target.isValid())
        return false;
    if (m_shell.isEmpty())
        return QDesktopServices::openUrl(m_target);
    // A bare name is passed on as it is, since the start finds it through the search path.
    const QString shell = isAbsoluteProgramPath(m_shell) ? localProgram(m_shell) : m_shell;
    if (Process::startProgramAsUser(shell, argumentItems(), nullptr, QWindow::FullScreen,
                                    localFolder(m_workingDir)))
        return true;
    return QDesktopServices::openUrl(m_target);
}

// Three steps under one scope: find the package, list its apps, launch the one at the index. An
// error from the package system is logged; a package or index that is not there returns false
// without a message.
bool ProgramInfo::launchManaged()
{
    OsPackages &packages = Os::packages();
    const bool elevated = VmSecurity::isElevated();
    const OsPackages::Scope scope =
        elevated ? OsPackages::Scope::AllUsers : OsPackages::Scope::CurrentUser;
    const QString fullName = managedTarget();
    const auto fail = [this](const OsPackages::Error &error) {
        // The code is written as eight hexadecimal digits, so 5 appears as 0x00000005.
        qWarning().noquote() << "[FAIL] can't launch uwp app:" << m_displayName << "err:"
                             << QStringLiteral("0x%1").arg(quint32(error.code), 8, 16,
                                                           QLatin1Char('0'))
                             << "reason:" << error.message;
        return false;
    };
    const OsPackages::Result<std::optional<OsPackages::Package>> found =
        packages.findPackage(fullName, scope);
    if (!found.ok())
        return fail(found.error);
    // The call succeeded but found no package: the outer result is ok while the optional inside it
    // is empty.
    if (!*found.value)
        return false;
    const OsPackages::Result<OsPackages::AppList> entries =
        packages.appListEntries(fullName, scope);
    if (!entries.ok())
        return fail(entries.error);
    const int index = managedTargetAppIndex();
    if (index >= entries.value->size())
        return false;
    // An elevated program starts the app for the user at the console, not in its own context.
    const QString user = elevated ? currentUserId() : QString();
    // A returned error means failure; an empty optional means that the app was launched.
    if (const std::optional<OsPackages::Error> error = packages.launch(fullName, index, user))
        return fail(*error);
    return true;
}
