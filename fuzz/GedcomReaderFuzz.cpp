// A GEDCOM file of any bytes: reading either refuses it with TGedcomError or
// gives a tree whose every node lies inside it, and mapping that tree to
// cards never fails: no crash, no hang, no card its own ancestor, and every
// link names a card of the result.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gedcom/GedcomImport.h"
#include "store/CardFolders.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    gedcom::TReadOptions options;
    options.MaxLines = 100'000;
    try {
        const gedcom::TGedcomDocument document = gedcom::ReadGedcomBytes(bytes, options);
        for (const gedcom::TNode &node : document.Nodes) {
            Check(node.Level >= 0 && node.Level <= 99);
            Check(node.FirstChild < static_cast<std::int32_t>(document.Nodes.size()));
            Check(node.NextSibling < static_cast<std::int32_t>(document.Nodes.size()));
        }
        gedcom::TImportData data = gedcom::MapGedcom(document);
        const auto count = static_cast<std::int32_t>(data.Cards.size());
        for (const gedcom::TImportedCard &card : data.Cards) {
            Check(card.Father < count && card.Mother < count);
            for (std::int32_t s : card.Spouses)
                Check(s >= 0 && s < count);
            for (std::int32_t c : card.Children)
                Check(c >= 0 && c < count);
        }
        // No one is their own ancestor.
        for (std::int32_t start = 0; start < count; ++start) {
            std::int32_t steps = 0;
            for (std::int32_t p = data.Cards[start].Father; p >= 0 && steps <= count; p = data.Cards[p].Father, ++steps)
                Check(p != start);
        }
        gedcom::TImportOptions naming;
        gedcom::NameCards(data.Cards, naming);
        for (const gedcom::TImportedCard &card : data.Cards) {
            Check(IsCardIdentifier(card.Record.Identifier) && !card.Record.Identifier.empty());
            Check(card.Record.Identifier.find('/') == std::string::npos);
        }
        gedcom::ReportText(data.Report);
    } catch (const gedcom::TGedcomError &) {
        // Refused as a whole: not GEDCOM, or too large.
    }
    return 0;
}
