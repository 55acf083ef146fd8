/*
 * Writes a chart picture to SVG, PDF or PNG through a QSaveFile, so that only a committed file
 * replaces an older one, and paints it over the pages of any paged device for both PDF sheets and
 * printing. Each exporter opens the file, paints in a block that ends the painter and its device,
 * then hands the file to Commit. Commit asks the progress report once more before it commits.
 * PaintChartPages splits the chart into a grid of page-sized parts in chart units and draws each
 * part on its own page. PDF on A4 sheets and printing both go through PaintChartPages.
 */
#include "charts/ChartExport.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// One chart unit is one pixel at 96 dots per inch, so a device at resolution r draws r/96 device
// pixels per unit.
constexpr double ChartDpi = 96;
// PDF readers refuse pages beyond 200 inches: a larger chart is drawn smaller.
constexpr double MaxPdfPageInches = 200;
// The line above the chart's part on each of several sheets, in chart units.
constexpr double SheetLabelHeight = 18;

// Only the file's name goes into the message, not its folder.
QString WriteFailure(const QString &path)
{
    return QStringLiteral("Не удалось записать файл %1.").arg(QFileInfo(path).fileName());
}

bool Open(QSaveFile &file)
{
    return file.open(QIODevice::WriteOnly);
}

// The whole file replaces an older one of the name, unless the user
// cancelled meanwhile: then nothing is written.
QString Commit(QSaveFile &file, const QString &path, const TProgressReport &progress)
{
    // The progress report gets one last say before anything replaces the older file. A false
    // answer leaves the QSaveFile uncommitted, and its temporary file is dropped when it is
    // destroyed, with no message.
    if (progress && !progress(1, 1))
        return QString();
    if (!file.commit())
        return WriteFailure(path);
    return QString();
}

} // namespace

QString ExportChartSvg(const TChartPicture &picture, const QString &path, const TProgressReport &progress)
{
    QSaveFile file(path);
    if (!Open(file))
        return WriteFailure(path);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(picture.Bounds().size().toSize());
        // The view box is the picture's own bounds, so chart coordinates need no transform; with a
        // 96 dpi resolution one unit is one SVG pixel.
        svg.setViewBox(picture.Bounds());
        svg.setResolution(int(ChartDpi));
        svg.setTitle(QStringLiteral("Схема"));
        QPainter painter;
        if (!painter.begin(&svg))
            return WriteFailure(path);
        picture.Paint(painter);
        painter.end();
    }
    return Commit(file, path, progress);
}

int PaintChartPages(const TChartPicture &picture, QPagedPaintDevice &device, int resolution,
                    const TProgressReport &progress)
{
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    const QRectF bounds = picture.Bounds();
    // The page's printable area in chart units.
    const QRect paint = device.pageLayout().paintRectPixels(resolution);
    // At the PDF's 1200 dpi this is 12.5 device pixels per chart unit.
    const double unit = resolution / ChartDpi;
    const double pageWidth = paint.width() / unit;
    double pageHeight = paint.height() / unit;
    // The small epsilon keeps an exact fit from becoming an extra page through rounding. For
    // example, 800 over 400 gives 2, and 1000 over 400 gives ceil(2.5) = 3. Any length yields at
    // least one page.
    const auto count = [](double length, double page) { return std::max(1, int(std::ceil(length / page - 1e-9))); };
    const int columns = count(bounds.width(), pageWidth);
    // More than one sheet: each says where it goes, on a line above the chart's part.
    const bool labelled = columns > 1 || count(bounds.height(), pageHeight) > 1;
    // The rows are counted again after the label line comes off. For example, a chart 1000 high on
    // pages 500 high needs 2 rows, but once labelled each page holds 482, so it needs ceil(2.07) =
    // 3 rows.
    if (labelled)
        pageHeight -= SheetLabelHeight;
    const int rows = count(bounds.height(), pageHeight);
    // Sheets with nothing of the chart on them are left out.
    std::vector<std::pair<int, int>> sheets;
    // Without labels there is only the single sheet (0, 0), and it is kept without asking Meets.
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (!labelled || picture.Meets(QRectF(column * pageWidth, row * pageHeight, pageWidth, pageHeight)))
                sheets.emplace_back(row, column);
    // When no sheet meets the chart, one page is still painted, so the device never ends with no
    // pages.
    if (sheets.empty())
        sheets.emplace_back(0, 0);
    int pages = 0;
    for (const auto &[row, column] : sheets) {
        // The progress report hears of the pages done and the total before each page after the
        // first. A false answer stops the loop, and the function returns the pages painted so far.
        if (pages > 0) {
            if (progress && !progress(std::size_t(pages), sheets.size()))
                break;
            device.newPage();
        }
        const QRectF part(column * pageWidth, row * pageHeight, pageWidth, pageHeight);
        painter.save();
        // The label is drawn in chart units at the page's top-left corner. The chart's part then
        // moves down by the label height and left and up by the part's corner, so the part lands
        // under the label.
        painter.scale(unit, unit);
        if (labelled) {
            QFont font = painter.font();
            font.setPixelSize(int(SheetLabelHeight * 0.6));
            painter.setFont(font);
            painter.setPen(Qt::darkGray);
            painter.drawText(QRectF(0, 0, pageWidth, SheetLabelHeight), Qt::AlignLeft | Qt::AlignTop,
                             SheetLabel(row, column, rows, columns));
            painter.translate(0, SheetLabelHeight);
        }
        painter.translate(-part.topLeft());
        // The clip is in chart coordinates, after the transforms, so nothing from the neighbouring
        // parts spills onto this page.
        painter.setClipRect(part);
        picture.Paint(painter, part);
        painter.restore();
        ++pages;
    }
    painter.end();
    return pages;
}

QString SheetLabel(int row, int column, int rows, int columns)
{
    // Rows and columns are shown counting from 1. For example, row 0, column 2 of a 3 × 4 grid
    // reads as row 1, column 3 of 3 rows and 4 columns.
    return QStringLiteral("Ряд %1, столбец %2 (всего рядов: %3, столбцов: %4)")
        .arg(row + 1)
        .arg(column + 1)
        .arg(rows)
        .arg(columns);
}

QString ExportChartPdf(const TChartPicture &picture, const QString &path, bool a4Sheets,
                       const TProgressReport &progress)
{
    QSaveFile file(path);
    if (!Open(file))
        return WriteFailure(path);
    {
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("kinlore"));
        pdf.setTitle(QStringLiteral("Схема"));
        // A fixed 1200 dpi: the painter's scale turns chart units into this resolution.
        const int resolution = 1200;
        pdf.setResolution(resolution);
        const QRectF bounds = picture.Bounds();
        if (a4Sheets) {
            // Portrait or landscape, whichever takes fewer sheets.
            auto sheets = [&](QPageLayout::Orientation orientation) {
                const QPageLayout layout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter);
                const QRectF area = layout.paintRect(QPageLayout::Inch);
                return std::ceil(bounds.width() / (area.width() * ChartDpi)) *
                       std::ceil(bounds.height() / (area.height() * ChartDpi));
            };
            // Landscape wins only with strictly fewer sheets; a tie stays portrait.
            const auto orientation =
                sheets(QPageLayout::Landscape) < sheets(QPageLayout::Portrait) ? QPageLayout::Landscape : QPageLayout::Portrait;
            pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
            // Zero pages means the painter could not begin on the writer.
            if (PaintChartPages(picture, pdf, resolution, progress) == 0)
                return WriteFailure(path);
        } else {
            // The chart is shrunk only when its longer side passes 200 inches. For example, a
            // chart 40000 units wide gives a scale of 19200 / 40000 = 0.48, a page 200 inches
            // wide, and a painter scale of 12.5 × 0.48 = 6.
            const double scale = std::min(
                1.0, MaxPdfPageInches * ChartDpi / std::max(bounds.width(), bounds.height()));
            const QSizeF inches(bounds.width() * scale / ChartDpi, bounds.height() * scale / ChartDpi);
            pdf.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
            QPainter painter;
            if (!painter.begin(&pdf))
                return WriteFailure(path);
            painter.scale(resolution / ChartDpi * scale, resolution / ChartDpi * scale);
            picture.Paint(painter);
            painter.end();
        }
    }
    return Commit(file, path, progress);
}

QSize ChartPngSize(const TChartPicture &picture, double scale)
{
    // The epsilon keeps an exact product from rounding up a pixel. For example, width 1000.4 at
    // scale 1.5 gives 1501, and 600 gives 900.
    return QSize(int(std::ceil(picture.Chart().Width * scale - 1e-9)),
                 int(std::ceil(picture.Chart().Height * scale - 1e-9)));
}

QString ExportChartPng(const TChartPicture &picture, const QString &path, double scale,
                       const TProgressReport &progress)
{
    const QSize size = ChartPngSize(picture, scale);
    // Zero or negative sizes and images over the pixel cap are refused before any memory is taken.
    // The product is taken in 64 bits so that it cannot overflow int.
    if (size.isEmpty() || qint64(size.width()) * size.height() > MaxPngPixels)
        return QStringLiteral("Картинка %1 × %2 точек слишком велика: выберите масштаб меньше.")
            .arg(size.width())
            .arg(size.height());
    // A null image means the allocation failed. The image is painted before the file opens, so
    // neither failure touches the disk.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return QStringLiteral("Не хватает памяти для картинки %1 × %2 точек.").arg(size.width()).arg(size.height());
    // RGB32 has no transparency, and the new image's pixels are not set, so it is filled with a
    // white background first.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        picture.Paint(painter);
    }
    QSaveFile file(path);
    if (!Open(file))
        return WriteFailure(path);
    QImageWriter writer(&file, "png");
    if (!writer.write(image))
        return WriteFailure(path);
    return Commit(file, path, progress);
}
