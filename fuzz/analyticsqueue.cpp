// An analytics queue file ("MatomoAnalytics.log", "GoogleAnalytics.log" and their ".old"
// files in the home data folder), read as an upload reads it, its lines turned into the
// request strings of both back ends. A line read once must read back the same after it was
// written again.
#include "fuzzing.h"

#include <xanalyticsqueue.h>
#include <xgoogleanalyticsservice.h>
#include <xs.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path =
        Fuzzing::inputFile(QStringLiteral("MatomoAnalytics.log.old"), Fuzzing::bytes(data, size));
    bool damaged = false;
    const QList<QByteArray> lines = XAnalyticsQueue::readLines(XS::readData(path), &damaged);
    if (damaged)
        return 0;
    QList<XAnalyticsQueue::Query> queries;
    for (const QByteArray &line : lines) {
        const std::optional<XAnalyticsQueue::Query> query = XAnalyticsQueue::decodeLine(line);
        if (!query)
            std::abort(); // readLines let a line through that decodeLine refuses
        const QByteArray written = XAnalyticsQueue::encodeQuery(*query);
        const std::optional<XAnalyticsQueue::Query> again = XAnalyticsQueue::decodeLine(written);
        if (!again || *again != *query || XAnalyticsQueue::encodeQuery(*again) != written)
            std::abort();
        if (!line.isEmpty())
            queries.append(*query);
    }
    // The Google body: "_" replaced by "qt", hits joined by CR LF.
    const QByteArray body = XGoogleAnalyticsService::batchBody(queries, 1700000000000);
    if (!queries.isEmpty() && body.count("\r\n") != queries.size() - 1)
        std::abort();
    return 0;
}
