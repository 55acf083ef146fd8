/*
 * Writes a person's summary: the three name parts joined by spaces on one CR LF-ended line, a
 * birth and a death line only for known dates, then the comment.
 */
#include "frames/PersonSummary.h"
#include "store/CardDate.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"

std::string PersonSummaryText(const TPersonRecord &record)
{
    std::string text = NameVariantsText(record.Surname);
    text += ' ';
    text += NameVariantsText(record.Name);
    text += ' ';
    text += NameVariantsText(record.Patronymic);
    text += "\r\n";
    if (record.Birthday != UnknownCardDate)
        text += "Дата рождения: " + CardDateText(record.Birthday) + "\r\n";
    if (record.Obit != UnknownCardDate)
        text += "Дата смерти: " + CardDateText(record.Obit) + "\r\n";
    // The comment comes last, with no line break added after it.
    text += record.Comment;
    return text;
}
