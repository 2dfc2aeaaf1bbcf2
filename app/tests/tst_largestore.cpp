// A settings store larger than the program reads (4 MiB): the run keeps its settings in a
// store of its own and never writes over the file, but the program's own settings in it (the
// licence it agreed to, "Run when my PC starts") still reach the run; nothing else of it does.
// A process of its own: the stand-in store stays for the rest of the process.
#include <logcapture.h>
#include <testfiles.h>

#include <ossettingsformat.h>
#include <startup.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

class TestLargeStore : public QObject
{
    Q_OBJECT

private slots:
    void programSettingsComeThrough();
};

void TestLargeStore::programSettingsComeThrough()
{
    QCoreApplication::setOrganizationName("Velmar");
    QCoreApplication::setApplicationName("Arcwell");
    OsSettingsFormat::install();
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/Velmar/Arcwell.conf";
    // The program's keys, then many of some other program's, and a key of the program's after
    // them and one in a group of its.
    QByteArray text = "[General]\neulaVersion=3\nautoLaunch=false\nother=1\nmccs.notify.k=1.0.2.0\n"
                      "\n[Bulk]\n";
    for (int i = 0; text.size() <= OsSettingsFormat::kMaxStoreSize; ++i)
        text += "key" + QByteArray::number(i) + "=" + QByteArray(100, 'v') + "\n";
    text += "\n[ui]\nlastExportPath=/home/ada/Exports\n\n[General]\nmembership=1\n";
    QVERIFY(TestFiles::write(path, text));

    const QString warning = guardSettingsStore();
    QVERIFY2(warning.startsWith("[FAIL] settings store not used: " + path), qPrintable(warning));
    QVERIFY2(warning.endsWith("; the program's own settings read from it: 5"), qPrintable(warning));
    QSettings settings;
    QVERIFY(settings.fileName() != path);
    QCOMPARE(settings.value("eulaVersion").toInt(), 3);
    QCOMPARE(settings.value("autoLaunch").toBool(), false);
    QCOMPARE(settings.value("mccs.notify.k").toString(), "1.0.2.0");
    QCOMPARE(settings.value("membership").toInt(), 1);
    QCOMPARE(settings.value("ui/lastExportPath").toString(), "/home/ada/Exports");
    QVERIFY(!settings.contains("other"));
    QVERIFY(!settings.contains("Bulk/key0"));
    settings.setValue("autoLaunch", true);
    QVERIFY(OsSettingsFormat::sync(settings));
    QCOMPARE(TestFiles::read(path), text);
}

QTEST_GUILESS_MAIN(TestLargeStore)

#include "tst_largestore.moc"
