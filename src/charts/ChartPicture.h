// Drawing a laid out chart with a QPainter: the same code paints the window,
// the SVG, PDF and PNG files and the printed pages, so they all look alike.
// Texts are drawn as text, so they stay text in SVG and PDF.
#pragma once

#include "charts/logic/ChartLayout.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <string>

class QPainter;

class TChartPicture {
public:
    TChartPicture() = default;
    TChartPicture(TChart chart, std::string storagePath);

    const TChart &Chart() const { return chart_; }
    const std::string &StoragePath() const { return storagePath_; }
    QRectF Bounds() const { return QRectF(0, 0, chart_.Width, chart_.Height); }
    QRectF BoxRect(int box) const;
    // The box at a point of the chart; -1 for none.
    int BoxAt(QPointF point) const;
    // Whether anything of the chart (a box, its arrows, a line) is drawn within the rectangle.
    bool Meets(const QRectF &area) const;

    // Everything that meets the rectangle (all of it for a null one), on a
    // white ground; selected is a box drawn highlighted (-1 for none).
    void Paint(QPainter &painter, const QRectF &exposed = {}, int selected = -1) const;
    void PaintLines(QPainter &painter) const;
    void PaintBox(QPainter &painter, int box, bool selected = false) const;

    // The texts a full box shows, as drawn (for tests and tool tips).
    static QString NumberText(const TChartPerson &person);
    static QString ReferenceText(const TChartPerson &person);

private:
    // The box with the arrows drawn above and below it.
    QRectF BoxReach(int box) const;
    // The card's photo_small.jpg, read on first use; null when it has none.
    const QImage &Thumbnail(int person) const;

    TChart chart_;
    std::string storagePath_;
    mutable QHash<int, QImage> thumbnails_;
};
