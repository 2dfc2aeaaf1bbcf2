#include "nativeshelllinkfile.h"

#include <os.h>
#include <osfileops.h>

#include <QByteArray>

#include <libbfio.h>
#include <liblnk.h>

#include <memory>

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

struct MemoryHandle
{
    libbfio_handle_t *handle = nullptr;
    ~MemoryHandle()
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
    if (data.isEmpty() || data.size() > kMaxFileSize)
        return std::nullopt;
    // liblnk reads from the handle and never writes to it; the range wants a mutable pointer.
    QByteArray bytes = data.toByteArray();
    MemoryHandle memory;
    libbfio_error_t *bfioError = nullptr;
    if (libbfio_memory_range_initialize(&memory.handle, &bfioError) != 1 ||
        libbfio_memory_range_set(memory.handle, reinterpret_cast<uint8_t *>(bytes.data()),
                                 size_t(bytes.size()), &bfioError) != 1) {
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
