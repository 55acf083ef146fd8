#include "frames/PictureFile.h"

#include <QImageReader>

namespace {

constexpr int AllocationLimitMegabytes = 1024;

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A camera that was held sideways writes the picture as it lay on the sensor
// and says in the EXIF data how to turn it: the size as shown is turned too.
bool TurnedSideways(QImageReader &reader)
{
    return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

} // namespace

QSize PictureSize(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    return size.isValid() && TurnedSideways(reader) ? size.transposed() : size;
}

QImage ReadPicture(const QString &path, QString *error, QSize scaledSize)
{
    QImageReader reader(path);
    reader.setAllocationLimit(AllocationLimitMegabytes);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty()) {
        SetError(error, QStringLiteral("Файл \"%1\" не является изображением или повреждён.").arg(path));
        return {};
    }
    if (declared.width() > MaxPictureSide || declared.height() > MaxPictureSide
        || qint64(declared.width()) * declared.height() > MaxPicturePixels) {
        SetError(error, QStringLiteral("Изображение \"%1\" слишком велико (%2 × %3 точек).")
                            .arg(path)
                            .arg(declared.width())
                            .arg(declared.height()));
        return {};
    }
    // The decoder scales the picture as stored; it is turned afterwards.
    if (scaledSize.isValid() && !scaledSize.isEmpty())
        reader.setScaledSize(TurnedSideways(reader) ? scaledSize.transposed() : scaledSize);
    QImage image = reader.read();
    if (image.isNull()) {
        SetError(error, QStringLiteral("Не удалось прочитать изображение \"%1\": %2").arg(path, reader.errorString()));
        return {};
    }
    return image;
}
