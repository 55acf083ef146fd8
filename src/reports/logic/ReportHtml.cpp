/*
 * Turns a report document into one HTML page: a fixed head and style, then each block as h1, h2 or
 * p, pictures as img only when the source callback gives a path, and footnotes collected while the
 * runs are walked and listed at the end. All text goes through AppendHtmlEscaped, which replaces
 * four characters with entities and copies every other byte, so UTF-8 passes through unchanged.
 */
#include "reports/logic/ReportHtml.h"

#include <vector>

void AppendHtmlEscaped(std::string &out, std::string_view text)
{
    for (const char c : text) {
        // Every attribute this file writes is in double quotes, so a single quote needs no entity.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string HtmlEscaped(std::string_view text)
{
    std::string out;
    AppendHtmlEscaped(out, text);
    return out;
}

std::string ReportHtml(const TReportDocument &document, const THtmlPictureSource &pictureSource)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    AppendHtmlEscaped(html, document.Title);
    html += "</title>\n<style>\n"
            "body { font-family: serif; max-width: 50em; margin: 0 auto; padding: 0 1em; line-height: 1.4; }\n"
            "img { max-width: 100%; max-height: 12em; }\n"
            "sup a, a { text-decoration: none; }\n"
            "</style>\n</head>\n<body>\n";
    // Pointers into the document's runs, valid while the document lives; the n-th note met gets
    // number n.
    std::vector<const std::string *> notes;
    for (const TReportBlock &block : document.Blocks) {
        if (block.Kind == TReportBlockKind::Picture) {
            // With no callback, or a callback that returns an empty string, the picture block
            // writes nothing.
            const std::string source = pictureSource ? pictureSource(block.Picture) : std::string();
            if (!source.empty())
                html += "<p><img src=\"" + HtmlEscaped(source) + "\" alt=\"\"></p>\n";
            continue;
        }
        const char *tag = block.Kind == TReportBlockKind::Title     ? "h1"
                          : block.Kind == TReportBlockKind::Heading ? "h2"
                                                                    : "p";
        html += std::string("<") + tag + ">";
        for (const TReportRun &run : block.Runs) {
            if (!run.Note.empty()) {
                // Note n becomes a superscript with id rn linking to fn, and the list item fn
                // links back to rn; the third note gives r3 and f3.
                notes.push_back(&run.Note);
                const std::string number = std::to_string(notes.size());
                html += "<sup><a id=\"r" + number + "\" href=\"#f" + number + "\">" + number + "</a></sup>";
                continue;
            }
            // Tags open as span, a, b and close in reverse order, so they always nest properly.
            if (!run.Anchor.empty())
                html += "<span id=\"" + HtmlEscaped(run.Anchor) + "\">";
            if (!run.Link.empty())
                html += "<a href=\"#" + HtmlEscaped(run.Link) + "\">";
            if (run.Bold)
                html += "<b>";
            AppendHtmlEscaped(html, run.Text);
            if (run.Bold)
                html += "</b>";
            if (!run.Link.empty())
                html += "</a>";
            if (!run.Anchor.empty())
                html += "</span>";
        }
        html += std::string("</") + tag + ">\n";
    }
    // The section is written only when at least one note was seen.
    if (!notes.empty()) {
        html += "<h2>Примечания</h2>\n<ol>\n";
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            html += "<li id=\"f" + number + "\">";
            AppendHtmlEscaped(html, *notes[i]);
            html += " <a href=\"#r" + number + "\">↑</a></li>\n";
        }
        html += "</ol>\n";
    }
    html += "</body>\n</html>\n";
    return html;
}
