#pragma once

#include <ospackages.h>

#include <QJsonObject>

#include <mutex>

// The package catalogue of the simulated world. Tests build it in code or load it from JSON;
// each level the callers handle can be made to fail: the package manager itself (the list and
// the look-up of a package), one package's app list, one entry, one entry's logo, the user
// list and the launch. Launches are recorded. Any thread may call.
//
// JSON form (the member "packages" of a world):
//   {
//     "error": {"code": -2147024891, "message": "..."},      (the package manager fails)
//     "users": [{"type": 0, "authenticationStatus": 1, "nonRoamableId": "..."}],
//     "usersError": {...}, "launchError": {...},
//     "installed": [{"fullName": "...", "version": "1.2.3.4", "publisherDisplayName": "...",
//                    "currentUser": true,       (false: installed only for another user)
//                    "entriesError": {...},     (the app list cannot be read)
//                    "entries": [{"displayName": "...", "description": "...",
//                                 "appUserModelId": "...", "logo": "file",
//                                 "error": {...}, "logoError": {...}}]}]
//   }
// A logo file is relative to the world file's folder. Without "users" the world has one
// locally signed-in local user.
class SimPackages : public OsPackages
{
public:
    struct Entry
    {
        AppEntry entry;
        QString logoFile; // read at every logo call; empty: the entry has no logo
        std::optional<Error> error;
        std::optional<Error> logoError;
    };
    struct SimPackage
    {
        Package package;
        bool currentUser = true; // installed for the user the program runs as
        QList<Entry> entries;
        std::optional<Error> entriesError;
    };
    struct Launch
    {
        QString fullName;
        int index = 0;
        QString userId;
    };

    // The user of a world without a "users" list.
    static User defaultUser();

    SimPackages();

    Result<QList<Package>> packages(Scope scope) const override;
    Result<std::optional<Package>> findPackage(const QString &fullName, Scope scope) const override;
    Result<AppList> appListEntries(const QString &fullName, Scope scope) const override;
    Result<QByteArray> logo(const QString &fullName, int index, const QSize &size) const override;
    std::optional<Error> launch(const QString &fullName, int index, const QString &userId) override;
    Result<QList<User>> users() const override;

    // Adds a package at the end of the list, or replaces the one with its full name in place.
    void addPackage(const SimPackage &package);
    void removePackage(const QString &fullName);
    QList<SimPackage> installed() const;
    // The package manager fails (nullopt: works again).
    void setError(const std::optional<Error> &error);
    void setUsers(const QList<User> &users);
    void setUsersError(const std::optional<Error> &error);
    void setLaunchError(const std::optional<Error> &error);
    // The launches requested so far, in order.
    QList<Launch> launches() const;

    // Reads the JSON form into this catalogue (replacing what the form names). False with
    // error set when the form is not one; baseFolder: where relative logo files start.
    bool loadJson(const QJsonObject &object, QString *error, const QString &baseFolder = {});

private:
    const SimPackage *find(const QString &fullName, Scope scope) const;

    mutable std::mutex m_mutex;
    QList<SimPackage> m_packages;
    std::optional<Error> m_error;
    QList<User> m_users;
    std::optional<Error> m_usersError;
    std::optional<Error> m_launchError;
    QList<Launch> m_launches;
};
