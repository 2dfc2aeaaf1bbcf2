#pragma once

#include <QString>
#include <QtGlobal>

// The current mode of a display as Windows' display settings hold it, read and changed by
// the display's device name (the GDI device name \\.\DISPLAY1, unless screenDevice names it
// otherwise). Only what the program changes is modelled: the size in pixels and the
// orientation.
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

    // Whether displays can be read and changed at all here.
    virtual bool isSupported() { return true; }
    // The device name of the display showing the screen of that name (QScreen::name), when
    // this implementation names displays after their screens; empty when the display is to
    // be found through the monitor bus, by its GDI device name.
    virtual QString screenDevice(const QString &screenName)
    {
        Q_UNUSED(screenName);
        return {};
    }

    // False when the device is unknown or its settings cannot be read.
    virtual bool current(const QString &device, Mode *mode) = 0;
    // Makes mode the display's mode and keeps it for the next log-on. Successful or a
    // failure code.
    virtual int change(const QString &device, const Mode &mode) = 0;
};
