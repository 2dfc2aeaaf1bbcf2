#pragma once

#include <QString>
#include <QtGlobal>

// The current mode of a display as Windows' display settings hold it, read and changed by
// the display's GDI device name (\\.\DISPLAY1). Only what the program changes is modelled:
// the size in pixels and the orientation.
class OsDisplaySettings
{
public:
    // Orientation values, clockwise.
    enum Orientation { Default = 0, Rotate90 = 1, Rotate180 = 2, Rotate270 = 3 };

    // Result codes of a change.
    enum Result { Successful = 0, Failed = -1, BadMode = -2 };

    struct Mode
    {
        quint32 width = 0;
        quint32 height = 0;
        int orientation = Default;
    };

    virtual ~OsDisplaySettings();

    // False when the device is unknown or its settings cannot be read.
    virtual bool current(const QString &device, Mode *mode) = 0;
    // Makes mode the display's mode and keeps it for the next log-on. Successful or a
    // failure code.
    virtual int change(const QString &device, const Mode &mode) = 0;
};
