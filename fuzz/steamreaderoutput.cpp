// What the Steam reader program prints, read as the Steam scanner reads it into its table of
// records by app id (VmSteamAppUtil::readParserOutput). Each record is the scanner's, is filed
// under its own id, and holds the last object of that id ("AppId", a whole number from 1 to
// 2^32 - 1): its "Name", its "ClientIcon" and the text elements of its "ExecutableArray"
// (others count as empty paths). By name, each name has the record of the last of them.
#include "fuzzing.h"

#include <vmgameappinfo.h>
#include <vmsteamapputil.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdlib>

namespace {

QString idOf(const QJsonObject &app)
{
    const QJsonValue value = app.value(QLatin1String("AppId"));
    const double id = value.toDouble();
    if (!value.isDouble() || id < 1 || id > 4294967295.0 || id != std::floor(id))
        return {};
    return QString::number(quint64(id));
}

} // namespace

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
    const VmSteamAppUtil::ReaderApps records = VmSteamAppUtil::readParserOutput(output, &scanner);
    // Those of the table and no others are the scanner's.
    if (scanner.children().size() != records.byId.size())
        std::abort();
    QHash<QString, QJsonObject> last;
    QHash<QString, qsizetype> lastAt;
    const QJsonArray apps = QJsonDocument::fromJson(output).array();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const QJsonObject app = apps.at(i).toObject();
        const QString id = idOf(app);
        if (id.isEmpty())
            continue;
        last.insert(id, app);
        lastAt.insert(id, i);
    }
    if (last.size() != records.byId.size())
        std::abort();
    QHash<QString, qsizetype> lastOfName;
    for (auto it = records.byId.cbegin(); it != records.byId.cend(); ++it) {
        const VmGameAppInfo *record = it.value();
        if (!record || record->parent() != &scanner || record->appId() != it.key() ||
            !last.contains(it.key()))
            std::abort();
        const QJsonObject app = last.value(it.key());
        if (record->name() != app.value(QLatin1String("Name")).toString() ||
            record->clientIcon() != app.value(QLatin1String("ClientIcon")).toString())
            std::abort();
        const QJsonArray executables = app.value(QLatin1String("ExecutableArray")).toArray();
        if (record->executableList().size() != executables.size())
            std::abort();
        for (qsizetype i = 0; i < executables.size(); ++i) {
            if (record->executableList().at(i) != executables.at(i).toString())
                std::abort();
        }
        const qsizetype at = lastAt.value(it.key());
        if (at > lastOfName.value(record->name(), -1))
            lastOfName.insert(record->name(), at);
    }
    if (records.byName.size() != lastOfName.size())
        std::abort();
    for (auto it = records.byName.cbegin(); it != records.byName.cend(); ++it) {
        const VmGameAppInfo *record = it.value();
        if (!record || record->name() != it.key() ||
            records.byId.value(record->appId()) != record ||
            lastAt.value(record->appId()) != lastOfName.value(it.key()))
            std::abort();
    }
    return 0;
}
