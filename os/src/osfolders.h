#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

// The Windows folders the program reads, and where their contents are on this machine.
//
// The program works with Windows paths ("C:/ProgramData/...", install folders read from the
// registry and from launcher files) and opens every one of them through localPath: the
// simulated world maps each drive to a folder below its drive root (a fixture tree),
// natively the known folders map to their XDG equivalents where there are any, and other
// Windows paths to nothing. Letter case of a Windows path does not matter, as on Windows.
class OsFolders
{
public:
    enum KnownFolder {
        ProgramData,     // C:/ProgramData
        ProgramFiles,    // C:/Program Files
        ProgramFilesX86, // C:/Program Files (x86)
        CommonPrograms,  // the all-users start menu's programs
        UserProfile,     // C:/Users/<name>
        RoamingAppData,  // <profile>/AppData/Roaming
        LocalAppData,    // <profile>/AppData/Local
        UserPrograms,    // the console user's start menu's programs
    };

    virtual ~OsFolders();

    // The Windows path of a known folder, with '/' separators and none at the end.
    virtual QString knownFolder(KnownFolder folder) const = 0;
    // The local path behind a Windows path (a drive path with either separator, a leading
    // long-path prefix allowed); empty when this machine has nothing there. A path that is not
    // a drive path is taken as local and comes back unchanged.
    virtual QString localPath(const QString &windowsPath) const = 0;

    // Every local folder that holds the contents of a known folder: localPath of it, and
    // natively for the all-users start menu each applications folder of the system.
    virtual QStringList localFolders(KnownFolder folder) const;
    // The program file that a bare program name starts through the search path (PATH);
    // empty when there is none, and always in the simulated world.
    virtual QString findInSearchPath(const QString &name) const;
    // The folders where the Steam client at clientPath keeps its data (config, steamapps,
    // appcache): the client's own folder, as on Windows; natively, for a client that is not a
    // Windows program, every folder where a Steam install keeps its data on Linux. Windows
    // paths or local ones, to open through localPath, each folder once; empty when there is
    // none.
    virtual QStringList steamFolders(const QString &clientPath) const;
    // The first of steamFolders; empty when there is none.
    QString steamFolder(const QString &clientPath) const;
    // Where the library that the library list of steamFolder names as library is here: the
    // path as the list has it, or natively, for a Steam install in a sandbox of its own
    // (Flatpak's), where the sandbox keeps what it shows at that path.
    virtual QString steamLibraryPath(const QString &steamFolder, const QString &library) const;
    // The folders of another Windows system of this machine (OsRegistry::otherSystems) by its
    // folder: its Windows paths mapped into it alone. Null where there is no such system (in
    // the simulated world, always).
    virtual std::shared_ptr<OsFolders> otherSystem(const QString &folder) const;

    // localPath, and in *executable whether the user may run what is there (enter, for a
    // folder), as QFileInfo::isExecutable tells: where the path exists as written, the one look
    // that finds it answers both.
    QString localPathExecutable(const QString &windowsPath, bool *executable) const;

    bool exists(const QString &windowsPath) const;
    bool isFile(const QString &windowsPath) const;
    bool isDir(const QString &windowsPath) const;
    // The file a Windows or local path names, as it is on disk: caseInsensitivePath of its
    // localPath. What the program keeps in lower case, as Windows lets it, is opened, tested
    // and shown through this.
    QString onDisk(const QString &path) const;

    // One text per file, for telling whether two paths name the same one: for a Windows or
    // local path, its local file (found in any letter case) with links resolved where it
    // exists, in lower case as Windows compares paths; for a path with nothing behind it
    // here, the path cleaned, in lower case. So a Windows path read in a Wine prefix, a path
    // through linked folders or to a linked file, kept in lower case, and the Linux file Wine
    // runs for it agree.
    QString fileIdentity(const QString &path) const;
    // The same, and in *found whether a file is behind the path: an identity resolved while
    // nothing was there (a game not installed yet) may change once something is.
    QString fileIdentity(const QString &path, bool *found) const;
    // The identity of a file named in its own letter case, as the system names a process's
    // file: links resolved, no folder listed for a match in another case.
    QString exactFileIdentity(const QString &path) const;

    // The file an absolute local path names on a disk that minds letter case: the path itself
    // when it exists, else the one file whose path matches it without regard to case
    // (resolveBelow from the root). Empty, and said once per path in the log, when there is
    // none or when some component matches more than one entry.
    static QString caseInsensitivePath(const QString &path);

    // The folders that one pass over many paths (a catalogue scan) has resolved: for each
    // folder of a path, the local folder it came to, so that a folder is resolved once per pass
    // rather than once for every path below it. Every resolution on a thread that holds a
    // Scope of it (localPath, caseInsensitivePath and those built on them) uses it; the
    // answers are the same as without while the folders do not change meanwhile. One cache
    // may serve several threads at once.
    class FolderCache
    {
    public:
        // Puts cache to use on this thread until the scope ends.
        class Scope
        {
        public:
            explicit Scope(FolderCache &cache);
            ~Scope();
            Scope(const Scope &) = delete;
            Scope &operator=(const Scope &) = delete;

        private:
            FolderCache *m_previous;
        };

        // Forgets every folder: a new pass starts.
        void clear();

    private:
        friend class OsFolders;
        bool find(const QString &key, QString *folder) const;
        void insert(const QString &key, const QString &folder);

        mutable std::mutex m_mutex;
        QHash<QString, QString> m_folders; // root and folder as written -> the local folder
    };

    // "X:" followed by a separator or nothing, after the long-path prefix.
    static bool isDrivePath(const QString &path);
    // Backslashes to '/', a leading long-path prefix ("\\?\", "\\?\UNC\") dropped: what
    // Windows' separator conversion does, on any platform.
    static QString fromWindowsSeparators(const QString &path);
    // fromWindowsSeparators, then "." and ".." resolved and doubled separators folded.
    static QString cleanPath(const QString &path);
    // The folder part of a path with either separator (the text before the last one).
    static QString parentPath(const QString &path);

protected:
    // The local path below root for the components of rest ('/'-separated), each matched
    // without regard to letter case when no exact entry exists (a component that matches none,
    // or several, stays as written). ".." never leaves root nor the first fixedParts
    // components of rest. Through the thread's FolderCache where it has one.
    static QString resolveBelow(const QString &root, const QString &rest, int fixedParts = 0);

private:
    // The name of the entry of folder (empty: the root) called name: name itself when it
    // exists, else the only entry whose name differs from it in letter case alone; empty when
    // there is none or more than one.
    static QString entryNamed(const QString &folder, const QString &name);
    // The walk of resolveBelow, for parts without "." and ".." (looked: the path as written
    // is known not to exist).
    static QString resolvePlain(const QString &root, const QStringList &parts, bool looked);
    // folder, a separator and the entryNamed of part in it (part itself when there is none).
    static QString inFolder(const QString &folder, const QString &part);
};
