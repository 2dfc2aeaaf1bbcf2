#pragma once

#include <QString>

// The folders and programs a test reads, from the environment CTest runs it with
// (PrismlaneTesting.cmake): no absolute path is compiled in, so the objects of one checkout
// serve a build of another from the compiler cache. A test run outside CTest stops at the
// first of them with the variable's name.
namespace TestPaths {

// The value of an environment variable that names a path.
QString fromEnvironment(const char *variable);
// The data folder beside the test's CMakeLists.txt (PRISMLANE_TEST_DATA).
QString data();
// The test's build folder (PRISMLANE_TEST_BINARY_DIR).
QString binary();
// The test support's own data folder (PRISMLANE_TESTSUPPORT_DATA).
QString supportData();
// The stand-in game's program (PRISMLANE_TESTGAME).
QString testGame();

} // namespace TestPaths
