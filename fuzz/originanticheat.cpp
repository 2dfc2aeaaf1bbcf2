// An anti-cheat launcher file ("Settings.json" below a game's EasyAntiCheat folder), as the
// Origin scanner reads the executable it names. The input is read as the whole file, whose
// executable never holds a double quote, and, as text, as the executable of a file written as
// JSON, which reads back as it is without its double quotes.
#include "fuzzing.h"

#include <vmoriginapputil.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cstdlib>

namespace {
const QString kPath = QStringLiteral("EasyAntiCheat/Settings.json");
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    if (VmOriginAppUtil::parseAntiCheatFile(input, kPath).contains(QLatin1Char('"')))
        std::abort();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(input);
    if (decoder.hasError())
        return 0;
    const QByteArray file =
        QJsonDocument(QJsonObject{{QStringLiteral("executable"), text},
                                  {QStringLiteral("productid"), QStringLiteral("example")}})
            .toJson();
    if (VmOriginAppUtil::parseAntiCheatFile(file, kPath) != QString(text).remove(QLatin1Char('"')))
        std::abort();
    return 0;
}
