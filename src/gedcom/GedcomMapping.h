// How a card and a GEDCOM individual correspond. The reader and the writers
// both follow this, so that cards -> GEDCOM -> cards gives the same cards.
//
// Names. Name, Surname and Patronymic hold their variants as comma text,
// earliest first (SplitNamesText / JoinNamesText of the store); the last one
// is the person's current name. Variant i of each field makes one NAME
// structure of the individual, a field with fewer variants repeating its last
// one. The first NAME of a file is the preferred name, so the writers put the
// last variant first and the others after it, earliest first; the reader
// takes the first NAME as the last variant, the others before it in the
// file's order (unless the first is typed birth or maiden: then the file's
// order is the card's), and drops a variant equal to the one before it:
//     1 NAME Анна Сергеевна /Иванова/
//     2 TYPE birth                 first variant; later ones "married" for a
//     2 GIVN Анна                  woman, "aka" otherwise (GEDCOM 7: BIRTH,
//     2 SURN Иванова               MARRIED, AKA)
//     2 _PATN Сергеевна
// The patronymic is written after the given names in the NAME value and as
// _PATN; the reader takes it from _PATN only (given names from GIVN, else from
// the NAME value before the surname, with the _PATN words removed).
//
// Comment. The card's comment is one NOTE whose text starts with
// CommentNotePrefix; the reader takes the first such NOTE of an individual as
// the comment, and the first TITL when there is none (titles are what older
// files hold as a short description); a TITL is a title event as well.
//
// Events. Events and attributes of the individual and of its families (a
// family's on both partners, each naming the other), ASSO, SOUR records with
// their REPO and CALN, and citations (PAGE, DATA.TEXT, QUAY, OBJE) are the
// card's details (CardDetails.h); the writers give them back as the same
// structures.
//
// Biography. Every other NOTE of the individual is biography text; several are
// joined by an empty line. What the card cannot hold (notes of families,
// addresses, original spellings, adoptive parents, ...) the reader writes
// below it, as lines of readable Russian text in one section:
//     <biography text, CR LF line ends>
//     ===== Из GEDCOM =====
//     Рождение, место: Москва
//     Занятие: кузнец
//     ===== конец сведений из GEDCOM =====
// Each line is "label: value", ended by CR LF. The writers put biography.txt
// back as one NOTE, section included, line for line (CONT), so a re-import
// gives the same text; a reader that meets the section in a NOTE adds below
// it only lines it does not hold yet, so nothing is doubled.
//
// Dates. The first BIRT and DEAT DATE of an individual are the card's birth
// and death dates with their calendar, qualifier, range and wording (see
// GedcomDate.h), kept in Birthday/Obit and beside them in BirthdayDate/
// ObitDate. Imports of before kept only the nearest card date and wrote the
// original into the section as "Дата рождения в файле: ..." or "Дата смерти
// в файле: ..."; such a line is taken up into the card (TakeUpEarlierDates)
// when the card is saved or its file imported again.
//
// Photo and documents (OBJE with FILE, paths relative to the GEDCOM file or
// to the root of a GEDZIP archive): a file named photo.jpg is the card's photo,
// photo_small.jpg its thumbnail, every other file a document; a person with no
// photo.jpg gets the first JPEG picture as the photo (the one marked primary
// or as a photo first). The writers lay them out as <card folder>/photo.jpg
// and <card folder>/documents/<name>, relative to the written file; the
// thumbnail is made again from the photo and never written. A FILE that is
// a web address (http:, mailto:, ...) or names a file that cannot be found is
// kept as a section line "Файл: <value>", and the writers give every such line
// back as an OBJE with that FILE (the line itself stays in the NOTE).
//
// Links. FAM records are made from each distinct (father, mother) pair of
// children and from spouses without children. The reader sets Father, Mother,
// Spouses and Children on both sides in the file's order (a person's FAMS
// order, then each family's CHIL order), keeping every marriage. A child's
// parents are those of its first FAMC family whose PEDI is birth or missing;
// other parents (adopted, foster, ...) go into the section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TPersonRecord;
enum class TEventKind : std::uint8_t;

namespace gedcom {

inline constexpr std::string_view PatronymicTag = "_PATN";
// What a GEDCOM 7 file declares the patronymic's tag to mean.
inline constexpr std::string_view PatronymicTagUri = "https://kinlore.github.io/gedcom/patronymic";
inline constexpr std::string_view CommentNotePrefix = "Комментарий: ";

inline constexpr std::string_view SectionBegin = "===== Из GEDCOM =====";
inline constexpr std::string_view SectionEnd = "===== конец сведений из GEDCOM =====";

// Labels of the lines about dates earlier imports held only approximately.
inline constexpr std::string_view BirthDateLabel = "Дата рождения в файле";
inline constexpr std::string_view DeathDateLabel = "Дата смерти в файле";
// Label of the line of a media link that is no file of the card.
inline constexpr std::string_view MediaLinkLabel = "Файл";
// Label of the line with a name's original spelling (letters Windows-1251
// cannot hold: the card holds the nearest ones).
inline constexpr std::string_view SpellingLabel = "Написание в файле";

// Roles of participants: GEDCOM 7's ROLE for a role the program names
// ("восприемник" -> GODP; OTHER for any other), and the program's name for
// a ROLE (the value itself when it has none).
std::string_view GedcomRole(std::string_view role);
std::string RoleName(std::string_view gedcomRole);

// The event whose lines the reader labels so in the section ("Крещение",
// "эмиграция": the first letter's case does not matter): its kind, and its
// tag when that is not the kind's own. False for a label of no event.
bool EventOfLabel(std::string_view label, TEventKind &kind, std::string &tag);

// A biography split at the section: the text before it (as it stands), the
// section's lines (without the markers and line ends) and the text after it.
struct TBiographyParts {
    std::string Before;
    std::vector<std::string> Lines;
    std::string After;
    bool HasSection = false;
};
TBiographyParts SplitBiography(std::string_view biography);

// Takes the lines of earlier imports that hold a card date's original
// ("Дата рождения в файле: ABT 1850") into the card's date, and out of the
// biography (the section goes when nothing else is left in it): each whose
// date the card still holds as that import stored it, and only while the card
// keeps nothing more of that date. True when anything was taken.
bool TakeUpEarlierDates(TPersonRecord &record, std::string &biography);

// Adds lines to the biography's section, skipping those it holds already;
// makes the section at the end when there is none (after a line break when
// the text does not end with one). Line ends are CR LF.
std::string AddToBiography(std::string_view biography, const std::vector<std::string> &lines);

// The values of the biography's media link lines, in their order.
std::vector<std::string> MediaLinks(std::string_view biography);

// True for a FILE value that names something on the web ("https://...",
// "mailto:..."): a URL scheme other than file:.
bool IsWebAddress(std::string_view value);

}  // namespace gedcom
