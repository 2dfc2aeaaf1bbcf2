#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A stand-in for /sys/class/drm: connector folders with their files, the ddc links pointing
// at bus folders beside them as sysfs's links do.
class DrmTree
{
public:
    DrmTree();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }

    // A connector folder (card0-DP-1) with its status and EDID files; the DDC bus as a ddc
    // link to a bus folder of that name (i2c-4, HDMI and DVI) or as a child adapter folder
    // (the DP AUX channel's i2c-7). False when a part could not be made.
    bool addConnector(const QString &name, const QByteArray &status,
                      const std::optional<QByteArray> &edid, const QString &ddcLink = {},
                      const QString &i2cChild = {});
    bool write(const QString &relative, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
};
