// What the Steam reader program prints, read as the Steam scanner reads it into its table of
// records by name (VmSteamAppUtil::readParserOutput). Each record is the scanner's, is filed
// under its own name, and holds the last object of that name: its "ClientIcon" and the text
// elements of its "ExecutableArray" (others count as empty paths).
#include "fuzzing.h"

#include <vmgameappinfo.h>
#include <vmsteamapputil.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = Fuzzing::bytes(data, size);
    QObject scanner;
    const QHash<QString, VmGameAppInfo *> records =
        VmSteamAppUtil::readParserOutput(output, &scanner);
    // Those of the table and no others are the scanner's.
    if (scanner.children().size() != records.size())
        std::abort();
    QHash<QString, QJsonObject> last;
    const QJsonArray apps = QJsonDocument::fromJson(output).array();
    for (const QJsonValue &app : apps)
        last.insert(app.toObject().value(QLatin1String("Name")).toString(), app.toObject());
    if (last.size() != records.size())
        std::abort();
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const VmGameAppInfo *record = it.value();
        if (!record || record->parent() != &scanner || record->name() != it.key() ||
            !last.contains(it.key()))
            std::abort();
        const QJsonObject app = last.value(it.key());
        if (record->clientIcon() != app.value(QLatin1String("ClientIcon")).toString())
            std::abort();
        const QJsonArray executables = app.value(QLatin1String("ExecutableArray")).toArray();
        if (record->executableList().size() != executables.size())
            std::abort();
        for (qsizetype i = 0; i < executables.size(); ++i) {
            if (record->executableList().at(i) != executables.at(i).toString())
                std::abort();
        }
    }
    return 0;
}
