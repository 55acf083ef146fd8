/*
 * Runs the rospis and the family-site reports from the command line. Each runner first validates
 * its arguments and returns 2 with a usage line on err when they are wrong. It then finishes any
 * save that was cut short, so the report reads a consistent store; if that fails it returns 1. It
 * then writes the output and prints a one-line summary on out with status 0, or a user-readable
 * error on err with status 1. The numbering table maps the option's words to the enum values of
 * the descending rospis.
 */
#include "app/ReportCommands.h"

#include "reports/ReportFiles.h"
#include "reports/logic/FamilySite.h"
#include "reports/logic/Rospis.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Looked up by a linear scan in RunReport; a name must match an entry exactly, with case included.
constexpr std::array<std::pair<std::string_view, TRospisNumbering>, 4> Numberings{{
    {"konovalov", TRospisNumbering::Konovalov},
    {"daboville", TRospisNumbering::DAboville},
    {"dolgorukov", TRospisNumbering::Dolgorukov},
    {"henry", TRospisNumbering::Henry},
}};

// A save cut short is finished first: a report must not read half of it.
bool FinishPendingSave(const std::string &storage, std::ostream &err)
{
    // ReplayJournal completes an interrupted save before any card is read; a store error is
    // reported on err, and the caller then returns 1.
    try {
        ReplayJournal(storage);
        return true;
    } catch (const TStoreError &error) {
        err << "kinlore: " << error.what() << " Картотека в середине незаконченного сохранения.\n";
        return false;
    }
}

}  // namespace

int RunReport(const TArguments &arguments, std::ostream &out, std::ostream &err)
{
    const std::string kind = arguments.Value("--report");
    const std::string person = arguments.Value("--person");
    const std::string storage = arguments.Value("--storage");
    // The last positional argument is the output file; any earlier positional arguments are
    // ignored.
    const std::string file = arguments.Positional.empty() ? std::string() : arguments.Positional.back();
    // A kind other than the two, or any empty value, is a usage error with status 2, reported
    // before the store is touched.
    if ((kind != "rospis" && kind != "ancestors") || person.empty() || storage.empty() || file.empty()) {
        err << "kinlore: нужно указать роспись, человека, папку и файл: kinlore --report rospis|ancestors "
               "--person ID --storage ПАПКА [--numbering konovalov|daboville|dolgorukov|henry] "
               "[--format odt|pdf|html] ФАЙЛ\n";
        return 2;
    }
    TRospisOptions options;
    // Without "--numbering", the options keep their default numbering.
    options.Ancestors = kind == "ancestors";
    if (arguments.Has("--numbering")) {
        const std::string name = arguments.Value("--numbering");
        bool known = false;
        for (const auto &[numbering, value] : Numberings)
            if (name == numbering) {
                options.Numbering = value;
                known = true;
            }
        // A name that is known is still refused with "ancestors", since the ascending rospis uses
        // its own numbering.
        if (!known || options.Ancestors) {
            err << "kinlore: неизвестная нумерация \"" << name
                << "\"; возможны konovalov, daboville, dolgorukov и henry (у восходящей росписи своя)\n";
            return 2;
        }
    }
    // A missing "--format" means odt; an unknown name gives an empty optional and status 2.
    const std::optional<TReportFormat> format =
        ReportFormatNamed(arguments.Has("--format") ? arguments.Value("--format") : "odt");
    if (!format) {
        err << "kinlore: неизвестный формат \"" << arguments.Value("--format") << "\"; возможны odt, pdf и html\n";
        return 2;
    }
    // A failed journal replay exits with 1 before the report reads anything.
    if (!FinishPendingSave(storage, err))
        return 1;
    try {
        // The value returned is the count of people written, which goes into the summary line.
        const std::size_t people = WriteRospisFile(storage, person, options, *format, QString::fromStdString(file));
        out << "Роспись записана в «" << file << "»: человек " << people << ".\n";
        return 0;
    } catch (const std::exception &error) {
        err << "kinlore: " << UserErrorText(error) << "\n";
        return 1;
    }
}

int RunSite(const TArguments &arguments, std::ostream &out, std::ostream &err)
{
    // Both folders are required: the output folder for the site and the storage to read.
    const std::string folder = arguments.Value("--site");
    const std::string storage = arguments.Value("--storage");
    if (folder.empty() || storage.empty()) {
        err << "kinlore: нужно указать две папки: kinlore --site ПАПКА --storage ПАПКА\n";
        return 2;
    }
    // As in RunReport, an unfinished save is completed first, and a failed replay exits with 1.
    if (!FinishPendingSave(storage, err))
        return 1;
    try {
        // The report's counts of people, living people, surnames and places make up the summary
        // line.
        const TSiteReport report = WriteFamilySite(storage, folder);
        out << "Сайт записан в «" << folder << "»: людей " << report.People << " (живущих " << report.Living
            << "), фамилий " << report.Surnames << ", мест " << report.Places << ".\n";
        return 0;
    } catch (const std::exception &error) {
        err << "kinlore: " << UserErrorText(error) << "\n";
        return 1;
    }
}
