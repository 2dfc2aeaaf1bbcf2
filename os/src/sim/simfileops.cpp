/*
 * Puts failure rules in front of a NativeFileOps. An operation that can fail asks failure() with
 * its kind and path; a matching rule ends it with an error, otherwise the call goes on to the real
 * files. Operations that report a ReadStatus go through deniedOpen(), and the steps of a save pass
 * the error number on through failWith(). Reads by path may also run a step registered with
 * beforeRead() just ahead of the native read. The rules, steps and attempt counts share m_mutex,
 * which is released before the native work starts.
 */
#include "simfileops.h"

#include <cerrno>

namespace {

int usualError(SimFileOps::Operation op)
{
    switch (op) {
    case SimFileOps::CreateUnnamed:
        return EOPNOTSUPP;
    case SimFileOps::Write:
        return ENOSPC;
    case SimFileOps::Commit:
        return EIO;
    default:
        // Besides Open and Create this covers Remove, Rename and RemoveFolder, where the number
        // only has to be nonzero, since their callers get just false.
        return EACCES;
    }
}

// "*" matches any run of characters, separators included; "?" one character.
QRegularExpression wildcard(const QString &pathWildcard)
{
    // Escaping first makes the other characters literal, so the dot in "a*.txt" matches only a
    // dot. It also turns "*" into "\*", which is why the replacements look for the escaped forms:
    // "a*.txt" becomes "a\*\.txt" and then "a.*\.txt". The anchors make the pattern cover the
    // whole path, not a part of it.
    QString pattern = QRegularExpression::escape(pathWildcard);
    pattern.replace(QLatin1String("\\*"), QLatin1String(".*"));
    pattern.replace(QLatin1String("\\?"), QLatin1String("."));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

bool failWith(int e, int *error)
{
    if (error)
        *error = e;
    return false;
}

} // namespace

// Counts the attempt whether or not it fails, then takes the first rule, in the order they were
// added, that has the operation, has failures left and matches the path. Only that rule is used up
// by the attempt.
int SimFileOps::failure(Operation op, const QString &path)
{
    std::lock_guard lock(m_mutex);
    ++m_attempts[op];
    for (Rule &rule : m_rules) {
        if (rule.op != op || rule.remaining == 0 || !rule.pattern.match(path).hasMatch())
            continue;
        // A rule for 2 times goes from 2 to 1 to 0 and is then skipped, which lets a later
        // matching rule take over. A rule with -1 is never counted down and so goes on failing.
        if (rule.remaining > 0)
            --rule.remaining;
        return rule.error;
    }
    return 0;
}

bool SimFileOps::removeFile(const QString &path)
{
    // The rule is asked first, so a simulated failure leaves the real file untouched.
    return !shouldFail(Remove, path) && m_files.removeFile(path);
}

bool SimFileOps::renameFile(const QString &from, const QString &to)
{
    return !shouldFail(Rename, from) && m_files.renameFile(from, to);
}

bool SimFileOps::removeFolder(const QString &path)
{
    return !shouldFail(RemoveFolder, path) && m_files.removeFolder(path);
}

bool SimFileOps::openFile(QFile &file, QIODevice::OpenMode mode)
{
    return !shouldFail(Open, file.fileName()) && m_files.openFile(file, mode);
}

// True means denied, the reverse of the operations that call it. The text is that of EACCES
// whatever error number the rule carries, and either pointer may be null.
bool SimFileOps::deniedOpen(const QString &path, ReadStatus *status, QString *error)
{
    if (!shouldFail(Open, path))
        return false;
    if (status)
        *status = ReadStatus::Failed;
    if (error)
        *error = qt_error_string(EACCES);
    return true;
}

bool SimFileOps::createUnnamedBeside(SaveFile &file, int *error)
{
    // A Create rule refuses both kinds of new file, so it is asked first. When it fails, the
    // CreateUnnamed attempt is neither counted nor taken from its rule.
    int e = failure(Create, file.target);
    if (e == 0)
        e = failure(CreateUnnamed, file.target);
    return e != 0 ? failWith(e, error) : m_files.createUnnamedBeside(file, error);
}

bool SimFileOps::createNamedBeside(SaveFile &file, int *error)
{
    const int e = failure(Create, file.target);
    return e != 0 ? failWith(e, error) : m_files.createNamedBeside(file, error);
}

bool SimFileOps::openInPlace(SaveFile &file, bool followLink, int *error)
{
    const int e = failure(Open, file.target);
    return e != 0 ? failWith(e, error) : m_files.openInPlace(file, followLink, error);
}

bool SimFileOps::writeBeside(SaveFile &file, const char *data, qint64 size, int *error)
{
    const int e = failure(Write, file.target);
    return e != 0 ? failWith(e, error) : m_files.writeBeside(file, data, size, error);
}

bool SimFileOps::commitBeside(SaveFile &file, int *error)
{
    if (const int e = failure(Commit, file.target)) {
        // The native commit is not reached on this path, so the save is given to the native
        // discard here, before the error is returned.
        m_files.discard(file);
        return failWith(e, error);
    }
    return m_files.commitBeside(file, error);
}

bool SimFileOps::commitInPlace(SaveFile &file, QByteArrayView data, int *error)
{
    // Both rules are asked before the native call, so even a Commit failure comes before this call
    // has written any data. A Write failure leaves the Commit count and rules as they were.
    int e = failure(Write, file.target);
    if (e == 0)
        e = failure(Commit, file.target);
    if (e != 0) {
        m_files.discard(file);
        return failWith(e, error);
    }
    return m_files.commitInPlace(file, data, error);
}

void SimFileOps::discard(SaveFile &file)
{
    m_files.discard(file);
}

int SimFileOps::removeLeftovers(const QString &folder, const QRegularExpression &name,
                                qint64 beforeMs)
{
    return m_files.removeLeftovers(folder, name, beforeMs);
}

bool SimFileOps::openRegularFile(QFile &file, const QString &path, ReadStatus *status,
                                 QString *error)
{
    return !deniedOpen(path, status, error) && m_files.openRegularFile(file, path, status, error);
}

OsFileOps::ReadResult SimFileOps::readRegularFileQuietly(const QString &path, qint64 maxBytes)
{
    ReadResult result;
    if (deniedOpen(path, &result.status, &result.error))
        return result;
    // The step is taken from the list under the lock but run without it, so it may itself call
    // fail() or beforeRead(). A read denied above does not use the step up; it waits for the next
    // read that gets this far.
    if (const std::function<void()> step = takeBeforeRead(path))
        step();
    return m_files.readRegularFileQuietly(path, maxBytes);
}

OsFileOps::ReadResult SimFileOps::readFileOthersCannotChange(const QString &path, qint64 maxBytes,
                                                             QString *othersWhy)
{
    ReadResult result;
    // Cleared before the rule is asked, so a denied read does not leave a caller's earlier text
    // behind. The pointer must not be null.
    othersWhy->clear();
    if (deniedOpen(path, &result.status, &result.error))
        return result;
    if (const std::function<void()> step = takeBeforeRead(path))
        step();
    return m_files.readFileOthersCannotChange(path, maxBytes, othersWhy);
}

bool SimFileOps::openRegularFileForAppend(QFile &file, const QString &path,
                                          QFileDevice::Permissions permissions, ReadStatus *status,
                                          QString *error)
{
    return !deniedOpen(path, status, error) &&
           m_files.openRegularFileForAppend(file, path, permissions, status, error);
}

void SimFileOps::fail(Operation op, const QString &pathWildcard, int times, int error)
{
    std::lock_guard lock(m_mutex);
    // Any negative count becomes -1, the value failure() does not count down. With 0 times the
    // rule is kept but never matches.
    m_rules.append(
        {op, wildcard(pathWildcard), times < 0 ? -1 : times, error != 0 ? error : usualError(op)});
}

void SimFileOps::beforeRead(const QString &pathWildcard, std::function<void()> step)
{
    std::lock_guard lock(m_mutex);
    m_beforeRead.append({wildcard(pathWildcard), std::move(step)});
}

// Takes at most one step per read, the oldest that matches; two steps for the same path run at two
// successive reads. Without a match the empty function tells the caller to run nothing.
std::function<void()> SimFileOps::takeBeforeRead(const QString &path)
{
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < m_beforeRead.size(); ++i) {
        if (m_beforeRead.at(i).first.match(path).hasMatch())
            return m_beforeRead.takeAt(i).second;
    }
    return {};
}

void SimFileOps::clear()
{
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_beforeRead.clear();
    // The counts restart as well, so attempts() after a clear covers only what came later.
    for (int &a : m_attempts)
        a = 0;
}

int SimFileOps::attempts(Operation op) const
{
    std::lock_guard lock(m_mutex);
    return m_attempts[op];
}

// No rule is asked and no attempt counted here, nor in makeFolderAt, discard and removeLeftovers.
OsFileOps::EntryKind SimFileOps::clearEntryAt(const QString &folder, const QString &name,
                                              qint64 *size)
{
    return m_files.clearEntryAt(folder, name, size);
}

bool SimFileOps::removeEntryAt(const QString &folder, const QString &name)
{
    return !shouldFail(Remove, folder + QLatin1Char('/') + name) &&
           m_files.removeEntryAt(folder, name);
}

bool SimFileOps::makeFolderAt(const QString &folder, const QString &name, QString *why)
{
    return m_files.makeFolderAt(folder, name, why);
}

bool SimFileOps::openFileAt(QFile &file, const QString &folder, const QString &name, QString *why)
{
    if (shouldFail(Open, folder + QLatin1Char('/') + name)) {
        *why = qt_error_string(EACCES);
        return false;
    }
    return m_files.openFileAt(file, folder, name, why);
}

OsFileOps::ReadResult SimFileOps::readEntryQuietly(const QString &folder, const QString &path,
                                                   qint64 maxBytes)
{
    ReadResult result;
    // Only Open rules apply to this read; steps from beforeRead() are not run for it.
    if (deniedOpen(folder + QLatin1Char('/') + path, &result.status, &result.error))
        return result;
    return m_files.readEntryQuietly(folder, path, maxBytes);
}
