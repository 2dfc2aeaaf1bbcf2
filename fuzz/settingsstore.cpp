// The settings store ("Arcwell.conf"), which the user may edit, read as its format reads it
// and used as the program uses settings; what was read is written back as a sync would.
#include "fuzzing.h"

#include <ossettingsformat.h>

#include <QGuiApplication>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    // The program reads its store with a GUI application object, which a value of a GUI type
    // (an "@Variant" holding a pixmap) needs to be made at all; it lives to the end.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QSettings::SettingsMap map = OsSettingsFormat::decode(Fuzzing::bytes(data, size));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        it.value().toString();
        it.value().toStringList();
        it.value().toInt();
        it.value().toBool();
    }
    OsSettingsFormat::encode(map);
    return 0;
}
