// The family's web site: static pages a relative opens from a folder or any
// web host, with nothing to install. An index of surnames, a list of
// everyone, a page per person, per surname and per place, and a search that
// runs in the page (our own small script and a data file in the folder).
// Every link is relative and nothing is loaded from outside the folder.
// Living people are shown as «Живущий», with no name, date or event, unless
// the user allows them. No Qt here.
#pragma once

#include "reports/logic/ReportPerson.h"
#include "store/ProgressReport.h"

#include <cstddef>
#include <string>
#include <vector>

struct TSiteOptions {
    bool LivingInFull = false;
    int LivingYears = DefaultLivingYears;
    int Year = 0;  // the current year for who is living; 0 for the clock's
    TProgressReport Progress;
};

struct TSiteReport {
    std::size_t People = 0;   // pages of people
    std::size_t Living = 0;   // of them shown as «Живущий»
    std::size_t Surnames = 0;
    std::size_t Places = 0;
};

// The text shown in place of a living person.
inline constexpr std::string_view LivingPersonText = "Живущий";
// A file in the folder of every site the program writes: a folder holding
// it may be replaced by a new site, any other folder that is not empty never is.
inline constexpr std::string_view SiteMarkFileName = "kinlore-site.txt";

// Every card of the storage folder, read once (person.ini, details.txt, whether
// there is a photo), in the order of the card folders.
std::vector<TReportPerson> ReadReportPeople(const std::string &storagePath, const TProgressReport &progress = {});

// Writes the site of the people into folder: built beside it and put in place
// whole, so that a failure leaves the folder as it was. Throws TStoreError
// (Russian) for a folder that is neither empty nor a site, and when it
// cannot write; TSiteCancelled when the progress asked to stop.
TSiteReport WriteFamilySite(const std::vector<TReportPerson> &people, const std::string &folder,
                            const TSiteOptions &options = {});
// The same for the cards of a storage folder.
TSiteReport WriteFamilySite(const std::string &storagePath, const std::string &folder,
                            const TSiteOptions &options = {});

class TSiteCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};
