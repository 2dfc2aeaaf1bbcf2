#pragma once

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>

// The file steps whose failures the program handles. Tests run as root, where permissions
// cannot make a delete or rename fail, so the simulated implementation can be told to fail.
//
// It is also the one way to read a file that other programs or users may have put there: a
// path can name a FIFO nobody writes to (a plain open blocks for good), a link to a device
// that never ends (/dev/zero), or a folder. readRegularFile reads only a regular file, and at
// most as much as its caller allows; openRegularFileForAppend is the same check for a file the
// program writes on (its log, its queues).
class OsFileOps
{
public:
    enum class ReadStatus {
        Read,       // a regular file, read whole
        Missing,    // nothing at the path
        NotRegular, // a folder, a FIFO, a device or a socket: never read
        TooLarge,   // a regular file larger than the caller's bound
        Failed,     // there, but it cannot be opened or read (permission denied, an I/O error)
    };

    // What is at a path itself (entryKind), or in a folder of the program's own (clearEntryAt).
    enum class EntryKind { Missing, File, Folder, Socket, Link, Other };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::Failed;
        QByteArray data; // the file's bytes when Read
        QString error;   // otherwise why, for the log
        bool ok() const { return status == ReadStatus::Read; }
    };

    virtual ~OsFileOps();

    virtual bool removeFile(const QString &path) = 0;
    virtual bool renameFile(const QString &from, const QString &to) = 0;
    // Removes a folder and everything below it.
    virtual bool removeFolder(const QString &path) = 0;
    virtual bool openFile(QFile &file, QIODevice::OpenMode mode) = 0;

    // Opens path for reading into file only if it is a regular file (or a link to one). The
    // open itself never waits: the file is opened without blocking and its type checked on the
    // open descriptor before file gets it, since a check after a blocking open comes too late.
    // file holds the open descriptor (its fileName() is empty). False with *status (never Read
    // or TooLarge) and *error set otherwise. A reader of what file gives bounds its reading
    // itself.
    virtual bool openRegularFile(QFile &file, const QString &path, ReadStatus *status,
                                 QString *error) = 0;

    // Opens path for appending as openRegularFile opens for reading: without waiting, and only
    // if it is a regular file (or a link to one). Nothing there: the file is made, with
    // permissions (less the umask). False with *status (never Read) and *error set otherwise;
    // nothing is logged. file holds the open descriptor (its fileName() is not used), open
    // unbuffered: a write's result says what reached the file (a full disk fails it at once).
    virtual bool openRegularFileForAppend(QFile &file, const QString &path,
                                          QFileDevice::Permissions permissions, ReadStatus *status,
                                          QString *error) = 0;

    // The whole of a regular file of at most maxBytes, opened as openRegularFile opens it.
    // Anything else gives no data, and is logged as refusalText says unless the file is
    // Missing, which many callers expect and report in their own words.
    ReadResult readRegularFile(const QString &path, qint64 maxBytes);
    // readRegularFile without the log line.
    virtual ReadResult readRegularFileQuietly(const QString &path, qint64 maxBytes) = 0;
    // The line a refusal is logged with: "[FAIL] file not read: <path> (<why>)". For a caller
    // that has to say it again where the log was not there yet.
    static QString refusalText(const QString &path, const QString &why);

    // Entries of the program's own folders (its downloads, its log), used through the folder
    // itself (openat, unlinkat) and never through a link at the entry: a link there, or what
    // another user put there, can then neither lead the program to a file of the user's nor be
    // taken for the program's own. folder is a path; name one entry of it.
    //
    // Removes what is at name unless it is a regular file or a folder of this user's own: a
    // link (itself, never what it leads to), another user's file or folder (with everything
    // below it), a FIFO, a device, a socket. What is there afterwards: Missing, File or Folder
    // (Other where something could not be removed); *size the file's size.
    virtual EntryKind clearEntryAt(const QString &folder, const QString &name, qint64 *size) = 0;
    // Removes what is at name whatever it is: a link itself, a folder with everything below it.
    // True when nothing is there afterwards.
    virtual bool removeEntryAt(const QString &folder, const QString &name) = 0;
    // Makes name a folder of this user's own (0700) unless it is one: anything else there is
    // removed first. False with *why when it could not.
    virtual bool makeFolderAt(const QString &folder, const QString &name, QString *why) = 0;
    // Opens name for reading and writing, unbuffered, only a regular file of this user's own,
    // made (0600) where nothing is; anything else there is removed first (a folder of this
    // user's own is left and not opened). file holds the descriptor. False with *why.
    virtual bool openFileAt(QFile &file, const QString &folder, const QString &name,
                            QString *why) = 0;
    // readRegularFile for path below folder (path relative to it, perhaps through folders of
    // it): no link on the way is followed, so a link is never read (NotRegular).
    ReadResult readEntry(const QString &folder, const QString &path, qint64 maxBytes);
    virtual ReadResult readEntryQuietly(const QString &folder, const QString &path,
                                        qint64 maxBytes) = 0;

    // readRegularFile (without the log line) of a file that only this user and root can
    // change, as othersMayChange judges it: the file is opened once and the open descriptor
    // judged and read, so a name swapped after the look is never read. Where others may change
    // it, nothing is read: *othersWhy says why (status Failed); else *othersWhy is empty.
    virtual ReadResult readFileOthersCannotChange(const QString &path, qint64 maxBytes,
                                                  QString *othersWhy) = 0;

    // The steps of a save (OsSaveFile), each false with the system's error number in *error
    // when it failed. The content goes into a new file beside the target, which nobody sees
    // until it is put in the target's place; where no file can be made there, into the target
    // itself, all at once at the commit.
    struct SaveFile
    {
        QString target;        // the path the content goes to (where a followed link leads)
        QString temporaryPath; // the new file's name while it has one
        int fd = -1;           // the new file, or the target written in place
        bool inPlace = false;
    };
    // A new file in target's folder that has no name until it is put in place, so that a
    // process that ends before then leaves nothing behind; false where the file system has no
    // such files, or the folder refuses it. It gets target's permissions where target is a
    // file, else those QFile gives (all may read and write, less the umask).
    virtual bool createUnnamedBeside(SaveFile &file, int *error) = 0;
    // The same, named ".<name>.XXXXXX" (XXXXXX six letters or digits) from the start.
    virtual bool createNamedBeside(SaveFile &file, int *error) = 0;
    // Opens target itself to be written at the commit: a regular file that is there (a link
    // at target refused unless followLink). Nothing is made and nothing changes yet.
    virtual bool openInPlace(SaveFile &file, bool followLink, int *error) = 0;
    // Appends to the new file.
    virtual bool writeBeside(SaveFile &file, const char *data, qint64 size, int *error) = 0;
    // Syncs the new file, puts it in target's place (a link at target is itself replaced) and
    // syncs the folder: only then does the save last. Afterwards the new file is the target or
    // gone; a failed folder sync leaves it the target, perhaps not yet on the disk.
    virtual bool commitBeside(SaveFile &file, int *error) = 0;
    // Replaces what target holds with data and syncs it. The room data needs is taken before
    // anything is written, so a full disk leaves target as it was where the file system can
    // take room ahead.
    virtual bool commitInPlace(SaveFile &file, QByteArrayView data, int *error) = 0;
    // Drops the new file, or lets go of the target; nothing changes.
    virtual void discard(SaveFile &file) = 0;
    // Removes what interrupted saves left in folder: the regular files whose names name
    // matches whole that this user owns and that were last changed before beforeMs (ms since
    // the epoch). Links, folders and other users' files stay. How many went.
    virtual int removeLeftovers(const QString &folder, const QRegularExpression &name,
                                qint64 beforeMs) = 0;

    // Appends all of data to file, which openRegularFileForAppend opened: false with *error
    // saying why when it could not, and what the disk took of it taken back, so the file ends
    // where it did.
    static bool writeAll(QFile &file, QByteArrayView data, QString *error);

    // What is at path without opening it: Read for a regular file (or a link to one) of at most
    // maxBytes (any size when negative), Missing, NotRegular, TooLarge, or Failed (a link loop,
    // a folder on the way that may not be searched); *error says why when not Read. For stores
    // that open their file themselves (QSettings): checked first, so they are never pointed at
    // a FIFO, a folder or a file they would take whole into memory.
    static ReadStatus regularFileStatus(const QString &path, QString *error = nullptr,
                                        qint64 maxBytes = -1);

    // What is at path itself (a link is not followed).
    static EntryKind entryKind(const QString &path);
    // Whether path is a folder only this user can change: a folder, not a link, that this user
    // owns, with no access for group and others. *why says why not.
    static bool isPrivateFolder(const QString &path, QString *why = nullptr);
    // Whether someone other than this user and root may change what is at path, so the program
    // must not take it as its own (an option file, a folder beside the executable): it, or a
    // link's target, is owned by another user, or its group or others may write it; a link
    // is judged by its own owner as well. *why says why. False where nothing is.
    static bool othersMayChange(const QString &path, QString *why = nullptr);
    // Makes the folder path for this user alone (0700) where nothing is, its parents as
    // needed; what is there already is left as it is (isPrivateFolder tells what it is).
    static void makePrivateFolder(const QString &path);

    // Makes the folder path for this user alone (0700) where nothing is, its parents as
    // needed; a folder of this user's own that others may use is set back to 0700 (through
    // the folder itself, not a link at path). False with *why where path is no folder of this
    // user's own (isPrivateFolder's reasons), which is left as it is.
    static bool makeOwnPrivateFolder(const QString &path, QString *why);

    // An exclusive lock on a folder itself (not on anything in it), held while the object
    // lives: processes that look at an entry of the folder and then change it take turns, so
    // none acts on what it saw after another has changed it. Holders keep it for a few steps
    // only: the constructor waits for it, but not for good (a stopped process may hold it).
    class FolderLock
    {
    public:
        explicit FolderLock(const QString &path);
        ~FolderLock();
        FolderLock(const FolderLock &) = delete;
        FolderLock &operator=(const FolderLock &) = delete;
        // False when the folder could not be opened, or the wait ran out: *why says which.
        bool isHeld() const { return m_fd >= 0; }
        QString why() const { return m_why; }

    private:
        int m_fd = -1;
        QString m_why;
    };
};
