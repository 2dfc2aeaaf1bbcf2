#include "nativeshelllinkfile.h"

#include <os.h>
#include <osfileops.h>

#include <QByteArray>

#include <libbfio.h>
#include <liblnk.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

struct LinkFile
{
    liblnk_file_t *file = nullptr;
    bool open = false;
    ~LinkFile()
    {
        if (open)
            liblnk_file_close(file, nullptr);
        if (file)
            liblnk_file_free(&file, nullptr);
    }
};

// The bytes liblnk reads, through a handle of our own: libbfio's own memory range reads past
// the end of its range when asked for more than is left, which a cut-off file does.
struct Bytes
{
    const uint8_t *data = nullptr;
    size64_t size = 0;
    size64_t offset = 0;
    bool open = false;
};

Bytes &bytesOf(intptr_t *handle)
{
    return *reinterpret_cast<Bytes *>(handle);
}

int freeBytes(intptr_t **, libbfio_error_t **)
{
    return 1;
}

int cloneBytes(intptr_t **destination, intptr_t *source, libbfio_error_t **)
{
    *destination = source;
    return 1;
}

int openBytes(intptr_t *handle, int access, libbfio_error_t **)
{
    if (access & LIBBFIO_ACCESS_FLAG_WRITE)
        return -1;
    bytesOf(handle).open = true;
    bytesOf(handle).offset = 0;
    return 1;
}

int closeBytes(intptr_t *handle, libbfio_error_t **)
{
    bytesOf(handle).open = false;
    return 0;
}

ssize_t readBytes(intptr_t *handle, uint8_t *buffer, size_t size, libbfio_error_t **)
{
    Bytes &bytes = bytesOf(handle);
    if (!bytes.open || size > size_t(SSIZE_MAX))
        return -1;
    const size64_t left = bytes.offset < bytes.size ? bytes.size - bytes.offset : 0;
    const size_t count = size_t(std::min<size64_t>(size, left));
    if (count > 0)
        std::memcpy(buffer, bytes.data + bytes.offset, count);
    bytes.offset += count;
    return ssize_t(count);
}

ssize_t writeBytes(intptr_t *, const uint8_t *, size_t, libbfio_error_t **)
{
    return -1;
}

off64_t seekBytes(intptr_t *handle, off64_t offset, int whence, libbfio_error_t **)
{
    Bytes &bytes = bytesOf(handle);
    off64_t base = 0;
    if (whence == SEEK_CUR)
        base = off64_t(bytes.offset);
    else if (whence == SEEK_END)
        base = off64_t(bytes.size);
    else if (whence != SEEK_SET)
        return -1;
    // Both at most the bound and a file's offsets: no overflow.
    if (offset < -base || offset > NativeShellLinkFile::kMaxFileSize * 2)
        return -1;
    bytes.offset = size64_t(base + offset);
    return off64_t(bytes.offset);
}

int bytesExist(intptr_t *, libbfio_error_t **)
{
    return 1;
}

int bytesOpened(intptr_t *handle, libbfio_error_t **)
{
    return bytesOf(handle).open ? 1 : 0;
}

int bytesSize(intptr_t *handle, size64_t *size, libbfio_error_t **)
{
    *size = bytesOf(handle).size;
    return 1;
}

quint32 littleEndian(QByteArrayView data, qsizetype at, int bytes)
{
    quint32 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

// Whether every size the file declares for its parts fits in the file. liblnk takes the sizes
// of the location block and of the extra blocks as they are and allocates that much before it
// reads: a 300-byte file can ask for gigabytes.
bool sizesFit(QByteArrayView data)
{
    constexpr qsizetype kHeaderSize = 0x4c;
    const qsizetype n = data.size();
    if (n < kHeaderSize || littleEndian(data, 0, 4) != quint32(kHeaderSize))
        return false;
    const quint32 flags = littleEndian(data, 20, 4);
    qsizetype at = kHeaderSize;
    // The target's item list, then the location block.
    if (flags & 0x01) {
        if (at + 2 > n)
            return false;
        at += 2 + qsizetype(littleEndian(data, at, 2));
    }
    if (flags & 0x02) {
        if (at + 4 > n)
            return false;
        const quint32 size = littleEndian(data, at, 4);
        if (size < 4 || qint64(size) > qint64(n - at))
            return false;
        at += qsizetype(size);
    }
    // The strings: name, relative path, working folder, arguments, icon location.
    const qsizetype unit = (flags & 0x80) ? 2 : 1;
    for (const quint32 string : {0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
        if (!(flags & string))
            continue;
        if (at + 2 > n)
            return false;
        at += 2 + unit * qsizetype(littleEndian(data, at, 2));
    }
    // The extra blocks, up to the one smaller than a block's size field.
    while (at + 4 <= n) {
        const quint32 size = littleEndian(data, at, 4);
        if (size < 4)
            return true;
        if (qint64(size) > qint64(n - at))
            return false;
        at += qsizetype(size);
    }
    return at <= n;
}

struct BytesHandle
{
    libbfio_handle_t *handle = nullptr;
    ~BytesHandle()
    {
        if (handle)
            libbfio_handle_free(&handle, nullptr);
    }
};

// One of liblnk's UTF-8 strings: its size first, then the string; empty when the link has
// none or it cannot be read.
template <typename SizeOf, typename Get>
QString text(liblnk_file_t *file, SizeOf sizeOf, Get get)
{
    size_t size = 0;
    liblnk_error_t *error = nullptr;
    if (sizeOf(file, &size, &error) != 1 || size <= 1 ||
        size > size_t(NativeShellLinkFile::kMaxFileSize)) {
        liblnk_error_free(&error);
        return {};
    }
    QByteArray bytes(qsizetype(size), '\0');
    if (get(file, reinterpret_cast<uint8_t *>(bytes.data()), size, &error) != 1) {
        liblnk_error_free(&error);
        return {};
    }
    // Up to the string's end.
    return QString::fromUtf8(bytes.constData(), qsizetype(qstrnlen(bytes.constData(), size)));
}

} // namespace

std::optional<NativeShellLinkFile> NativeShellLinkFile::parse(QByteArrayView data)
{
    if (data.size() > kMaxFileSize || !sizesFit(data))
        return std::nullopt;
    Bytes bytes;
    bytes.data = reinterpret_cast<const uint8_t *>(data.data());
    bytes.size = size64_t(data.size());
    BytesHandle memory;
    libbfio_error_t *bfioError = nullptr;
    if (libbfio_handle_initialize(
            &memory.handle, reinterpret_cast<intptr_t *>(&bytes), freeBytes, cloneBytes, openBytes,
            closeBytes, readBytes, writeBytes, seekBytes, bytesExist, bytesOpened, bytesSize,
            LIBBFIO_FLAG_IO_HANDLE_NON_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_REFERENCE,
            &bfioError) != 1) {
        libbfio_error_free(&bfioError);
        return std::nullopt;
    }
    LinkFile link;
    liblnk_error_t *error = nullptr;
    if (liblnk_file_initialize(&link.file, &error) != 1) {
        liblnk_error_free(&error);
        return std::nullopt;
    }
    if (liblnk_file_open_file_io_handle(link.file, memory.handle, LIBLNK_OPEN_READ, &error) != 1) {
        liblnk_error_free(&error);
        return std::nullopt;
    }
    link.open = true;
    NativeShellLinkFile out;
    out.localPath =
        text(link.file, liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path);
    out.relativePath = text(link.file, liblnk_file_get_utf8_relative_path_size,
                            liblnk_file_get_utf8_relative_path);
    out.workingDirectory = text(link.file, liblnk_file_get_utf8_working_directory_size,
                                liblnk_file_get_utf8_working_directory);
    out.arguments = text(link.file, liblnk_file_get_utf8_command_line_arguments_size,
                         liblnk_file_get_utf8_command_line_arguments);
    out.description =
        text(link.file, liblnk_file_get_utf8_description_size, liblnk_file_get_utf8_description);
    return out;
}

std::optional<NativeShellLinkFile> NativeShellLinkFile::read(const QString &file)
{
    // Only a regular file: a link planted to a FIFO would block the read for good.
    const OsFileOps::ReadResult read = Os::fileOps().readRegularFile(file, kMaxFileSize);
    if (!read.ok())
        return std::nullopt;
    return parse(read.data);
}
