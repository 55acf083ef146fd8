// Names texts and card dates of any bytes: nothing fails, names survive a
// join and a split, and dates keep their form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/CommaText.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);

    // The names memo's lines, joined into a names value and split again.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    Check(SplitNamesText(JoinNamesText(lines)) == lines);
    const std::vector<std::string> items = SplitNamesText(text);
    Check(SplitNamesText(JoinNamesText(items)) == items);
    (void)SplitCommaText(text);
    (void)NameVariantsText(text);
    (void)NameListText(items);

    // A card date as a file may hold it.
    const TDecodedDate decoded = DecodeCardDate(text);
    const TCardDate encoded = EncodeCardDate(decoded.Year, decoded.Month, decoded.Day);
    Check(encoded.size() <= 10);
    const TDecodedDate again = DecodeCardDate(encoded);
    Check(again.Year == decoded.Year && again.Month == decoded.Month && again.Day == decoded.Day);
    Check(CompareCardDates(text, text) == 0);
    (void)CardDateText(text);
    const double days = CardDateToDate(text);
    if (days != 0)
        Check(DateToCardDate(days) == encoded);
    if (size >= sizeof(double)) {
        double any;
        std::memcpy(&any, data, sizeof any);
        Check(DateToCardDate(any).size() <= 10);
    }
    TPersonRecord record;
    record.Name = record.Surname = record.Patronymic = std::string(text);
    record.Birthday = std::string(text.substr(0, 10));
    (void)PersonDisplayText(record);

    // Dates as typed and in their text form: a value read gives its text back,
    // and a date the user typed keeps what it means through its text form.
    if (const auto value = ParseDateValue(text)) {
        Check(FormatDateValue(*value) == text);
        (void)DateValueText(*value);
        (void)DateInterval(*value);
        (void)DateSortKey(*value);
    }
    for (const int year : {0, 1918}) {
        const TDateTextResult typed = ParseDateText(text, TDateTextOptions{year});
        Check(typed.Value.has_value() != !typed.Error.empty());
        if (typed.Value) {
            Check(ParseDateValue(FormatDateValue(*typed.Value)) == typed.Value);
            (void)DateValueText(*typed.Value);
        }
    }
    return 0;
}
