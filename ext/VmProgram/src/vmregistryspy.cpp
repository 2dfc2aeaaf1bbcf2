/*
 * Watches one registry key and emits valueChanged when it changes, and reads, writes and removes
 * entries by paths that hold key and value name together. Every path first goes through hkey,
 * which gives its root the long form that the checks and the registry calls rely on. bind stores
 * the path and starts the watch, bindForever repeats bind until it succeeds, and rearm handles
 * each notification. release drops only the watch, while unbind also ends a pending retry.
 */
#include "vmregistryspy.h"

#include <os.h>
#include <osregistry.h>
#include <vmsecurity.h>
#include <xdispatch.h>

#include <QCoreApplication>
#include <QtDebug>
#include <QThread>

#include <utility>

namespace {

// Windows' error codes, which the log lines name.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorKeyDeleted = 1018;

// bindForever posts and unbind cancels under this tag; the two must match or a retry would outlive
// unbind.
const QString kRetryTag = QStringLiteral("registry.bind");

// Expects the name already in upper case, and returns a name it doesn't know, or one already long,
// unchanged.
QString longRoot(const QString &upper)
{
    static const std::pair<QString, QString> roots[] = {
        {QStringLiteral("HKLM"), QStringLiteral("HKEY_LOCAL_MACHINE")},
        {QStringLiteral("HKCU"), QStringLiteral("HKEY_CURRENT_USER")},
        {QStringLiteral("HKCR"), QStringLiteral("HKEY_CLASSES_ROOT")},
        {QStringLiteral("HKCC"), QStringLiteral("HKEY_CURRENT_CONFIG")},
        {QStringLiteral("HKU"), QStringLiteral("HKEY_USERS")},
    };
    for (const auto &[shortName, longName] : roots) {
        if (upper == shortName)
            return longName;
    }
    return upper;
}

// Looks only at the first path element and knows only long names, so the path must have been
// through hkey: "HKLM" alone would fail.
bool isPredefinedRoot(const QString &path)
{
    static const QStringList roots = {
        QStringLiteral("HKEY_LOCAL_MACHINE"), QStringLiteral("HKEY_CURRENT_USER"),
        QStringLiteral("HKEY_CLASSES_ROOT"),  QStringLiteral("HKEY_CURRENT_CONFIG"),
        QStringLiteral("HKEY_USERS"),
    };
    return roots.contains(path.section(QLatin1Char('\\'), 0, 0).toUpper());
}

// An empty element (the console user's hive while no console user is known) names no key.
bool namesKey(const QString &path)
{
    // With no console user, "@HKCU\Software" becomes "HKEY_USERS\\Software", and the doubled
    // backslash gives it away.
    return !path.contains(QLatin1String("\\\\"));
}

// Key and value name of a normalised path.
std::pair<QString, QString> split(const QString &path)
{
    // HKCU\Software\App\Size, once normalised, splits into the key ending in App and the name
    // Size. hkey puts a backslash after the root, so one is found even for a bare root, whose name
    // is then empty.
    const qsizetype i = path.lastIndexOf(QLatin1Char('\\'));
    return {path.left(i), path.mid(i + 1)};
}

} // namespace

VmRegistrySpy::VmRegistrySpy(QObject *parent) : QObject(parent) {}

VmRegistrySpy::~VmRegistrySpy()
{
    // The watch and the retry both call back into this object, so they have to end before it goes.
    unbind();
    m_keyPath.clear();
}

XDispatch &VmRegistrySpy::dispatch()
{
    // Chosen on first use, from the thread the object lives in at that moment, and kept from then
    // on.
    if (!m_dispatch) {
        m_dispatch =
            QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread()
                ? XDispatch::main()
                : QSharedPointer<XDispatch>::create(thread());
    }
    return *m_dispatch;
}

QString VmRegistrySpy::hkey(const QString &key)
{
    const qsizetype i = key.indexOf(QLatin1Char('\\'));
    QString root = (i < 0 ? key : key.left(i)).toUpper();
    const QString rest = i < 0 ? QString() : key.mid(i + 1);
    if (root == QLatin1String("@HKCU"))
        root = QStringLiteral("HKEY_USERS\\") + VmSecurity::consoleUserSidString();
    else
        root = longRoot(root);
    // Normalising twice is harmless, since a long root maps to itself; readValue depends on this
    // when it is given the stored m_keyPath.
    return root + QLatin1Char('\\') + rest;
}

bool VmRegistrySpy::bind(const QString &key, bool watchSubtree)
{
    // Not unbind, which would clear m_retry: during a retry that flag keeps the same failure from
    // being logged again on every attempt.
    release();
    // Stored before the checks, so value and keyValue can use the path even when the bind fails.
    m_keyPath = hkey(key);
    if (!isPredefinedRoot(m_keyPath)) {
        if (!m_retry)
            qWarning() << "[FAIL] invalid registry key:" << m_keyPath;
        return false;
    }
    OsRegistry &registry = Os::registry();
    if (!namesKey(m_keyPath) || !registry.keyExists(m_keyPath)) {
        if (!m_retry)
            qWarning() << "[FAIL] can't open registry key:" << m_keyPath
                       << "err:" << kErrorFileNotFound;
        return false;
    }
    m_watch = registry.watch(m_keyPath, watchSubtree, this, [this] { rearm(); });
    if (!m_watch) {
        if (!m_retry)
            qWarning() << "[FAIL] can't watch registry key:" << m_keyPath
                       << "err:" << kErrorFileNotFound;
        return false;
    }
    m_bound = true;
    qInfo() << "[REGISTRY] bind" << m_keyPath;
    return true;
}

void VmRegistrySpy::rearm()
{
    // A notification that arrives after release finds no watch and is dropped.
    if (!m_watch)
        return;
    // The registry's watch stays armed, and its pending mark was cleared before this runs, so
    // changes made by the receivers are reported too. A key that is gone cannot be watched
    // again: later changes go unnoticed until the next bind, as with a deleted key's handle.
    if (!Os::registry().keyExists(m_keyPath)) {
        if (!m_retry)
            qWarning() << "[FAIL] can't watch registry key:" << m_keyPath
                       << "err:" << kErrorKeyDeleted;
        Os::registry().unwatch(m_watch);
        m_watch = 0;
    }
    // Also emitted when the key has gone, so receivers learn of its removal.
    emit valueChanged();
}

void VmRegistrySpy::bindForever(const QString &key, bool watchSubtree)
{
    if (bind(key, watchSubtree)) {
        m_retry = false;
        return;
    }
    // Set only after the first attempt, which therefore logs its failure; later attempts stay
    // quiet.
    m_retry = true;
    dispatch().postUniqueLater(this, kRetryTag, 2000, [this, key, watchSubtree] {
        if (m_retry)
            bindForever(key, watchSubtree);
    });
}

void VmRegistrySpy::unbind()
{
    release();
    // A pending bindForever retry ends too: nothing binds behind the caller's back.
    if (m_retry) {
        m_retry = false;
        // Tests the member instead of calling dispatch(), which would create a dispatcher just to
        // cancel nothing.
        if (m_dispatch)
            m_dispatch->cancel(this, kRetryTag);
    }
}

void VmRegistrySpy::release()
{
    if (m_bound) {
        m_bound = false;
        qInfo() << "[REGISTRY] unbind" << m_keyPath;
    }
    if (m_watch) {
        Os::registry().unwatch(m_watch);
        m_watch = 0;
    }
}

QVariant VmRegistrySpy::value(const QVariant &def) const
{
    // Without a stored path the result is an invalid QVariant, not def. unbind keeps the path, so
    // reading still works after it.
    if (m_keyPath.isEmpty())
        return {};
    return readValue(m_keyPath, def);
}

QVariant VmRegistrySpy::keyValue(const QString &key, const QVariant &def) const
{
    // A known root, short or long, makes the key absolute. Anything else is taken below the bound
    // path: "Size" has the root "SIZE" after hkey, fails the test and is read as the value Size of
    // the bound key.
    if (hkey(key).startsWith(QLatin1String("HKEY_"), Qt::CaseInsensitive))
        return readValue(key, def);
    if (m_keyPath.isEmpty())
        return {};
    return readValue(m_keyPath + QLatin1Char('\\') + key, def);
}

QVariant VmRegistrySpy::readValue(const QString &key, const QVariant &def)
{
    const QString path = hkey(key);
    if (!namesKey(path))
        return def;
    const auto [holder, name] = split(path);
    return Os::registry().value(holder, name, def);
}

void VmRegistrySpy::writeValue(const QString &key, const QVariant &value)
{
    const QString path = hkey(key);
    if (!namesKey(path))
        return;
    const auto [holder, name] = split(path);
    Os::registry().setValue(holder, name, value);
}

void VmRegistrySpy::removeKey(const QString &key)
{
    const QString path = hkey(key);
    if (!namesKey(path))
        return;
    const auto [holder, name] = split(path);
    OsRegistry &registry = Os::registry();
    // The path may name a value or a key, so both are removed: the value called name in holder,
    // and the key at the full path.
    registry.removeValue(holder, name);
    registry.removeKey(path);
}

bool VmRegistrySpy::containsKey(const QString &key)
{
    const QString path = hkey(key);
    if (!namesKey(path))
        return false;
    const auto [holder, name] = split(path);
    return Os::registry().contains(holder, name);
}
