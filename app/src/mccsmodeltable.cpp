/*
 * Answers questions about monitor models from tables in memory. load fills two of them from an XML
 * table, product code to model and model to group; modelOfProduct and group find nothing until it
 * has run. The third, of colour mode names, is fixed in the code and serves the conversions both
 * ways as well as pictureMode, which picks the matching entry from a monitor's own list of modes.
 */
#include "mccsmodeltable.h"

#include <vcpnode.h>

#include <QHash>
#include <QtDebug>
#include <QXmlStreamReader>

namespace {

// A product code's model, and the "Manufacture" of the row it came from.
struct ProductModel
{
    QString name;
    QString maker;
};

// Keyed by lower-case product code. The hash lives in a function, so it is built on first use and
// then shared by load and the lookups.
QHash<QString, ProductModel> &productModels()
{
    static QHash<QString, ProductModel> models;
    return models;
}

QHash<QString, QString> &modelGroups()
{
    static QHash<QString, QString> groups;
    return groups;
}

// Lookup is case-sensitive: "OFF" is found, "Off" is not. Each mode constant stands under one
// name, which colorModeName relies on, as a hash has no fixed order.
const QHash<QString, VmAppSetting::ColorMode> &colorModeNames()
{
    static const QHash<QString, VmAppSetting::ColorMode> names{
        {QStringLiteral("Standard"), VmAppSetting::ModeStandard},
        {QStringLiteral("FPS1"), VmAppSetting::ModeFPS1},
        {QStringLiteral("FPS2"), VmAppSetting::ModeFPS2},
        {QStringLiteral("FPS3"), VmAppSetting::ModeFPS3},
        {QStringLiteral("RTS"), VmAppSetting::ModeRTS},
        {QStringLiteral("Gamer1"), VmAppSetting::ModeGamer1},
        {QStringLiteral("Gamer2"), VmAppSetting::ModeGamer2},
        {QStringLiteral("Gamer3"), VmAppSetting::ModeGamer3},
        {QStringLiteral("Movie"), VmAppSetting::ModeMovie},
        {QStringLiteral("OFF"), VmAppSetting::ModeOff},
    };
    return names;
}

} // namespace

void MCCSModelTable::load(const QByteArray &table)
{
    QXmlStreamReader xml(table);
    // Malformed XML also ends the loop, since atEnd turns true on an error; the rows read until
    // then stay in the tables.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("Model"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QString name = attributes.value(QLatin1String("Name")).toString();
        // Product codes are stored in lower case and makers in upper case, and modelOfProduct
        // compares exactly, so its callers must pass them in that form: DP="AB12" is found as
        // "ab12".
        const QString dp = attributes.value(QLatin1String("DP")).toString().toLower();
        const QString hdmi = attributes.value(QLatin1String("HDMI")).toString().toLower();
        const QString group = attributes.value(QLatin1String("GROUP")).toString();
        // EDID manufacturer ids are upper-case letters.
        const QString maker = attributes.value(QLatin1String("Manufacture")).toString().toUpper();
        // One model is entered under both its codes, as a monitor may report a different one on
        // each input. A missing attribute gives an empty key, which modelOfProduct refuses to look
        // up. A code met again replaces the earlier entry.
        for (const QString &product : {dp, hdmi})
            productModels().insert(product, {name, maker});
        modelGroups().insert(name, group);
    }
}

QString MCCSModelTable::modelOfProduct(const QString &manufacturer, const QString &product)
{
    const QHash<QString, ProductModel> &models = productModels();
    const auto model = models.constFind(product);
    if (manufacturer.isEmpty() || product.isEmpty() || model == models.cend())
        return {};
    // Other makers' monitors use the same product codes: their DDC/CI is not a model's.
    if (model->maker != manufacturer) {
        qInfo().noquote() << QStringLiteral("[MCCSMonitorManager] product %1 of %2 is not %3's "
                                            "(made by %4)")
                                 .arg(product, manufacturer, model->name, model->maker);
        return {};
    }
    return model->name;
}

QString MCCSModelTable::group(const QString &modelName)
{
    return modelGroups().value(modelName);
}

VmAppSetting::ColorMode MCCSModelTable::colorMode(const QString &name)
{
    // An unknown name counts as Standard, so the result alone does not tell whether the name was
    // in the table.
    return colorModeNames().value(name, VmAppSetting::ModeStandard);
}

QString MCCSModelTable::colorModeName(int colorMode)
{
    const QHash<QString, VmAppSetting::ColorMode> &names = colorModeNames();
    // Searches by value, as the table is keyed by name; a number that matches no mode gives an
    // empty string.
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (it.value() == colorMode)
            return it.key();
    }
    return {};
}

std::optional<int> MCCSModelTable::pictureMode(const QList<VCPNode *> &colorModes,
                                               VmAppSetting::ColorMode colorMode)
{
    // Nodes are matched by the mode their display name stands for, and the first match wins. No
    // match gives nullopt, which cannot be mistaken for a code such as 0.
    for (const VCPNode *node : colorModes) {
        if (MCCSModelTable::colorMode(node->displayName()) == colorMode)
            return node->code();
    }
    return std::nullopt;
}
