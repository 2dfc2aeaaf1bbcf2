#pragma once

#include "xcorestackelement.h"

#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantMap>

// A stack of pages for QML: shows the top one, makes pages from QML files, components or
// ready items with initial property values, and switches between them at once or through an
// exchangeable transition effect (any object with the properties enterItem and exitItem, the
// methods start() and stop() and the signal stopped()).
class XCoreStackView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged FINAL)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged FINAL)
    Q_PROPERTY(QQuickItem *currentItem READ currentItem NOTIFY currentItemChanged FINAL)
    Q_PROPERTY(QVariant initialItem READ initialItem WRITE setInitialItem FINAL)
    Q_PROPERTY(QObject *transitionEffect READ transitionEffect WRITE setTransitionEffect NOTIFY
                   transitionEffectChanged FINAL)
    QML_ELEMENT

public:
    enum Operation { Transition = 0, Immediate = 1 };
    Q_ENUM(Operation)

    explicit XCoreStackView(QQuickItem *parent = nullptr);
    ~XCoreStackView() override;

    bool busy() const { return m_busy; }
    int depth() const { return int(m_pages.size()); }
    QQuickItem *currentItem() const { return m_currentItem; }
    QVariant initialItem() const { return m_initialItem; }
    void setInitialItem(const QVariant &item) { m_initialItem = item; }
    QObject *transitionEffect() const { return m_transitionEffect; }
    void setTransitionEffect(QObject *effect);

    Q_INVOKABLE QQuickItem *push(const QVariant &item, const QVariantMap &props = {},
                                 Operation op = Transition);
    Q_INVOKABLE QQuickItem *pop(Operation op = Transition);
    Q_INVOKABLE QQuickItem *popTo(const QVariant &target, Operation op = Transition);
    Q_INVOKABLE QQuickItem *replace(const QVariant &item, const QVariantMap &props = {},
                                    Operation op = Transition);
    Q_INVOKABLE QQuickItem *replaceTo(const QVariant &target, const QVariant &item,
                                      const QVariantMap &props = {}, Operation op = Transition);
    Q_INVOKABLE QQuickItem *get(int index) const;
    Q_INVOKABLE QQuickItem *find(const QJSValue &callback) const;

public slots:
    void clear();

signals:
    void busyChanged();
    void depthChanged();
    void currentItemChanged();
    void transitionEffectChanged();
    void itemLoaded(QQuickItem *item);
    void itemActivated(QQuickItem *item);
    void itemDeactivated(QQuickItem *item);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void componentComplete() override;

private slots:
    void beginTransition(XCoreStackElement *enter, XCoreStackElement *leave, bool immediate);
    void endTransition();
    void abortTransition();

private:
    void setBusy(bool busy);
    // Makes and loads a page and puts it on top; null when none could be made.
    XCoreStackElement *addPage(const QVariant &item, const QVariantMap &props);
    // The position of the page the target names, or -1.
    int findTarget(const QVariant &target) const;
    void makeCurrent(XCoreStackElement *page);
    void destroyRemoved();

    QVariant m_initialItem;
    QPointer<QQuickItem> m_currentItem;
    QList<XCoreStackElement *> m_removed;
    QList<XCoreStackElement *> m_pages;
    QPointer<QObject> m_transitionEffect;
    XCoreStackElement *m_entering = nullptr;
    XCoreStackElement *m_leaving = nullptr;
    bool m_busy = false;
};
