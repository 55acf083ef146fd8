// The tree text file: one line per node in pre-order, as many TABs as the
// node's level, the node's text, CR LF; UTF-8 without a byte order mark.
//
// The file is written from the tree as the window holds it: nodes already
// built are written as they are (an edited node with its new text), the rest
// is walked without building it, reading each card once. A collapsed tree can
// have billions of lines, so its size is counted first, from one count per
// card; above a limit the caller may choose the compact form, in which a card
// whose branch was already written earlier in the file is written again as
// its line with " (см. выше)" and without its branch.
#pragma once

#include "trees/logic/FamilyTree.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The tree window writes the full tree up to this many lines.
inline constexpr std::uint64_t TreeFileLineLimit = 1'000'000;

inline constexpr std::string_view SeeAboveSuffix = " (см. выше)";

enum class TTreeFileForm { Full, Compact };

// A wide count saturates instead of wrapping (a collapsed pedigree doubles per generation).
__extension__ typedef unsigned __int128 TTreeLineCount;

struct TTreeSize {
    TTreeLineCount Lines = 0;
    // False when the tree has more lines than could be counted: Lines is then
    // a lower bound, and above the limit the count was asked for.
    bool Exact = true;
};

// "4 123 456 789": digits in groups of three, separated by no-break spaces.
std::string FormatLineCount(TTreeLineCount lines);

// Progress while writing: lines written so far and the number expected.
// Returning false abandons the file (nothing is written).
using TTreeProgress = std::function<bool(std::uint64_t written, std::uint64_t total)>;

// Reads the cards the unbuilt part of the tree reaches (each once) and keeps
// them for counting and writing, so one instance serves one save.
class TTreeTextWriter {
public:
    explicit TTreeTextWriter(const TFamilyTree &tree);
    ~TTreeTextWriter();
    TTreeTextWriter(const TTreeTextWriter &) = delete;
    TTreeTextWriter &operator=(const TTreeTextWriter &) = delete;

    // The number of lines of the full file, without building the tree.
    // Counting stops being exact only for cycles whose walk alone would pass
    // limit lines; the result then says "more than limit".
    TTreeSize FullSize(std::uint64_t limit);
    // The number of lines of the compact file.
    std::uint64_t CompactLines();

    // Calls line for every line of the file, in order (level, text without TABs).
    // Stops early and returns false when line returns false.
    bool WalkLines(TTreeFileForm form, const std::function<bool(int level, std::string_view text)> &line);

    // Writes the file atomically (an existing file is replaced only when the
    // whole new one is on disk). False when progress abandoned it. Throws
    // TStoreError when the file cannot be written.
    bool WriteFile(const std::string &path, TTreeFileForm form, const TTreeProgress &progress = {});

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The question asked before a tree of more than lineLimit lines is written in
// the compact form: how large the full tree would be, and what compact means.
std::string CompactTreeQuestion(const TTreeSize &fullSize, std::uint64_t lineLimit);

// The tree window's save: full when the tree has at most lineLimit lines;
// otherwise chooseCompact is asked (with the full size) and the compact form
// is written on true, nothing on false. Returns whether a file was written.
bool SaveTreeFile(const TFamilyTree &tree, const std::string &path, std::uint64_t lineLimit,
                  const std::function<bool(const TTreeSize &fullSize)> &chooseCompact,
                  const TTreeProgress &progress = {});
