// A zip archive, opened for reading as the program opens one, every entry listed and read.
#include "fuzzing.h"

#include <karchivedirectory.h>
#include <karchivefile.h>
#include <kzip.h>

#include <QBuffer>

#include <memory>

namespace {

// Enough to run the inflater over any entry a small input can hold; a bomb stops there.
constexpr qint64 kMostRead = 4 << 20;

void readAll(const KArchiveDirectory &directory, qint64 *budget, int depth)
{
    if (depth > 32)
        return;
    for (const QString &name : directory.entries()) {
        const KArchiveEntry *entry = directory.entry(name);
        if (!entry)
            continue;
        if (entry->isDirectory()) {
            readAll(*static_cast<const KArchiveDirectory *>(entry), budget, depth + 1);
            continue;
        }
        const auto *file = static_cast<const KArchiveFile *>(entry);
        std::unique_ptr<QIODevice> device(file->createDevice());
        char chunk[16384];
        while (device && *budget > 0) {
            const qint64 n = device->read(chunk, sizeof chunk);
            if (n <= 0)
                break;
            *budget -= n;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = Fuzzing::bytes(data, size);
    for (const char *encoding : {"utf8", "cp437"}) {
        QBuffer buffer(&bytes);
        KZip zip(&buffer);
        zip.setNameEncoding(QString::fromLatin1(encoding));
        if (!zip.open(QIODevice::ReadOnly))
            return 0;
        qint64 budget = kMostRead;
        if (zip.directory())
            readAll(*zip.directory(), &budget, 0);
        zip.close();
    }
    return 0;
}
