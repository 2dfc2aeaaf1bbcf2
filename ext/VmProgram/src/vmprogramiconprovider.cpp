#include "vmprogramiconprovider.h"

#include "vmdesktopentryicons.h"
#include "vmsecurity.h"

#include <os.h>
#include <osdesktopentry.h>
#include <osfolders.h>
#include <ospackages.h>
#include <xdispatch.h>

#include <QAbstractFileIconProvider>
#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtDebug>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// Theme look-ups, file-type icons and icon rendering share Qt's icon loader, whose caches are
// not guarded: every pool thread takes this lock around them.
std::mutex &iconMutex()
{
    static std::mutex m;
    return m;
}

// The shell's largest icons, which the icons are drawn from before they are scaled down.
constexpr int kIconRenderSize = 256;
// Packaged-app logos are asked for at this size.
constexpr int kLogoSize = 225;
// Width of the icons handed out, and side of the corner kept of a canvas drawn only there.
constexpr int kMaxWidth = 100;
constexpr int kCornerSide = 48;
constexpr int kIcoSize = 64;
// The images of an icon file looked at, the first ones of its directory.
constexpr int kMaxIcoImages = 64;

const QLatin1String kManagedPrefix("uwp:");

QImage render(const QIcon &icon)
{
    if (icon.isNull())
        return {};
    return icon.pixmap(QSize(kIconRenderSize, kIconRenderSize), 1.0).toImage();
}

// The value of the Icon key of a desktop entry's main group, empty when there is none.
QString desktopEntryIcon(const QString &path)
{
    const std::optional<OsDesktopEntry> entry = OsDesktopEntry::read(path);
    return entry ? entry->icon : QString();
}

// The icon of a file's type. Qt's file icon provider asks the icon theme only where the
// platform theme prefers it (freedesktop desktops); elsewhere, offscreen among them, the type's
// theme icon is looked up here, as those desktops do.
QImage fileTypeIcon(const QFileInfo &info)
{
    QImage image = render(QAbstractFileIconProvider().icon(info));
    if (!image.isNull())
        return image;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    image = render(QIcon::fromTheme(type.iconName()));
    return image.isNull() ? render(QIcon::fromTheme(type.genericIconName())) : image;
}

bool hasIcoSuffix(const QString &file)
{
    return QFileInfo(file).suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0;
}

// Whether some row has more than half of its width in pixels that are not fully transparent.
bool fillsItsCanvas(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int half = argb.width() / 2;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        int opaque = 0;
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 0 && ++opaque > half)
                return true;
        }
    }
    return false;
}

// A picture of its own shape (a theme icon, a drawing) in the middle of a transparent square of
// its larger side, so a narrow or wide one shows whole among square ones.
QImage centredInSquare(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    if (width == height)
        return image;
    const int side = std::max(width, height);
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - width) / 2, (side - height) / 2, image);
    painter.end();
    return square;
}

// Files that Qt's icons draw from their description rather than from pixels.
bool isDrawing(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix();
    return suffix.compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("svgz"), Qt::CaseInsensitive) == 0;
}

// A logo whose visible part is narrower than half its width (or that shows nothing) is drawn
// small in the middle of its canvas: keep the centre 40 %.
QImage cropLogo(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    int left = -1;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (row[x * 4 + 3] == 0) // RGBA: alpha is the fourth byte
                continue;
            if (left < 0 || x < left)
                left = x;
            if (x > right)
                right = x;
        }
    }
    if (left < 0 || right - left < width / 2) {
        return image.copy(int(0.3 * width), int(0.3 * height), int(0.4 * width), int(0.4 * height));
    }
    return image.copy();
}

void logManagedFailure(const QString &fullName, const OsPackages::Error &error)
{
    qWarning() << "[FAIL] can't get icon for:" << fullName << "err:" << error.code
               << "reason:" << error.message;
}

} // namespace

// --- ProgramIconResponse --------------------------------------------------------------------

struct ProgramIconResponse::Channel
{
    // Recursive: a handler of finished connected directly may delete the response, whose
    // destructor takes the lock again on the same thread.
    std::recursive_mutex mutex;
    ProgramIconResponse *response = nullptr; // null once the response is gone
    QImage image;
    bool delivered = false;
};

ProgramIconResponse::ProgramIconResponse() : m_channel(std::make_shared<Channel>())
{
    m_channel->response = this;
}

ProgramIconResponse::~ProgramIconResponse()
{
    std::lock_guard lock(m_channel->mutex);
    m_channel->response = nullptr;
}

QQuickTextureFactory *ProgramIconResponse::textureFactory() const
{
    std::lock_guard lock(m_channel->mutex);
    return QQuickTextureFactory::textureFactoryForImage(m_channel->image);
}

void ProgramIconResponse::cancel()
{
    deliver(m_channel, QImage());
}

bool ProgramIconResponse::isFinished() const
{
    std::lock_guard lock(m_channel->mutex);
    return m_channel->delivered;
}

void ProgramIconResponse::deliver(const std::shared_ptr<Channel> &channel, const QImage &image)
{
    std::lock_guard lock(channel->mutex);
    if (channel->delivered)
        return;
    channel->delivered = true;
    channel->image = image;
    if (channel->response)
        emit channel->response->finished();
}

namespace {

// Held by a task: when the last copy goes, the response is finished with no image unless the
// task delivered one, so a task dropped unrun (its provider gone) never stalls the engine.
struct Delivery
{
    explicit Delivery(std::shared_ptr<ProgramIconResponse::Channel> c) : channel(std::move(c)) {}
    ~Delivery() { ProgramIconResponse::deliver(channel, QImage()); }
    Delivery(const Delivery &) = delete;
    Delivery &operator=(const Delivery &) = delete;

    std::shared_ptr<ProgramIconResponse::Channel> channel;
};

} // namespace

// --- VmProgramIconProvider ------------------------------------------------------------------

struct VmProgramIconProvider::Shared
{
    struct CachedIcon
    {
        QByteArray image; // PNG
        QString version;
    };

    std::mutex lock; // a std lock: thread sanitizers see it
    QCache<QString, CachedIcon> cache{kCacheSize};
    std::atomic<double> ratio{1.0};
    VmDesktopEntryIcons entryIcons;
};

VmProgramIconProvider::VmProgramIconProvider() : m_shared(std::make_shared<Shared>())
{
    setUpIconTheme();
}

VmProgramIconProvider::~VmProgramIconProvider() = default;

void VmProgramIconProvider::setUpIconTheme()
{
    const QStringList dataFolders =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QStringList themePaths{QDir::homePath() + QLatin1String("/.icons")};
    QStringList pixmapPaths;
    for (const QString &folder : dataFolders) {
        themePaths.append(folder + QLatin1String("/icons"));
        pixmapPaths.append(folder + QLatin1String("/pixmaps"));
    }
    // Themes compiled into the program's resources, as Qt looks for them by default.
    themePaths.append(QStringLiteral(":/icons"));
    themePaths.removeDuplicates();
    pixmapPaths.removeDuplicates();

    std::lock_guard locker(iconMutex());
    QIcon::setThemeSearchPaths(themePaths);
    QIcon::setFallbackSearchPaths(pixmapPaths);
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(theme.isEmpty() ? QStringLiteral("hicolor") : theme);
}

void VmProgramIconProvider::setContextWindow(QQuickWindow *window)
{
    QObject::disconnect(m_screenConnection);
    m_window = window;
    const auto update = [shared = m_shared, window = QPointer<QQuickWindow>(window)] {
        shared->ratio.store(window ? window->devicePixelRatio() : 1.0);
    };
    update();
    if (window)
        m_screenConnection = QObject::connect(window, &QWindow::screenChanged, this, update);
}

QQuickImageResponse *VmProgramIconProvider::requestImageResponse(const QString &id, const QSize &)
{
    const QString decoded = QUrl::fromPercentEncoding(id.toUtf8());
    QString file = decoded;
    QUrlQuery query;
    const qsizetype question = decoded.lastIndexOf(QLatin1Char('?'));
    if (question > 0) {
        file = decoded.left(question);
        query.setQuery(decoded.mid(question + 1));
    }
    bool ok = false;
    int index = query.queryItemValue(QStringLiteral("i")).toInt(&ok);
    if (!ok)
        index = 0;
    const QString version = query.queryItemValue(QStringLiteral("v"));
    const QString key = file + QLatin1Char('@') + QString::number(index);

    auto *response = new ProgramIconResponse;
    auto delivery = std::make_shared<Delivery>(response->channel());
    std::shared_ptr<Shared> shared = m_shared;

    QByteArray cached;
    bool hit = false;
    {
        std::lock_guard locker(shared->lock);
        if (const Shared::CachedIcon *icon = shared->cache.object(key)) {
            if (version.isEmpty() || version == icon->version) {
                hit = true;
                cached = icon->image;
            }
        }
    }

    if (hit) {
        XDispatch::runInBackground(this, [delivery, cached] {
            ProgramIconResponse::deliver(delivery->channel, QImage::fromData(cached, "PNG"));
        });
        return response;
    }

    const qreal ratio = shared->ratio.load();
    XDispatch::runInBackground(this, [delivery, shared, file, index, version, key, ratio] {
        const QImage image = loadAppIcon(file, index, ratio, shared->entryIcons);
        if (image.isNull()) {
            qWarning() << "[FAIL] can't get program icon for" << file;
            ProgramIconResponse::deliver(delivery->channel, QImage());
            return;
        }
        // Cached before the response finishes, so a request made once it has finished finds it.
        QByteArray png;
        QBuffer buffer(&png);
        if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            std::lock_guard locker(shared->lock);
            shared->cache.insert(key, new Shared::CachedIcon{png, version}, 1);
        }
        ProgramIconResponse::deliver(delivery->channel, image);
    });
    return response;
}

QImage VmProgramIconProvider::loadAppIcon(const QString &file, int index, qreal ratio,
                                          VmDesktopEntryIcons &entryIcons)
{
    QImage image;
    if (file.startsWith(kManagedPrefix)) {
        image = loadManagedAppIcon(file.mid(kManagedPrefix.size()), index);
    } else {
        // Entries keep their paths in lower case: the icon is the file's as it is on disk.
        const QString onDisk = OsFolders::caseInsensitivePath(file);
        const QString local = onDisk.isEmpty() ? file : onDisk;
        if (hasIcoSuffix(local))
            image = loadIcoAppIcon(local, kIcoSize);
        else
            image = loadDesktopAppIcon(local, index, ratio, entryIcons);
    }
    const int maxWidth = int(std::lround(ratio * kMaxWidth));
    if (!image.isNull() && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return image;
}

QImage VmProgramIconProvider::loadDesktopAppIcon(const QString &file, int, qreal ratio,
                                                 VmDesktopEntryIcons &entryIcons)
{
    // The index names an icon resource inside a Windows program file; files here have none.
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    QImage image;
    // Theme icons and drawings have the shape of their picture; only other images may be a
    // small icon drawn in the corner of a large canvas.
    bool ownShape = false;
    // Only regular files are read: a device or a pipe named here would never end.
    if (info.isFile()) {
        // A desktop entry names its icon; a program file has the icon of the entry that runs it.
        const QString icon = info.suffix() == QLatin1String("desktop") ? desktopEntryIcon(file)
                                                                       : entryIcons.iconOf(file);
        if (QDir::isAbsolutePath(icon)) {
            if (hasIcoSuffix(icon)) {
                image = loadIcoAppIcon(icon, kIcoSize);
            } else if (QFileInfo(icon).isFile()) {
                std::lock_guard locker(iconMutex());
                image = render(QIcon(icon));
                ownShape = isDrawing(icon);
            }
        } else if (!icon.isEmpty()) {
            std::lock_guard locker(iconMutex());
            image = render(QIcon::fromTheme(icon));
            ownShape = true;
        }
    }
    if (image.isNull()) {
        std::lock_guard locker(iconMutex());
        image = fileTypeIcon(info);
        ownShape = false;
    }
    if (image.isNull())
        return image;
    if (ownShape)
        return centredInSquare(image);
    if (fillsItsCanvas(image))
        return image;
    // Drawn small in the top-left corner of a large canvas: keep that corner.
    const int side = int(std::lround(kCornerSide * ratio));
    return image.copy(0, 0, side, side);
}

QImage VmProgramIconProvider::loadIcoAppIcon(const QString &file, int size)
{
    if (!QFileInfo(file).isFile())
        return {};
    // Unbuffered: the reader seeks to every image of the file, and each seek of a buffered
    // file drops its buffer to fill a new one. The reader still takes the format from the
    // file's name.
    QFile device(file);
    if (!device.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QImageReader reader(&device);
    return readIcoImage(reader, size);
}

QImage VmProgramIconProvider::readIcoImage(QImageReader &reader, int size)
{
    QImage best;
    int bestDistance = std::numeric_limits<int>::max();
    // An icon holds a few sizes; a crafted directory of thousands of entries would cost
    // seconds at every load.
    const int count = std::min(reader.imageCount(), kMaxIcoImages);
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            continue;
        if (image.width() == size)
            return image;
        const int distance = std::abs(image.width() - size);
        if (distance < bestDistance) {
            best = image;
            bestDistance = distance;
        }
    }
    return best;
}

QImage VmProgramIconProvider::loadManagedAppIcon(const QString &fullName, int index)
{
    OsPackages &packages = Os::packages();
    const OsPackages::Scope scope =
        VmSecurity::isElevated() ? OsPackages::Scope::AllUsers : OsPackages::Scope::CurrentUser;
    const auto found = packages.findPackage(fullName, scope);
    if (!found.ok()) {
        logManagedFailure(fullName, found.error);
        return {};
    }
    if (!found.value->has_value())
        return {};
    const auto entries = packages.appListEntries(fullName, scope);
    if (!entries.ok()) {
        logManagedFailure(fullName, entries.error);
        return {};
    }
    // A negative index names no entry either.
    if (index < 0 || index >= entries.value->size())
        return {};
    if (const auto &entry = entries.value->at(index); !entry.ok()) {
        logManagedFailure(fullName, entry.error);
        return {};
    }
    const auto logo = packages.logo(fullName, index, QSize(kLogoSize, kLogoSize));
    if (!logo.ok()) {
        logManagedFailure(fullName, logo.error);
        return {};
    }
    const QImage decoded = QImage::fromData(*logo.value);
    if (decoded.isNull()) {
        qWarning() << "[FAIL] can't get icon for:" << fullName << "unknown error";
        return {};
    }
    return cropLogo(decoded.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}
