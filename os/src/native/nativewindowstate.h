#pragma once

class QWindow;

// A window the program hid while it was minimised comes back normal.
//
// Qt on xcb makes a window it last had minimised normal by mapping it first and only then
// setting the state the window manager reads at a map (WM_HINTS' initial state) to normal. A
// window hidden while minimised is withdrawn, and its next map is the window manager's one
// look at that state: xfwm4 reads the iconic state still there and keeps the window minimised.
// So once such a window is hidden its initial state is made normal at once. Nothing else of
// its hints changes.
//
// Only on Qt's xcb platform, for a window that has its native window: elsewhere it does nothing.
namespace NativeWindowState {
void hidden(QWindow *window);
}
