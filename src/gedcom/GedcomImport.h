// GEDCOM to cards: people become card records with their biographies (what a
// card cannot hold, as readable text), families become links on both sides;
// the cards are written as a new storage folder built beside the target and
// renamed into place, so a cancel, an error or a crash leaves no half storage.
#pragma once

#include "gedcom/GedcomReader.h"
#include "store/CardDate.h"
#include "store/CardDetails.h"
#include "store/CardStore.h"
#include "store/Options.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gedcom {

// A file an OBJE names, and where it goes in the card folder.
struct TMediaFile {
    std::string Source;  // the FILE value as written
    std::string Target;  // "photo.jpg", "photo_small.jpg" or "documents/<name>"
    std::size_t Line = 0;
    int Picture = 0;     // a JPEG that can be the photo: 1, or 2 when marked as the person's picture
};

struct TImportedCard {
    TPersonRecord Record;  // the links are filled in once folder names are known
    std::string Xref;
    std::size_t Line = 0;
    std::int32_t Father = -1;  // indices of other cards
    std::int32_t Mother = -1;
    std::vector<std::int32_t> Spouses;
    std::vector<std::int32_t> Children;
    std::string Biography;  // UTF-8 with CR LF; empty for no biography.txt
    std::vector<TMediaFile> Files;
    // Events, citations and sources (details.txt). Until NameCards the card
    // links in it are marks of card indices (ImportedCardMark).
    TCardDetails Details;
};

// The mark a card link of TImportedCard::Details holds for the card of that
// index until NameCards puts the card's folder name in its place.
std::string ImportedCardMark(std::int32_t card);
// The card index a link marks; -1 for a link that is no mark.
std::int32_t MarkedCard(std::string_view link);

struct TImportReport {
    std::string Charset;  // what the file was read as
    std::string Version;  // the header's GEDCOM version
    std::size_t People = 0;
    std::size_t Families = 0;
    std::size_t PeopleWithSection = 0;   // people whose biography got lines from the file
    std::size_t Events = 0;              // events and attributes on the cards (a couple's counted once)
    std::size_t Citations = 0;           // citations of sources (a couple's counted once)
    std::size_t InexactDates = 0;        // birth and death dates the card holds only as their text
    std::size_t Respelled = 0;           // people whose names hold nearest letters
    std::size_t OtherRecords = 0;        // records no person or family refers to
    std::size_t FilesCopied = 0;
    std::vector<TIssue> Issues;          // warnings, with line numbers
    std::vector<std::size_t> SkippedLines;
};

struct TImportData {
    std::vector<TImportedCard> Cards;
    TImportReport Report;
};

// People and families of the document as cards (no identifiers yet).
TImportData MapGedcom(const TGedcomDocument &document);

struct TImportOptions {
    TReadOptions Read;
    // Folder names from the options' template, made unique; or, for tools and
    // tests, from the GEDCOM cross references ("I1").
    std::string Template{DefaultTemplate};
    bool XrefFolderNames = false;
    // Called while cards are written; returning false cancels the import.
    std::function<bool(std::size_t done, std::size_t total)> Progress;
    // Makes the thumbnail of a photo the file gave without one (the photo's
    // path in the new card folder, the thumbnail's); the pictures are the
    // windows' business, so without it a card keeps its photo alone.
    std::function<void(const std::string &photo, const std::string &thumbnail)> MakeThumbnail;
};

// Gives every card its folder name and fills the links with them.
void NameCards(std::vector<TImportedCard> &cards, const TImportOptions &options);

// A storage folder that cannot take the import, a file that cannot be read,
// a failed write. what() is one Russian sentence.
class TImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class TImportCancelled : public TImportError {
public:
    TImportCancelled() : TImportError("Импорт отменён.") {}
};

// Throws TImportError when the folder exists and is not an empty folder.
void CheckImportTarget(const std::string &storagePath);

// Makes a new storage folder (a missing or empty one): fill writes it as a
// hidden folder beside the target (given open, and by its path), which then
// takes the target's place whole; on an exception nothing is left behind.
// kind names the hidden folder: ".<name>.<kind>-XXXXXX".
void BuildStorageFolder(const std::string &storagePath, const std::string &kind,
                        const std::function<void(int folder, const std::string &temporary)> &fill);

// Reads the file (GEDCOM, or a GEDZIP archive) and makes the storage folder
// (a new one, or an empty one that exists). Throws TImportError (TImportCancelled when cancelled) or
// TGedcomError; then nothing is left behind.
TImportReport ImportGedcom(const std::string &gedcomPath, const std::string &storagePath,
                           const TImportOptions &options = {});

// Writes the named cards as the storage folder, files of OBJE taken relative
// to sourceFolder, and only from inside it: a received file must not bring
// in the user's private files by an absolute path or a "..". What
// ImportGedcom does after reading.
void WriteImportedStorage(const std::vector<TImportedCard> &cards, const std::string &storagePath,
                          const std::string &sourceFolder, const TImportOptions &options, TImportReport &report);

// What became of a file a FILE value names.
enum class TMediaResult {
    Copied,
    Missing,  // no such file
    Outside,  // the value leads out of the GEDCOM file's folder (or out of the archive): never read
    NoRoom,   // it would leave too little room on the disk
};

// Puts the file a FILE value names into the card folder (dir, the file's
// name there, its whole path).
using TMediaSource = std::function<TMediaResult(const std::string &written, int dir, const std::string &name,
                                                const std::string &diskPath)>;
void WriteImportedStorage(const std::vector<TImportedCard> &cards, const std::string &storagePath,
                          const TImportOptions &options, TImportReport &report, const TMediaSource &media);

// The largest photo or document an import copies (a damaged archive may
// claim anything).
inline constexpr std::uint64_t MaxMediaFileSize = std::uint64_t(4) << 30;

// The report as lines of Russian text, each ended by "\n"; at most maxIssues
// findings are listed one by one.
std::string ReportText(const TImportReport &report, std::size_t maxIssues = SIZE_MAX);

}  // namespace gedcom
