// A card's photo: photo.jpg, the picture the user chose, and photo_small.jpg,
// its 128 x 128 thumbnail shown by the editor and the preview. No widgets here:
// the geometry, the thumbnail and the file operations on a card folder.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

inline constexpr int ThumbnailSide = 128;
inline constexpr int ThumbnailQuality = 75;
// A photo chosen in another format is kept as a JPEG of this quality.
inline constexpr int ConvertedPhotoQuality = 95;

inline const QString PhotoFileName = QStringLiteral("photo.jpg");
inline const QString ThumbnailFileName = QStringLiteral("photo_small.jpg");

// The size a picture is drawn at inside the square: full width and the height
// in proportion when that fits, otherwise full height and the width in
// proportion; remainders dropped. Small pictures are enlarged the same way.
QSize FitIntoSquare(QSize picture, int side = ThumbnailSide);

// The square as the editor shows it: the photo fitted and drawn from the
// top-left corner, the rest filled with the backdrop colour.
QImage MakeThumbnail(const QImage &photo, const QColor &backdrop);
// Baseline JPEG at the thumbnail quality. Empty on failure.
QByteArray EncodeJpeg(const QImage &image, int quality = ThumbnailQuality);

// True when the bytes start a JPEG stream (SOI followed by a marker).
bool IsJpegData(const QByteArray &head);
// What a walk over a JPEG's segments and scans finds.
struct TJpegLayout {
    bool Complete = false;  // the end-of-image marker was reached
    int Width = 0, Height = 0;  // as the frame header says
    bool Huffman = false;   // Huffman coded (not arithmetic or lossless)
    qint64 ScanBytes = 0;   // the bytes of picture data in all scans
};
TJpegLayout JpegLayout(const uchar *data, qint64 size);
// Walks the JPEG's segments and scans to its end-of-image marker. False when
// the stream breaks off first: the decoder would fill the missing part with
// grey and say nothing.
bool IsCompleteJpeg(const uchar *data, qint64 size);
// True when the scans hold too few bytes for the size the header claims (a
// file cut off before its picture data ends, or one lying about its size):
// the decoder would make the rest up without a word.
bool HoldsTooLittleData(const TJpegLayout &layout);

// The photo chooser's filter: every picture format this program can read.
QString PhotoFileFilter();

// The card folder's photo.jpg and photo_small.jpg; empty for an empty folder.
QString PhotoPath(const QString &cardFolder);
QString ThumbnailPath(const QString &cardFolder);

// Puts the picture at sourcePath into the card folder as its photo and makes
// the thumbnail on the given backdrop. The picture is read and checked first,
// so a file that is no readable picture, is too large or breaks off never
// replaces the card's photo. A JPEG (whatever its extension) is copied byte for
// byte; another readable format is stored as a JPEG. Both files are written
// atomically. Returns an empty string on success, otherwise a Russian message;
// on success thumbnail (when given) receives the new thumbnail.
QString InsertPhoto(const QString &cardFolder, const QString &sourcePath, const QColor &backdrop,
                    QImage *thumbnail = nullptr);

// Writes the thumbnail of a photo already in place (a card made by an import)
// as a new file, without the flush of an atomic write; empty on success,
// otherwise a Russian message, and no thumbnail is written.
QString MakeThumbnailFile(const QString &photoPath, const QString &thumbnailPath, const QColor &backdrop);

// Deletes the thumbnail and, only when that worked, the photo. False when the
// thumbnail could not be deleted (also when there was none).
bool DeletePhoto(const QString &cardFolder);

// The card's thumbnail; a null image when there is none or it cannot be read.
QImage ReadThumbnail(const QString &cardFolder);
