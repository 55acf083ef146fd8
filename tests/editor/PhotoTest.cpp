/*
 * Checks the photo functions without a window: fitting a size into the thumbnail square, inserting
 * a chosen picture into a card folder, reading a thumbnail back, telling whether JPEG data is
 * complete, deleting, and the open-file filter. Source images are built in memory, written into a
 * test folder and inserted into a card folder that gtest makes afresh for each PhotoTest. Many
 * cases work at the byte level, patching a JPEG's frame header or cutting it short. Failing
 * inserts are checked to leave the earlier photo.jpg and photo_small.jpg byte for byte, with no
 * other file left behind.
 */
#include "editor/Photo.h"

#include "common/TestFolder.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRandomGenerator>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Passed to InsertPhoto as the backdrop; thumbnail pixels outside the fitted photo are expected to
// come out close to it.
const QColor Backdrop(0xEF, 0xEF, 0xEF);

QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Encodes image as JPEG in memory; progressive writes a progressive frame instead of a baseline
// one, so both kinds of scan can be tested.
QByteArray Jpeg(const QImage &image, bool progressive = false, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Random pixels: a JPEG of this has long entropy-coded data to cut into.
QImage Noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed 7 makes every run build the same noise; OR-ing in 0xFF000000 keeps each pixel
    // opaque.
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

std::string Bytes(const QByteArray &b)
{
    return b.toStdString();
}

// A tolerance of 12 per channel absorbs JPEG's loss on solid colours, so red 200 read back as 193
// still passes.
bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
           && std::abs(a.blue() - b.blue()) <= 12;
}

// The byte offset just after the first occurrence of marker FF xx.
qsizetype AfterMarker(const QByteArray &jpeg, uchar marker)
{
    // The first FF xx pair anywhere in the data; -1 when there is none, so callers compare the
    // result with 0.
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF") + char(marker));
    return at < 0 ? -1 : at + 2;
}

// A real tiny JPEG whose frame header is patched to claim side x side.
QByteArray ClaimingSize(int side)
{
    // Starts from a real 8 x 8 JPEG, so only the declared size is false while the data stays small
    // and whole.
    QByteArray bytes = Jpeg(Solid(8, 8, Qt::blue));
    const qsizetype sof = AfterMarker(bytes, 0xC0);
    EXPECT_GE(sof, 0);
    // The frame header holds each size in two big-endian bytes after two length bytes and one
    // precision byte, hence height at +3 and width at +5; 60000, for example, is written as EA 60.
    const char size[] = {char(side >> 8), char(side & 0xFF)};
    bytes.replace(sof + 3, 2, size, 2);  // height
    bytes.replace(sof + 5, 2, size, 2);  // width
    return bytes;
}

class PhotoTest : public ::testing::Test {
protected:
    TTestFolder folder;
    std::string card = folder.MakeCard("card");
    QString Card() const { return Q(card); }
    // Writes bytes under name in the test folder, outside the card, and returns the path.
    std::string Source(const std::string &name, const QByteArray &bytes) const
    {
        std::string path = folder.Path() + "/" + name;
        TTestFolder::WriteBytes(path, Bytes(bytes));
        return path;
    }
    // An earlier photo whose files must survive a failed insert untouched.
    void PutOldPhoto()
    {
        TTestFolder::WriteBytes(card + "/photo.jpg", "old photo");
        TTestFolder::WriteBytes(card + "/photo_small.jpg", "old thumbnail");
    }
    void ExpectOldPhoto() const
    {
        EXPECT_EQ(TTestFolder::ReadBytes(card + "/photo.jpg"), "old photo");
        EXPECT_EQ(TTestFolder::ReadBytes(card + "/photo_small.jpg"), "old thumbnail");
    }
    // Nothing but the two photo files (no temporary leftovers) in the card folder.
    void ExpectNoStrayFiles() const
    {
        // Catches temporary files a write may leave, whether the insert succeeded or failed.
        for (const auto &entry : std::filesystem::directory_iterator(card)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "photo.jpg" || name == "photo_small.jpg") << name;
        }
    }
};

TEST(FitIntoSquareTest, FitsWidthOrHeightWithRemaindersDropped)
{
    struct Case {
        QSize picture, fitted;
    };
    // The longer side becomes 128 and the shorter is scaled by the same factor and truncated: 1000
    // x 999 gives 999 × 128 / 1000 = 127.87, so 127. Smaller pictures are enlarged, and a zero
    // side gives an empty size.
    const Case cases[] = {
        {{400, 200}, {128, 64}}, {{200, 400}, {64, 128}}, {{64, 64}, {128, 128}},
        {{300, 200}, {128, 85}},  // 85.33 dropped to 85
        {{200, 300}, {85, 128}},  {{128, 128}, {128, 128}}, {{1000, 999}, {128, 127}},
        {{0, 10}, {}},            {{10, 0}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitIntoSquare(c.picture), c.fitted) << c.picture.width() << "x" << c.picture.height();
}

TEST_F(PhotoTest, ThumbnailShowsPhotoTopLeftAndBackdropElsewhere)
{
    struct Case {
        int w, h;
        QRect photoArea;  // the part of the 128 x 128 square the photo covers
    };
    const Case cases[] = {
        {400, 200, QRect(0, 0, 128, 64)},
        {200, 400, QRect(0, 0, 64, 128)},
        {64, 64, QRect(0, 0, 128, 128)},
    };
    const QColor red(200, 30, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Old files are put back in every round so that each insert has something to replace.
        PutOldPhoto();
        const QByteArray source = Jpeg(Solid(c.w, c.h, red));
        const std::string path = Source("chosen.jpg", source);

        QImage shown;
        // An empty string means success; shown receives the square image that is written as the
        // thumbnail.
        ASSERT_EQ(InsertPhoto(Card(), Q(path), Backdrop, &shown), QString());

        EXPECT_EQ(TTestFolder::ReadBytes(card + "/photo.jpg"), Bytes(source));  // byte-for-byte copy
        const QImage thumbnail(Q(card + "/photo_small.jpg"));
        ASSERT_EQ(thumbnail.size(), QSize(128, 128));
        EXPECT_EQ(shown.size(), QSize(128, 128));
        // Sample every 4th pixel, away from the edge between photo and
        // backdrop where JPEG blurs the colours.
        for (int y = 2; y < 128; y += 4)
            for (int x = 2; x < 128; x += 4) {
                const QPoint p(x, y);
                // Points within 3 pixels either side of the photo area's border are skipped, its
                // top and left sides included: for 400 x 200 the rows y = 2, 62 and 66 go
                // unchecked, while y = 58 must be red and y = 70 backdrop.
                if (c.photoArea.adjusted(-3, -3, 3, 3).contains(p) && !c.photoArea.adjusted(3, 3, -3, -3).contains(p))
                    continue;
                const QColor expected = c.photoArea.contains(p) ? red : Backdrop;
                ASSERT_TRUE(Near(thumbnail.pixelColor(p), expected)) << x << "," << y;
                ASSERT_TRUE(Near(shown.pixelColor(p), expected)) << x << "," << y;
            }
        ExpectNoStrayFiles();
    }
}

TEST_F(PhotoTest, ThumbnailIsBaselineJpegOfQuality75AndRepeatable)
{
    const std::string path = Source("chosen.jpg", Jpeg(Noise(300, 200)));
    ASSERT_EQ(InsertPhoto(Card(), Q(path), Backdrop), QString());
    const QByteArray first = QByteArray::fromStdString(TTestFolder::ReadBytes(card + "/photo_small.jpg"));

    // A baseline frame marker must be present and a progressive one absent.
    EXPECT_GE(AfterMarker(first, 0xC0), 0) << "baseline frame";
    EXPECT_LT(AfterMarker(first, 0xC2), 0) << "no progressive frame";
    // First luminance quantiser: libjpeg's base value 16 scaled for quality 75 is 8.
    const qsizetype dqt = AfterMarker(first, 0xDB);
    ASSERT_GE(dqt, 0);
    // The offset dqt + 3 skips the segment's two length bytes and its precision and table byte,
    // landing on the first value of the first table.
    EXPECT_EQ(uchar(first[dqt + 3]), 8);

    // Made from the decoded file, not from a screen: the same photo gives the same bytes.
    ASSERT_EQ(InsertPhoto(Card(), Q(path), Backdrop), QString());
    EXPECT_EQ(TTestFolder::ReadBytes(card + "/photo_small.jpg"), Bytes(first));
}

TEST_F(PhotoTest, OtherNamesAndFormatsEndUpAsPhotoJpg)
{
    struct Case {
        std::string name;
        const char *format;
    };
    // Extensions differ in case or are missing, and one source is PNG, so the chosen file's name
    // does not decide how it is read.
    const Case cases[] = {{"a.jpeg", "jpeg"}, {"b.JPG", "jpeg"}, {"c", "jpeg"}, {"d.png", "png"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(Solid(40, 20, QColor(20, 160, 40)).save(&buffer, c.format));
        ASSERT_EQ(InsertPhoto(Card(), Q(Source(c.name, bytes)), Backdrop), QString());

        const QByteArray stored = QByteArray::fromStdString(TTestFolder::ReadBytes(card + "/photo.jpg"));
        // photo.jpg holds JPEG data in every case; only a JPEG source is kept byte for byte, while
        // the PNG is converted, hence the size and colour checks within tolerance.
        EXPECT_TRUE(IsJpegData(stored));
        if (QByteArray(c.format) == "jpeg") {
            EXPECT_EQ(stored, bytes);
        }
        const QImage photo = QImage::fromData(stored);
        EXPECT_EQ(photo.size(), QSize(40, 20));
        EXPECT_TRUE(Near(photo.pixelColor(20, 10), QColor(20, 160, 40)));
        EXPECT_EQ(QImage(Q(card + "/photo_small.jpg")).size(), QSize(128, 128));
        ExpectNoStrayFiles();
    }
}

// A camera held upright stores the picture lying on its side, with an EXIF
// orientation that says to turn it: the thumbnail shows it turned.
TEST_F(PhotoTest, CameraOrientationIsHonoured)
{
    // 80 x 40 as stored, left half red; orientation 6: turn 90 degrees clockwise.
    QImage stored = Solid(80, 40, Qt::blue);
    // Paints the left 40 x 40 square red; the right half stays blue.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg = Jpeg(stored);
    // The length 36 is passed explicitly because the literal holds zero bytes, at which the string
    // would otherwise end.
    const QByteArray exif = QByteArray("\xFF\xE1\x00\x22"
                                       "Exif\0\0"
                                       "MM\x00\x2A\x00\x00\x00\x08"
                                       "\x00\x01"
                                       "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                                       "\x00\x00\x00\x00",
                                       36);
    // Offset 2 is right after the start marker, so the EXIF segment comes before the frame.
    jpeg.insert(2, exif);
    const std::string source = Source("upright.jpg", jpeg);
    ASSERT_EQ(InsertPhoto(Card(), Q(source), Backdrop), QString());

    // Shown 40 wide and 80 high: fitted to 64 x 128, red at the top.
    const QImage thumbnail(Q(card + "/photo_small.jpg"));
    ASSERT_EQ(thumbnail.size(), QSize(128, 128));
    // Red at the top and blue near the bottom at x = 32, while x = 100 lies beyond the
    // 64-pixel-wide photo, in the backdrop.
    EXPECT_TRUE(Near(thumbnail.pixelColor(32, 20), Qt::red));
    EXPECT_TRUE(Near(thumbnail.pixelColor(32, 108), Qt::blue));
    EXPECT_TRUE(Near(thumbnail.pixelColor(100, 20), Backdrop));
    // The photo itself is kept as chosen, byte for byte.
    EXPECT_EQ(TTestFolder::ReadBytes(card + "/photo.jpg"), Bytes(jpeg));
}

TEST(PhotoFileFilterTest, OffersEveryReadableFormat)
{
    const QString filter = PhotoFileFilter();
    for (const char *pattern : {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern << " " << filter.toStdString();
}

TEST_F(PhotoTest, EnormousDeclaredSizeIsRefusedBeforeDecoding)
{
    // A side of 60000 is refused from the header alone; the error names the size and the old files
    // stay.
    const QByteArray bytes = ClaimingSize(60000);
    PutOldPhoto();

    const QString error = InsertPhoto(Card(), Q(Source("huge.jpg", bytes)), Backdrop);

    EXPECT_TRUE(error.contains(QStringLiteral("слишком велико"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("60000"))) << error.toStdString();
    ExpectOldPhoto();
}

// A thumbnail copied from elsewhere, or a hostile one, is decoded no larger
// than its frame, whatever size its header declares.
TEST_F(PhotoTest, ThumbnailIsDecodedAtTheSizeOfItsFrame)
{
    // Under 2 KB of data declares 10950 x 10950; it is written straight to the thumbnail path, not
    // through InsertPhoto.
    const QByteArray bytes = ClaimingSize(10950);
    ASSERT_LT(bytes.size(), 2048);
    QFile file(ThumbnailPath(Card()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // Each side read back must be at most ThumbnailSide, however large the header says.
    const QImage thumbnail = ReadThumbnail(Card());
    EXPECT_LE(thumbnail.width(), ThumbnailSide);
    EXPECT_LE(thumbnail.height(), ThumbnailSide);
}

TEST_F(PhotoTest, BrokenFilesNeverReplaceTheOldPhoto)
{
    // A whole 256 x 256 noise JPEG, long enough that halving it cuts inside the scan data.
    const QByteArray good = Jpeg(Noise(256, 256));
    struct Case {
        std::string name;
        QByteArray bytes;
        const char *messagePart;
    };
    // The cut files must be reported as ending early, the false size as too little data for its
    // declared size, and text or an empty file as not an image; each message part is matched as a
    // substring.
    const Case cases[] = {
        {"half.jpg", good.left(good.size() / 2), "обрывается"},
        {"noend.jpg", good.left(good.size() - 2), "обрывается"},
        // Whole, but 1 KB cannot hold the 10950 x 10950 picture its header claims.
        {"claims.jpg", ClaimingSize(10950), "слишком мало данных для изображения 10950 × 10950"},
        {"text.jpg", "just some text", "не является изображением"},
        {"empty.jpg", "", "не является изображением"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PutOldPhoto();
        const QString error = InsertPhoto(Card(), Q(Source(c.name, c.bytes)), Backdrop);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << error.toStdString();
        ExpectOldPhoto();
        ExpectNoStrayFiles();
    }
    // A missing file or card folder is an error too, not a silent success.
    EXPECT_NE(InsertPhoto(Card(), Q(folder.Path() + "/missing.jpg"), Backdrop), QString());
    // A card folder that does not exist, and an empty card path, are errors as well.
    EXPECT_NE(InsertPhoto(Q(folder.Storage() + "/gone"), Q(Source("ok.jpg", good)), Backdrop), QString());
    EXPECT_NE(InsertPhoto(QString(), Q(Source("ok.jpg", good)), Backdrop), QString());
    // The empty card path must not have put photo.jpg at the root of the file system.
    EXPECT_FALSE(std::filesystem::exists("/photo.jpg"));
}

TEST_F(PhotoTest, LinkInTheCardFolderIsReplacedNotWrittenThrough)
{
    const std::string outside = folder.Path() + "/outside.txt";
    TTestFolder::WriteBytes(outside, "precious");
    // Both target names in the card are links to one file outside it.
    std::filesystem::create_symlink(outside, card + "/photo.jpg");
    std::filesystem::create_symlink(outside, card + "/photo_small.jpg");

    ASSERT_EQ(InsertPhoto(Card(), Q(Source("chosen.jpg", Jpeg(Solid(10, 10, Qt::red)))), Backdrop), QString());

    // The outside file keeps its content and both names become plain files: the links were
    // replaced, not written through.
    EXPECT_EQ(TTestFolder::ReadBytes(outside), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(card + "/photo.jpg"));
    EXPECT_FALSE(std::filesystem::is_symlink(card + "/photo_small.jpg"));
}

TEST(JpegCompletenessTest, FindsTheEndOfImageOrSaysItIsMissing)
{
    const QImage picture = Noise(64, 48);
    const QByteArray baseline = Jpeg(picture);
    const QByteArray progressive = Jpeg(picture, true);
    // Makes sure the progressive encoding really carries a progressive frame marker.
    ASSERT_GE(AfterMarker(progressive, 0xC2), 0);

    // An APP1 segment holding a whole small JPEG, end marker included, as
    // cameras embed their preview: its FF D9 must not count as the end.
    const QByteArray inner = Jpeg(Noise(8, 8));
    // The start marker, then an APP1 segment wrapping inner, then the rest of the baseline file.
    QByteArray withPreview = baseline.left(2);
    // A segment length counts its own two length bytes, hence inner.size() + 2, stored big-endian
    // in the next two bytes.
    const int app1Length = int(inner.size()) + 2;
    withPreview += char(0xFF);
    withPreview += char(0xE1);
    withPreview += char(app1Length >> 8);
    withPreview += char(app1Length & 0xFF);
    withPreview += inner;
    withPreview += baseline.mid(2);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool complete;
    };
    // Complete means the outer image's end marker is present; trailing zeros after it are
    // accepted, while any cut before it fails, including one just past the preview's own end
    // marker.
    const Case cases[] = {
        {"baseline", baseline, true},
        {"progressive", progressive, true},
        {"embedded preview", withPreview, true},
        {"trailing bytes after the end", baseline + QByteArray(100, '\0'), true},
        {"cut in the scan", baseline.left(baseline.size() * 2 / 3), false},
        {"cut in a progressive scan", progressive.left(progressive.size() / 2), false},
        {"cut in the headers", baseline.left(40), false},
        {"end marker missing", baseline.left(baseline.size() - 2), false},
        {"cut after the embedded preview", withPreview.left(inner.size() + 200), false},
        {"only the start marker", QByteArray("\xFF\xD8", 2), false},
        {"not a JPEG", QByteArray("GIF89a..........."), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsCompleteJpeg(reinterpret_cast<const uchar *>(c.bytes.constData()), c.bytes.size()), c.complete)
            << c.name;
}

TEST_F(PhotoTest, DeleteTakesTheThumbnailFirst)
{
    PutOldPhoto();
    // With both files present, DeletePhoto returns true and removes both.
    EXPECT_TRUE(DeletePhoto(Card()));
    EXPECT_FALSE(std::filesystem::exists(card + "/photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(card + "/photo_small.jpg"));

    // No thumbnail: nothing is deleted, the photo stays.
    TTestFolder::WriteBytes(card + "/photo.jpg", "old photo");
    // With only photo.jpg, it returns false and leaves the photo.
    EXPECT_FALSE(DeletePhoto(Card()));
    EXPECT_TRUE(std::filesystem::exists(card + "/photo.jpg"));
}

} // namespace
