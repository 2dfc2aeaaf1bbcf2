// A server's reply body: read as a JSON result the way every call reads one, after a success
// and after a failure status, and, when it is an object, as the geolocation service's answer.
// Only a JSON object is a result; a body that is not one never turns a failure into success,
// nor gives a location; a location is given only with a country and coordinates, and is the
// world's outside three territories.
#include "fuzzing.h"

#include <mccsserverlocation.h>
#include <xnetworkcall.h>
#include <xs.h>

#include <QUrl>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QUrl url(QStringLiteral("https://geo.example.invalid/json?key=k"));
    const QByteArray body = Fuzzing::bytes(data, size);
    const QString reason = QStringLiteral("Fuzz");
    const XNetworkCall::JsonResult result = XNetworkCall::readJsonResult(0, reason, body, url);
    if (result.isObject) {
        if (result.code != 0 || result.reason != reason)
            std::abort();
    } else if (!result.object.isEmpty() ||
               result.code != (body.isEmpty() ? 0 : XNetworkCall::kJsonError)) {
        std::abort();
    }
    const XNetworkCall::JsonResult failed = XNetworkCall::readJsonResult(503, reason, body, url);
    if (failed.code != 503 || failed.isObject != result.isObject || failed.object != result.object)
        std::abort();

    const std::optional<bool> world = MCCSServerLocation::decisionOf(result.code, result.object);
    if (world) {
        const QString country =
            result.object.value(QLatin1String("countryCode")).toVariant().toString();
        if (!result.isObject || result.object.value(QLatin1String("lat")).isUndefined() ||
            result.object.value(QLatin1String("lon")).isUndefined() || country.isEmpty())
            std::abort();
        const bool territory = country == QLatin1String("CN") || country == QLatin1String("MO") ||
                               country == QLatin1String("HK");
        if (*world == territory)
            std::abort();
    }
    if (MCCSServerLocation::decisionOf(failed.code, failed.object))
        std::abort();
    return 0;
}
