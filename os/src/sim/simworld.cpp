#include "simworld.h"

#include "../osregistry.h"
#include "simfileops.h"
#include "simmachine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

SimWorld::SimWorld()
    : m_registry(std::make_shared<OsRegistry>()), m_machine(std::make_shared<SimMachine>()),
      m_fileOps(std::make_shared<SimFileOps>())
{}

SimWorld::~SimWorld() = default;

std::shared_ptr<SimWorld> SimWorld::builtIn()
{
    return std::make_shared<SimWorld>();
}

std::shared_ptr<SimWorld> SimWorld::fromJson(const QJsonObject &object, QString *error)
{
    auto world = std::make_shared<SimWorld>();
    if (object.contains("consoleUserSid"))
        world->m_registry->setConsoleUserSid(object.value("consoleUserSid").toString());
    if (object.contains("registry")) {
        if (!object.value("registry").isObject()) {
            if (error)
                *error = QStringLiteral("\"registry\" is not an object");
            return nullptr;
        }
        const auto tree = OsRegistryNode::fromJson(object.value("registry").toObject());
        for (const QString &root : tree->childNames()) {
            // Copy each root's subtree into place through the public interface, so the
            // registry's own rules (names, types) apply.
            std::function<void(const OsRegistryNode &, const QString &)> copy =
                [&](const OsRegistryNode &node, const QString &path) {
                    world->m_registry->createKey(path);
                    for (const QString &name : node.valueNames())
                        world->m_registry->setValue(path, name, *node.value(name));
                    for (const QString &child : node.childNames())
                        copy(*node.child(child), path + QLatin1Char('\\') + child);
                };
            copy(*tree->child(root), root);
        }
    }
    for (const QJsonValue &v : object.value("commands").toArray()) {
        const QJsonObject c = v.toObject();
        QStringList args;
        for (const QJsonValue &a : c.value("arguments").toArray())
            args.append(a.toString());
        world->m_machine->setCommand(c.value("program").toString(), args,
                                     c.value("finished").toBool(true),
                                     c.value("output").toString().toUtf8());
    }
    world->m_machine->setWirelessProfile(object.value("wirelessProfile").toString());
    return world;
}

std::shared_ptr<SimWorld> SimWorld::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return nullptr;
    }
    return fromJson(doc.object(), error);
}

void SimWorld::attachToNativeRegistry(OsRegistry &)
{
    // Nothing simulated lives in the registry yet.
}
