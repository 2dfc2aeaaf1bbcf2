#pragma once

#include "xqmllistpropertydelegate.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// Collects the objects declared inside it (its default property), owns them, and hands them on
// to nested list delegates when the document is complete. The elements of the nested delegates
// come ahead of its own.
class XQmlDataModel : public QObject, public QQmlParserStatus, public XQmlListPropertyDelegate
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_CLASSINFO("DefaultProperty", "contentData")
    Q_PROPERTY(QQmlListProperty<QObject> contentData READ contentData CONSTANT FINAL)
    QML_ELEMENT

public:
    explicit XQmlDataModel(QObject *parent = nullptr);
    ~XQmlDataModel() override;

    QQmlListProperty<QObject> contentData();

    int count() const override;
    QObject *at(int index) override;
    bool append(QObject *object) override;
    void clear() override;

    void classBegin() override;
    void componentComplete() override;

protected:
    // A further delegate offered each item at completion; not owned, must outlive the model.
    void addNestedDelegate(XQmlListPropertyDelegate *delegate);

private:
    void itemDestroyed(QObject *object);

    QList<QObject *> m_items;
    QList<XQmlListPropertyDelegate *> m_nested;
};
