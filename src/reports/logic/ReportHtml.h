// A report document as one HTML page (UTF-8, readable on a phone), with its
// footnotes numbered at the end. No Qt here; the PDF is printed from it.
#pragma once

#include "reports/logic/ReportDocument.h"

#include <functional>
#include <string>
#include <string_view>

// The text with &, <, > and " written as entities.
std::string HtmlEscaped(std::string_view text);
void AppendHtmlEscaped(std::string &out, std::string_view text);

// What an img element's src says for a picture file of the document.
using THtmlPictureSource = std::function<std::string(const std::string &picture)>;

// The page for the document; pictures are left out without a source.
std::string ReportHtml(const TReportDocument &document, const THtmlPictureSource &pictureSource = {});
