/*
 * Builds the report model: a block collects runs of text, links and footnotes, each adder
 * returning the block so calls can be chained, and the document hands out each new block for
 * filling.
 */
#include "reports/logic/ReportDocument.h"

#include <utility>

TReportBlock &TReportBlock::Add(std::string text, bool bold)
{
    // An empty text adds no run, so Add with no text leaves a block with no runs.
    if (!text.empty()) {
        TReportRun run;
        run.Text = std::move(text);
        run.Bold = bold;
        Runs.push_back(std::move(run));
    }
    return *this;
}

TReportBlock &TReportBlock::AddLink(std::string text, std::string anchor)
{
    TReportRun run;
    run.Text = std::move(text);
    run.Link = std::move(anchor);
    Runs.push_back(std::move(run));
    return *this;
}

TReportBlock &TReportBlock::AddNote(std::string note)
{
    if (!note.empty()) {
        TReportRun run;
        run.Note = std::move(note);
        Runs.push_back(std::move(run));
    }
    return *this;
}

// Notes are skipped because their Text is unused and their content is printed elsewhere.
std::string TReportBlock::Text() const
{
    std::string text;
    for (const TReportRun &run : Runs)
        if (run.Note.empty())
            text += run.Text;
    return text;
}

// The reference points into Blocks and is valid only until the next block is added.
TReportBlock &TReportDocument::Add(TReportBlockKind kind, std::string text)
{
    TReportBlock &block = Blocks.emplace_back();
    block.Kind = kind;
    block.Add(std::move(text));
    return block;
}
