#pragma once

#include <QGuiApplication>
#include <QTest>

// Qt Test mains for tests that need more than one screen.
namespace TestMain {

// Makes the offscreen platform show two screens side by side: "Left", 1920 x 1080 at 0, 0, and
// "Right", 2560 x 1440 at 1920, 0, both at 96 dpi. scaleFactors, when given, goes to
// QT_SCREEN_SCALE_FACTORS ("Left=1;Right=1.5"). Call it before the application object exists.
void useTwoScreens(const char *scaleFactors = nullptr);

} // namespace TestMain

#define PRISMLANE_TWO_SCREEN_MAIN_SCALED(TestObject, scaleFactors)                                 \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TestMain::useTwoScreens(scaleFactors);                                                     \
        QGuiApplication app(argc, argv);                                                           \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define PRISMLANE_TWO_SCREEN_MAIN(TestObject) PRISMLANE_TWO_SCREEN_MAIN_SCALED(TestObject, nullptr)
