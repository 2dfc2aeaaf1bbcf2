/*
 * Lets QML evaluate a string against a chosen object and bind to the outcome. Scope, expression
 * and ignoreError are the inputs; value and error are outputs with no public setter. Waiting for
 * componentComplete means that the initial property assignments cost one evaluation together, not
 * one each.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QQmlExpression;

// A JavaScript expression evaluated in the scope of an object; value follows whatever the
// expression reads. Nothing is evaluated before the declaring document is complete.
class XQmlExpression : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString expression READ expression WRITE setExpression NOTIFY expressionChanged)
    Q_PROPERTY(bool ignoreError READ ignoreError WRITE setIgnoreError NOTIFY ignoreErrorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    QML_ELEMENT

public:
    explicit XQmlExpression(QObject *parent = nullptr);
    ~XQmlExpression() override;

    QObject *scope() const { return m_scope; }
    void setScope(QObject *scope);
    QString expression() const { return m_expression; }
    void setExpression(const QString &expression);
    bool ignoreError() const { return m_ignoreError; }
    void setIgnoreError(bool ignoreError);
    QString error() const { return m_error; }
    QVariant value() const { return m_value; }

    void classBegin() override;
    // An instance made from C++ evaluates nothing until this is called.
    void componentComplete() override;

signals:
    void scopeChanged();
    void expressionChanged();
    void ignoreErrorChanged();
    void errorChanged();
    void valueChanged();

private:
    void refresh();
    void handleValueChanged();
    void dropExpression();
    void clearValue();
    void setValue(const QVariant &value);
    void setError(const QString &error);

    // Not owned; becomes null when the object is destroyed.
    QPointer<QObject> m_scope;
    // Owned, and null while the inputs allow no evaluation.
    QQmlExpression *m_current = nullptr;
    QString m_expression;
    QString m_error;
    QVariant m_value;
    // While true, a failed evaluation leaves error empty and logs nothing.
    bool m_ignoreError = true;
    // Set once and not cleared again.
    bool m_completed = false;
};
