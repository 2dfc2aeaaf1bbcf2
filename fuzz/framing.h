#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace Fuzzing {

// Text framed as the program frames its setting and entry files (MCCSFile: the length as 4
// bytes big-endian, then a zlib stream), for harnesses that reach the members of a file. The
// reader takes any zlib stream: this one is made with zlib's smallest window and memory, so
// that the framing costs the run far less than the reading (the program's own level-5 stream
// needs a quarter of a megabyte of fresh memory at every run under the sanitizers). The
// harnesses run their inputs on one thread.
inline QByteArray framed(const QByteArray &text)
{
    // One stream for every run, reset each time: its state would be fresh memory too.
    static z_stream stream{};
    static const bool made = deflateInit2(&stream, 5, Z_DEFLATED, 9, 1, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!made || deflateReset(&stream) != Z_OK)
        return {};
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(text.size()), out.data());
    out.resize(4 + qsizetype(deflateBound(&stream, uLong(text.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data() + 4);
    stream.avail_out = uInt(out.size() - 4);
    const int result = deflate(&stream, Z_FINISH);
    out.resize(4 + qsizetype(stream.total_out));
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace Fuzzing
