#pragma once

#include <atomic>

// What the application's context keeps besides the framework context.
struct ContextPrivate
{
    // Set from the thread pool and the "background" thread as well as from QML.
    std::atomic<bool> monitorBusy{false};
};
