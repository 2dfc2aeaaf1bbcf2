#pragma once

#include <vmappsetting.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class VCPNode;

// The process-wide look-up tables that the monitor classes, the monitor manager and the
// application context share: the model table (a monitor's model from its EDID product code,
// and each model's group, which picks the set of an official setting file) and the colour-mode
// names (the names of the models' colour-mode schemas and the program-wide
// VmAppSetting::ColorMode values, both ways).
//
// The model table is filled when the manager singleton is made and only read afterwards, from
// any thread; the colour-mode names are fixed.
class MCCSModelTable
{
public:
    // Fills the product-code and group tables from the bytes of a model table; a row that
    // comes again replaces the earlier one.
    static void load(const QByteArray &table);

    // The model of an EDID manufacturer id and product code (four lower-case hexadecimal
    // digits); empty when the table lacks the product or has it from another manufacturer.
    static QString modelOfProduct(const QString &manufacturer, const QString &product);
    // The model's group; empty when the table lacks the model.
    static QString group(const QString &modelName);

    // The value of a colour-mode name; ModeStandard for a name the table lacks.
    static VmAppSetting::ColorMode colorMode(const QString &name);
    // The name of a value; empty when no name has it.
    static QString colorModeName(int colorMode);
    // The picture-mode value (VCP 0xDC) of the colour mode in a monitor's colour-mode list:
    // the code of the first entry whose name has that value; none when no entry has it.
    static std::optional<int> pictureMode(const QList<VCPNode *> &colorModes,
                                          VmAppSetting::ColorMode colorMode);
};
