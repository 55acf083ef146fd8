#include "frames/logic/PersonSummary.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"

#include "store/DateValue.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

void AppendEvents(std::string &text, const TCardDetails &details)
{
    const std::vector<TEvent> &events = details.Events;
    const auto first = [&](TEventKind kind) {
        return std::find_if(events.begin(), events.end(), [&](const TEvent &e) { return e.Kind == kind; });
    };
    const auto birth = first(TEventKind::Birth);
    const auto death = first(TEventKind::Death);
    for (int i : EventsInDateOrder(events)) {
        const auto at = events.begin() + i;
        const TEvent &e = *at;
        const bool cardDate = at == birth || at == death;
        TEvent bare;
        bare.Kind = e.Kind;
        bare.Date = e.Date;
        if (cardDate && e == bare)
            continue;
        text += EventLineText(e) + "\r\n";
        for (const TCitation &c : e.Citations) {
            const std::string cited = CitationText(details, c);
            if (!cited.empty())
                text += "    Источник: " + cited + "\r\n";
        }
    }
}

}  // namespace

std::string EventLineText(const TEvent &e)
{
    std::string line = CapitalizedFirst(EventName(e)) + ":";
    std::string separator = " ";
    const auto part = [&](const std::string &value, const std::string &label = {}) {
        if (value.empty())
            return;
        line += separator + label + value;
        separator = "; ";
    };
    if (!IsUnknownDate(e.Date)) {
        line += separator + DateValueText(e.Date);
        separator = ", ";
    }
    part(e.Place);
    // An event's "Y" in GEDCOM says only that it took place, and the "N" some
    // files write ("DIV N") that it did not: neither is a text to show as it is.
    // An attribute's value is its text, whatever it says.
    if (!EventKindInfo(e.Kind).Attribute && (e.Description == "Y" || e.Description == "N"))
        part(e.Description == "N" ? "не было" : std::string());
    else
        part(e.Description);
    part(e.Age, "возраст: ");
    part(e.Cause, "причина: ");
    for (const TParticipant &p : e.Participants)
        part(p.Name.empty() ? p.Card : p.Name, p.Role.empty() ? std::string() : p.Role + ": ");
    if (line.back() == ':')
        line.pop_back();  // nothing known but that it happened
    return line;
}

std::vector<int> EventsInDateOrder(const std::vector<TEvent> &events)
{
    std::vector<int> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&](int i) {
        const TDateValue &date = events[static_cast<std::size_t>(i)].Date;
        return IsUnknownDate(date) ? std::numeric_limits<std::uint64_t>::max() : DateSortKey(date);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    return order;
}

std::string PersonSummaryText(const TPersonRecord &record)
{
    return PersonSummaryText(record, TCardDetails{});
}

std::string PersonSummaryText(const TPersonRecord &record, const TCardDetails &details)
{
    // The names present, one blank between them: no blank where one is missing.
    std::string text;
    for (const std::string *field : {&record.Surname, &record.Name, &record.Patronymic})
        if (const std::string part = NameVariantsText(*field); !part.empty())
            text += (text.empty() ? "" : " ") + part;
    if (text.empty())
        text = NamelessPersonText;
    text += "\r\n";
    // A date with the wording of its record, where that says more than the date's text.
    const auto date = [&text](const char *label, const TCardDate &cardDate, const std::string &kept) {
        if (cardDate == UnknownCardDate && kept.empty())
            return;
        const TDateValue value = CardDateValue(cardDate, kept);
        const std::string shown = DateValueText(value);
        text += label + shown;
        if (!value.Text.empty() && value.Text != shown)
            text += "; в записи: «" + value.Text + "»";
        text += "\r\n";
    };
    date("Дата рождения: ", record.Birthday, record.BirthdayDate);
    date("Дата смерти: ", record.Obit, record.ObitDate);
    AppendEvents(text, details);
    text += record.Comment;
    return text;
}
