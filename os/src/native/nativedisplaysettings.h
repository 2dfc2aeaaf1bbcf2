#pragma once

#include <native/nativerandr.h>
#include <osdisplaysettings.h>

#include <memory>

// Display settings of an X11 desktop through RandR. A display is named by its RandR output
// ("HDMI-1"), which is also the name Qt gives the screen on it. Changing the orientation
// rotates the output's crtc and resizes the screen to what the crtcs then cover. X11 keeps
// nothing for the next log-on; the desktop's own settings do that, if anything.
class NativeDisplaySettings : public OsDisplaySettings
{
public:
    explicit NativeDisplaySettings(std::shared_ptr<NativeRandr> randr);

    bool isSupported() override;
    QString screenDevice(const QString &screenName) override;
    bool current(const QString &device, Mode *mode) override;
    int change(const QString &device, const Mode &mode) override;

private:
    std::shared_ptr<NativeRandr> m_randr;
};
