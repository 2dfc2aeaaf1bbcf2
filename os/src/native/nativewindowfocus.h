#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QPointer>

class QWindow;
struct xcb_connection_t;

// The program's windows take the keyboard the X server gives them.
//
// Qt on xcb does not activate a window that gets the X input focus while an application-modal
// window is shown over it: it asks for the modal window to be activated instead. Where that
// modal window goes again without ever having had the focus (a dialog shown for a moment, as
// the one of the monitor detection after the splash), the window that holds the input focus
// stays inactive in Qt, and keys reach none of its items until a click activates it. openbox
// gives the focus back to the main window just so while the splash goes and that dialog shows.
//
// So each modal window over a window the focus came to is followed: once it is hidden or gone,
// the X server is asked where the input focus is, and the program's window that holds it, when
// no modal window blocks it any more, becomes Qt's active window as the focus event would have
// made it (with the reason of a window activation, so that its focus item gets the focus). One
// still blocked hands the focus on to the modal window that blocks it, as Qt does.
//
// Only on Qt's xcb platform: elsewhere install does nothing.
class NativeWindowFocus : public QAbstractNativeEventFilter
{
public:
    // Once per application object, after it exists.
    static void install();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    explicit NativeWindowFocus(xcb_connection_t *connection);

    // Checks again once the modal window is hidden or gone.
    void follow(QWindow *modal);
    // Where the X server has the input focus now, Qt's active window follows.
    void sync();

    xcb_connection_t *m_connection;
    QList<QPointer<QWindow>> m_followed;
};
