#include "list/logic/CardSearch.h"

#include "store/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Lower case of the letters names are written in; everything else as it is.
char32_t Lower(char32_t c)
{
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)  // Latin-1 capitals
        return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs, with a few exceptions
        if (c == 0x130)
            return 'i';
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c % 2 == 1) ? c + 1 : c;
        if (c == 0x178)
            return 0xFF;
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)  // Greek capitals
        return c + 0x20;
    if (c == 0x386)  // and those with an accent
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c == 0x401 || c == 0x451)  // Ё, ё: е
        return 0x435;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489))  // older Cyrillic: pairs
        return (c % 2 == 0) ? c + 1 : c;
    return c;
}

// Characters that separate words although they lie outside ASCII: Latin-1
// signs, general punctuation, symbols and CJK punctuation.
bool Separator(char32_t c)
{
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || c == 0xFEFF;
}

bool AsciiWordByte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

void AppendSearchFolded(std::string &out, std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++i;
            continue;
        }
        // Russian letters (U+0400..U+045F), nearly every other character of
        // a name, are two bytes that fold to two bytes: no decoding needed.
        if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1]);
            const char32_t letter = char32_t((c & 0x1F) << 6 | (next & 0x3F));
            if ((next & 0xC0) == 0x80 && letter <= 0x45F) {
                const char32_t lower = Lower(letter);
                out += char(0xC0 | (lower >> 6));
                out += char(0x80 | (lower & 0x3F));
                i += 2;
                continue;
            }
        }
        const TUtf8Char decoded = DecodeUtf8(text, i);
        if (!decoded.Valid) {
            out += char(c);
            ++i;
            continue;
        }
        if (Separator(decoded.CodePoint))
            out += ' ';
        else
            AppendUtf8(out, Lower(decoded.CodePoint));
        i += decoded.Length;
    }
}

std::string SearchFolded(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    AppendSearchFolded(folded, text);
    return folded;
}

std::vector<std::string> SearchWords(std::string_view typed)
{
    const std::string folded = SearchFolded(typed);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < folded.size()) {
        const auto blank = [&](std::size_t k) {
            const unsigned char c = static_cast<unsigned char>(folded[k]);
            return c == ' ' || (c >= '\t' && c <= '\r');
        };
        while (i < folded.size() && blank(i))
            ++i;
        const std::size_t start = i;
        while (i < folded.size() && !blank(i))
            ++i;
        if (i > start)
            words.emplace_back(folded.substr(start, i - start));
    }
    return words;
}

namespace {

// Whether the word occurs in the folded text at the start of a word (and,
// when whole, also ends one there).
bool StartsAWord(std::string_view folded, std::string_view word, bool whole)
{
    // memmem, not string_view::find: that one looks for the first byte and
    // compares from there, and in Cyrillic every other byte is the same lead byte.
    const char *const begin = folded.data();
    const char *const end = begin + folded.size();
    const auto boundary = [](unsigned char c) { return c < 0x80 && !AsciiWordByte(c); };
    for (const char *at = begin; at < end;) {
        const auto *hit = static_cast<const char *>(::memmem(at, std::size_t(end - at), word.data(), word.size()));
        if (!hit)
            return false;
        const char *after = hit + word.size();
        if ((hit == begin || boundary(static_cast<unsigned char>(hit[-1]))) &&
            (!whole || after == end || boundary(static_cast<unsigned char>(*after))))
            return true;
        at = hit + 1;
    }
    return false;
}

} // namespace

bool SearchMatches(std::string_view folded, const std::vector<TSearchTerm> &terms)
{
    for (const TSearchTerm &term : terms) {
        if (StartsAWord(folded, term.Word, false))
            continue;
        bool found = false;
        for (const std::string &variant : term.Variants)
            if ((found = StartsAWord(folded, variant, true)))
                break;
        if (!found)
            return false;
    }
    return true;
}

TSearchVariants::TSearchVariants(const TNameVariantGroups &groups)
{
    for (const std::vector<std::string> &group : groups) {
        std::vector<std::string> folded;
        for (const std::string &form : group) {
            std::string f = SearchFolded(form);
            if (!f.empty() && std::find(folded.begin(), folded.end(), f) == folded.end())
                folded.push_back(std::move(f));
        }
        // A form in several lines finds the forms of each.
        for (const std::string &form : folded) {
            std::vector<std::string> &others = others_[form];
            for (const std::string &other : folded)
                if (other != form && std::find(others.begin(), others.end(), other) == others.end())
                    others.push_back(other);
        }
    }
}

const std::vector<std::string> *TSearchVariants::Of(std::string_view folded) const
{
    const auto found = others_.find(std::string(folded));
    return found == others_.end() || found->second.empty() ? nullptr : &found->second;
}

const TSearchVariants &ProgramSearchVariants()
{
    static const TSearchVariants variants(NameVariantGroups());
    return variants;
}

std::vector<TSearchTerm> SearchTerms(std::string_view typed, const TSearchVariants &variants)
{
    std::vector<TSearchTerm> terms;
    for (std::string &word : SearchWords(typed)) {
        TSearchTerm term;
        if (const std::vector<std::string> *others = variants.Of(word))
            term.Variants = *others;
        term.Word = std::move(word);
        terms.push_back(std::move(term));
    }
    return terms;
}
