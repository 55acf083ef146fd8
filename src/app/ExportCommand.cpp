/*
 * Parses the arguments of an export by itself and runs it, writing the figures or one error line
 * with C stdio. The arguments come as pairs of option and non-empty value. The format is checked
 * before the storage is touched, and the journal is replayed before the export reads it.
 */
#include "app/ExportCommand.h"
#include "store/StoreError.h"

#include "gedcom/GedcomExport.h"
#include "store/Transaction.h"

#include <algorithm>
#include <exception>

// An exact match anywhere in the list, so "--export=f" does not count.
bool IsExportCommand(const std::vector<std::string> &args)
{
    return std::find(args.begin(), args.end(), "--export") != args.end();
}

int RunExportCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err)
{
    std::string file, storage, format = "5.5.1";
    bool haveFile = false, haveStorage = false;
    auto fail = [&](const std::string &text) {
        std::fprintf(err, "kinlore: %s\n", text.c_str());
        return 2;
    };
    // Each option must be followed by its value. Any other argument ends with status 2, including
    // "--export=f" or a stray file name. A repeated option keeps its last value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        std::string *target = arg == "--export" ? &file : arg == "--storage" ? &storage : arg == "--format" ? &format : nullptr;
        if (!target)
            return fail("неизвестный параметр \"" + arg + "\"; ожидается --export FILE --storage DIR [--format 5.5.1|7|gdz]");
        if (i + 1 == args.size() || args[i + 1].empty())
            return fail("после " + arg + " нужно значение");
        *target = args[++i];
        // Set by comparing addresses, so "--format" alone never satisfies the two required
        // options.
        haveFile = haveFile || target == &file;
        haveStorage = haveStorage || target == &storage;
    }
    if (!haveFile || !haveStorage)
        return fail("нужны --export FILE и --storage DIR");
    const auto chosen = gedcom::GedcomFormatByName(format);
    if (!chosen)
        return fail("неизвестный формат \"" + format + "\"; возможны 5.5.1, 7 и gdz");
    // A save cut short is finished first: the export must not take a half of it.
    try {
        ReplayJournal(storage);
    } catch (const TStoreError &error) {
        std::fprintf(err, "kinlore: %s Экспорт не сделан: картотека в середине незаконченного сохранения.\n",
                     error.what());
        return 1;
    }
    try {
        gedcom::TExportOptions options;
        options.Format = *chosen;
        const gedcom::TExportReport report = gedcom::ExportGedcom(storage, file, options);
        std::fprintf(out, "Экспортировано в \"%s\": людей %zu, семей %zu, файлов %zu.\n", file.c_str(), report.People,
                     report.Families, report.MediaFiles);
        if (report.InexactDates > 0)
            std::fprintf(out, "Дат, которые GEDCOM не передаёт точно: %zu.\n", report.InexactDates);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(err, "kinlore: %s\n", UserErrorText(error).c_str());
        return 1;
    }
}
