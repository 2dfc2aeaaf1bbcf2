#pragma once

#include <QObject>
#include <QString>

class QXmlStreamAttributes;

// One entry of a model's colour-mode schema: the picture-mode value (code), its category,
// type and display name. Set once by the constructor.
class VCPNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString category READ category CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    enum FunctionEnable { FunctionNone = -1, FunctionOff = 0, FunctionOn = 1 };
    Q_ENUM(FunctionEnable)

    VCPNode(QObject *parent, int code, int SHCode, const QString &category, const QString &type,
            const QString &displayName);

    int code() const { return m_code; }
    int SHCode() const { return m_SHCode; }
    QString category() const { return m_category; }
    QString type() const { return m_type; }
    QString displayName() const { return m_displayName; }

    // Receives the attributes of the node's schema element right after construction.
    virtual void readAttributes(const QXmlStreamAttributes &attributes);

private:
    const int m_code;
    const int m_SHCode;
    const QString m_category;
    const QString m_type;
    const QString m_displayName;
};
