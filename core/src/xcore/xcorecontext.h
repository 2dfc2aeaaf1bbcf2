#pragma once

#include <QColor>
#include <QDir>
#include <QJSValue>
#include <QList>
#include <QMap>
#include <QMimeDatabase>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QQmlEngine>
#include <QQmlFileSelector>
#include <QQuickWindow>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class QImage;
class QKeyEvent;
class QMimeData;
class QQmlComponent;
class XDispatch;
class XNetworkContext;

// The framework's application context: one object per process on the application thread,
// handed to QML as the context singleton. The one place where QML and the program reach the
// environment options, the user's settings, the application's folders and version, the
// platform's features and identity, the network state, the QML engine's file selectors and
// the main window. It also runs QML's deferred callbacks, toasts and intents, tracks user
// input (with a busy scope for long work), and has URL, file, clipboard and screen helpers.
//
// instance() makes it through the factory the application installs, so the application's
// own context (derived from this class) is the one everybody gets.
class XCoreContext : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl applicationFolder READ applicationFolder CONSTANT)
    Q_PROPERTY(QUrl applicationResourceFolder READ applicationResourceFolder CONSTANT)
    Q_PROPERTY(QQuickWindow *window READ window NOTIFY windowChanged)
    // Clipboard access.
    Q_PROPERTY(bool hasClipboardContent READ hasClipboardContent NOTIFY clipboardChanged)
    Q_PROPERTY(bool hasClipboardText READ hasClipboardText NOTIFY clipboardChanged)
    Q_PROPERTY(bool hasClipboardImages READ hasClipboardImages NOTIFY clipboardChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionNumber READ versionNumber CONSTANT)
    Q_PROPERTY(QString uiLanguage READ uiLanguage CONSTANT)
    Q_PROPERTY(bool isDesktopPlatform READ isDesktopPlatform CONSTANT)
    Q_PROPERTY(bool isDebugBuild READ isDebugBuild CONSTANT)
    Q_PROPERTY(bool isQt6 READ isQt6 CONSTANT)
    Q_PROPERTY(Qt::KeyboardModifiers keyboardModifiers READ keyboardModifiers NOTIFY
                   keyboardModifiersChanged)
    Q_PROPERTY(QPointF mousePosition READ mousePosition NOTIFY mousePositionChanged)
    Q_PROPERTY(bool autoStartEnabled READ isAutoStartEnabled WRITE setAutoStartEnabled NOTIFY
                   isAutoStartEnabledChanged)
    Q_PROPERTY(bool autoRecoverEnabled READ isAutoRecoverEnabled WRITE setAutoRecoverEnabled NOTIFY
                   isAutoRecoverEnabledChanged)
    Q_PROPERTY(QString preferredScreen READ preferredScreen WRITE setPreferredScreen NOTIFY
                   preferredScreenChanged)
    Q_PROPERTY(QString deviceModel READ deviceModel CONSTANT)
    Q_PROPERTY(QString deviceManufacturer READ deviceManufacturer CONSTANT)
    Q_PROPERTY(QString deviceIdentifier READ deviceIdentifier CONSTANT)
    Q_PROPERTY(NetworkStatus networkStatus READ networkStatus NOTIFY networkStatusChanged)
    Q_PROPERTY(bool isNetworkAccessible READ isNetworkAccessible NOTIFY isNetworkAccessibleChanged)
    Q_PROPERTY(QStringList screens READ screens NOTIFY screensChanged)

public:
    // The feature numbers XPlatform::isSupported takes.
    enum PlatformFeature {
        PlatformAutoStartupApp = 1,
        PlatformQueryHardwareUsage = 2,
        PlatformQueryHardwareStatus = 3,
        PlatformControlHardwareStatus = 4,
        PlatformControlOrientation = 5,
        PlatformControlAutoRecover = 6,
        PlatformExternalStorage = 10,
        PlatformPersistentStorage = 11,
        PlatformSelfUpdateApp = 12,
        PlatformSelfRestartApp = 13,
        PlatformKeyInput = 14,
        PlatformPhysicalKeyboard = 15,
        PlatformVirtualKeyboard = 16,
        PlatformTouchInput = 17,
        PlatformMultiTouchInput = 18,
        PlatformGuidedAccess = 19,
        PlatformUserLanguage = 20,
        PlatformDualScreen = 22,
        PlatformExternalFilesDirs = 23,
        PlatformAndroidEdla = 24,
    };
    Q_ENUM(PlatformFeature)

    // The network context's status values.
    enum NetworkStatus {
        StatusUnknown = -1,
        StatusNotAccessible = 0,
        StatusAccessible = 1,
    };
    Q_ENUM(NetworkStatus)

    using InstanceFactory = XCoreContext *(*)();

    // The process-wide context, made on the first call from any thread; the factory runs
    // under the creation lock and must not call instance() itself.
    static XCoreContext *instance();
    // Takes effect only before the first instance() call.
    static void setInstanceFactory(InstanceFactory factory);

    explicit XCoreContext(QObject *parent = nullptr);
    ~XCoreContext() override;

    // The looked-up value v, or def when v is invalid; a text v comes back as def's type
    // when def is a bool or a number (the native store keeps booleans as "true"/"false").
    static QVariant coerce(const QVariant &v, const QVariant &def);

    // Application start-up.
    void setEngine(QQmlEngine *engine);
    void setWindow(QQuickWindow *window);
    QQmlEngine *engine() const { return m_engine; }

    QUrl applicationFolder() const;
    QUrl applicationResourceFolder() const;
    QQuickWindow *window() const { return m_window; }
    QString version() const;
    QString versionNumber() const;
    QString uiLanguage() const;
    bool isDesktopPlatform() const;
    bool isDebugBuild() const { return false; }
    bool isQt6() const { return true; }
    Qt::KeyboardModifiers keyboardModifiers() const { return m_keyboardModifiers; }
    QPointF mousePosition() const { return m_mousePosition; }
    bool isAutoStartEnabled() const;
    void setAutoStartEnabled(bool enabled);
    bool isAutoRecoverEnabled() const;
    void setAutoRecoverEnabled(bool enabled);
    QString preferredScreen() const;
    QString deviceModel() const;
    QString deviceManufacturer() const;
    QString deviceIdentifier() const;
    NetworkStatus networkStatus() const;
    bool isNetworkAccessible() const;
    QStringList screens() const;

    // Settings of the native store, environment options, platform and network queries.
    Q_INVOKABLE QVariant setting(const QString &key, const QVariant &def = QVariant()) const;
    Q_INVOKABLE void setSetting(const QString &key, const QVariant &value);
    Q_INVOKABLE bool hasSetting(const QString &key) const;
    Q_INVOKABLE void removeSetting(const QString &key);
    Q_INVOKABLE void clearSettings();
    // Clears the data folders on the thread pool; dataCleared or dataClearFailed follows
    // from there.
    Q_INVOKABLE void clearData();
    Q_INVOKABLE QVariant env(const QString &key, const QVariant &def = QVariant());
    Q_INVOKABLE void setEnv(const QString &key, const QVariant &value);
    Q_INVOKABLE QVariant envSetting(const QString &key, const QVariant &def = QVariant());
    Q_INVOKABLE QVariant envChoice(const QString &key, const QString &select,
                                   const QVariant &def = QVariant());
    Q_INVOKABLE QVariant envDeviceChoice(const QString &key, const QVariant &def = QVariant());
    Q_INVOKABLE QVariant envDeviceSetting(const QString &key, const QVariant &def = QVariant());
    Q_INVOKABLE bool isSupported(PlatformFeature feature) const;
    Q_INVOKABLE QString networkName(const QString &localAddress = QString()) const;
    Q_INVOKABLE QStringList networkAddresses() const;
    Q_INVOKABLE void restartApplication();
    Q_INVOKABLE QStringList listExternalFilesDirs() const;
    Q_INVOKABLE QUrl urlSelect(const QUrl &url);

    // Removes a folder with everything below it, three attempts 2 s apart; a folder where
    // only files below a ".qml" folder are left counts as cleared.
    static bool clearDir(const QString &path);

    // --- URL and file helpers (xcorecontext_files.cpp) --------------------------------------
    // Paths of qrc URLs are resource paths; a URL that is neither gives an empty path, which
    // makes every file operation fail without touching the file system. Nothing here logs.
    Q_INVOKABLE QString urlPath(const QUrl &url) const;
    Q_INVOKABLE QString urlParentPath(const QUrl &url) const;
    Q_INVOKABLE QString urlParentName(const QUrl &url) const;
    Q_INVOKABLE QString urlFileName(const QUrl &url, bool withSuffix = true) const;
    Q_INVOKABLE QString urlFileSuffix(const QUrl &url) const;
    Q_INVOKABLE QString urlScheme(const QUrl &url) const;
    Q_INVOKABLE QVariantMap urlParse(const QUrl &url) const;
    Q_INVOKABLE QVariantMap urlQuery(const QUrl &url) const;
    Q_INVOKABLE QString urlToLocalFile(const QUrl &url, bool withNativeSeparator = false) const;
    Q_INVOKABLE QUrl urlFromLocalFile(const QString &path) const;
    Q_INVOKABLE QUrl urlFromUserInput(const QString &input) const;
    Q_INVOKABLE QUrl urlResolved(const QUrl &url, const QString &relativePath) const;
    Q_INVOKABLE QString urlVolumeName(const QUrl &url) const;
    Q_INVOKABLE QString urlMimeType(const QUrl &url) const;
    Q_INVOKABLE qlonglong urlFileSize(const QUrl &url) const;
    Q_INVOKABLE bool urlFileExists(const QUrl &url) const;
    Q_INVOKABLE bool urlFileCopy(const QUrl &old_url, const QUrl &new_url);
    Q_INVOKABLE bool urlFileRename(const QUrl &old_url, const QUrl &new_url);
    Q_INVOKABLE bool urlFileDelete(const QUrl &url);
    Q_INVOKABLE QString urlFileContent(const QUrl &url) const;
    Q_INVOKABLE QUrl urlAdjusted(const QUrl &url, bool removeQuery = true,
                                 bool removeFragment = true) const;
    Q_INVOKABLE QUrl urlFolder(const QUrl &url, bool isDir = false) const;
    Q_INVOKABLE QUrl urlFolderResolved(const QUrl &folderUrl, const QString &relativePath) const;
    Q_INVOKABLE QStringList listDirs(const QUrl &parentPath, const QStringList &nameFilters) const;
    Q_INVOKABLE QStringList listFiles(const QUrl &parentPath, const QStringList &nameFilters) const;
    Q_INVOKABLE QUrl lastModifiedFile(const QUrl &parentPath, const QStringList &nameFilters) const;
    Q_INVOKABLE QList<QUrl> mountedVolumes() const;
    Q_INVOKABLE QString makeUniqueName(bool universal = true) const;
    Q_INVOKABLE QString makeUuid() const;

    // --- clipboard (xcorecontext_clipboard.cpp) ---------------------------------------------
    // Content the program puts on the clipboard carries a fresh identity under this format,
    // so repeated change notifications for it are told from real changes.
    static const char *const clipboardIdentityFormat;
    bool hasClipboardContent() const;
    bool hasClipboardText() const;
    bool hasClipboardImages() const;
    // The plain text without control characters other than tab, line feed and return.
    Q_INVOKABLE QString clipboardText() const;
    // An image on the clipboard is saved as a PNG file in tempFolder (when a local folder,
    // else in tempFolder()) and comes first, then the image files the clipboard names.
    Q_INVOKABLE QList<QUrl> clipboardImages(const QUrl &tempFolder = QUrl());
    Q_INVOKABLE void setClipboardText(const QString &text);
    Q_INVOKABLE void setClipboardImages(const QList<QUrl> &imageUrls);
    // A URL (or text) of a local file, or an image, which is cropped to its visible pixels and
    // saved like clipboardImages does. False for a URL that is no local file and for an
    // image that cannot be saved; the clipboard then stays as it was.
    Q_INVOKABLE bool setClipboardImage(const QVariant &imageOrUrl, const QUrl &tempFolder = QUrl());
    Q_INVOKABLE void clearClipboard();

    // --- screens, windows, languages and value conversions (xcorecontext_screens.cpp) -------
    // Stores the name (even one of no screen) and moves the main window to that screen.
    void setPreferredScreen(const QString &name);
    Q_INVOKABLE void requestActivate(QQuickWindow *win);
    Q_INVOKABLE void enterFullScreen(QQuickWindow *win);
    // visibility: a QWindow::Visibility value.
    Q_INVOKABLE void exitFullScreen(QQuickWindow *win, int visibility = 2);
    // orientation: a Qt::ScreenOrientation value.
    Q_INVOKABLE bool requestOrientation(const QString &screenName, int orientation);
    // The locale (else the UI language) followed by its fallbacks: "de_DE" gives "de_DE",
    // "de"; "zh_HK" gives "zh_HK", "zh_TW"; "zh_TW" has none. The C (POSIX) locale, which
    // names no language, counts as English: "en".
    Q_INVOKABLE QStringList uiLanguages(const QString &locale = QString()) const;
    Q_INVOKABLE QString localeFontName(const QString &font);
    // Typed values as they are; texts "x,y", "WxH" and "x,y,WxH"; an invalid variant when the
    // value cannot be read (asColor keeps an invalid colour that came typed or as a text).
    Q_INVOKABLE QVariant asColor(const QVariant &v) const;
    Q_INVOKABLE QVariant asPoint(const QVariant &v) const;
    Q_INVOKABLE QVariant asSize(const QVariant &v) const;
    Q_INVOKABLE QVariant asRect(const QVariant &v) const;
    Q_INVOKABLE QVariant asValue(const QVariant &v) const { return v; }
    // The CMYK black times the alpha, 0 to 1.
    Q_INVOKABLE double colorBlackness(const QColor &color) const;
    Q_INVOKABLE QString colorHex(const QColor &color) const;
    Q_INVOKABLE QColor colorBlend(const QColor &fg, const QColor &bg, double f,
                                  double a = 1.0) const;
    Q_INVOKABLE QColor colorBlend(const QColor &color, double a) const;
    Q_INVOKABLE QString formatDuration(qlonglong duration, int step_ms = 1000,
                                       bool fixedFormat = true) const;
    Q_INVOKABLE qlonglong parseDuration(const QString &text) const;
    // deep: the parent itself or any descendant; else only a direct child.
    Q_INVOKABLE QObject *findObject(QObject *parent, const QString &name, bool deep = true) const;
    // A component of the type on the context's engine, given parent when one is named.
    Q_INVOKABLE QQmlComponent *createComponent(const QString &qmlName, QObject *parent = nullptr);
    Q_INVOKABLE bool hasQmlProperty(QObject *obj, const QString &path) const;
    Q_INVOKABLE QVariant qmlProperty(QObject *obj, const QString &path) const;
    Q_INVOKABLE bool setQmlProperty(QObject *obj, const QString &path, const QJSValue &value);

    // Offered every press and release of the Back key; true consumes it.
    virtual bool handleBackKey(QKeyEvent *event);
    virtual QDir tempFolder();
    // Appends the context's own QML file-selector features.
    virtual void qmlFeatures(QStringList &features);
    virtual bool isIntentBlocked(QObject *intent);

    // --- deferred callbacks, toasts and intents ---------------------------------------------
    // A JavaScript function run later on the application thread, keyed by a context object
    // (null: the context itself) and a tag; it never runs once its context object is gone.
    Q_INVOKABLE void post(QObject *context, const QJSValue &func);
    Q_INVOKABLE void post(QObject *context, const QString &tag, const QJSValue &func);
    Q_INVOKABLE void postLater(QObject *context, qlonglong ms, const QJSValue &func);
    Q_INVOKABLE void postLater(QObject *context, const QString &tag, qlonglong ms,
                               const QJSValue &func);
    // Replace a pending function of the same context and non-empty tag.
    Q_INVOKABLE void postUnique(QObject *context, const QString &tag, const QJSValue &func);
    Q_INVOKABLE void postUniqueLater(QObject *context, const QString &tag, qlonglong ms,
                                     const QJSValue &func);
    // An empty tag matches every task of the context.
    Q_INVOKABLE bool postContains(QObject *context, const QString &tag);
    Q_INVOKABLE void postCancel(QObject *context);
    Q_INVOKABLE void postCancel(QObject *context, const QString &tag);
    // Drops everything the context's own queue holds, its input and toast tasks included: a
    // showing toast is taken down and those waiting behind it are dropped. Cancelling the
    // tasks posted without a context does the same.
    Q_INVOKABLE void postCancelAll();
    // Queued messages are shown one after the other through toast() while the setting
    // "toast" is on.
    Q_INVOKABLE void showToast(const QString &message, qlonglong duration = 2000);
    // Offers the intent to target (null: the intent itself) and then up its item and object
    // parents until one sets its "handled" property; returns that value, 0 when nobody did.
    Q_INVOKABLE int startIntent(QObject *intent, QObject *target = nullptr);

    // --- input tracking and busy scope ------------------------------------------------------
    // Long work on the application thread runs inside one: input tracking is off meanwhile,
    // and with pump the window's queue is kept alive (tick) at most once a second. Scopes
    // nest; an inner one without pump silences the outer one's ticks.
    class BusyScope
    {
    public:
        explicit BusyScope(bool pump);
        ~BusyScope();
        BusyScope(const BusyScope &) = delete;
        BusyScope &operator=(const BusyScope &) = delete;

        static void tick();

    private:
        bool m_savedResponsive;
        bool m_savedTrackInput;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void networkStatusChanged();
    void isNetworkAccessibleChanged();
    void volumeMounted(const QUrl &url);
    void volumeUnmounted(const QUrl &url);
    void deviceConnectivityChanged(const QString &deviceType);
    void systemTimeChanged();
    void windowChanged();
    void clipboardChanged();
    void keyboardModifiersChanged();
    void mousePositionChanged();
    void userInteration();
    void toast(const QString &toast);
    void isAutoStartEnabledChanged();
    void isAutoRecoverEnabledChanged();
    void preferredScreenChanged();
    void aboutToClearData();
    void dataCleared();
    void dataClearFailed();
    void aboutToClearSettings();
    void settingsCleared();
    void intentBlocked(QObject *intent);
    void screensChanged();

private:
    // --- clipboard ----------------------------------------------------------------------------
    void connectClipboard();
    void checkClipboardChange();
    QString saveClipboardImage(const QImage &image, const QUrl &tempFolder);
    void putOnClipboard(QMimeData *data);
    // The identity seen at the last reported change.
    QByteArray m_clipboardUuid;

    // --- URL and file helpers, screens and languages ------------------------------------------
    QMimeDatabase m_mimeDatabase;
    QMap<QString, QString> m_fontNames;

    // Input tracking and the clipboard relay; on the application thread.
    void attachToApplication();
    // Out of sight, the main window keeps its QML objects and nothing it draws with.
    void windowVisibleChanged(QQuickWindow *window, bool visible);

    // The context's own task queue, on the application thread.
    QSharedPointer<XDispatch> m_dispatcher;
    QPointer<QQmlEngine> m_engine;
    XNetworkContext *m_network = nullptr;
    QPointer<QQuickWindow> m_window;
    QPointer<QQmlFileSelector> m_fileSelector;
    QPointF m_mousePosition;
    Qt::KeyboardModifiers m_keyboardModifiers;

    // --- deferred callbacks, toasts and input tracking --------------------------------------
    struct Toast
    {
        QString message;
        qint64 duration;
    };

    void queueCallback(QObject *context, const QString &tag, qint64 ms, bool later, bool unique,
                       const QJSValue &func);
    void pumpToasts();
    // Mends the toast queue and the interaction report after cancelling tasks posted
    // without a context with the tag (empty: all of them).
    void ownTasksDropped(const QString &tag);
    void startInputTracking();
    void updateModifiers(Qt::KeyboardModifiers modifiers);

    // Os::clock() monotonic time when user interaction was last reported.
    qint64 m_idleSince = 0;
    QList<Toast> m_toasts;
    bool m_trackInput = true;
    bool m_awakeArmed = true;
    bool m_toastShowing = false;
};
