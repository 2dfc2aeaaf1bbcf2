/*
 * Runs QML test cases with a ChangeRecorder type that checks whether the change sets of an
 * instance model are true to its content. Setting the model copies its objects into a mirror list;
 * after that the mirror is updated from the reported removes and inserts alone. QML can compare
 * mirrorNames() with the real order and read the log for the exact changes. Setup registers the
 * type as soon as the engine exists.
 */
#include <QHash>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <private/qqmlchangeset_p.h>
#include <private/qqmlobjectmodel_p.h>

Q_IMPORT_QML_PLUGIN(XCorePlugin)

// Follows an instance model the way a view does: applies every change set it reports to a
// plain list of its own, and writes each non-empty change set down as text
// ("r<index>:<count>[#<move id>]" for removes, then "i..." for inserts).
class ChangeRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *model READ model WRITE setModel)
    Q_PROPERTY(int updates READ updates)
    Q_PROPERTY(int countChanges READ countChanges)
    Q_PROPERTY(QStringList log READ log)

public:
    QObject *model() const { return m_model; }
    void setModel(QObject *model)
    {
        // Without this the old model would go on changing a mirror that now belongs to the new
        // one.
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = qobject_cast<QQmlInstanceModel *>(model);
        m_mirror.clear();
        if (!m_model)
            return;
        // The mirror starts with what the model holds now, as change sets tell only of later
        // differences.
        for (int i = 0; i < m_model->count(); ++i)
            m_mirror.append(objectAt(i));
        connect(m_model, &QQmlInstanceModel::modelUpdated, this, &ChangeRecorder::apply);
        connect(m_model, &QQmlInstanceModel::countChanged, this, [this] { ++m_countChanges; });
    }
    int updates() const { return m_updates; }
    int countChanges() const { return m_countChanges; }
    QStringList log() const { return m_log; }

    // Clears the records but keeps model and mirror, so a test can log a single step.
    Q_INVOKABLE void reset()
    {
        m_log.clear();
        m_updates = 0;
        m_countChanges = 0;
    }
    // The "name" properties of the list built from the change sets.
    Q_INVOKABLE QString mirrorNames() const
    {
        QStringList names;
        for (const auto &object : m_mirror)
            names.append(object ? object->property("name").toString() : QStringLiteral("<null>"));
        return names.join(QLatin1Char(','));
    }
    Q_INVOKABLE QString value(int index, const QString &role) const
    {
        return m_model ? m_model->stringValue(index, role) : QString();
    }

private:
    QObject *objectAt(int index) const
    {
        QObject *object = nullptr;
        // Called by name because QQmlInstanceModel has no get() of its own; the concrete model
        // must offer it as invokable.
        QMetaObject::invokeMethod(m_model, "get", Q_RETURN_ARG(QObject *, object),
                                  Q_ARG(int, index));
        return object;
    }

    static QString text(QChar kind, const QQmlChangeSet::Change &change)
    {
        QString s = QStringLiteral("%1%2:%3").arg(kind).arg(change.index).arg(change.count);
        if (change.isMove())
            s += QStringLiteral("#%1").arg(change.moveId);
        return s;
    }

    void apply(const QQmlChangeSet &changes, bool reset)
    {
        ++m_updates;
        if (reset)
            m_log.append(QStringLiteral("reset"));
        QStringList parts;
        // Moved objects wait here between remove and insert, keyed by move id and position within
        // the move, since one move may be reported in several pieces.
        QHash<QPair<int, int>, QPointer<QObject>> moving;
        // Removes go before inserts, as the indexes assume. Moving A to the end of A,B,C gives
        // "r0:1#0 i2:1#0": the mirror shrinks to B,C, then A goes in at 2.
        for (const auto &remove : changes.removes()) {
            parts.append(text(QLatin1Char('r'), remove));
            for (int j = 0; j < remove.count; ++j) {
                // The index stays the same through the loop, because the list closes up after each
                // take.
                QPointer<QObject> object = m_mirror.takeAt(remove.index);
                if (remove.isMove())
                    moving.insert({remove.moveId, remove.offset + j}, object);
            }
        }
        for (const auto &insert : changes.inserts()) {
            parts.append(text(QLatin1Char('i'), insert));
            for (int j = 0; j < insert.count; ++j) {
                // A moved object comes from the matching remove, not from the model, so a wrong
                // move id shows up as "<null>" in the mirror.
                QObject *object = insert.isMove()
                                      ? moving.value({insert.moveId, insert.offset + j}).data()
                                      : objectAt(insert.index + j);
                m_mirror.insert(insert.index + j, object);
            }
        }
        // An empty change set still counts in m_updates but leaves no log entry.
        if (!parts.isEmpty())
            m_log.append(parts.join(QLatin1Char(' ')));
    }

    QPointer<QQmlInstanceModel> m_model;
    // Guarded pointers, so an object deleted meanwhile reads as null instead of dangling.
    QList<QPointer<QObject>> m_mirror;
    QStringList m_log;
    int m_updates = 0;
    int m_countChanges = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    // Qt Quick Test calls this slot by its name before it loads the test files, in time for their
    // "import XTest" to resolve.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterType<ChangeRecorder>("XTest", 1, 0, "ChangeRecorder");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_xqmlobjectmodelfilter, Setup)

#include "tst_xqmlobjectmodelfilter.moc"
