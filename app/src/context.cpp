// The application context: its creation, its properties and the system toasts. The other
// parts are in context_<concern>.cpp.
#include "context.h"

#include "context_p.h"

#include <os.h>
#include <osnotifier.h>
#include <vmprocessspy.h>
#include <xdispatch.h>
#include <xenvironment.h>
#include <xplatform.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QtDebug>
#include <QThread>
#include <QXmlStreamWriter>

#include <mutex>

namespace {

// The property's data pointer is the address of one of the context's own lists, as
// gameAppSettingsProperty and toolAppSettingsProperty pass it, so the size is read from the live
// list at the moment QML asks.
qsizetype entryCount(QQmlListProperty<VmAppSetting> *property)
{
    return static_cast<const QList<VmAppSetting *> *>(property->data)->size();
}

VmAppSetting *entryAt(QQmlListProperty<VmAppSetting> *property, qsizetype index)
{
    // value() rather than at(): an index past the end, which QML may still ask for after an entry
    // was removed, gives a null entry instead of an out-of-range access.
    return static_cast<const QList<VmAppSetting *> *>(property->data)->value(index);
}

} // namespace

// --- creation -----------------------------------------------------------------------------

ContextPrivate::ContextPrivate(Context *context)
    : q(context),
      backgroundDispatch(QSharedPointer<XDispatch>::create(QStringLiteral("background"))),
      processSpy(new VmProcessSpy(context)),
      interfaceBusy(monitorBusy, kInterfaceBusy, [this] { q->noteMonitorBusy(); }),
      checkBusy(monitorBusy, kCheckBusy, [this] { q->noteMonitorBusy(); })
{
    // Delivered on the application thread: the spy lives there.
    QObject::connect(processSpy, &VmProcessSpy::exited, context,
                     [this](int exitCode) { onProcessExited(processSpy, exitCode); });
}

ContextPrivate::~ContextPrivate()
{
    // Runs a second time when ~Context has already called it, so shutdown must stay harmless when
    // repeated.
    shutdown();
    if (isGameRunning.load())
        processSpy->unbind();
    // Pending checks go with the dispatcher; none may run on a context that is going.
    backgroundDispatch->cancelAll(true);
    backgroundDispatch.reset();
}

Context::Context(QObject *parent)
    : XCoreContext(parent), m_currentAppSetting(nullptr), m_boundGameSetting(nullptr),
      d(std::make_unique<ContextPrivate>(this))
{
    m_swVersion = XEnvironment::version();
    m_desktopColorMode =
        VmAppSetting::ColorMode(setting(QStringLiteral("desktopColorMode"), 9).toInt());

    const QString systemLocale = QLocale::system().name();
    // An unset language counts as "en" here, so only an Arabic system locale can then turn the
    // layout. The direction is set just when it differs from the present one.
    const bool rightToLeft = isRightToLeft(
        systemLocale, setting(QStringLiteral("language"), QStringLiteral("en")).toString());
    // A program without a GUI application (a tool, a test) has no layout to direct.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) &&
        rightToLeft != (QGuiApplication::layoutDirection() == Qt::RightToLeft))
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);

    // Read again with an empty default, to tell "never chosen" from a choice: with nothing stored
    // the system locale decides, "de_DE" giving "de".
    m_displayLanguage = setting(QStringLiteral("language"), QString()).toString();
    if (m_displayLanguage.isEmpty())
        m_displayLanguage = systemLocale.section(QLatin1Char('_'), 0, 0).toLower();

    // The log-on entry waits for the licence (applyAutoLaunch).
    const bool autoLaunchOn = autoLaunch();

    m_dataCollectionAgreed =
        setting(QStringLiteral("announcement/dataCollectConfirm"), false).toBool();
    m_membership = Membership(setting(QStringLiteral("membership"), 0).toInt());

    qDebug() << "[DEBUG] autoLaunch:" << autoLaunchOn;
    printAutoStartReg();
}

Context::~Context()
{
    // First of all: a running check still reads the entries and calls into this object.
    d->shutdown();
    {
        std::lock_guard lock(d->mutex);
        qDeleteAll(m_gameAppSettings);
        qDeleteAll(m_toolAppSettings);
        m_gameAppSettings.clear();
        m_toolAppSettings.clear();
        // The index must not outlive the deleted entries: refreshed under the same lock, it
        // follows the lists, which are empty now.
        d->indexEntriesLocked();
    }
    // Done here, while this object is still a whole Context: ContextPrivate keeps a pointer to it,
    // and its destructor may still unbind the process spy.
    d.reset();
}

bool Context::autoLaunch() const
{
    return setting(QStringLiteral("autoLaunch"), true).toBool();
}

void Context::setAutoLaunch(bool on)
{
    setSetting(QStringLiteral("autoLaunch"), on);
}

bool Context::autoLaunchHide() const
{
    return setting(QStringLiteral("autoLaunchHide"), true).toBool();
}

void Context::setAutoLaunchHide(bool on)
{
    setSetting(QStringLiteral("autoLaunchHide"), on);
}

bool Context::focusMode() const
{
    return setting(QStringLiteral("focusMode"), false).toBool();
}

void Context::setFocusMode(bool on)
{
    setSetting(QStringLiteral("focusMode"), on);
}

void Context::applyAutoLaunch()
{
    if (!autoLaunch())
        return;
    // Compared before and after rather than assumed: rewriting an entry that was already there is
    // no change, and neither is a write that failed, so both stay without a signal.
    const bool before = isAutoStartEnabled();
    XPlatform::setAutoStartEnabled(true);
    if (isAutoStartEnabled() != before)
        emit isAutoStartEnabledChanged();
}

XCoreContext *Context::frameworkFactory()
{
    return createContext();
}

Context *Context::createContext()
{
    return new Context(nullptr);
}

void Context::installFactory()
{
    static std::once_flag once;
    std::call_once(once, [] { XCoreContext::setInstanceFactory(&Context::frameworkFactory); });
}

Context *Context::instance()
{
    // Must come before the framework's instance(), which creates the object through the factory
    // set by then. The cast gives null when a framework context of another kind exists already.
    installFactory();
    return qobject_cast<Context *>(XCoreContext::instance());
}

bool Context::isRightToLeft(const QString &systemLocaleName, const QString &language)
{
    // The underscore belongs to the test: "ar_EG" matches, a bare "ar" does not. An Arabic system
    // wins over the language setting, so "ar_EG" with "en" is still right-to-left.
    if (systemLocaleName.startsWith(QLatin1String("ar_")))
        return true;
    return language == QLatin1String("ar");
}

// --- properties -----------------------------------------------------------------------------

void Context::setDesktopColorMode(VmAppSetting::ColorMode mode)
{
    if (m_desktopColorMode == mode)
        return;
    {
        // The checks read it on "background".
        std::lock_guard lock(d->mutex);
        m_desktopColorMode = mode;
    }
    // Emitted after the lock is gone, since a directly connected slot may call back into code that
    // takes the same mutex.
    emit desktopColorModeChanged();
}

bool Context::isRTLLayout() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft;
}

void Context::setDataCollectionAgreed(bool agreed)
{
    if (m_dataCollectionAgreed == agreed)
        return;
    qInfo() << "[Context] setDataCollectionAgreed:" << agreed;
    m_dataCollectionAgreed = agreed;
    setSetting(QStringLiteral("announcement/dataCollectConfirm"), agreed);
    emit dataCollectionAgreedChanged();
}

void Context::setMembership(Membership membership)
{
    if (m_membership == membership)
        return;
    m_membership = membership;
    setSetting(QStringLiteral("membership"), int(membership));
    emit membershipChanged();
}

QQmlListProperty<VmAppSetting> Context::gameAppSettingsProperty()
{
    // No append or clear function is given, so QML can read the list but not change it; changes go
    // through the entry methods, which keep the index and the file in step.
    return QQmlListProperty<VmAppSetting>(this, &m_gameAppSettings, &entryCount, &entryAt);
}

QQmlListProperty<VmAppSetting> Context::toolAppSettingsProperty()
{
    return QQmlListProperty<VmAppSetting>(this, &m_toolAppSettings, &entryCount, &entryAt);
}

void Context::setMonitorBusy(bool busy)
{
    if (busy)
        d->interfaceBusy.take();
    else
        d->interfaceBusy.release();
}

MonitorBusyHold &Context::interfaceBusy()
{
    return d->interfaceBusy;
}

bool Context::isMonitorBusy() const
{
    // Both holds, the interface's and the check's, mark the same value: it is 0 only while neither
    // holds the monitors.
    return d->monitorBusy.load() != 0;
}

void Context::noteMonitorBusy()
{
    // A holder may take or release on another thread, so the call is queued to the application
    // thread, which owns m_monitorBusyShown.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &Context::noteMonitorBusy, Qt::QueuedConnection);
        return;
    }
    // The state is read now, not when the call was queued. A take and a release that both happened
    // before this runs leave false equal to false, and no signal goes out.
    const bool busy = isMonitorBusy();
    if (busy == m_monitorBusyShown)
        return;
    m_monitorBusyShown = busy;
    emit monitorBusyChanged();
}

// --- toasts ---------------------------------------------------------------------------------

void Context::showToast(const QString &message, const QString &buttonText, const QUrl &link,
                        bool autoDismiss)
{
    showWindowsToast(message, buttonText, link, autoDismiss);
}

void Context::showToast(const QString &message, const QString &buttonText, const QUrl &link)
{
    showWindowsToast(message, buttonText, link, true);
}

void Context::showToast(const QString &message, bool autoDismiss)
{
    showWindowsToast(message, QString(), QUrl(), autoDismiss);
}

void Context::showToast(const QString &message)
{
    showWindowsToast(message, QString(), QUrl(), true);
}

QString Context::toastXml(const QString &message, const QString &buttonText, const QUrl &link,
                          bool autoDismiss)
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartElement(QStringLiteral("toast"));
    if (!autoDismiss)
        w.writeAttribute(QStringLiteral("duration"), QStringLiteral("long"));
    w.writeStartElement(QStringLiteral("visual"));
    w.writeStartElement(QStringLiteral("binding"));
    w.writeAttribute(QStringLiteral("template"), QStringLiteral("ToastText01"));
    w.writeStartElement(QStringLiteral("text"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    // The writer escapes the message, so angle brackets or ampersands in it stay text and cannot
    // break the document.
    w.writeCharacters(message);
    w.writeEndElement(); // text
    w.writeEndElement(); // binding
    w.writeEndElement(); // visual
    // The button hands the link to whatever handles its scheme, so only web links get one.
    if (OsNotifier::isOpenableLink(link)) {
        w.writeStartElement(QStringLiteral("actions"));
        w.writeStartElement(QStringLiteral("action"));
        w.writeAttribute(QStringLiteral("content"), buttonText);
        // Fully encoded, so the argument is plain ASCII: a space in the link's path goes out as
        // %20.
        w.writeAttribute(QStringLiteral("arguments"), link.toString(QUrl::FullyEncoded));
        w.writeAttribute(QStringLiteral("activationType"), QStringLiteral("protocol"));
        w.writeEndElement(); // action
        w.writeEndElement(); // actions
    }
    w.writeEndElement(); // toast
    return xml;
}

void Context::showWindowsToast(const QString &message, const QString &buttonText, const QUrl &link,
                               bool autoDismiss)
{
    Os::notifier().show(QStringLiteral("Prismlane"),
                        toastXml(message, buttonText, link, autoDismiss));
}

// --- the end ------------------------------------------------------------------------------

void Context::endProgram(int delayMs)
{
    // First, so that no later check switches a monitor during the delay before the loop ends.
    resetMonitorModel();
    // As QML's Qt.quit(): through the engine, which ends the application's loop.
    const auto quit = [engine = QPointer<QQmlEngine>(engine())] {
        // The guarded pointer matters for the delayed case: the engine may be destroyed before the
        // call comes, or may not have existed at all, and the application is then ended directly.
        if (engine)
            emit engine->quit();
        else
            QCoreApplication::quit();
    };
    if (delayMs <= 0)
        quit();
    else
        XDispatch::main()->postLater(this, QStringLiteral("endProgram"), delayMs, quit);
}
