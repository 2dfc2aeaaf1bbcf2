#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// The packaged (Store) apps of the machine, as the system's package manager lists them: the
// installed packages with their app list entries, an entry's logo, launching an entry, and the
// users the system knows (to find the one at the console).
//
// Every call can fail the way the package manager fails: with the system's error code and its
// message. The callers tell apart a failure of the package list itself, of one package's app
// list and of one entry, so each of those levels fails on its own here too.
class OsPackages
{
public:
    // All packages of the machine (what an elevated program sees) or those installed for the
    // user the program runs as.
    enum class Scope { AllUsers, CurrentUser };

    struct Error
    {
        qint32 code = 0; // the system's error code (an HRESULT)
        QString message;
    };

    // A value, or the error that kept it from being read.
    template <typename T>
    struct Result
    {
        std::optional<T> value;
        Error error; // meaningful only when there is no value

        bool ok() const { return value.has_value(); }
        static Result success(T v) { return Result{std::move(v), {}}; }
        static Result failure(Error e) { return Result{std::nullopt, std::move(e)}; }
    };

    struct Version
    {
        quint16 major = 0;
        quint16 minor = 0;
        quint16 build = 0;
        quint16 revision = 0;

        // "major.minor.build.revision" in decimal.
        QString toString() const;
        // The same form back: four decimal parts of at most 65535; nullopt for anything else.
        static std::optional<Version> fromString(const QString &text);
        friend bool operator==(const Version &, const Version &) = default;
    };

    struct Package
    {
        QString fullName; // unique per installed version
        Version version;
        QString publisherDisplayName;
    };

    // One entry of a package's app list: an app the start menu shows.
    struct AppEntry
    {
        QString displayName;
        QString description;
        QString appUserModelId;
    };
    using AppList = QList<Result<AppEntry>>;

    // The user kinds and sign-in states of the system's user list, by their numbers.
    enum UserType { LocalUser = 0, RemoteUser = 1, LocalGuest = 2, RemoteGuest = 3 };
    enum AuthenticationStatus {
        Unauthenticated = 0,
        LocallyAuthenticated = 1,
        RemotelyAuthenticated = 2
    };
    struct User
    {
        int type = LocalUser;
        int authenticationStatus = Unauthenticated;
        QString nonRoamableId; // what a launch for this user names it by
    };

    // Error codes the implementations here report.
    static constexpr qint32 kNotFound = qint32(0x80070490u);     // element not found
    static constexpr qint32 kFileNotFound = qint32(0x80070002u); // file not found

    virtual ~OsPackages();

    // The installed packages in the package manager's order.
    virtual Result<QList<Package>> packages(Scope scope) const = 0;
    // The package with this full name; an empty optional when none is installed (that is no
    // error).
    virtual Result<std::optional<Package>> findPackage(const QString &fullName,
                                                       Scope scope) const = 0;
    // A package's app list in its order; one entry that cannot be read carries its error.
    // A package that is not installed in the scope fails with kNotFound.
    virtual Result<AppList> appListEntries(const QString &fullName, Scope scope) const = 0;
    // The encoded image (PNG, JPEG, ...) of entry index's logo, the asset nearest to size.
    virtual Result<QByteArray> logo(const QString &fullName, int index,
                                    const QSize &size) const = 0;
    // Asks the system to start entry index of the package for the user with this non-roamable
    // id (empty: the user the program runs as); returns once the start was requested.
    virtual std::optional<Error> launch(const QString &fullName, int index,
                                        const QString &userId) = 0;
    // The users the system knows, in its order.
    virtual Result<QList<User>> users() const = 0;
};
