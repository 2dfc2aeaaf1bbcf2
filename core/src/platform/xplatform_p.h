#pragma once

#include <atomic>

// State of the platform layer shared by its parts.
struct XPlatformPrivate
{
    // The start option "app.silent": no start-up report, proxy line or skipped-font lines.
    static std::atomic<bool> silent;
    // The start option "app.slave": a supervising process restarts this one.
    static std::atomic<bool> supervised;
};
