#pragma once

#include <QtGlobal>

#include <functional>

// Device arrivals and removals as Windows broadcasts them to the program's windows: volumes
// by drive letter, and device interfaces by class, of which the program cares for video
// capture (cameras).
//
// One listener at a time, called on whatever thread the change is noticed; it must not
// block or change the listener. Once setListener returns, the previous listener is no
// longer called.
class OsDeviceWatch
{
public:
    enum Kind {
        Volume,         // unitMask names the drives
        VideoCapture,   // a device interface of the video-capture class
        OtherInterface, // a device interface of any other class
    };

    struct Change
    {
        bool arrival = true; // false: removal completed
        Kind kind = Volume;
        // Volumes: bit 0 is drive A, bit 25 drive Z.
        quint32 unitMask = 0;
    };

    virtual ~OsDeviceWatch();
    // An empty function stops the reports.
    virtual void setListener(std::function<void(const Change &change)> listener) = 0;
};
