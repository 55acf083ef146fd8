// Writing a chart to SVG, PDF and PNG files, and printing it. Files are
// written whole or not at all (a failed export leaves an older file of the
// name as it was). Each returns an empty text on success, else a Russian
// sentence for the user. A progress that answers false (the user cancelled)
// leaves no file either, and no sentence.
#pragma once

#include "charts/ChartPicture.h"
#include "store/ProgressReport.h"

#include <QSize>
#include <QString>

class QPagedPaintDevice;

QString ExportChartSvg(const TChartPicture &picture, const QString &path, const TProgressReport &progress = {});
// One page the size of the chart, or A4 sheets at the chart's natural size
// (1 unit = 1/96 inch), left to right and top to bottom.
QString ExportChartPdf(const TChartPicture &picture, const QString &path, bool a4Sheets,
                       const TProgressReport &progress = {});
// The image is the chart's size times scale, rounded up.
QSize ChartPngSize(const TChartPicture &picture, double scale);
QString ExportChartPng(const TChartPicture &picture, const QString &path, double scale,
                       const TProgressReport &progress = {});

// The chart over the pages of device at its natural size; one page when it
// fits, else a grid of sheets, each labelled with its row and column (see
// SheetLabel), those with nothing of the chart on them left out. Returns the
// number of pages; progress is told the pages painted, and stops the
// painting after a page.
int PaintChartPages(const TChartPicture &picture, QPagedPaintDevice &device, int resolution,
                    const TProgressReport &progress = {});

// What a sheet of several says of its place (row and column count from 0).
QString SheetLabel(int row, int column, int rows, int columns);

// The largest PNG written, in pixels.
inline constexpr qint64 MaxPngPixels = 200'000'000;
