#pragma once

#include <QObject>
#include <QString>

// The failure codes of downloads (XFileDownload and its protocols), uploads (XFileUpload) and
// the updates built on them (XCoreAppUpdate, the program's XAppUpdate), as their failure
// signals carry them besides a reason text. Any other code is an HTTP status or a negated
// transport error. QML reads them as XDownloadError.<name>.
namespace XDownloadError {
Q_NAMESPACE

enum Code {
    // Stopped (or started again) while running, or the file is larger than allowed.
    Aborted = -901,
    // An invalid URL or path, an MD5 mismatch (reason kInvalidMd5), a part file that cannot
    // be renamed, or a reply whose range does not fit.
    InvalidArgument = -902,
    // The part file (or the file to upload) cannot be opened, positioned or written.
    FileError = -903,
    // The target volume has too little free space.
    NoSpace = -904,
    // The transfer needs the network and the network is not accessible.
    NetworkNotAccessible = -905,
    // The download limit forbids downloading now.
    DownloadLimit = -906,
    // No data within the inactivity timeout.
    Timeout = -907,
    // The update's hand-over refused the completed download (its signature is missing or does
    // not match).
    Refused = -908,
};
Q_ENUM_NS(Code)

// The reason of InvalidArgument when the downloaded file's MD5 differs from the expected one;
// the update tells that failure, which it retries, by this reason.
inline constexpr QLatin1String kInvalidMd5("invalid md5");

} // namespace XDownloadError
