#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickImageProvider>

#include <memory>

class QImageReader;
class QQuickWindow;
class VmDesktopEntryIcons;

// The answer to one icon request. The loading task hands the image over through a channel the
// response shares with it, so a task never touches a response the engine has deleted, and a
// task that never runs still finishes its response (with no image).
class ProgramIconResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    ProgramIconResponse();
    ~ProgramIconResponse() override;

    QQuickTextureFactory *textureFactory() const override;
    // The engine no longer wants the image (its item is gone): finished at once with no image,
    // so the engine releases the response now rather than when the load ends, which may be
    // after the engine and its loader thread have gone (the response would never be freed).
    void cancel() override;
    // Whether finished was emitted.
    bool isFinished() const;

    struct Channel;
    std::shared_ptr<Channel> channel() const { return m_channel; }
    // Stores image and emits finished, once per response; later calls do nothing.
    static void deliver(const std::shared_ptr<Channel> &channel, const QImage &image);

private:
    std::shared_ptr<Channel> m_channel;
};

// The QML image provider "app": the icons of programs. An image id is a local path (an
// executable or other file, a desktop entry, an ".ico" file) or "uwp:" and a package's full
// name, with the query items "i" (icon or app index) and "v" (program version). Icons load on
// the global thread pool and are kept as PNG bytes, the 256 most recently used of them.
//
// Desktop entries show their Icon: a file, or a name looked up in the icon theme (falling back
// to hicolor and the pixmaps folders); a program file shows the Icon of the desktop entry that
// runs it (VmDesktopEntryIcons), where there is one; other files, and program files without
// one, show the icon Qt's file icon provider gives their type; packaged apps their logo from the
// package catalogue (Os::packages()). The constructor sets the icon theme and its search paths from
// the XDG data folders, so a theme icon resolves the same on every platform plugin and thread.
class VmProgramIconProvider : public QQuickAsyncImageProvider
{
public:
    // The id under which the provider is added to the QML engine.
    static constexpr char kProviderId[] = "app";
    // The cache holds at most this many icons.
    static constexpr int kCacheSize = 256;

    VmProgramIconProvider();
    ~VmProgramIconProvider() override;

    QQuickImageResponse *requestImageResponse(const QString &id,
                                              const QSize &requestedSize) override;
    // The window whose device pixel ratio sizes the icons (1 without one).
    void setContextWindow(QQuickWindow *window);

    // Sets the icon theme (the platform's, else hicolor; hicolor as fallback), its search paths
    // (~/.icons and "icons" of every XDG data folder) and the fallback folders ("pixmaps" of
    // every XDG data folder). The constructor calls it.
    static void setUpIconTheme();
    // The images of an icon file in reader, one by one: the first as wide as size, else the one
    // nearest to it (the first of equally near ones); null when none can be read.
    static QImage readIcoImage(QImageReader &reader, int size);

    struct Shared;

private:
    static QImage loadAppIcon(const QString &file, int index, qreal ratio,
                              VmDesktopEntryIcons &entryIcons);
    static QImage loadDesktopAppIcon(const QString &file, int index, qreal ratio,
                                     VmDesktopEntryIcons &entryIcons);
    static QImage loadIcoAppIcon(const QString &file, int size);
    static QImage loadManagedAppIcon(const QString &fullName, int index);

    std::shared_ptr<Shared> m_shared;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_screenConnection;
};
