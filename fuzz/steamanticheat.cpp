// An anti-cheat launcher settings file below an installed Steam game's "EasyAntiCheat" folder,
// as the Steam scanner reads the executable it names (single backslashes of Windows paths
// doubled before the JSON is read). The input is read as the whole file, whose executable never
// holds a double quote, and, as text, as the executable of a file as the launcher writes it,
// which must read back as written: backslashes and all.
#include "fuzzing.h"

#include <vmsteamapputil.h>

#include <QStringDecoder>

#include <cstdlib>

namespace {
const QString kPath = QStringLiteral("common/Game/EasyAntiCheat/Settings.json");
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzzing::bytes(data, size);
    if (VmSteamAppUtil::parseAntiCheatFile(input, kPath).contains(QLatin1Char('"')))
        std::abort();

    // Text with neither quotes nor control characters, in a file as the launcher writes it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(input);
    if (decoder.hasError())
        return 0;
    text.removeIf([](QChar c) { return c == QLatin1Char('"') || c.unicode() < 0x20; });
    const QByteArray file = "{\r\n    \"executable\": \"" + text.toUtf8() +
                            "\",\r\n    \"productid\": \"example\"\r\n}\r\n";
    if (VmSteamAppUtil::parseAntiCheatFile(file, kPath) != text)
        std::abort();
    return 0;
}
