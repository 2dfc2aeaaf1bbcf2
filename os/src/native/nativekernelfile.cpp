/*
 * Reads a whole file through bare POSIX calls in pieces of up to 16384 bytes, taking a read of
 * zero bytes, and no reported size, as the end.
 */
#include "nativekernelfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace NativeKernelFile {

std::optional<QByteArray> read(const QString &path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, qsizetype(n));
            // Checked after each piece, so a file of exactly maxBytes passes and a larger one is
            // dropped at most one buffer past the bound.
            if (maxBytes >= 0 && data.size() > maxBytes) {
                ::close(fd);
                return std::nullopt;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        if (n < 0)
            return std::nullopt;
        return data;
    }
}

} // namespace NativeKernelFile
