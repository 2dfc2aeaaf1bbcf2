/*
 * Keeps a RandR configuration in memory and applies or refuses changes to it under one mutex.
 * addOutput() and setRotation() lay out the starting state; setCrtcConfig() and setScreenSize()
 * change it as a client would, logging each request before any check. The two limit each other: a
 * crtc must fit the screen, and the screen must hold the crtcs. Turning a lone 1920x1080 crtc
 * sideways therefore takes three steps: grow the screen to 1920x1920, rotate, then shrink it to
 * 1080x1920.
 */
#include "fakerandr.h"

#include <algorithm>

FakeRandr::FakeRandr()
{
    m_screen.minWidth = 320;
    m_screen.minHeight = 200;
    m_screen.maxWidth = 8192;
    m_screen.maxHeight = 8192;
    m_screen.configTimestamp = 1000;
}

quint32 FakeRandr::addOutput(const QString &name, qint32 x, qint32 y, quint32 width, quint32 height,
                             quint16 rotations)
{
    std::lock_guard lock(m_mutex);
    // One counter serves all kinds of id: a first output gets mode 0x40, output 0x41 and crtc
    // 0x42, and the next addition starts at 0x43.
    const quint32 mode = m_nextId++;
    const quint32 output = m_nextId++;
    const quint32 crtc = m_nextId++;
    m_screen.modes.append({mode, width, height});
    m_screen.outputs.append({output, name, true, crtc});
    Crtc c;
    c.id = crtc;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.mode = mode;
    c.rotation = Rotate0;
    c.rotations = rotations;
    c.outputs = {output};
    m_screen.crtcs.append(c);
    // The screen only grows here: 1280x1024 at (1920, 0) beside 1920x1080 at (0, 0) makes it
    // 3200x1080.
    m_screen.width = std::max(m_screen.width, quint32(x) + width);
    m_screen.height = std::max(m_screen.height, quint32(y) + height);
    // About 96 dots per inch.
    m_screen.mmWidth = m_screen.width * 254 / 960;
    // Multiplying first keeps the precision: 1080 * 254 / 960 is 285, while 1080 / 960 * 254 would
    // be 254.
    m_screen.mmHeight = m_screen.height * 254 / 960;
    return crtc;
}

void FakeRandr::setRotation(quint32 crtc, quint16 rotation)
{
    std::lock_guard lock(m_mutex);
    for (Crtc &c : m_screen.crtcs) {
        if (c.id != crtc)
            continue;
        // The area turns only between upright and sideways: 1920x1080 becomes 1080x1920 from
        // Rotate0 to Rotate90 and stays so from Rotate90 to Rotate270.
        if (bool(c.rotation & (Rotate90 | Rotate270)) != bool(rotation & (Rotate90 | Rotate270)))
            std::swap(c.width, c.height);
        c.rotation = rotation;
    }
}

void FakeRandr::addDisconnectedOutput(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_screen.outputs.append({m_nextId++, name, false, 0});
}

void FakeRandr::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

void FakeRandr::setCrtcStatus(int status)
{
    std::lock_guard lock(m_mutex);
    m_crtcStatus = status;
}

void FakeRandr::setScreenSizeFails(bool fails)
{
    std::lock_guard lock(m_mutex);
    m_sizeFails = fails;
}

// Unlike screen(), this answers even while the server is set unavailable.
NativeRandr::Screen FakeRandr::state() const
{
    std::lock_guard lock(m_mutex);
    return m_screen;
}

QStringList FakeRandr::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

bool FakeRandr::available()
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

bool FakeRandr::screen(Screen *screen)
{
    std::lock_guard lock(m_mutex);
    if (!m_available)
        return false;
    *screen = m_screen;
    return true;
}

int FakeRandr::setCrtcConfig(const Crtc &crtc, quint32 configTimestamp)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(QStringLiteral("crtc %1 rotation %2 at %3,%4 %5x%6")
                       .arg(crtc.id)
                       .arg(crtc.rotation)
                       .arg(crtc.x)
                       .arg(crtc.y)
                       .arg(crtc.width)
                       .arg(crtc.height));
    if (!m_available)
        return NoReply;
    // Checked before the status a test has set, so a stale timestamp gives InvalidConfigTime
    // whatever that status is.
    if (configTimestamp != m_screen.configTimestamp)
        return InvalidConfigTime;
    if (m_crtcStatus != Success)
        return m_crtcStatus;
    const auto it = std::find_if(m_screen.crtcs.begin(), m_screen.crtcs.end(),
                                 [&](const Crtc &c) { return c.id == crtc.id; });
    const auto mode = std::find_if(m_screen.modes.cbegin(), m_screen.modes.cend(),
                                   [&](const ModeInfo &m) { return m.id == crtc.mode; });
    if (it == m_screen.crtcs.end() || mode == m_screen.modes.cend() ||
        !(it->rotations & crtc.rotation & kRotationMask))
        return NoReply; // BadMatch, BadValue
    // The server works out the area from the mode and the rotation itself.
    const bool sideways = crtc.rotation & (Rotate90 | Rotate270);
    // The caller's width and height are logged but not used: a 1920x1080 mode with Rotate90 covers
    // 1080x1920.
    const quint32 width = sideways ? mode->height : mode->width;
    const quint32 height = sideways ? mode->width : mode->height;
    if (quint32(crtc.x) + width > m_screen.width || quint32(crtc.y) + height > m_screen.height)
        return NoReply; // BadMatch: the crtc must lie within the screen
    it->x = crtc.x;
    it->y = crtc.y;
    it->width = width;
    it->height = height;
    it->rotation = crtc.rotation;
    it->outputs = crtc.outputs;
    return Success;
}

bool FakeRandr::setScreenSize(quint32 width, quint32 height, quint32 mmWidth, quint32 mmHeight)
{
    std::lock_guard lock(m_mutex);
    m_calls.append(
        QStringLiteral("size %1x%2 %3x%4").arg(width).arg(height).arg(mmWidth).arg(mmHeight));
    if (!m_available || m_sizeFails || width < m_screen.minWidth || width > m_screen.maxWidth ||
        height < m_screen.minHeight || height > m_screen.maxHeight)
        return false;
    // Crtc sizes are those after rotation, so one standing at 1080x1920 refuses a screen height of
    // 1080.
    for (const Crtc &c : std::as_const(m_screen.crtcs)) {
        if (c.mode && (quint32(c.x) + c.width > width || quint32(c.y) + c.height > height))
            return false; // BadMatch
    }
    m_screen.width = width;
    m_screen.height = height;
    m_screen.mmWidth = mmWidth;
    m_screen.mmHeight = mmHeight;
    return true;
}
