#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class XDispatch;

// Watches one registry key (optionally with its subtree) and emits valueChanged on the spy's
// thread whenever a value or subkey below it changes; its statics read, write and remove
// single values given as one path text.
//
// Paths are a root, a backslash and the subkey path. Roots may be short ("HKLM") or long
// ("HKEY_LOCAL_MACHINE"); "@HKCU" is the console user's hive, "HKEY_USERS\<sid>". For the
// value operations the last element of a path is the value name.
class VmRegistrySpy : public QObject
{
    Q_OBJECT

public:
    explicit VmRegistrySpy(QObject *parent = nullptr);
    ~VmRegistrySpy() override;

    // Watches key; false (with a warning) for an unknown root or a key that does not exist.
    bool bind(const QString &key, bool watchSubtree);
    // bind, retried every 2000 ms until it succeeds; only the first failure is logged.
    void bindForever(const QString &key, bool watchSubtree);
    // Stops watching, and stops a pending bindForever retry.
    void unbind();

    // The normalised path of the last bind (kept after unbind).
    QString prefix() const { return m_keyPath; }
    // The value the bound path names (its last element under its parent key); an invalid
    // variant when nothing was ever bound.
    QVariant value(const QVariant &def = {}) const;
    // A full path ("HKEY_..." after normalising) is read as is; any other path is a value name
    // (or subkey path and value name) below the bound key.
    QVariant keyValue(const QString &key, const QVariant &def = {}) const;

    // The path with its root in long form ("@HKCU" resolved to the console user's hive).
    static QString hkey(const QString &key);
    static QVariant readValue(const QString &key, const QVariant &def = {});
    // Creates the holding key when needed.
    static void writeValue(const QString &key, const QVariant &value);
    // Removes the value of that name and the subkey of that name with everything below it.
    static void removeKey(const QString &key);
    // Whether a value of that name exists.
    static bool containsKey(const QString &key);

signals:
    void valueChanged();

private:
    void rearm();
    // unbind without ending a bindForever retry.
    void release();
    XDispatch &dispatch();

    QString m_keyPath;
    quint64 m_watch = 0;
    bool m_bound = false; // the stand-in for the notifier: set from bind to unbind
    bool m_retry = false;
    QSharedPointer<XDispatch> m_dispatch;
};
