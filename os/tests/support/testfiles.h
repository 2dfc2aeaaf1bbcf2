#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers of the tests.
namespace TestFiles {

// The whole file; empty when it cannot be read.
QByteArray read(const QString &path);

} // namespace TestFiles
