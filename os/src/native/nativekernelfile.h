#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The files the kernel makes up as they are read (/proc, /sys). Their size tells nothing of
// what they hold: most of /proc reports 0 and every sysfs attribute 4096, so a reader that
// trusts the size (or asks whether it is at the end before reading) reads nothing, or never
// ends. These are read until the kernel has no more.
namespace NativeKernelFile {

// The whole content; nullopt when the file cannot be opened, a read fails, or it holds more
// than maxBytes (a negative bound: any size).
std::optional<QByteArray> read(const QString &path, qint64 maxBytes = -1);

} // namespace NativeKernelFile
