/*
 * Plays the system's package catalogue from memory: packages with their app list entries, users,
 * and errors to return instead of answers. One mutex guards all of it, and queries return copies.
 * Of the general errors, m_error serves packages() and findPackage(), m_usersError serves users(),
 * and m_launchError serves launch(), which starts nothing and only records the request. loadJson
 * parses a whole description before it replaces the state in one step.
 */
#include "simpackages.h"

#include <osjson.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

namespace {

OsPackages::Error notInstalled(const QString &fullName)
{
    return {OsPackages::kNotFound, QStringLiteral("package not installed: ") + fullName};
}

// An error object of the JSON form; the code as a signed or an unsigned 32-bit number, since
// such codes are written both ways.
std::optional<OsPackages::Error> errorFromJson(const QJsonValue &value, const QString &what,
                                               QString *error, bool *ok)
{
    *ok = true;
    // No value means no error to simulate: the result is empty and *ok stays true. A malformed
    // value also gives an empty result, so callers must look at *ok to tell the two apart.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The range runs from the lowest signed to the highest unsigned 32-bit number, so either
    // spelling passes.
    const std::optional<qint64> code =
        OsJson::integer(o.value(QLatin1String("code")), std::numeric_limits<qint32>::min(),
                        std::numeric_limits<quint32>::max());
    if (!value.isObject() || !code) {
        *ok = false;
        if (error)
            *error = what + QStringLiteral(": not an error with a 32-bit code");
        return std::nullopt;
    }
    // Going through quint32 brings both spellings to one value: 4294967295 and -1 both become -1.
    return OsPackages::Error{qint32(quint32(*code)), o.value(QLatin1String("message")).toString()};
}

} // namespace

OsPackages::User SimPackages::defaultUser()
{
    return {LocalUser, LocallyAuthenticated, QStringLiteral("sim-user-0001")};
}

SimPackages::SimPackages() : m_users({defaultUser()}) {}

// Call with m_mutex held, and use the result only while it is held: it points into m_packages,
// which addPackage, removePackage and loadJson change. A package not installed for the current
// user is found only with Scope::AllUsers.
const SimPackages::SimPackage *SimPackages::find(const QString &fullName, Scope scope) const
{
    for (const SimPackage &p : m_packages) {
        if (p.package.fullName == fullName && (scope == Scope::AllUsers || p.currentUser))
            return &p;
    }
    return nullptr;
}

OsPackages::Result<QList<OsPackages::Package>> SimPackages::packages(Scope scope) const
{
    std::lock_guard lock(m_mutex);
    if (m_error)
        return Result<QList<Package>>::failure(*m_error);
    QList<Package> out;
    for (const SimPackage &p : m_packages) {
        if (scope == Scope::AllUsers || p.currentUser)
            out.append(p.package);
    }
    return Result<QList<Package>>::success(out);
}

OsPackages::Result<std::optional<OsPackages::Package>>
SimPackages::findPackage(const QString &fullName, Scope scope) const
{
    using R = Result<std::optional<Package>>;
    std::lock_guard lock(m_mutex);
    if (m_error)
        return R::failure(*m_error);
    const SimPackage *p = find(fullName, scope);
    // An absent package is a success holding nullopt; failure is kept for the catalogue's own
    // error.
    return R::success(p ? std::optional<Package>(p->package) : std::nullopt);
}

OsPackages::Result<OsPackages::AppList> SimPackages::appListEntries(const QString &fullName,
                                                                    Scope scope) const
{
    std::lock_guard lock(m_mutex);
    const SimPackage *p = find(fullName, scope);
    if (!p)
        return Result<AppList>::failure(notInstalled(fullName));
    // This error replaces the whole list, whereas an entry's own error below fills only its place.
    if (p->entriesError)
        return Result<AppList>::failure(*p->entriesError);
    AppList out;
    // Failed entries keep their place, so positions in this list match the index that logo() and
    // launch() take.
    for (const Entry &e : p->entries) {
        out.append(e.error ? Result<AppEntry>::failure(*e.error)
                           : Result<AppEntry>::success(e.entry));
    }
    return Result<AppList>::success(out);
}

// The requested size is ignored: the file's bytes come back as stored.
OsPackages::Result<QByteArray> SimPackages::logo(const QString &fullName, int index,
                                                 const QSize &) const
{
    // Only the path leaves the locked block, because p and e refer to the catalogue and may not be
    // used after it.
    QString file;
    {
        std::lock_guard lock(m_mutex);
        const SimPackage *p = find(fullName, Scope::AllUsers);
        if (!p)
            return Result<QByteArray>::failure(notInstalled(fullName));
        if (index < 0 || index >= p->entries.size())
            return Result<QByteArray>::failure(
                {kNotFound, QStringLiteral("no app list entry %1").arg(index)});
        const Entry &e = p->entries.at(index);
        // An entry that cannot be read has no readable logo either, so its error comes before the
        // logo's own.
        if (e.error)
            return Result<QByteArray>::failure(*e.error);
        if (e.logoError)
            return Result<QByteArray>::failure(*e.logoError);
        file = e.logoFile;
    }
    if (file.isEmpty())
        return Result<QByteArray>::failure({kNotFound, QStringLiteral("the entry has no logo")});
    // Read outside the lock: other threads ask the catalogue meanwhile.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Result<QByteArray>::failure({kFileNotFound, f.errorString()});
    return Result<QByteArray>::success(f.readAll());
}

std::optional<OsPackages::Error> SimPackages::launch(const QString &fullName, int index,
                                                     const QString &userId)
{
    std::lock_guard lock(m_mutex);
    // Checked before the lookup, so it applies to unknown packages too. Launches that fail, for
    // whatever reason, are not recorded.
    if (m_launchError)
        return m_launchError;
    const SimPackage *p = find(fullName, Scope::AllUsers);
    if (!p)
        return notInstalled(fullName);
    if (index < 0 || index >= p->entries.size())
        return Error{kNotFound, QStringLiteral("no app list entry %1").arg(index)};
    // The user id is stored as given, without looking it up in m_users.
    m_launches.append({fullName, index, userId});
    return std::nullopt;
}

OsPackages::Result<QList<OsPackages::User>> SimPackages::users() const
{
    std::lock_guard lock(m_mutex);
    if (m_usersError)
        return Result<QList<User>>::failure(*m_usersError);
    return Result<QList<User>>::success(m_users);
}

void SimPackages::addPackage(const SimPackage &package)
{
    std::lock_guard lock(m_mutex);
    // The full name is the key: adding a package again replaces the old one in its place, which
    // keeps the order of the list.
    for (SimPackage &p : m_packages) {
        if (p.package.fullName == package.package.fullName) {
            p = package;
            return;
        }
    }
    m_packages.append(package);
}

void SimPackages::removePackage(const QString &fullName)
{
    std::lock_guard lock(m_mutex);
    m_packages.removeIf([&](const SimPackage &p) { return p.package.fullName == fullName; });
}

QList<SimPackages::SimPackage> SimPackages::installed() const
{
    std::lock_guard lock(m_mutex);
    return m_packages;
}

// Passing nullopt lifts the error, after which the packages, kept all along, are listed again.
void SimPackages::setError(const std::optional<Error> &error)
{
    std::lock_guard lock(m_mutex);
    m_error = error;
}

void SimPackages::setUsers(const QList<User> &users)
{
    std::lock_guard lock(m_mutex);
    m_users = users;
}

void SimPackages::setUsersError(const std::optional<Error> &error)
{
    std::lock_guard lock(m_mutex);
    m_usersError = error;
}

void SimPackages::setLaunchError(const std::optional<Error> &error)
{
    std::lock_guard lock(m_mutex);
    m_launchError = error;
}

QList<SimPackages::Launch> SimPackages::launches() const
{
    std::lock_guard lock(m_mutex);
    return m_launches;
}

// Returns false and leaves the present state untouched when an error object or a package is
// malformed. Everything is therefore collected in locals, and the members are written only at the
// end.
bool SimPackages::loadJson(const QJsonObject &object, QString *error, const QString &baseFolder)
{
    bool ok = true;
    // ok can only go from true to false, so a single check after several reads is enough. When
    // more than one error object is bad, the message is that of the last one read.
    const auto readError = [&](const QJsonObject &o, const char *name, const QString &what) {
        bool fine = true;
        std::optional<Error> e = errorFromJson(o.value(QLatin1String(name)), what, error, &fine);
        ok = ok && fine;
        return e;
    };
    const std::optional<Error> managerError =
        readError(object, "error", QStringLiteral("packages.error"));
    const std::optional<Error> usersError =
        readError(object, "usersError", QStringLiteral("packages.usersError"));
    const std::optional<Error> launchError =
        readError(object, "launchError", QStringLiteral("packages.launchError"));
    if (!ok)
        return false;

    // Keeps a missing "users" apart from an empty list: the first leaves the present users alone,
    // the second leaves none.
    std::optional<QList<User>> users;
    if (object.contains(QLatin1String("users"))) {
        users.emplace();
        for (const QJsonValue &v : object.value(QLatin1String("users")).toArray()) {
            const QJsonObject u = v.toObject();
            const std::optional<int> type = OsJson::read<int>(
                u.value(QLatin1String("type")), LocalUser, QStringLiteral("simulated user's type"));
            const std::optional<int> status =
                OsJson::read<int>(u.value(QLatin1String("authenticationStatus")), Unauthenticated,
                                  QStringLiteral("simulated user's authenticationStatus"));
            // A user with an unreadable number is left out, but the load goes on.
            if (!type || !status)
                continue;
            users->append({*type, *status, u.value(QLatin1String("nonRoamableId")).toString()});
        }
    }

    QList<SimPackage> packages;
    for (const QJsonValue &v : object.value(QLatin1String("installed")).toArray()) {
        const QJsonObject o = v.toObject();
        SimPackage p;
        p.package.fullName = o.value(QLatin1String("fullName")).toString();
        p.package.publisherDisplayName = o.value(QLatin1String("publisherDisplayName")).toString();
        const QString versionText =
            o.value(QLatin1String("version")).toString(QStringLiteral("0.0.0.0"));
        const std::optional<Version> version = Version::fromString(versionText);
        if (p.package.fullName.isEmpty() || !version) {
            if (error)
                *error = QStringLiteral("package without full name or with a bad version: ") +
                         p.package.fullName + QLatin1Char(' ') + versionText;
            return false;
        }
        p.package.version = *version;
        p.currentUser = o.value(QLatin1String("currentUser")).toBool(true);
        p.entriesError = readError(o, "entriesError", p.package.fullName);
        for (const QJsonValue &ev : o.value(QLatin1String("entries")).toArray()) {
            const QJsonObject eo = ev.toObject();
            Entry e;
            e.entry.displayName = eo.value(QLatin1String("displayName")).toString();
            e.entry.description = eo.value(QLatin1String("description")).toString();
            e.entry.appUserModelId = eo.value(QLatin1String("appUserModelId")).toString();
            const QString logo = eo.value(QLatin1String("logo")).toString();
            // A relative logo is taken from baseFolder: "logos/a.png" with "/data" gives
            // "/data/logos/a.png", while an absolute path stays as it is. An empty one must stay
            // empty, as filePath would turn it into the folder and logo() could no longer report
            // that there is none.
            e.logoFile =
                logo.isEmpty() || baseFolder.isEmpty() ? logo : QDir(baseFolder).filePath(logo);
            e.error = readError(eo, "error", p.package.fullName);
            e.logoError = readError(eo, "logoError", p.package.fullName);
            p.entries.append(e);
        }
        // Covers the package's entriesError and the errors of its entries.
        if (!ok)
            return false;
        packages.append(p);
    }

    // Nothing can be rejected from here on, and holding the lock across the assignments keeps
    // other threads from seeing half of the new state. Errors absent from the object are cleared,
    // and a missing "installed" empties the catalogue. Recorded launches are kept.
    std::lock_guard lock(m_mutex);
    m_error = managerError;
    m_usersError = usersError;
    m_launchError = launchError;
    if (users)
        m_users = *users;
    m_packages = packages;
    return true;
}
