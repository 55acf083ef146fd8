// A report written to a file: ODT (editable, headings and real footnotes),
// PDF (vector text with its fonts embedded) or HTML (one page, its photos
// inside). Files are written whole or not at all.
#pragma once

#include "reports/logic/ReportDocument.h"
#include "reports/logic/Rospis.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TReportFormat { Odt, Pdf, Html };

// "odt", "pdf", "html" (any case); nothing for another name.
std::optional<TReportFormat> ReportFormatNamed(std::string_view name);
// The file name extension, without the dot.
const char *ReportFormatExtension(TReportFormat format);

// Empty on success, else a Russian sentence for the user.
QString WriteReport(const TReportDocument &document, TReportFormat format, const QString &path);

// The listing options ask for, of the person of the storage folder, written
// into path: the number of people listed. Throws TStoreError (Russian) when
// the person has no card or the file cannot be written.
std::size_t WriteRospisFile(const std::string &storagePath, const std::string &person, const TRospisOptions &options,
                            TReportFormat format, const QString &path);
