/*
 * Builds a small simulated computer for the QML tests and lets them run the program catalogue
 * against it. installWorld() has to run before scan(): it installs the fixture, points the
 * simulated drives at a temporary folder and fills that with programs and start menu entries. The
 * fixture, the folder and the warning count are shared by the whole process, while the stored
 * entries belong to one Probe.
 */
#include "probe.h"

#include <os.h>
#include <osfixture.h>
#include <osregistry.h>
#include <sim/simfolders.h>
#include <testfiles.h>
#include <vmappsetting.h>
#include <vmprogramcontext.h>
#include <vmregistryspy.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Made on first use rather than at program start, and the same object on each later call;
// installWorld() replaces its content and scan() moves its clock.
OsFixture &fixture()
{
    static OsFixture f;
    return f;
}

QTemporaryDir &drive()
{
    static QTemporaryDir dir;
    return dir;
}

int g_warnings = 0;

const QString kChrome = QStringLiteral("C:/Program Files/Google/Chrome/Application/chrome.exe");

} // namespace

Probe::Probe(QObject *parent) : QObject(parent)
{
    m_storedTools.append(new VmAppSetting(this, QStringLiteral("KX271K"), VmAppSetting::ModeMovie,
                                          QStringLiteral("Chrome"), {}, {kChrome.toLower()}));
}

Probe::~Probe() = default;

void Probe::installWorld()
{
    fixture() = OsFixture::install();
    fixture().world->folders().setDriveRoot(drive().path());
    const QString menu =
        drive().filePath(QStringLiteral("C/ProgramData/Microsoft/Windows/Start Menu/Programs/"));
    // A drive letter is a folder below the drive root: mid(2) cuts "C:" off kChrome, so the file
    // lands in C/Program Files/Google/Chrome/Application/chrome.exe. The && chain stops at the
    // first write that fails.
    const bool written =
        TestFiles::write(drive().filePath(QStringLiteral("C") + kChrome.mid(2)), {},
                         TestFiles::kExecutable) &&
        TestFiles::write(drive().filePath(QStringLiteral("C/Games/racer.exe")), {},
                         TestFiles::kExecutable) &&
        TestFiles::write(menu + QStringLiteral("Chrome.desktop"),
                         "[Desktop Entry]\nName=Chrome\nExec=\"" + kChrome.toUtf8() + "\"\n") &&
        TestFiles::write(menu + QStringLiteral("Racer.desktop"),
                         "[Desktop Entry]\nName=Orbit Racer\nExec=C:/Games/racer.exe\n");
    // Set up before any test runs: a computer that cannot be written ends the run.
    if (!written)
        qFatal("can't write the simulated computer's files below %s", qPrintable(drive().path()));
    // The keys the catalogue watches exist, so nothing warns about them.
    for (const char *key :
         {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
          "@HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
          "HKLM\\Software\\RegisteredApplications", "@HKCU\\Software\\RegisteredApplications",
          "@HKCU\\Software\\Velmar\\Velmar Launcher\\ExtraInfo"})
        Os::registry().createKey(VmRegistrySpy::hkey(QString::fromLatin1(key)));
}

void Probe::countWarning()
{
    ++g_warnings;
}

QQmlListProperty<VmAppSetting> Probe::storedTools()
{
    return QQmlListProperty<VmAppSetting>(this, &m_storedTools);
}

int Probe::engineWarnings() const
{
    return g_warnings;
}

bool Probe::scan()
{
    VmProgramContext *catalogue = VmProgramContext::instance();
    // The spy listens before the scan starts, so a publication made at once is counted too; in the
    // end exactly one is accepted, and a second one makes scan() false.
    QSignalSpy published(catalogue, &VmProgramContext::allAppsChanged);
    catalogue->startScan();
    // The loaders run on real threads; the merge and completion delays pass on the clock.
    return fixture().advanceUntil([&] { return !published.isEmpty(); }, 100, 60000) &&
           published.count() == 1;
}

QObject *Probe::catalogueOfAnotherEngine()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport VmProgram\nQtObject { property QtObject catalogue: "
                      "VmProgramContext }\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    return object ? object->property("catalogue").value<QObject *>() : nullptr;
}
