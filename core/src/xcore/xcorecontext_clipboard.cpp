// Clipboard access of the framework context: text, images as PNG files, image files as URLs.

#include "xcorecontext.h"

#include <os.h>
#include <osclock.h>
#include <xs.h>

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRect>
#include <QRegularExpression>
#include <QtDebug>

const char *const XCoreContext::clipboardIdentityFormat = "application/x-velmar-clipboard-uuid";

namespace {

// The PNG data other programs put on the clipboard, read before Qt's own image data.
const char *const kPngFormat = "image/png";

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

const QMimeData *clipboardData()
{
    QClipboard *board = clipboard();
    return board ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

bool isControlCharacter(QChar c)
{
    return c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
           c != QLatin1Char('\r');
}

// An existing local image file with a lower-case image suffix.
bool isImageFileUrl(const QUrl &url)
{
    static const QRegularExpression suffix(QStringLiteral(".*\\.(png|jpg|jpeg|bmp|gif)$"));
    return url.isValid() && !url.scheme().isEmpty() &&
           suffix.match(url.fileName(QUrl::FullyDecoded)).hasMatch() &&
           QFileInfo::exists(url.toLocalFile());
}

// The smallest part of the image holding every pixel that is not fully transparent; the whole
// image when there is none or it is all of them.
QImage cropToVisible(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    if (right < 0)
        return image;
    const QRect visible(QPoint(left, top), QPoint(right, bottom));
    return visible == image.rect() ? image : image.copy(visible);
}

// The image files the clipboard names, in its order; only the first with firstOnly.
QList<QUrl> imageFileUrls(const QMimeData *data, bool firstOnly)
{
    QList<QUrl> files;
    if (!data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (!isImageFileUrl(url))
            continue;
        files.append(url);
        if (firstOnly)
            break;
    }
    return files;
}

} // namespace

void XCoreContext::connectClipboard()
{
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::dataChanged, this, &XCoreContext::checkClipboardChange);
}

void XCoreContext::checkClipboardChange()
{
    const QMimeData *data = clipboardData();
    const QByteArray identity =
        data ? data->data(QLatin1String(clipboardIdentityFormat)) : QByteArray();
    // The system may notify more than once for content the program put there.
    if (!identity.isEmpty() && identity == m_clipboardUuid)
        return;
    m_clipboardUuid = identity;
    emit clipboardChanged();
}

bool XCoreContext::hasClipboardContent() const
{
    return hasClipboardText() || hasClipboardImages();
}

bool XCoreContext::hasClipboardText() const
{
    return !clipboardText().isEmpty();
}

bool XCoreContext::hasClipboardImages() const
{
    const QMimeData *data = clipboardData();
    return data && (data->hasImage() || !imageFileUrls(data, true).isEmpty());
}

QString XCoreContext::clipboardText() const
{
    QClipboard *board = clipboard();
    if (!board)
        return QString();
    QString subtype = QStringLiteral("plain");
    QString text = board->text(subtype, QClipboard::Clipboard);
    text.removeIf(isControlCharacter);
    return text;
}

QList<QUrl> XCoreContext::clipboardImages(const QUrl &tempFolder)
{
    QList<QUrl> images;
    const QMimeData *data = clipboardData();
    if (!data)
        return images;
    if (data->hasImage()) {
        QImage image;
        const QByteArray png = data->data(QLatin1String(kPngFormat));
        if (!png.isEmpty())
            image = QImage::fromData(png);
        else
            image = qvariant_cast<QImage>(data->imageData());
        const QString path = saveClipboardImage(image, tempFolder);
        if (!path.isEmpty())
            images.append(QUrl::fromLocalFile(path));
    }
    images += imageFileUrls(data, false);
    return images;
}

// The path of the PNG file written, else empty (logged).
QString XCoreContext::saveClipboardImage(const QImage &image, const QUrl &tempFolder)
{
    const QString root =
        tempFolder.isLocalFile() ? tempFolder.toLocalFile() : this->tempFolder().path();
    const QString folder = root + QStringLiteral("/clipboard");
    // The time tells the files apart for the user; the unique part keeps two images of the
    // same second from replacing one another.
    const QString stamp = Os::clock().wallTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path;
    do {
        path = folder + QLatin1Char('/') + stamp + QLatin1Char('-') + XS::makeUniqueName(false) +
               QStringLiteral(".png");
    } while (QFileInfo::exists(path));

    QByteArray png;
    QBuffer buffer(&png);
    const bool saved = !image.isNull() && buffer.open(QIODevice::WriteOnly) &&
                       image.save(&buffer, "PNG") && XS::makePath(folder) &&
                       XS::saveData(path, png);
    if (!saved) {
        qWarning() << "[FAIL] can not save image to path:" << path;
        return QString();
    }
    return path;
}

void XCoreContext::putOnClipboard(QMimeData *data)
{
    data->setData(QLatin1String(clipboardIdentityFormat), XS::makeUuid().toLatin1());
    if (QClipboard *board = clipboard())
        board->setMimeData(data, QClipboard::Clipboard);
    else
        delete data;
}

void XCoreContext::setClipboardText(const QString &text)
{
    if (text.isEmpty()) {
        clearClipboard();
        return;
    }
    auto *data = new QMimeData;
    data->setText(text);
    putOnClipboard(data);
}

void XCoreContext::setClipboardImages(const QList<QUrl> &imageUrls)
{
    if (imageUrls.isEmpty()) {
        clearClipboard();
        return;
    }
    auto *data = new QMimeData;
    data->setUrls(imageUrls);
    putOnClipboard(data);
}

bool XCoreContext::setClipboardImage(const QVariant &imageOrUrl, const QUrl &tempFolder)
{
    QUrl url;
    if (imageOrUrl.canConvert<QUrl>()) {
        url = imageOrUrl.toUrl();
    } else if (imageOrUrl.canConvert<QImage>()) {
        const QString path =
            saveClipboardImage(cropToVisible(imageOrUrl.value<QImage>()), tempFolder);
        // Clearing would throw away what the user had copied for an image that is not there.
        if (path.isEmpty())
            return false;
        url = QUrl::fromLocalFile(path);
    }
    if (url.isEmpty()) {
        clearClipboard();
        return true;
    }
    if (!url.isLocalFile()) {
        qWarning() << "[FAIL] can not set clipbaord image data to:" << imageOrUrl;
        return false;
    }
    auto *data = new QMimeData;
    data->setUrls({url});
    putOnClipboard(data);
    return true;
}

void XCoreContext::clearClipboard()
{
    m_clipboardUuid.clear();
    if (QClipboard *board = clipboard())
        board->clear(QClipboard::Clipboard);
}
