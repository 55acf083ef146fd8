// A person.ini of any bytes: reading never fails, and read -> write -> read
// gives the same record (read -> write is exact where the code page holds
// every character; a second write changes nothing at all).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Check.h"
#include "store/CardStore.h"
#include "store/Transaction.h"
#include "store/StoreInternal.h"

namespace {

TPersonRecord Parse(std::string_view text)
{
    TPersonRecord record;
    record.Identifier = "card";
    store_detail::ParsePersonText(text, record, TPersonFields::All);
    return record;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const TPersonRecord first = Parse(text);

    // The fields a list of cards shows are read the same by the short read.
    TPersonRecord shown;
    shown.Identifier = "card";
    store_detail::ParsePersonText(text, shown, TPersonFields::Shown);
    Check(shown.Name == first.Name && shown.Surname == first.Surname && shown.Patronymic == first.Patronymic &&
          shown.Birthday == first.Birthday && shown.Obit == first.Obit && shown.Sex == first.Sex &&
          shown.BirthdayDate == first.BirthdayDate && shown.ObitDate == first.ObitDate);
    // The read for links gives every field but the comment.
    TPersonRecord links;
    links.Identifier = "card";
    store_detail::ParsePersonText(text, links, TPersonFields::AllButComment);
    links.Comment = first.Comment;
    Check(links == first);

    const std::string written = PersonFileText(text, first);
    const TPersonRecord second = Parse(written);
    std::string lost;
    AppendLostCharacters(lost, first);
    if (lost.empty())
        Check(second == first);
    const std::string rewritten = PersonFileText(written, second);
    Check(rewritten == written);
    Check(Parse(rewritten) == second);
    Check(!written.starts_with("\xEF\xBB\xBF"));
    return 0;
}
