/*
 * Paints a laid-out TChart, whose boxes, lines and sizes come ready-made, with a QPainter. Paint
 * fills a white ground, draws every line in one path per kind, then only the boxes whose reach
 * meets the exposed rectangle. Meets and BoxAt answer hit tests on the same geometry. Thumbnails
 * are read from the card folders on first use and kept in a mutable cache, so painting stays const
 * and each photo file is read at most once.
 */
#include "charts/ChartPicture.h"

#include "frames/frmshowcard.h"
#include "store/CardFolders.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

namespace {

constexpr double Radius = 5;
constexpr double Padding = 5;
constexpr double NameSize = 13;   // pixels of the chart
constexpr double SmallSize = 11;
constexpr double ThumbnailWidth = 42;
constexpr double ArrowReach = 9;  // the arrows of relatives left out, beyond the box
constexpr double LinePen = 1;     // half the widest line's pen

QString Utf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Sex 1 and 2 each get their own fill; any other value gets the neutral grey.
QColor Fill(const TChartPerson &person)
{
    switch (person.Sex) {
    case 1: return QColor(0xdd, 0xea, 0xf8);
    case 2: return QColor(0xf8, 0xe1, 0xe8);
    default: return QColor(0xec, 0xec, 0xe6);
    }
}

QFont ChartFont(double pixels, bool bold = false)
{
    QFont font = QGuiApplication::font();
    // Rounded to whole pixels and kept at least 1: 10.5 gives 11, and 0.3 gives 1.
    font.setPixelSize(std::max(1, int(pixels + 0.5)));
    font.setBold(bold);
    return font;
}

// One line of text within width: the font is made smaller, down to three
// quarters, before the text is cut short, so long names stay whole.
void DrawLine(QPainter &painter, const QRectF &rect, const QString &text, double pixels, bool bold,
              Qt::Alignment align = Qt::AlignLeft)
{
    if (text.isEmpty())
        return;
    QFont font = ChartFont(pixels, bold);
    QFontMetricsF metrics(font);
    const double needed = metrics.horizontalAdvance(text);
    QString shown = text;
    if (needed > rect.width()) {
        // The font shrinks to fit, but never below three quarters. With 13 px, a width of 100 and
        // 160 needed, the fitting size 8.1 is under the 9.75 floor, so 9.75 is used and the text
        // may still be cut. With 120 needed, 10.8 is used.
        const double smaller = std::max(pixels * 0.75, pixels * rect.width() / needed);
        font = ChartFont(smaller, bold);
        metrics = QFontMetricsF(font);
        // Measured again because ChartFont rounds the size to whole pixels, so the shrunk text can
        // still overflow by a little.
        if (metrics.horizontalAdvance(text) > rect.width())
            shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    }
    painter.setFont(font);
    painter.drawText(rect, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

} // namespace

TChartPicture::TChartPicture(TChart chart, std::string storagePath)
    : chart_(std::move(chart)), storagePath_(std::move(storagePath))
{
}

QRectF TChartPicture::BoxRect(int box) const
{
    // The index is not checked: box must be below Boxes.size().
    const TChartBox &b = chart_.Boxes[std::size_t(box)];
    return QRectF(b.X, b.Y, b.Width, b.Height);
}

QRectF TChartPicture::BoxReach(int box) const
{
    // The arrows reach ArrowReach beyond the top and bottom edges. Using this rectangle for
    // culling and Meets keeps the arrows from being clipped or missed.
    return BoxRect(box).adjusted(0, -ArrowReach, 0, ArrowReach);
}

bool TChartPicture::Meets(const QRectF &area) const
{
    for (std::size_t b = 0; b < chart_.Boxes.size(); ++b)
        if (BoxReach(int(b)).intersects(area))
            return true;
    // Lines run along the axes: the rectangle around one, as wide as its pen, is the line.
    for (const TChartLine &line : chart_.Lines) {
        // The line's two ends span a rectangle that is zero-thick on one axis. Padding it by
        // LinePen gives it the thickness of the drawn stroke.
        const QRectF around = QRectF(QPointF(std::min(line.X1, line.X2), std::min(line.Y1, line.Y2)),
                                     QPointF(std::max(line.X1, line.X2), std::max(line.Y1, line.Y2)))
                                  .adjusted(-LinePen, -LinePen, LinePen, LinePen);
        if (around.intersects(area))
            return true;
    }
    return false;
}

int TChartPicture::BoxAt(QPointF point) const
{
    // Uses the bare box, not its reach, so a click on an arrow selects nothing. Boxes do not
    // overlap, so the first hit is the only one.
    for (std::size_t b = 0; b < chart_.Boxes.size(); ++b)
        if (BoxRect(int(b)).contains(point))
            return int(b);
    return -1;
}

QString TChartPicture::NumberText(const TChartPerson &person)
{
    return QStringLiteral("№ %1").arg(QString::fromStdString(person.Number));
}

QString TChartPicture::ReferenceText(const TChartPerson &person)
{
    return QStringLiteral("см. № %1").arg(QString::fromStdString(person.Number));
}

const QImage &TChartPicture::Thumbnail(int person) const
{
    auto found = thumbnails_.find(person);
    // A null image is cached too, so a card without a photo is not looked up again on every
    // repaint.
    if (found == thumbnails_.end()) {
        const std::string folder = CardFolderPath(storagePath_, chart_.People[std::size_t(person)].Identifier);
        QImage image;
        // Without a storage path or a folder for the card, no file is read and the thumbnail stays
        // null.
        if (!folder.empty() && !storagePath_.empty())
            image = LoadThumbnail(Utf8(folder + "/photo_small.jpg"), QSize(128, 128));
        found = thumbnails_.insert(person, image);
    }
    return *found;
}

void TChartPicture::Paint(QPainter &painter, const QRectF &exposed, int selected) const
{
    // A null rectangle means the whole chart, as for files and printing. The ground is clipped to
    // the chart so that an exposed area larger than the chart stays unpainted outside it.
    const QRectF area = exposed.isNull() ? Bounds() : exposed;
    painter.fillRect(area.intersected(Bounds()), Qt::white);
    // Lines are drawn in full on every paint, before the boxes, so that boxes cover any line ends
    // beneath them.
    PaintLines(painter);
    for (std::size_t b = 0; b < chart_.Boxes.size(); ++b)
        if (exposed.isNull() || BoxReach(int(b)).intersects(exposed))
            PaintBox(painter, int(b), int(b) == selected);
}

void TChartPicture::PaintLines(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Parent lines go first, so a spouse line that crosses one stays on top. Each kind is built as
    // one path, so it takes a single draw call.
    for (const TChartLineKind kind : {TChartLineKind::Parents, TChartLineKind::Spouses}) {
        QPainterPath path;
        for (const TChartLine &line : chart_.Lines)
            if (line.Kind == kind) {
                path.moveTo(line.X1, line.Y1);
                path.lineTo(line.X2, line.Y2);
            }
        QPen pen(kind == TChartLineKind::Parents ? QColor(0x55, 0x55, 0x55) : QColor(0xa0, 0x40, 0x40), 1.2);
        // Width 2 is the widest pen, which is why LinePen is 1.
        if (kind == TChartLineKind::Spouses)
            pen.setWidthF(2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void TChartPicture::PaintBox(QPainter &painter, int index, bool selected) const
{
    const TChartBox &box = chart_.Boxes[std::size_t(index)];
    const TChartPerson &person = chart_.People[std::size_t(box.Person)];
    const QRectF rect(box.X, box.Y, box.Width, box.Height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    QPen border(selected ? QColor(0x20, 0x60, 0xd0) : QColor(0x60, 0x60, 0x60), selected ? 2.5 : 1);
    // A dashed border marks both a reference box and a person whose card is blank.
    if (box.Reference || person.Missing)
        border.setStyle(Qt::DashLine);
    painter.setPen(border);
    painter.setBrush(box.Reference ? QColor(0xfa, 0xfa, 0xf6) : Fill(person));
    // Inset by half a pixel so that the 1 px border lies fully inside the box rectangle.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), Radius, Radius);

    // A small arrow where relatives are left out by the generations limit.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x60, 0x60, 0x60));
    const double cx = rect.center().x();
    // Each triangle is 12 wide. Its base sits 2 px off the box edge and its tip ArrowReach away,
    // so the whole arrow lies within BoxReach.
    if (box.MoreAbove)
        painter.drawPolygon(QPolygonF({QPointF(cx - 6, rect.top() - 2), QPointF(cx + 6, rect.top() - 2),
                                       QPointF(cx, rect.top() - ArrowReach)}));
    if (box.MoreBelow)
        painter.drawPolygon(QPolygonF({QPointF(cx - 6, rect.bottom() + 2), QPointF(cx + 6, rect.bottom() + 2),
                                       QPointF(cx, rect.bottom() + ArrowReach)}));

    painter.setPen(QColor(0x10, 0x10, 0x10));
    const QString surname = Utf8(person.Surname);
    const QString given = Utf8(person.GivenNames);
    // A reference box has two half-height lines: the name, then the bold "см. № N" that points to
    // the person's full box.
    if (box.Reference) {
        // A missing surname or given name drops the space as well.
        const QString name = surname.isEmpty() ? given : given.isEmpty() ? surname : surname + QLatin1Char(' ') + given;
        const QRectF inner = rect.adjusted(Padding, 2, -Padding, -2);
        const double half = inner.height() / 2;
        DrawLine(painter, QRectF(inner.left(), inner.top(), inner.width(), half), name, SmallSize, false,
                 Qt::AlignHCenter);
        DrawLine(painter, QRectF(inner.left(), inner.top() + half, inner.width(), half), ReferenceText(person),
                 SmallSize, true, Qt::AlignHCenter);
        painter.restore();
        return;
    }

    QRectF inner = rect.adjusted(Padding, 3, -Padding, -3);
    const QImage &thumbnail = Thumbnail(box.Person);
    // The photo is scaled to fit a ThumbnailWidth-wide frame and centred vertically. The text then
    // starts ThumbnailWidth + Padding (47) further right.
    if (!thumbnail.isNull()) {
        const QRectF frame(inner.left(), inner.top() + 1, ThumbnailWidth, inner.height() - 2);
        const QSizeF fit = QSizeF(thumbnail.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.left(), frame.center().y() - fit.height() / 2, fit.width(), fit.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, thumbnail);
        inner.setLeft(inner.left() + ThumbnailWidth + Padding);
    }
    // Three lines: surname (with the box's number at the right), given names, dates.
    const double line = inner.height() / 3;
    const QString number = NumberText(person);
    // Measured at the size it is drawn, plus 4 px of slack. The surname's width is reduced by this
    // amount so that it never runs under the number.
    const double numberWidth = QFontMetricsF(ChartFont(SmallSize - 1)).horizontalAdvance(number) + 4;
    painter.setPen(QColor(0x70, 0x70, 0x70));
    DrawLine(painter, QRectF(inner.right() - numberWidth, inner.top(), numberWidth, line), number, SmallSize - 1,
             false, Qt::AlignRight);
    painter.setPen(QColor(0x10, 0x10, 0x10));
    // The surname is bold at NameSize and shares the first third of the box with the number.
    DrawLine(painter, QRectF(inner.left(), inner.top(), inner.width() - numberWidth, line), surname, NameSize, true);
    DrawLine(painter, QRectF(inner.left(), inner.top() + line, inner.width(), line), given, NameSize, false);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    // The dates use the smaller size, like the number. An empty dates text draws nothing.
    DrawLine(painter, QRectF(inner.left(), inner.top() + 2 * line, inner.width(), line), Utf8(person.Dates),
             SmallSize, false);
    painter.restore();
}
