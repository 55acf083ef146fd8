// A details.txt of any bytes: reading never fails, and what a read gives is
// written so that reading and writing it again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Check.h"
#include "store/CardDetails.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    TDetailsReadReport report;
    const TCardDetails first = ParseCardDetails(text, &report);
    const std::string written = CardDetailsText(first);
    TDetailsReadReport again;
    const TCardDetails second = ParseCardDetails(written, &again);
    Check(second == first);
    Check(CardDetailsText(second) == written);
    Check(!written.starts_with("\xEF\xBB\xBF"));

    // Every value survives the escaping exactly.
    Check(UnescapeDetailsValue(EscapeDetailsValue(text)) == text);
    return 0;
}
