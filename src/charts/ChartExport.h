// Writing a chart to SVG, PDF and PNG files, and printing it. Files are
// written whole or not at all (a failed export leaves an older file of the
// name as it was). Each returns an empty text on success, else a Russian
// sentence for the user.
#pragma once

#include "charts/ChartPicture.h"

#include <QSize>
#include <QString>

class QPagedPaintDevice;

QString ExportChartSvg(const TChartPicture &picture, const QString &path);
// One page the size of the chart, or A4 sheets at the chart's natural size
// (1 unit = 1/96 inch), left to right and top to bottom.
QString ExportChartPdf(const TChartPicture &picture, const QString &path, bool a4Sheets);
// The image is the chart's size times scale, rounded up.
QSize ChartPngSize(const TChartPicture &picture, double scale);
QString ExportChartPng(const TChartPicture &picture, const QString &path, double scale);

// The chart over the pages of device at its natural size; one page when it
// fits, else as many as it needs. Returns the number of pages.
int PaintChartPages(const TChartPicture &picture, QPagedPaintDevice &device, int resolution);

// The largest PNG written, in pixels.
inline constexpr qint64 MaxPngPixels = 200'000'000;
