/*
 * Imports a GEDCOM file into a new tree folder. It asks for the file, then proposes a folder next
 * to the current storage, named after the file, and lets the user confirm or change it. The target
 * is checked before anything is read. The import then runs under a progress dialog, and a summary
 * ends with a question about opening the new tree. The result is the new storage path only when
 * the user says yes; cancelling at any step, a cancelled import or any exception gives an empty
 * string.
 */
#include "app/ImportCommand.h"

#include "gedcom/GedcomImport.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"

#include <exception>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

std::string ProposedImportFolder(const std::string &currentStorage, const std::string &gedcomPath)
{
    // Normalising keeps a trailing separator as an empty filename, so that case steps up once
    // first; for example "/home/u/MyFamily/" becomes "/home/u/MyFamily", and the proposal is made
    // in its parent "/home/u".
    fs::path beside = fs::path(currentStorage).lexically_normal();
    if (!beside.has_filename())
        beside = beside.parent_path();
    const fs::path parent = beside.parent_path();
    std::string name = fs::path(gedcomPath).stem().string();
    // An empty stem or one starting with a dot would give a nameless or hidden folder, so the word
    // is put before it.
    if (name.empty() || name.front() == '.')
        name = "Импорт" + name;
    // The error code keeps exists() from throwing; a check that fails counts as "not there" and
    // ends the search with that name.
    std::error_code ec;
    fs::path proposed = parent / name;
    // Numbering starts at 2, so "smith.ged" tries "smith", then "smith (2)", "smith (3)" and so on
    // until a free name is found.
    for (unsigned n = 2; fs::exists(proposed, ec); ++n)
        proposed = parent / (name + " (" + std::to_string(n) + ")");
    return proposed.string();
}

// Returns the storage to open, or an empty string when the user stops at any step, the import
// fails, or the user declines to open the result.
std::string ImportFromGedcom(QWidget *owner, const std::string &currentStorage, const std::string &folderTemplate)
{
    const QString file = ChooseOpenFile(owner, QStringLiteral("Импорт из GEDCOM"),
                                        QStringLiteral("Файлы GEDCOM (*.ged *.GED);;Все файлы (*)"));
    if (file.isEmpty())
        return {};
    // The proposed path only fills in the chooser; what the user confirms there is the target.
    const QString target =
        ChooseNewFolder(owner, QStringLiteral("Папка нового древа"),
                        QString::fromStdString(ProposedImportFolder(currentStorage, file.toStdString())));
    if (target.isEmpty())
        return {};
    const std::string gedcomPath = file.toStdString();
    const std::string storage = target.toStdString();

    // Filled by the import inside the progress callback; it is read only after the try block ends
    // without an exception.
    std::optional<gedcom::TImportReport> report;
    try {
        // Refused before anything is read: merging into a family comes later.
        gedcom::CheckImportTarget(storage);
        RunWithProgress(owner, QStringLiteral("Импорт из GEDCOM..."), [&](const TProgressReport &progress) {
            gedcom::TImportOptions options;
            options.Template = folderTemplate;
            options.Progress = progress;
            report = gedcom::ImportGedcom(gedcomPath, storage, options);
        });
    } catch (const gedcom::TImportCancelled &) {
        return {};  // nothing was made
    } catch (const std::exception &error) {
        // Any other failure, including a refused target, is shown to the user, and nothing is
        // opened.
        ShowError(owner, QString::fromUtf8(error.what()));
        return {};
    }
    const QString text = QStringLiteral("Импорт в папку «%1» завершён.\n\n").arg(target) +
                         QString::fromStdString(gedcom::ReportText(*report, 10)) +
                         QStringLiteral("\nОткрыть новое древо?");
    // Yes hands the new storage back so the caller can switch to it; No gives an empty string.
    return AskYesNo(owner, text) ? storage : std::string();
}
