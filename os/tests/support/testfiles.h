#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileDevice>
#include <QString>

// Small file helpers of the tests.
namespace TestFiles {

// Read and run by everybody, written by its owner (0755): a program or script to start.
inline constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

// The whole file; empty when it cannot be read.
QByteArray read(const QString &path);

// Writes data as the whole file at path, making its folders. Where given, the file then gets
// exactly these permissions and this modification time. Whether all of it was done: a test
// checks it (QVERIFY(TestFiles::write(...))), so a failed set-up fails the test.
bool write(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions = {},
           const QDateTime &modified = {});

// A real monitor's EDID of the test support's data ("edid/<name>.hex", whose README names the
// source); empty when there is none of that name.
QByteArray realEdid(const QString &name);

} // namespace TestFiles
