#include "editor/Photo.h"

#include <QImageReader>
#include <QStringList>

#include "editor/FileCopy.h"
#include "frames/PictureFile.h"
#include "store/FileIO.h"
#include "store/StoreError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

namespace {

constexpr uchar MarkerPrefix = 0xFF;
constexpr uchar StartOfImage = 0xD8;
constexpr uchar EndOfImage = 0xD9;
constexpr uchar StartOfScan = 0xDA;

bool IsStandaloneMarker(uchar marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == StartOfImage;
}

// From the first byte after a scan header to the FF of the marker that ends the
// entropy-coded data; size when the data run to the end of the file.
qint64 SkipEntropyData(const uchar *data, qint64 size, qint64 i)
{
    while (i < size) {
        if (data[i] != MarkerPrefix) {
            ++i;
            continue;
        }
        if (i + 1 >= size)
            return size;
        const uchar next = data[i + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            i += 2;  // stuffed FF or restart marker: still inside the scan
        else if (next == MarkerPrefix)
            ++i;  // fill byte before a marker
        else
            return i;
    }
    return size;
}

QString ReadError(const QString &path)
{
    return QStringLiteral("Не удалось прочитать файл \"%1\".").arg(path);
}

QString WriteError(const QString &path, const QString &reason)
{
    return QStringLiteral("Не удалось записать файл \"%1\": %2").arg(path, reason);
}

QString EncodeFailure()
{
    return QStringLiteral("ошибка кодирования JPEG");
}

// Whether the file holds a JPEG, judged by its content, not its name; readable
// tells whether it could be opened at all.
bool FileIsJpeg(const QString &path, bool &readable)
{
    QFile file(path);
    readable = file.open(QIODevice::ReadOnly);
    return readable && IsJpegData(file.read(4));
}

TJpegLayout FileJpegLayout(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Mapped rather than read: a photo may be large, and only the marker walk
    // touches its pages.
    const qint64 size = file.size();
    const uchar *data = file.map(0, size);
    if (!data)
        return {};
    const TJpegLayout layout = JpegLayout(data, size);
    file.unmap(const_cast<uchar *>(data));
    return layout;
}

// The picture as a thumbnail needs it: a JPEG only at the thumbnail's size,
// which the decoder makes cheaply; any other picture whole, to be stored as a
// JPEG. A null image and the message when it cannot be had.
QImage DecodePicture(const QString &path, bool isJpeg, QString *error)
{
    QSize decodeSize;
    if (isJpeg) {
        const QSize fitted = FitIntoSquare(PictureSize(path));
        if (!fitted.isEmpty())
            decodeSize = fitted;
    }
    QImage picture = ReadPicture(path, error, decodeSize);
    if (picture.isNull() || !isJpeg)
        return picture;
    const TJpegLayout layout = FileJpegLayout(path);
    if (!layout.Complete) {
        *error = QStringLiteral("Файл \"%1\" повреждён: изображение обрывается, не дойдя до конца.").arg(path);
        return {};
    }
    if (HoldsTooLittleData(layout)) {
        *error = QStringLiteral("Файл \"%1\" повреждён: в нём слишком мало данных для изображения %2 × %3 точек.")
                     .arg(path)
                     .arg(layout.Width)
                     .arg(layout.Height);
        return {};
    }
    return picture;
}

} // namespace

QSize FitIntoSquare(QSize picture, int side)
{
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= 0 || h <= 0)
        return {};
    const qint64 fittedHeight = h * side / w;
    if (fittedHeight <= side)
        return QSize(side, int(fittedHeight));
    return QSize(int(w * side / h), side);
}

QImage MakeThumbnail(const QImage &photo, const QColor &backdrop)
{
    QImage square(ThumbnailSide, ThumbnailSide, QImage::Format_RGB32);
    square.fill(backdrop);
    const QSize fitted = FitIntoSquare(photo.size());
    if (!fitted.isEmpty()) {
        QPainter painter(&square);
        painter.drawImage(QPoint(0, 0), photo.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return square;
}

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image))
        return {};
    return bytes;
}

bool IsJpegData(const QByteArray &head)
{
    return head.size() >= 3 && uchar(head[0]) == MarkerPrefix && uchar(head[1]) == StartOfImage
           && uchar(head[2]) == MarkerPrefix;
}

TJpegLayout JpegLayout(const uchar *data, qint64 size)
{
    TJpegLayout layout;
    if (size < 4 || data[0] != MarkerPrefix || data[1] != StartOfImage)
        return layout;
    qint64 i = 2;
    while (i < size) {
        if (data[i] != MarkerPrefix) {
            ++i;  // stray bytes between segments: the decoder skips them too
            continue;
        }
        while (i < size && data[i] == MarkerPrefix)
            ++i;
        if (i >= size)
            return layout;
        const uchar marker = data[i++];
        if (marker == EndOfImage) {
            layout.Complete = true;
            return layout;
        }
        if (IsStandaloneMarker(marker))
            continue;
        if (i + 2 > size)
            return layout;
        const qint64 length = (qint64(data[i]) << 8) | data[i + 1];
        if (length < 2 || i + length > size)
            return layout;
        // Frame header: precision, height, width.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && length >= 7) {
            layout.Height = (int(data[i + 3]) << 8) | data[i + 4];
            layout.Width = (int(data[i + 5]) << 8) | data[i + 6];
            layout.Huffman = marker <= 0xC2;  // baseline, extended or progressive, not lossless or arithmetic
        }
        i += length;
        if (marker == StartOfScan) {
            const qint64 end = SkipEntropyData(data, size, i);
            layout.ScanBytes += end - i;
            i = end;
        }
    }
    return layout;
}

bool IsCompleteJpeg(const uchar *data, qint64 size)
{
    return JpegLayout(data, size).Complete;
}

bool HoldsTooLittleData(const TJpegLayout &layout)
{
    // Huffman coding spends at least one bit on every 8 x 8 block of the
    // brightness: a file with fewer bits than that is cut off, or lies about
    // its size, and the decoder would make the rest up.
    if (!layout.Huffman)
        return false;
    const qint64 blocks = (qint64(layout.Width) + 7) / 8 * ((qint64(layout.Height) + 7) / 8);
    return layout.ScanBytes * 8 < blocks;
}

QString PhotoFileFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format).toLower();
    patterns.removeDuplicates();
    return QStringLiteral("Файлы изображений (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString PhotoPath(const QString &cardFolder)
{
    return cardFolder.isEmpty() ? QString() : cardFolder + QLatin1Char('/') + PhotoFileName;
}

QString ThumbnailPath(const QString &cardFolder)
{
    return cardFolder.isEmpty() ? QString() : cardFolder + QLatin1Char('/') + ThumbnailFileName;
}

QString InsertPhoto(const QString &cardFolder, const QString &sourcePath, const QColor &backdrop, QImage *thumbnail)
{
    const QString photoPath = PhotoPath(cardFolder);
    const QString thumbnailPath = ThumbnailPath(cardFolder);
    if (photoPath.isEmpty() || !QFileInfo(cardFolder).isDir())
        return QStringLiteral("Папка карточки \"%1\" не найдена.").arg(cardFolder);

    bool readable = false;
    const bool isJpeg = FileIsJpeg(sourcePath, readable);
    if (!readable)
        return ReadError(sourcePath);

    QString error;
    QImage picture = DecodePicture(sourcePath, isJpeg, &error);
    if (picture.isNull())
        return error;

    QByteArray convertedPhoto;
    if (!isJpeg) {
        // Transparent parts become white, as an image viewer would show them.
        QImage flat(picture.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(QPoint(0, 0), picture);
        picture = flat;
        convertedPhoto = EncodeJpeg(picture, ConvertedPhotoQuality);
        if (convertedPhoto.isEmpty())
            return WriteError(photoPath, EncodeFailure());
    }

    const QImage square = MakeThumbnail(picture, backdrop);
    const QByteArray squareJpeg = EncodeJpeg(square);
    if (squareJpeg.isEmpty())
        return WriteError(thumbnailPath, EncodeFailure());

    // Both files are complete on disk before either replaces its old version.
    try {
        TAtomicFileWriter photoFile(photoPath.toStdString());
        if (isJpeg)
            AppendFileTo(photoFile, sourcePath);
        else
            photoFile.Write(std::string_view(convertedPhoto.constData(), std::size_t(convertedPhoto.size())));
        TAtomicFileWriter thumbnailFile(thumbnailPath.toStdString());
        thumbnailFile.Write(std::string_view(squareJpeg.constData(), std::size_t(squareJpeg.size())));
        photoFile.Commit();
        thumbnailFile.Commit();
    } catch (const TStoreError &failure) {
        return QString::fromUtf8(failure.what());
    }

    if (thumbnail)
        *thumbnail = square;
    return {};
}

QString MakeThumbnailFile(const QString &photoPath, const QString &thumbnailPath, const QColor &backdrop)
{
    bool readable = false;
    const bool isJpeg = FileIsJpeg(photoPath, readable);
    if (!readable)
        return ReadError(photoPath);
    QString error;
    const QImage picture = DecodePicture(photoPath, isJpeg, &error);
    if (picture.isNull())
        return error;
    const QByteArray jpeg = EncodeJpeg(MakeThumbnail(picture, backdrop));
    if (jpeg.isEmpty())
        return WriteError(thumbnailPath, EncodeFailure());
    QFile file(thumbnailPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        return WriteError(thumbnailPath, reason);
    }
    return {};
}

bool DeletePhoto(const QString &cardFolder)
{
    if (cardFolder.isEmpty() || !QFile::remove(ThumbnailPath(cardFolder)))
        return false;
    QFile::remove(PhotoPath(cardFolder));
    return true;
}

QImage ReadThumbnail(const QString &cardFolder)
{
    const QString path = ThumbnailPath(cardFolder);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    // Decoded no larger than its frame: the file may be a copied or hostile
    // one whose header declares a huge picture.
    const QSize declared = PictureSize(path);
    QSize decodeSize;
    if (declared.width() > ThumbnailSide || declared.height() > ThumbnailSide)
        decodeSize = FitIntoSquare(declared);
    return ReadPicture(path, nullptr, decodeSize);
}
