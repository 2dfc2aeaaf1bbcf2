#pragma once

#include <native/nativerandr.h>

#include <QByteArray>

#include <mutex>

struct xcb_connection_t;

// RandR over a connection of its own to the X server (the one DISPLAY names, unless given),
// opened at the first use and kept. Without a server or RandR 1.3 it is unavailable and
// every call fails.
class NativeXcbRandr : public NativeRandr
{
public:
    explicit NativeXcbRandr(QByteArray display = {});
    ~NativeXcbRandr() override;

    bool available() override;
    bool screen(Screen *screen) override;
    int setCrtcConfig(const Crtc &crtc, quint32 configTimestamp) override;
    bool setScreenSize(quint32 width, quint32 height, quint32 mmWidth, quint32 mmHeight) override;

private:
    // Under m_mutex: connects once; false when there is nothing to talk to.
    bool connectOnce();

    const QByteArray m_display;
    std::mutex m_mutex;
    bool m_tried = false;
    bool m_available = false;
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    // The screen's size when the connection was made, to keep its resolution (dots per
    // millimetre) when the size changes.
    quint32 m_setupWidth = 0;
    quint32 m_setupHeight = 0;
    quint32 m_setupMmWidth = 0;
    quint32 m_setupMmHeight = 0;
};
