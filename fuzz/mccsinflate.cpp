// The inflation of a framed setting file (MCCSFile::unpack: a 4-byte big-endian length, then
// a zlib stream), against a bound of 64 KiB so that bombs are cut short quickly (inflating up
// to a larger bound would be most of every run's time, in zlib). What it gives is never past
// the bound, and is what zlib itself inflates from the stream.
#include "fuzzing.h"

#include <mccsfile.h>

#include <QtEndian>

#include <cstdlib>

namespace {
constexpr qint64 kBound = 64 * 1024;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray framed = Fuzzing::bytes(data, size);
    const QByteArray text = MCCSFile::unpack(framed, kBound);
    if (text.size() > kBound)
        std::abort();
    if (!text.isEmpty()) {
        // Told the true length, zlib's one-call inflation gives the same text.
        QByteArray exact = framed;
        qToBigEndian<quint32>(quint32(text.size()), exact.data());
        if (qUncompress(exact) != text)
            std::abort();
    }
    return 0;
}
