// A report as plain text blocks, written out as ODT, HTML or PDF: one model,
// so that every format says the same. No Qt here.
#pragma once

#include <string>
#include <vector>

struct TReportRun {
    std::string Text;
    bool Bold = false;
    std::string Anchor;  // a place other runs link to
    std::string Link;    // the anchor this run points at
    // A footnote at this place (the run's Text is not used): its text.
    std::string Note;
};

enum class TReportBlockKind {
    Title,
    Heading,    // a колено
    Paragraph,
    Picture,    // Picture is a file path
};

struct TReportBlock {
    TReportBlockKind Kind = TReportBlockKind::Paragraph;
    std::vector<TReportRun> Runs;
    std::string Picture;

    TReportBlock &Add(std::string text, bool bold = false);
    TReportBlock &AddLink(std::string text, std::string anchor);
    TReportBlock &AddNote(std::string note);
    // The text of the runs, footnotes left out.
    std::string Text() const;
};

struct TReportDocument {
    std::string Title;
    std::vector<TReportBlock> Blocks;

    TReportBlock &Add(TReportBlockKind kind, std::string text = {});
};
