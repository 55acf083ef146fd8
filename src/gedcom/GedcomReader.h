// Reading a GEDCOM file (5.5, 5.5.1, 7.0) into a tree of lines: the bytes
// are decoded to UTF-8 (byte order mark, else the header's CHAR), lines are
// split at CR, LF, CR LF or LF CR, CONC and CONT are joined to their line.
// Nothing a file holds can crash it or make it read outside the file: a line
// it cannot read is skipped and noted with its number; only a file that is not
// GEDCOM at all (or too large to hold) is refused.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gedcom {

// A file that cannot be read as GEDCOM at all. what() is one Russian sentence.
class TGedcomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TReadOptions {
    // The code page of files whose header says ANSI (or names no character
    // set and is not UTF-8): a name iconv knows, such as "CP1252".
    std::string AnsiCodePage = "CP1251";
    // Refused beyond these: memory for the tree grows with them.
    std::size_t MaxFileSize = std::size_t(512) << 20;
    std::size_t MaxLines = 20'000'000;
};

// A finding with the number of the line it is about (1 for the first line;
// 0 when it is about the whole file).
struct TIssue {
    std::size_t Line = 0;
    std::string Text;
};

struct TNode {
    std::string_view Tag;
    std::string_view Xref;   // without the @ signs; empty when none
    std::string_view Value;  // CONC and CONT joined (CONT as "\n"), "@@" as "@"
    std::uint32_t Line = 0;
    std::int32_t Level = 0;
    std::int32_t FirstChild = -1;
    std::int32_t NextSibling = -1;
    std::int32_t LastChild = -1;
    std::int32_t Owned = -1;  // index of the joined value in the document
};

struct TGedcomDocument {
    // The file as UTF-8; nodes view into it (held apart so that moving the
    // document keeps the views valid).
    std::unique_ptr<std::string> Text = std::make_unique<std::string>();
    std::deque<std::string> OwnedValues;  // values joined from several lines
    std::vector<TNode> Nodes;
    std::vector<std::int32_t> Records;  // the level 0 nodes, in file order
    std::string Charset;  // the character set the file was read in
    // True when that is TReadOptions::AnsiCodePage: the file is 8-bit text
    // whose header names no code page, so only the user can tell which it is.
    bool ChosenCodePage = false;
    std::string Version;  // GEDC VERS of the header, as written
    std::vector<TIssue> Issues;
    std::vector<std::size_t> SkippedLines;  // numbers of the lines left out

    TGedcomDocument() = default;
    TGedcomDocument(const TGedcomDocument &) = delete;
    TGedcomDocument &operator=(const TGedcomDocument &) = delete;
    TGedcomDocument(TGedcomDocument &&) = default;
    TGedcomDocument &operator=(TGedcomDocument &&) = default;

    // The first child with the tag, or -1.
    std::int32_t Child(std::int32_t node, std::string_view tag) const;
    // The value of the first child with the tag ("" when there is none).
    std::string_view ChildValue(std::int32_t node, std::string_view tag) const;
};

// Calls f(index) for every child of node in file order.
template <typename F>
void ForEachChild(const TGedcomDocument &document, std::int32_t node, F &&f)
{
    for (std::int32_t c = document.Nodes[node].FirstChild; c >= 0; c = document.Nodes[c].NextSibling)
        f(c);
}

// The bytes as UTF-8, by the rules above; charset gets the name of the
// character set used. Ill-formed input becomes U+FFFD and is noted.
std::string DecodeGedcomBytes(std::string_view bytes, const TReadOptions &options, std::string &charset,
                              std::vector<TIssue> &issues, bool *chosenCodePage = nullptr);

// Throws TGedcomError for input that is not GEDCOM (no "0 HEAD" first) or
// too large.
TGedcomDocument ReadGedcomBytes(std::string_view bytes, const TReadOptions &options = {});
// The same for a file; throws TGedcomError also when it cannot be read.
TGedcomDocument ReadGedcomFile(const std::string &path, const TReadOptions &options = {});

// "%D0%98" -> the bytes: GEDCOM 7 writes FILE as a URI reference.
std::string PercentDecoded(std::string_view text);

// "@I1@" -> "I1"; "" when the value is not a pointer.
std::string_view PointerTarget(std::string_view value);

}  // namespace gedcom
