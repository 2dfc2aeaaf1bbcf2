// A server's reply body: read as a JSON result the way every call reads one, and, when it is
// an object, as the geolocation service's answer.
#include "fuzzing.h"

#include <mccsserverlocation.h>
#include <xnetworkcall.h>

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QUrl url(QStringLiteral("https://geo.example.invalid/json?key=k"));
    const XNetworkCall::JsonResult result =
        XNetworkCall::readJsonResult(0, QString(), Fuzzing::bytes(data, size), url);
    MCCSServerLocation::decisionOf(result.code, result.object);
    return 0;
}
