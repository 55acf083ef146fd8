// Reading a GEDCOM 5.5 file (INDI with NAME, SEX, TITL, BIRT/DEAT DATE, FAMC,
// FAMS; FAM with HUSB, WIFE, CHIL) into card records, and writing them as a
// storage folder. Real genealogies for tests and benchmarks; header only, so
// that tests and benchmarks can convert without running a program.
#pragma once

#include "store/CardStore.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <istream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gedcom {

struct TIndividual {
    std::string Xref;
    std::string Given;
    std::string Surname;
    std::string Title;
    std::string Birth;  // GEDCOM date values
    std::string Death;
    char Sex = 0;
    std::vector<std::string> ChildOf;   // FAMC, in file order
    std::vector<std::string> SpouseIn;  // FAMS, in file order
};

struct TFamily {
    std::string Husband;
    std::string Wife;
    std::vector<std::string> Children;
};

inline std::string Trimmed(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    // Runs of blanks inside become one blank.
    std::string result;
    for (std::size_t i = b; i < e; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])) || !std::isspace(static_cast<unsigned char>(text[i - 1])))
            result.push_back(std::isspace(static_cast<unsigned char>(text[i])) ? ' ' : text[i]);
    return result;
}

inline std::string XrefName(std::string_view xref)
{
    std::string name = Trimmed(xref);
    if (name.size() >= 2 && name.front() == '@' && name.back() == '@')
        name = name.substr(1, name.size() - 2);
    return name;
}

// "24 MAY 1819", "JAN 1981", "1831", "ABT 1103/1105", "BEF  8 JUL 1337",
// "20 JUL": qualifiers dropped, the first year of a double year kept, what is
// not given stays unknown.
inline TCardDate CardDateOf(const std::string &value)
{
    static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::istringstream tokens(value);
    std::string token;
    unsigned day = 0, month = 0, year = 0, pendingNumber = 0;
    bool havePending = false;
    while (tokens >> token) {
        std::string upper = token;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        const auto m = std::find(std::begin(months), std::end(months), upper);
        if (m != std::end(months)) {
            month = static_cast<unsigned>(m - std::begin(months)) + 1;
            if (havePending)
                day = pendingNumber;
            havePending = false;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(upper[0]))) {
            const unsigned number = static_cast<unsigned>(std::stoul(upper.substr(0, upper.find('/'))));
            if (month != 0 || havePending) {
                year = number;
                break;
            }
            pendingNumber = number;
            havePending = true;
            continue;
        }
        if (month != 0 || havePending)
            break;  // "BET 1800 AND 1810": the first date only
    }
    if (havePending && month == 0)
        year = pendingNumber;
    return EncodeCardDate(year, month, day);
}

// Records with identifiers from the GEDCOM cross references ("I1"), links
// both ways: a card's father and mother come from its first FAMC family, and
// a parent lists exactly the children that name it, in the order of its FAMS
// families and their CHIL lines.
inline std::vector<TPersonRecord> ReadGedcom(std::istream &in)
{
    std::vector<TIndividual> people;
    std::map<std::string, TFamily> families;
    TIndividual *person = nullptr;
    TFamily *family = nullptr;
    std::string event;  // the level 1 tag a level 2 DATE belongs to
    std::vector<std::string> lines;
    // GEDCOM lines end with CR LF, LF, LF CR or CR alone (old Macintosh
    // files): every CR and LF ends a line, and empty lines are skipped below.
    std::string text;
    while (std::getline(in, text, '\n')) {
        std::istringstream pieces(text);
        std::string piece;
        while (std::getline(pieces, piece, '\r'))
            lines.push_back(std::move(piece));
    }
    for (const std::string &line : lines) {
        std::istringstream fields(line);
        int level = -1;
        std::string first;
        if (!(fields >> level >> first))
            continue;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest.front() == ' ')
            rest.erase(0, 1);
        if (level == 0) {
            person = nullptr;
            family = nullptr;
            const std::string tag = Trimmed(rest);
            if (tag == "INDI") {
                people.emplace_back();
                person = &people.back();
                person->Xref = XrefName(first);
            } else if (tag == "FAM") {
                family = &families[XrefName(first)];
            }
            continue;
        }
        std::string value = rest;
        const std::string tag = first;
        if (level == 1)
            event = tag;
        if (person) {
            if (level == 1 && tag == "NAME" && person->Given.empty() && person->Surname.empty()) {
                const std::size_t slash = value.find('/');
                person->Given = Trimmed(value.substr(0, slash));
                if (slash != std::string::npos) {
                    const std::size_t end = value.find('/', slash + 1);
                    person->Surname = Trimmed(value.substr(slash + 1, end == std::string::npos ? end : end - slash - 1));
                }
            } else if (level == 1 && tag == "SEX") {
                person->Sex = Trimmed(value).empty() ? 0 : Trimmed(value)[0];
            } else if (level == 1 && tag == "TITL" && person->Title.empty()) {
                person->Title = Trimmed(value);
            } else if (level == 1 && tag == "FAMC") {
                person->ChildOf.push_back(XrefName(value));
            } else if (level == 1 && tag == "FAMS") {
                person->SpouseIn.push_back(XrefName(value));
            } else if (level == 2 && tag == "DATE" && event == "BIRT" && person->Birth.empty()) {
                person->Birth = Trimmed(value);
            } else if (level == 2 && tag == "DATE" && event == "DEAT" && person->Death.empty()) {
                person->Death = Trimmed(value);
            }
        } else if (family && level == 1) {
            if (tag == "HUSB")
                family->Husband = XrefName(value);
            else if (tag == "WIFE")
                family->Wife = XrefName(value);
            else if (tag == "CHIL")
                family->Children.push_back(XrefName(value));
        }
    }

    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < people.size(); ++i)
        index.emplace(people[i].Xref, i);
    auto known = [&](const std::string &xref) { return index.count(xref) ? xref : std::string(); };

    std::vector<TPersonRecord> records(people.size());
    for (std::size_t i = 0; i < people.size(); ++i) {
        const TIndividual &p = people[i];
        TPersonRecord &r = records[i];
        r.Identifier = p.Xref;
        if (!p.Given.empty())
            r.Name = JoinNamesText({p.Given});
        if (!p.Surname.empty())
            r.Surname = JoinNamesText({p.Surname});
        r.Sex = p.Sex == 'M' ? 1 : p.Sex == 'F' ? 2 : 0;
        r.Birthday = CardDateOf(p.Birth);
        r.Obit = CardDateOf(p.Death);
        r.Comment = p.Title;
        if (!p.ChildOf.empty()) {
            if (auto f = families.find(p.ChildOf.front()); f != families.end()) {
                r.Father = known(f->second.Husband);
                r.Mother = known(f->second.Wife);
            }
        }
    }
    for (std::size_t i = 0; i < people.size(); ++i) {
        std::vector<std::string> children, spouses;
        for (const std::string &xref : people[i].SpouseIn) {
            auto f = families.find(xref);
            if (f == families.end())
                continue;
            const std::string other = f->second.Husband == people[i].Xref ? f->second.Wife : f->second.Husband;
            if (!known(other).empty() && std::find(spouses.begin(), spouses.end(), other) == spouses.end())
                spouses.push_back(other);
            for (const std::string &child : f->second.Children) {
                auto c = index.find(child);
                if (c == index.end() || std::find(children.begin(), children.end(), child) != children.end())
                    continue;
                const TPersonRecord &cr = records[c->second];
                if (cr.Father == people[i].Xref || cr.Mother == people[i].Xref)
                    children.push_back(child);
            }
        }
        records[i].Children = JoinList(children);
        records[i].Spouses = JoinList(spouses);
    }
    return records;
}

// Writes every record as a new card folder of the storage folder (created
// when missing). Throws when a card folder exists already or cannot be made.
inline void WriteStorage(const std::string &storagePath, const std::vector<TPersonRecord> &records)
{
    std::filesystem::create_directories(storagePath);
    for (const TPersonRecord &record : records) {
        if (!CreateCardFolder(storagePath, record.Identifier))
            throw std::runtime_error("cannot create the card folder " + record.Identifier);
        SavePerson(storagePath, record);
    }
}

}  // namespace gedcom
