#pragma once

#include <QString>
#include <QStringList>

// The Steam installation in the running test's data folder (TestPaths::data() + "/steam"): a
// Steam folder and a second library, whose files name their own place as "@ROOT@".
namespace SteamFixture {

// Copies it into root, "@ROOT@" replaced with root; the files named in executables (relative
// to root) can be run. Whether all of it was copied.
bool copy(const QString &root, const QStringList &executables = {});

} // namespace SteamFixture
