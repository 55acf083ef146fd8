/*
 * Reads a person for reports from the storage folder, and derives what reports show of them: the
 * relatives' identifier lists, whether they count as living, and the full name. The reader that
 * StorageReportReader returns resets the person first and marks as Missing any identifier that is
 * not a card, has no folder or fails to load, so callers get a result without catching errors.
 */
#include "reports/logic/ReportPerson.h"

#include "store/CardFolders.h"
#include "store/DateValue.h"
#include "store/DisplayText.h"
#include "store/ListText.h"

#include <ctime>
#include <filesystem>
#include <system_error>

TReportReader StorageReportReader(const std::string &storagePath)
{
    // The path is captured by value, so the reader does not depend on the caller's string staying
    // alive.
    return [storagePath](const std::string &identifier, TReportPerson &person) {
        // Resetting first means a reused TReportPerson keeps nothing from the previous card.
        person = TReportPerson{};
        person.Record.Identifier = identifier;
        if (!IsCardIdentifier(identifier)) {
            person.Missing = true;
            return;
        }
        std::error_code error;
        const std::filesystem::path folder = CardFolderPath(storagePath, identifier);
        // The error_code overload does not throw; an error counts as no folder.
        if (!std::filesystem::is_directory(folder, error)) {
            person.Missing = true;
            return;
        }
        try {
            LoadPerson(identifier, storagePath, person.Record);
            person.Details = LoadCardDetails(storagePath, person.Record);
        } catch (const std::exception &) {
            person.Missing = true;
            // The record is cleared back to only the identifier, so a half-loaded card leaves no
            // partial data.
            person.Record = TPersonRecord{};
            person.Record.Identifier = identifier;
            return;
        }
        const std::filesystem::path photo = folder / ReportPhotoFileName;
        if (std::filesystem::is_regular_file(photo, error))
            person.Photo = photo.string();
    };
}

std::vector<std::string> ReportSpouses(const TPersonRecord &record)
{
    return SplitList(record.Spouses);
}

std::vector<std::string> ReportChildren(const TPersonRecord &record)
{
    return SplitList(record.Children);
}

namespace {

bool HasEvent(const TCardDetails &details, TEventKind kind)
{
    for (const TEvent &event : details.Events)
        if (event.Kind == kind)
            return true;
    return false;
}

}  // namespace

namespace {

int YearOf(const TDateValue &date)
{
    return IsUnknownDate(date) ? 0 : TrueStartYear(date);
}

}  // namespace

bool IsLiving(const TReportPerson &person, int currentYear, int years, const TLivingFamily &family)
{
    if (person.Missing)
        return false;
    // Any sign of death is enough, whether a death date or a death or burial event.
    if (!IsUnknownDate(DeathValue(person.Record)) || HasEvent(person.Details, TEventKind::Death) ||
        HasEvent(person.Details, TEventKind::Burial))
        return false;
    const int limit = currentYear - years;  // born in this year or later: living
    // With currentYear 2024 and years 100, the limit is 1924: someone born in 1950 is living and
    // someone born in 1900 is not.
    if (const int born = YearOf(BirthValue(person.Record)); born != 0)
        return born > limit;
    // A child born before the limit means this person was born earlier still.
    for (const TPersonRecord *child : family.Children)
        if (const int born = YearOf(BirthValue(*child)); born != 0 && born < limit)
            return false;
    for (const TPersonRecord *parent : family.Parents) {
        // With limit 1924, a parent who died in 1922 gives 1923 < 1924, so the person is not
        // living; a parent who died in 1923 settles nothing.
        if (const int died = YearOf(DeathValue(*parent)); died != 0 && died + 1 < limit)
            return false;
        // Sex 2 allows 55 years and any other value 80; with limit 1924, a mother born in 1860
        // gives 1915 < 1924, so the person is not living.
        if (const int born = YearOf(BirthValue(*parent)); born != 0 && born + (parent->Sex == 2 ? 55 : 80) < limit)
            return false;
    }
    // When nothing known rules them out, the person counts as living.
    return true;
}

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // localtime_r is the POSIX reentrant call, and tm_year counts years from 1900.
    return local.tm_year + 1900;
}

std::string ReportFullName(const TPersonRecord &record)
{
    std::string name;
    for (const std::string *field : {&record.Surname, &record.Name, &record.Patronymic}) {
        const std::string part = NameVariantsText(*field);
        if (part.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += part;
    }
    // Parts with no text are skipped; when all three are empty, UnknownPersonText is returned.
    return name.empty() ? std::string(UnknownPersonText) : name;
}

