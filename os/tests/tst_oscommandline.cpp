/*
 * Checks how a Windows-style command line is split into items and how an argument is quoted so
 * that splitting gives it back. Each test runs over a table of rows. The quoting test also joins
 * and splits every argument again, which holds the two directions to the same rules.
 */
#include <oscommandline.h>

#include <QTest>

class TestOsCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void commandLineSplit_data();
    void commandLineSplit();
    void commandLineQuoting_data();
    void commandLineQuoting();
};

void TestOsCommandLine::commandLineSplit_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("quoted program")
        << R"("C:\Program Files\Arcwell\Arcwell.exe" --autostart)"
        << QStringList{R"(C:\Program Files\Arcwell\Arcwell.exe)", "--autostart"};
    QTest::newRow("bare program") << R"(C:\a\b.exe  x   y)"
                                  << QStringList{R"(C:\a\b.exe)", "x", "y"};
    QTest::newRow("program backslashes literal")
        << R"("C:\dir\" arg)" << QStringList{R"(C:\dir\)", "arg"};
    QTest::newRow("quoted argument") << R"(p "a b" c)" << QStringList{"p", "a b", "c"};
    QTest::newRow("escaped quote") << R"(p a\"b)" << QStringList{"p", R"(a"b)"};
    // In arguments, backslashes before a quote pair up. Two give one backslash and leave the quote
    // to close the item; three, as in the next row, give one backslash and a literal quote.
    QTest::newRow("two backslashes then quote") << R"(p "a\\" b)" << QStringList{"p", R"(a\)", "b"};
    QTest::newRow("three backslashes then quote") << R"(p a\\\"b)" << QStringList{"p", R"(a\"b)"};
    QTest::newRow("backslashes alone") << R"(p a\\b\)" << QStringList{"p", R"(a\\b\)"};
    QTest::newRow("doubled quote in quotes") << R"(p "a""b")" << QStringList{"p", R"(a"b)"};
    // A pair of quotes makes an empty item, while blanks alone make none.
    QTest::newRow("empty argument") << R"(p "" x)" << QStringList{"p", "", "x"};
    QTest::newRow("empty") << "   " << QStringList{};
}

void TestOsCommandLine::commandLineSplit()
{
    QFETCH(QString, line);
    QFETCH(QStringList, items);
    QCOMPARE(OsCommandLine::split(line), items);
}

void TestOsCommandLine::commandLineQuoting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "--autostart"
                           << "--autostart";
    // Without a blank or a quote nothing is added, and the last backslash stays single.
    QTest::newRow("backslashes without quotes") << R"(C:\x\)"
                                                << R"(C:\x\)";
    QTest::newRow("blank") << "my games"
                           << R"("my games")";
    QTest::newRow("quote") << R"(a"b)"
                           << R"("a\"b")";
    // The closing quote now follows the backslash, so it must be doubled; a single one would turn
    // that quote into text.
    QTest::newRow("trailing backslash") << R"(C:\my dir\)"
                                        << R"("C:\my dir\\")";
    // One backslash before a quote becomes three: two for itself and one to escape the quote.
    QTest::newRow("backslash before quote") << R"(a\"b c)"
                                            << R"("a\\\"b c")";
    QTest::newRow("empty") << ""
                           << R"("")";
    // Unescaped, the inner quotes would end the argument and --evil would become an item of its
    // own.
    QTest::newRow("injection") << R"(x" --evil "y)"
                               << R"("x\" --evil \"y")";
}

void TestOsCommandLine::commandLineQuoting()
{
    QFETCH(QString, argument);
    QFETCH(QString, quoted);
    QCOMPARE(OsCommandLine::quoteArgument(argument), quoted);
    // Whatever an argument holds, it comes back as one argument.
    QCOMPARE(OsCommandLine::split(OsCommandLine::join({"/opt/p", argument})),
             (QStringList{"/opt/p", argument}));
}

QTEST_GUILESS_MAIN(TestOsCommandLine)
#include "tst_oscommandline.moc"
