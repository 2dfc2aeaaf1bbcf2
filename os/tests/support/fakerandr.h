#pragma once

#include <native/nativerandr.h>

#include <QStringList>

#include <mutex>

// An X server's RandR configuration in memory, which rotates when asked, as a real one with
// a rotating driver does (Xvfb does not). Outputs are added side by side or where given; the
// requests are checked as a server checks them and logged.
class FakeRandr : public NativeRandr
{
public:
    FakeRandr();

    // A connected output with one mode of that size, shown upright at (x, y) by a crtc of its
    // own that can do rotations. The screen grows to hold it. Returns the crtc id.
    quint32 addOutput(const QString &name, qint32 x, qint32 y, quint32 width, quint32 height,
                      quint16 rotations = Rotate0 | Rotate90 | Rotate180 | Rotate270);
    // Shows the crtc with that rotation (and reflection) from now on, as if set before.
    void setRotation(quint32 crtc, quint16 rotation);
    // An output with nothing plugged in.
    void addDisconnectedOutput(const QString &name);

    void setAvailable(bool available);
    // What setCrtcConfig answers from now on; Success applies the request.
    void setCrtcStatus(int status);
    void setScreenSizeFails(bool fails);
    Screen state() const;
    // "size WxH mmWxmmH", "crtc ID rotation R at X,Y WxH", in order.
    QStringList calls() const;

    bool available() override;
    bool screen(Screen *screen) override;
    int setCrtcConfig(const Crtc &crtc, quint32 configTimestamp) override;
    bool setScreenSize(quint32 width, quint32 height, quint32 mmWidth, quint32 mmHeight) override;

private:
    mutable std::mutex m_mutex;
    Screen m_screen;
    bool m_available = true;
    int m_crtcStatus = Success;
    bool m_sizeFails = false;
    quint32 m_nextId = 0x40;
    QStringList m_calls;
};
