#include "store/DisplayText.h"

#include "store/CardDate.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DateValue.h"

#include <algorithm>

namespace {

void AppendNameVariants(std::string &out, std::string_view field)
{
    // A variant holding a blank, a comma or a quote is stored quoted: the
    // quotes belong to the storage, not to the name.
    if (field.find('"') != std::string_view::npos) {
        out += NameListText(SplitNamesText(field));
        return;
    }
    const std::size_t first = field.find(',');
    if (first == std::string_view::npos) {
        out += field;
        return;
    }
    out += field.substr(field.rfind(',') + 1);
    out += " (";
    out += field.substr(0, first);
    out += ')';
}

}  // namespace

std::string SexName(std::int32_t sex)
{
    if (sex >= 0 && sex < static_cast<std::int32_t>(SexNames.size()))
        return std::string(SexNames[static_cast<std::size_t>(sex)]);
    return std::to_string(sex);
}

std::string NameVariantsText(std::string_view field)
{
    std::string text;
    AppendNameVariants(text, field);
    return text;
}

std::string NameListText(const std::vector<std::string> &entries)
{
    if (entries.empty())
        return std::string();
    if (entries.size() == 1)
        return entries.front();
    std::string text;
    text.reserve(entries.back().size() + entries.front().size() + 3);
    text += entries.back();
    text += " (";
    text += entries.front();
    text += ')';
    return text;
}

std::string PersonDisplayText(const TPersonRecord &record)
{
    std::string text;
    text.reserve(record.Surname.size() + record.Name.size() + record.Patronymic.size() + 32);
    AppendPersonDisplayText(text, record);
    return text;
}

void AppendPersonDisplayText(std::string &out, const TPersonRecord &record)
{
    const std::size_t start = out.size();
    for (const std::string *part : {&record.Surname, &record.Name, &record.Patronymic})
        if (!part->empty()) {
            AppendNameVariants(out, *part);
            out += ' ';
        }
    // A card without a name still says what it is, not an empty line.
    if (std::all_of(out.begin() + std::ptrdiff_t(start), out.end(), [](char c) { return c == ' '; })) {
        out.resize(start);
        out += NamelessPersonText;
        out += ' ';
    }
    if (record.Birthday != UnknownCardDate || !record.BirthdayDate.empty()) {
        AppendCardDateValueText(out, record.Birthday, record.BirthdayDate);
        out += ' ';
    }
    if (out.size() > start)
        out.pop_back();
}

bool ReadAsMissing(const std::string &storagePath, const std::string &identifier, const TPersonRecord &read)
{
    // A card folder's record bears the folder's name; a missing one's, a
    // fresh name from the clock.
    const std::string folder = CardFolderPath(storagePath, identifier);
    return folder.empty() || read.Identifier != std::string_view(folder).substr(folder.rfind('/') + 1);
}

std::string PersonDisplayName(const std::string &storagePath, const std::string &identifier)
{
    if (identifier.empty())
        return std::string(UnknownPersonText);
    TPersonRecord record;
    LoadPerson(identifier, storagePath, record, TPersonFields::Shown);
    // A link to a card that is not there is no nameless person: it shows nothing.
    return ReadAsMissing(storagePath, identifier, record) ? std::string() : PersonDisplayText(record);
}

namespace {

// The text with the case of its first letter changed (Latin and Russian
// letters; any other first character stays).
std::string FirstLetterIn(std::string_view text, bool capital)
{
    std::string out(text);
    if (out.empty())
        return out;
    const unsigned char a = static_cast<unsigned char>(out[0]);
    const unsigned char b = out.size() > 1 ? static_cast<unsigned char>(out[1]) : 0;
    const auto set = [&](unsigned char first, unsigned char second) {
        out[0] = static_cast<char>(first);
        out[1] = static_cast<char>(second);
    };
    if (capital) {
        if (a >= 'a' && a <= 'z')
            out[0] = static_cast<char>(a - 32);
        else if (a == 0xD0 && b >= 0xB0 && b <= 0xBF)  // а..п
            set(0xD0, b - 0x20);
        else if (a == 0xD1 && b >= 0x80 && b <= 0x8F)  // р..я
            set(0xD0, b + 0x20);
        else if (a == 0xD1 && b == 0x91)  // ё
            set(0xD0, 0x81);
    } else {
        if (a >= 'A' && a <= 'Z')
            out[0] = static_cast<char>(a + 32);
        else if (a == 0xD0 && b >= 0x90 && b <= 0x9F)  // А..П
            set(0xD0, b + 0x20);
        else if (a == 0xD0 && b >= 0xA0 && b <= 0xAF)  // Р..Я
            set(0xD1, b - 0x20);
        else if (a == 0xD0 && b == 0x81)  // Ё
            set(0xD1, 0x91);
    }
    return out;
}

}  // namespace

std::string CapitalizedFirst(std::string_view text) { return FirstLetterIn(text, true); }

std::string LowerFirst(std::string_view text) { return FirstLetterIn(text, false); }
