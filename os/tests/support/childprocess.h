#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Qt starts child processes with a clone that shares the parent's memory until exec, which
// ThreadSanitizer cannot follow; tests that run a child are skipped there and run in the other
// builds.
#if defined(__SANITIZE_THREAD__)
#define SKIP_CHILD_UNDER_TSAN() QSKIP("child processes are not run under ThreadSanitizer")
#else
#define SKIP_CHILD_UNDER_TSAN()
#endif

// Runs another program to its end: the independent readers tests check files with (python3,
// unzip, md5sum) and this test executable itself in one of its child modes.
class ChildProcess
{
public:
    struct Result
    {
        // False when the program could not start or did not end in time.
        bool finished = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;

        // Finished normally with exit code 0.
        bool ok() const { return finished && status == QProcess::NormalExit && exitCode == 0; }
    };

    static Result run(const QString &program, const QStringList &arguments, int timeoutMs = 30000);
    // python3 -c script arguments...
    static Result python(const QString &script, const QStringList &arguments = {},
                         int timeoutMs = 30000);
    // This executable again, with mode ("--<name>-child") as its only argument.
    static Result runSelf(const QString &mode, int timeoutMs = 60000);

    // Whether this process was started as a child: its first argument is "--<name>-child".
    static bool isChild(int argc, char **argv);
};

// A Qt Test main whose executable also has child modes: started as a child ("--<name>-child"),
// it runs childMain(argv[1], argc, argv) instead of the tests.
#define PRISMLANE_TEST_MAIN_WITH_CHILD(TestObject, childMain)                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        if (ChildProcess::isChild(argc, argv))                                                     \
            return childMain(argv[1], argc, argv);                                                 \
        QCoreApplication app(argc, argv);                                                          \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
