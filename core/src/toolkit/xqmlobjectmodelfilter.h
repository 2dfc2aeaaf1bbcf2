#pragma once

#include <QJSValue>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <private/qqmlobjectmodel_p.h>

class XQmlObjectModelFilterPrivate;

// A filtered, sorted view of an ObjectModel for item views. filterBy is an expression run with
// each object as scope; sortBy(a, b) is true when a goes before b. The view follows the source
// model and, when live, each object's filter value, and reports every change as incremental
// inserts, removes and moves. Rebuilds are coalesced to one per turn of the event loop.
class XQmlObjectModelFilter : public QQmlInstanceModel
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectModel *model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(bool live READ isLive WRITE setLive NOTIFY isLiveChanged FINAL)
    Q_PROPERTY(QString filterBy READ filterBy WRITE setFilterBy NOTIFY filterByChanged FINAL)
    Q_PROPERTY(QJSValue sortBy READ sortBy WRITE setSortBy NOTIFY sortByChanged FINAL)
    QML_ELEMENT

public:
    explicit XQmlObjectModelFilter(QObject *parent = nullptr);
    ~XQmlObjectModelFilter() override;

    QQmlObjectModel *model() const;
    void setModel(QQmlObjectModel *model);
    bool isLive() const;
    void setLive(bool live);
    QString filterBy() const;
    void setFilterBy(const QString &filterBy);
    QJSValue sortBy() const;
    void setSortBy(const QJSValue &sortBy);

    Q_INVOKABLE QObject *get(int i) const;
    // Schedules a rebuild from the source model.
    Q_INVOKABLE void update();

    int count() const override;
    bool isValid() const override;
    QObject *object(int index, QQmlIncubator::IncubationMode incubationMode =
                                   QQmlIncubator::AsynchronousIfNested) override;
    ReleaseFlags release(QObject *object, ReusableFlag reusableFlag = NotReusable) override;
    QVariant variantValue(int index, const QString &role) override;
    void setWatchedRoles(const QList<QByteArray> &roles) override;
    QQmlIncubator::Status incubationStatus(int index) override;
    int indexOf(QObject *object, QObject *objectContext) const override;

signals:
    void modelChanged();
    void isLiveChanged();
    void filterByChanged();
    void sortByChanged();

private:
    Q_DECLARE_PRIVATE(XQmlObjectModelFilter)
};
