#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers of the tests.
namespace TestFiles {

// The whole file; empty when it cannot be read.
QByteArray read(const QString &path);

// A real monitor's EDID of the test support's data ("edid/<name>.hex", whose README names the
// source); empty when there is none of that name.
QByteArray realEdid(const QString &name);

} // namespace TestFiles
