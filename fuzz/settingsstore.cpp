// The settings store ("Arcwell.conf"), which the user may edit, read as its format reads it
// and used as the program uses settings; what was read is written back as a sync would.
#include "fuzzing.h"

#include <ossettingsformat.h>

#include <QBuffer>
#include <QEasingCurve>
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
    // Through QSettings' read and write functions, which keep the text of what they did not
    // read (or read in another form) and write it back.
    QByteArray text = Fuzzing::bytes(data, size);
    QBuffer in(&text);
    in.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    OsSettingsFormat::read(in, map);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        it.value().toString();
        it.value().toStringList();
        it.value().toInt();
        it.value().toBool();
        if (it.value().metaType() == QMetaType::fromType<QEasingCurve>())
            it.value().value<QEasingCurve>().valueForProgress(0.5);
    }
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    OsSettingsFormat::write(out, map);
    OsSettingsFormat::encode(OsSettingsFormat::decode(written));
    return 0;
}
