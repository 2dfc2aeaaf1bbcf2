#include <xqmldatamodel.h>
#include <xqmllistproperty.h>

#include <QPointer>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(XCorePlugin)

namespace {

// Plain storage for a list property; refuses objects named refuseName.
class ListStore : public XQmlListPropertyDelegate
{
public:
    int count() const override { return int(objects.size()); }
    QObject *at(int index) override { return objects.value(index); }
    bool append(QObject *object) override
    {
        if (!object || (!refuseName.isEmpty() && object->objectName() == refuseName))
            return false;
        objects.append(object);
        return true;
    }
    void clear() override { objects.clear(); }

    QList<QPointer<QObject>> objects;
    QString refuseName;
};

} // namespace

// A class with a list property of its own, as a framework user writes one; the invokables
// work on the storage from the C++ side.
class ListOwner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QObject> items READ items CONSTANT)
    Q_PROPERTY(QString refuseName READ refuseName WRITE setRefuseName)

public:
    QQmlListProperty<QObject> items() { return XQmlListProperty<QObject>(this, &m_store); }
    QString refuseName() const { return m_store.refuseName; }
    void setRefuseName(const QString &name) { m_store.refuseName = name; }

    Q_INVOKABLE int storedCount() const { return m_store.count(); }
    Q_INVOKABLE QString storedNames() const
    {
        QStringList names;
        for (const auto &object : m_store.objects)
            names.append(object ? object->objectName() : QStringLiteral("<gone>"));
        return names.join(QLatin1Char(','));
    }
    Q_INVOKABLE void storeAppend(QObject *object) { m_store.append(object); }
    Q_INVOKABLE void storeClear() { m_store.clear(); }
    // What a C++ reader of the property sees.
    Q_INVOKABLE int referenceCount() { return int(QQmlListReference(this, "items").count()); }

private:
    ListStore m_store;
};

// A data model with one nested delegate that takes the objects whose name starts with "n".
class NestedDataModel : public XQmlDataModel
{
    Q_OBJECT

public:
    explicit NestedDataModel(QObject *parent = nullptr) : XQmlDataModel(parent)
    {
        addNestedDelegate(&m_taker);
    }

    Q_INVOKABLE int nestedCount() const { return m_taker.count(); }

private:
    class Taker : public ListStore
    {
    public:
        bool append(QObject *object) override
        {
            return object && object->objectName().startsWith(QLatin1Char('n')) &&
                   ListStore::append(object);
        }
    };
    Taker m_taker;
};

// Deletes objects the way C++ code does and tells which of the watched ones still live.
class ObjectWatcher : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void watch(QObject *object) { m_watched.append(object); }
    Q_INVOKABLE int alive() const
    {
        return int(std::count_if(m_watched.begin(), m_watched.end(),
                                 [](const QPointer<QObject> &o) { return !o.isNull(); }));
    }
    Q_INVOKABLE void deleteNow(QObject *object) { delete object; }

private:
    QList<QPointer<QObject>> m_watched;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterType<ListOwner>("XTest", 1, 0, "ListOwner");
        qmlRegisterType<NestedDataModel>("XTest", 1, 0, "NestedDataModel");
        qmlRegisterType<ObjectWatcher>("XTest", 1, 0, "ObjectWatcher");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_xqmlhelpers, Setup)

#include "tst_xqmlhelpers.moc"
