/*
 * Tells the mode a display shows and rotates it through RandR. Both current() and change() take a
 * fresh snapshot of the screen, let shownOn find the output by name with its crtc and mode, and
 * express that mode as seen after rotation with modeOf. change() accepts only the size the present
 * mode has in the wanted orientation, then grows the screen if needed, sets the crtc and fits the
 * screen to the result.
 */
#include "nativedisplaysettings.h"

#include <QtDebug>

#include <algorithm>

namespace {

struct Shown
{
    NativeRandr::Crtc crtc;
    NativeRandr::ModeInfo mode;
};

// The crtc and mode showing the connected output of that name.
bool shownOn(const NativeRandr::Screen &screen, const QString &device, Shown *shown)
{
    // A connected output without a crtc is switched off, and a crtc without a mode shows nothing;
    // either way the search fails and *shown stays untouched.
    const auto output = std::find_if(
        screen.outputs.cbegin(), screen.outputs.cend(),
        [&](const NativeRandr::Output &o) { return o.name == device && o.connected && o.crtc; });
    if (output == screen.outputs.cend())
        return false;
    const auto crtc =
        std::find_if(screen.crtcs.cbegin(), screen.crtcs.cend(),
                     [&](const NativeRandr::Crtc &c) { return c.id == output->crtc && c.mode; });
    if (crtc == screen.crtcs.cend())
        return false;
    const auto mode =
        std::find_if(screen.modes.cbegin(), screen.modes.cend(),
                     [&](const NativeRandr::ModeInfo &m) { return m.id == crtc->mode; });
    if (mode == screen.modes.cend())
        return false;
    shown->crtc = *crtc;
    shown->mode = *mode;
    return true;
}

// Windows counts a quarter turn of the picture the way RandR does, so the orientation is
// the index of the rotation bit.
int orientationOf(quint16 rotation)
{
    // The mask drops the reflection bits. No rotation bit, or several at once, ends in -1, which
    // current() turns into a failure.
    switch (rotation & NativeRandr::kRotationMask) {
    case NativeRandr::Rotate0:
        return OsDisplaySettings::Default;
    case NativeRandr::Rotate90:
        return OsDisplaySettings::Rotate90;
    case NativeRandr::Rotate180:
        return OsDisplaySettings::Rotate180;
    case NativeRandr::Rotate270:
        return OsDisplaySettings::Rotate270;
    default:
        return -1;
    }
}

OsDisplaySettings::Mode modeOf(const NativeRandr::ModeInfo &info, int orientation)
{
    OsDisplaySettings::Mode mode;
    // A RandR mode has its unrotated size, so odd orientations swap it: 1920x1080 at orientation 1
    // becomes 1080x1920.
    const bool sideways = orientation % 2 != 0;
    mode.width = sideways ? info.height : info.width;
    mode.height = sideways ? info.width : info.height;
    mode.orientation = orientation;
    return mode;
}

quint32 millimetres(quint32 pixels, quint32 referenceMm, quint32 referencePixels)
{
    if (!referencePixels)
        return 0;
    // Adding half the divisor rounds to the nearest: 3000 pixels, on a screen of 1920 pixels and
    // 508 mm, give 1524960 / 1920 = 794, not 793. The product is 64-bit so that it can't overflow.
    return quint32((quint64(pixels) * referenceMm + referencePixels / 2) / referencePixels);
}

} // namespace

NativeDisplaySettings::NativeDisplaySettings(std::shared_ptr<NativeRandr> randr)
    : m_randr(std::move(randr))
{}

bool NativeDisplaySettings::isSupported()
{
    // current() and change() ask this before they use m_randr, which may be null.
    return m_randr && m_randr->available();
}

QString NativeDisplaySettings::screenDevice(const QString &screenName)
{
    // shownOn compares this name with those of the RandR outputs.
    return screenName;
}

bool NativeDisplaySettings::current(const QString &device, Mode *mode)
{
    NativeRandr::Screen screen;
    Shown shown;
    if (!isSupported() || !m_randr->screen(&screen) || !shownOn(screen, device, &shown))
        return false;
    const int orientation = orientationOf(shown.crtc.rotation);
    if (orientation < 0)
        return false;
    if (mode)
        *mode = modeOf(shown.mode, orientation);
    return true;
}

int NativeDisplaySettings::change(const QString &device, const Mode &mode)
{
    // Must come before the shift that makes a rotation bit of the orientation.
    if (mode.orientation < Default || mode.orientation > Rotate270)
        return BadMode;
    NativeRandr::Screen screen;
    Shown shown;
    if (!isSupported() || !m_randr->screen(&screen) || !shownOn(screen, device, &shown))
        return Failed;
    const Mode wanted = modeOf(shown.mode, mode.orientation);
    const quint16 bit = quint16(1u << mode.orientation);
    // Only the orientation changes here; a size that does not go with it is a mode the
    // display does not have.
    if (mode.width != wanted.width || mode.height != wanted.height || !(shown.crtc.rotations & bit))
        return BadMode;

    NativeRandr::Crtc next = shown.crtc;
    // Reflection bits carry over; only the rotation is replaced.
    next.rotation = quint16((shown.crtc.rotation & ~NativeRandr::kRotationMask) | bit);
    next.width = wanted.width;
    next.height = wanted.height;
    // The size follows from the mode and the orientation, so an equal rotation leaves nothing to
    // ask of the server.
    if (next.rotation == shown.crtc.rotation)
        return Successful;

    // The screen must hold every crtc: grow it before the rotation, fit it after.
    qint64 right = 0;
    qint64 bottom = 0;
    for (const NativeRandr::Crtc &c : std::as_const(screen.crtcs)) {
        // The turned crtc counts with its new size, and no crtc is moved. When a 1920x1080 display
        // at 0,0 turns sideways beside another one at 1920,0, right is 3840 and bottom 1920.
        const NativeRandr::Crtc &k = c.id == next.id ? next : c;
        if (!k.mode)
            continue;
        right = std::max(right, qint64(k.x) + k.width);
        bottom = std::max(bottom, qint64(k.y) + k.height);
    }
    const quint32 fitWidth = quint32(std::max(right, qint64(screen.minWidth)));
    const quint32 fitHeight = quint32(std::max(bottom, qint64(screen.minHeight)));
    // Refused before the first request, so the display stays as it was.
    if (fitWidth > screen.maxWidth || fitHeight > screen.maxHeight)
        return BadMode;
    // The millimetres are scaled from the snapshot, even for a second resize, so the density is
    // kept and rounding does not add up.
    const auto resize = [&](quint32 width, quint32 height) {
        return m_randr->setScreenSize(width, height,
                                      millimetres(width, screen.mmWidth, screen.width),
                                      millimetres(height, screen.mmHeight, screen.height));
    };

    // Room for the old layout and the new one at once. In the example above 3840x1080 grows to
    // 3840x1920; on turning back it stays 3840x1920 until the last resize makes it 3840x1080.
    const quint32 roomWidth = std::max(screen.width, fitWidth);
    const quint32 roomHeight = std::max(screen.height, fitHeight);
    const bool grow = roomWidth != screen.width || roomHeight != screen.height;
    if (grow && !resize(roomWidth, roomHeight)) {
        qWarning() << "[FAIL] RandR refused the screen size" << roomWidth << "x" << roomHeight;
        return Failed;
    }
    // The timestamp of the snapshot goes along, as RandR refuses a configuration based on an
    // outdated one.
    const int status = m_randr->setCrtcConfig(next, screen.configTimestamp);
    if (status != NativeRandr::Success) {
        qWarning() << "[FAIL] RandR refused to rotate" << device << "status:" << status;
        // The rotation did not happen, so the growth made for it is taken back.
        if (grow && !resize(screen.width, screen.height))
            qWarning() << "[FAIL] RandR refused the screen size" << screen.width << "x"
                       << screen.height;
        return Failed;
    }
    // Rotated already; a screen left larger than its displays only wastes memory.
    if ((fitWidth != roomWidth || fitHeight != roomHeight) && !resize(fitWidth, fitHeight))
        qWarning() << "[FAIL] RandR refused the screen size" << fitWidth << "x" << fitHeight;
    return Successful;
}
