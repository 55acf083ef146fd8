#include "frames/logic/PersonSummary.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"

#include "store/DateValue.h"

std::string PersonSummaryText(const TPersonRecord &record)
{
    std::string text = NameVariantsText(record.Surname);
    text += ' ';
    text += NameVariantsText(record.Name);
    text += ' ';
    text += NameVariantsText(record.Patronymic);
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
    text += record.Comment;
    return text;
}
