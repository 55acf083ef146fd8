// Writing cards out as GEDCOM 5.5.1, GEDCOM 7.0 or GEDZIP (a zip archive with
// a GEDCOM 7.0 file and the photos and documents it names). No Qt.
//
// Mapping, chosen so that importing the file again gives the same cards:
// - every name variant (the Name, Surname and Patronymic fields are comma text,
//   earliest first) is one NAME structure: the first of TYPE birth, later ones
//   married (a woman's later surname) or aka. The patronymic is written in the
//   given names of the NAME value and as _PATN; GIVN, SURN and _PATN appear
//   only where the card has that variant of the field.
// - dates DD.MM.YYYY with zeros for unknown parts become a year, a month and
//   year, or a full date; a date GEDCOM cannot hold (a day without a year)
//   is written as a date phrase and counted in the report.
// - the comment is a NOTE starting with "Комментарий: "; the biography is
//   one NOTE, line for line (CONT), so that it reads back the same.
// - the photo, its thumbnail and the documents are OBJE/FILE with paths
//   relative to the GEDCOM file (<storage>/<card>/photo.jpg, ...) or, in a
//   GEDZIP archive, to its root (<card>/photo.jpg, <card>/documents/<name>).
// - cards are written in the natural order of their identifiers, so that an
//   import that names folders in file order gives the same names again.
// - a FAM record for each distinct (father, mother) pair named by the
//   children, and for each pair of spouses without children; children keep
//   their parents' order, and each person's FAMS order gives back both the
//   spouse list and the children list (children of one couple stay together:
//   a list that interleaves two marriages comes back grouped).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gedcom {

enum class TGedcomFormat {
    Gedcom551,  // UTF-8, lines of at most 255 bytes
    Gedcom70,
    Gedzip,     // GEDCOM 7.0 with its media in one zip archive
};

// "5.5.1", "7" (or "7.0"), "gdz"; nothing for any other name.
std::optional<TGedcomFormat> GedcomFormatByName(std::string_view name);

enum class TExportScope {
    All,          // every card of the storage folder
    Ancestors,    // the root card, its parents, their parents, ...
    Descendants,  // the root card, its children, their children, ...
};

struct TExportOptions {
    TGedcomFormat Format = TGedcomFormat::Gedcom551;
    TExportScope Scope = TExportScope::All;
    std::string Root;  // the card identifier the ancestors or descendants are of
};

struct TExportReport {
    std::size_t People = 0;
    std::size_t Families = 0;
    std::size_t MediaFiles = 0;    // photos and documents named by the file
    std::size_t InexactDates = 0;  // card dates GEDCOM cannot hold as they are
};

// Called now and then with the cards read so far and the cards to read;
// returning false cancels the export.
using TExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

// A failure: what() is one Russian sentence for the user.
class TExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when the progress callback asked to stop; nothing was written.
class TExportCancelled : public TExportError {
public:
    TExportCancelled();
};

// Writes the cards into the file, atomically: a failure or a cancel leaves
// whatever was at the path before. Throws TExportError (a missing storage
// folder or root card, a file that cannot be written) and TExportCancelled.
TExportReport ExportGedcom(const std::string &storagePath, const std::string &filePath,
                           const TExportOptions &options, const TExportProgress &progress = {});

// Exposed for tests: the lines of one text value (a NOTE, for instance) as
// the writer puts them, line ends excluded, in the form of the format
// (CONC for 5.5.1 lines that would pass 255 bytes, CONT for line breaks).
std::vector<std::string> GedcomTextLines(TGedcomFormat format, int level, std::string_view tag,
                                         std::string_view text);

}  // namespace gedcom
