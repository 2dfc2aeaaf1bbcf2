#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One key of an in-memory tree.
class OsRegistryNode
{
public:
    QString name;

    OsRegistryNode *child(const QString &name) const;
    OsRegistryNode *ensureChild(const QString &name);
    bool removeChild(const QString &name);
    const OsRegistryNode *find(const QStringList &path) const;
    OsRegistryNode *find(const QStringList &path);
    OsRegistryNode *ensure(const QStringList &path);

    std::optional<QVariant> value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);
    bool removeValue(const QString &name);
    QStringList childNames() const;
    QStringList valueNames() const;
    bool isEmpty() const { return m_children.empty() && m_values.empty(); }

    // The order of names in a tree, the registry's: that of their lower-case forms, negative
    // when a comes first.
    static int compareNames(const QString &a, const QString &b);

    // JSON form: {"values": {name: value}, "keys": {name: {...}}}; a string is a string value,
    // an array of strings a multi-string, an integer a 32-bit number, {"qword": n} a 64-bit
    // number (n a number or its decimal text) and {"binary": "hex"} binary data. A number its
    // type cannot hold (a negative, a fraction, too large) is logged and its value skipped.
    static std::unique_ptr<OsRegistryNode> fromJson(const QJsonObject &object,
                                                    const QString &name = {});
    QJsonObject toJson() const;

private:
    std::vector<std::unique_ptr<OsRegistryNode>> m_children; // ascending by lower-case name
    std::vector<std::pair<QString, QVariant>> m_values;      // ascending by lower-case name
};
