/*
 * Turns a scope object and a string into a live value through a QQmlExpression. The setters and
 * componentComplete lead to refresh, which builds a new expression and evaluates it once; from
 * then on the expression's valueChanged signal leads back to handleValueChanged. A QQmlExpression
 * serves one scope and text, so changing either replaces it.
 */
#include "xqmlexpression.h"

#include <xqml.h>

#include <QQmlError>
#include <QQmlExpression>
#include <QtDebug>

XQmlExpression::XQmlExpression(QObject *parent) : QObject(parent) {}

XQmlExpression::~XQmlExpression() = default;

void XQmlExpression::setScope(QObject *scope)
{
    if (m_scope == scope)
        return;
    // Dropped before scopeChanged is emitted, so the old expression cannot evaluate against the
    // former scope while listeners react.
    if (m_completed)
        dropExpression();
    m_scope = scope;
    emit scopeChanged();
    refresh();
}

void XQmlExpression::setExpression(const QString &expression)
{
    if (m_expression == expression)
        return;
    if (m_completed)
        dropExpression();
    m_expression = expression;
    emit expressionChanged();
    refresh();
}

void XQmlExpression::setIgnoreError(bool ignoreError)
{
    if (m_ignoreError == ignoreError)
        return;
    m_ignoreError = ignoreError;
    emit ignoreErrorChanged();
}

void XQmlExpression::classBegin() {}

void XQmlExpression::componentComplete()
{
    m_completed = true;
    refresh();
}

void XQmlExpression::refresh()
{
    if (!m_completed)
        return;
    if (!m_scope || m_expression.isEmpty()) {
        clearValue();
        return;
    }
    dropExpression();
    m_current = new QQmlExpression(XQml::findContext(this), m_scope, m_expression, this);
    // Notification is off by default and must be on before the first evaluation, which records the
    // properties the expression reads.
    m_current->setNotifyOnValueChanged(true);
    connect(m_current, &QQmlExpression::valueChanged, this, &XQmlExpression::handleValueChanged);
    // The signal cannot supply the first value, because nothing is watched until one evaluation
    // has run.
    handleValueChanged();
}

void XQmlExpression::handleValueChanged()
{
    // The scope may have been destroyed since the expression was built.
    if (!m_current || !m_scope) {
        clearValue();
        return;
    }
    m_current->clearError();
    // On an error this is an invalid QVariant, so value becomes null even when errors are ignored.
    const QVariant result = m_current->evaluate();
    setValue(result);
    if (m_ignoreError || !m_current->hasError()) {
        setError(QString());
        return;
    }
    const QString text = m_current->error().toString();
    qWarning() << "[FAIL] evaluate:" << m_expression << "error:" << text;
    setError(text);
}

void XQmlExpression::dropExpression()
{
    delete m_current;
    m_current = nullptr;
}

void XQmlExpression::clearValue()
{
    if (m_value.isNull())
        return;
    m_value = QVariant();
    emit valueChanged();
}

void XQmlExpression::setValue(const QVariant &value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged();
}

void XQmlExpression::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}
