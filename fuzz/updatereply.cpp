// The update server's replies to the self-update and announcement checks, read as the two
// elements read them: the result code, the offer and what is taken of it (the link, the local
// file name, the version, the signature over a file), and the announcement file itself.
#include "fuzzing.h"

#include <xnetworkcall.h>
#include <xproject/mccsnotify.h>
#include <xproject/xappupdate.h>
#include <xproject/xservercall.h>
#include <xs.h>

#include <QJsonValue>
#include <QUrl>
#include <QVersionNumber>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzzing::quietLogs();
    Fuzzing::application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QUrl url(
        QStringLiteral("https://ota.example.invalid/tvservice_api/api/response.php"));
    static const QVersionNumber running({1, 0, 39, 0});
    // A key nobody signs with: only the reading of signatures is exercised.
    static const QString key = QStringLiteral("LgkOsIMwPsTDM9qyqFcUOsvH5695TwWpEgXZWLIVuCU=");
    const QByteArray bytes = Fuzzing::bytes(data, size);

    const XNetworkCall::JsonResult result = XNetworkCall::readJsonResult(0, QString(), bytes, url);
    if (result.isObject) {
        XServerCall::resultCode(result.object);
        const XAppUpdate::Offer offer = XAppUpdate::offerOf(result.object);
        const QUrl link = XAppUpdate::downloadUrl(offer.downloadLink);
        if (!link.isEmpty()) {
            const QString name = XAppUpdate::downloadFileName(link, offer.versionName);
            if (!name.isEmpty() && (name.contains(QLatin1Char('/')) || name == QLatin1String("..")))
                __builtin_trap();
            XAppUpdate::plainFileName(link);
        }
        XAppUpdate::isNewerVersion(offer.versionName, running);
        XAppUpdate::isSignatureValid(bytes, offer.fileSignature, key);
        MCCSNotify::versionCodeOf(offer.versionName);
    }

    // The same bytes as an announcement file.
    const QJsonValue file = XS::readJson(Fuzzing::inputFile(QStringLiteral("announcement"), bytes));
    const MCCSNotify::Announcement announcement = MCCSNotify::announcementOf(file.toObject());
    XNetworkCall::isAllowedServerUrl(QUrl(announcement.link, QUrl::StrictMode));
    return 0;
}
