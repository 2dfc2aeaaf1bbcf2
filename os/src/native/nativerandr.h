#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The X server's screen configuration as the RandR extension (1.3) describes it, and the two
// requests that change it. One seam over the protocol calls, so the display settings can be
// tested without a server that rotates.
class NativeRandr
{
public:
    // Rotation and reflection bits as the protocol carries them; rotations are
    // counter-clockwise.
    enum RotationBit : quint16 {
        Rotate0 = 1,
        Rotate90 = 2,
        Rotate180 = 4,
        Rotate270 = 8,
        ReflectX = 16,
        ReflectY = 32,
    };
    static constexpr quint16 kRotationMask = Rotate0 | Rotate90 | Rotate180 | Rotate270;

    struct ModeInfo
    {
        quint32 id = 0;
        quint32 width = 0;
        quint32 height = 0;
    };

    struct Output
    {
        quint32 id = 0;
        QString name;
        bool connected = false;
        quint32 crtc = 0; // 0: not shown
    };

    struct Crtc
    {
        quint32 id = 0;
        qint32 x = 0;
        qint32 y = 0;
        // The area on the screen, rotation applied.
        quint32 width = 0;
        quint32 height = 0;
        quint32 mode = 0; // 0: off
        quint16 rotation = Rotate0;
        quint16 rotations = Rotate0; // what the crtc can do
        QList<quint32> outputs;
    };

    struct Screen
    {
        quint32 width = 0;
        quint32 height = 0;
        quint32 mmWidth = 0;
        quint32 mmHeight = 0;
        quint32 minWidth = 0;
        quint32 minHeight = 0;
        quint32 maxWidth = 0;
        quint32 maxHeight = 0;
        quint32 configTimestamp = 0;
        QList<ModeInfo> modes;
        QList<Output> outputs;
        QList<Crtc> crtcs;
    };

    // Results of setCrtcConfig: the protocol's status values, and NoReply when the request
    // failed on its way (an X error, a lost connection).
    enum ConfigStatus {
        Success = 0,
        InvalidConfigTime = 1,
        InvalidTime = 2,
        Failed = 3,
        NoReply = -1
    };

    virtual ~NativeRandr();

    // Connected to an X server with RandR 1.3 or later.
    virtual bool available() = 0;
    // The whole configuration; false when it cannot be read.
    virtual bool screen(Screen *screen) = 0;
    // Shows crtc's mode at its position with its rotation on its outputs; configTimestamp
    // from the configuration this was worked out from.
    virtual int setCrtcConfig(const Crtc &crtc, quint32 configTimestamp) = 0;
    virtual bool setScreenSize(quint32 width, quint32 height, quint32 mmWidth,
                               quint32 mmHeight) = 0;
};
