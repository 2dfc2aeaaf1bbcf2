// The response heads a download reads: the status, Content-Length and Content-Range (also
// the unsatisfied form of a 416), with the offset the request asked for, and the read buffer
// a cap gives.
//
// Input: 2 bytes status, 8 bytes requested offset, 8 bytes cap (little endian), 1 byte flags
// (bit 0: a Content-Length is present), then the Content-Length value, a line feed and the
// Content-Range value.
#include "fuzzing.h"

#include <xhttpdownloadprotocol.h>

#include <cstring>

namespace {

template <typename T>
T take(const uint8_t *&data, size_t &size)
{
    T value{};
    const size_t n = std::min(sizeof(T), size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int status = take<uint16_t>(data, size) % 600;
    const qint64 offset = take<qint64>(data, size);
    const qint64 cap = take<qint64>(data, size);
    const bool hasLength = (take<uint8_t>(data, size) & 1) != 0;
    const QByteArray rest = Fuzzing::bytes(data, size);
    const qsizetype newline = rest.indexOf('\n');
    const QByteArray length = newline < 0 ? rest : rest.left(newline);
    const QByteArray range = newline < 0 ? QByteArray() : rest.mid(newline + 1);

    const qint64 buffer = XHttpDownloadProtocol::readBufferSizeFor(cap);
    if (buffer < 1024)
        __builtin_trap();

    using Head = XHttpDownloadProtocol::Head;
    const Head head = XHttpDownloadProtocol::decideHead(status, QStringLiteral("Reason"), hasLength,
                                                        length, range, offset);
    if (head.action == Head::Start) {
        // What a download relies on: a position inside the file, never after the bytes it
        // already holds, and an end within the total.
        if (head.position < 0 || head.total < 0 || head.position > std::max<qint64>(offset, 0))
            __builtin_trap();
        if (head.end >= 0 && (head.end < head.position || (status == 206 && head.end > head.total)))
            __builtin_trap();
        for (const qint64 received : {head.position, head.end, head.total, head.position + 1})
            XHttpDownloadProtocol::incompleteReason(head, received);
    }
    XHttpDownloadProtocol::ContentRange parsed;
    if (XHttpDownloadProtocol::parseContentRange(range, &parsed) &&
        (parsed.first < 0 || parsed.first > parsed.last || parsed.last >= parsed.total))
        __builtin_trap();
    XHttpDownloadProtocol::unsatisfiedRangeLength(range);
    XHttpDownloadProtocol::parseLength(length);
    return 0;
}
