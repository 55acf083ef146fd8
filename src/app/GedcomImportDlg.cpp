/*
 * Runs the GEDCOM import from the window. The user chooses a file, picks a code page if the file
 * needs one, and chooses a new folder; the import then runs behind a progress dialog and offers to
 * open the result. ProposedImportFolder gives the folder suggested to the chooser.
 * MakeImportedThumbnail is the thumbnail maker passed to the import, here and by the command line.
 * Any step the user cancels ends the command with "", as does a failed import after its message.
 */
#include "app/GedcomImportDlg.h"
#include "store/StoreError.h"

#include "gedcom/GedcomImport.h"
#include "gedcom/GedcomReader.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"
#include "editor/Photo.h"

#include <QGuiApplication>
#include <QPalette>

#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

std::string ProposedImportFolder(const std::string &currentStorage, const std::string &gedcomPath)
{
    // lexically_normal keeps a trailing separator, which leaves an empty filename; dropping it
    // makes "/a/tree/" and "/a/tree" both give the parent "/a".
    fs::path beside = fs::path(currentStorage).lexically_normal();
    if (!beside.has_filename())
        beside = beside.parent_path();
    const fs::path parent = beside.parent_path();
    std::string name = fs::path(gedcomPath).stem().string();
    // A name that would be empty or start with a dot gets a prefix: a file named ".ged" has the
    // stem ".ged" and gives "Импорт.ged".
    if (name.empty() || name.front() == '.')
        name = "Импорт" + name;
    std::error_code ec;
    fs::path proposed = parent / name;
    // Counts from 2: with "/a/family" taken, the next try is "/a/family (2)". A path whose
    // existence cannot be checked (ec set) counts as free.
    for (unsigned n = 2; fs::exists(proposed, ec); ++n)
        proposed = parent / (name + " (" + std::to_string(n) + ")");
    return proposed.string();
}

void MakeImportedThumbnail(const std::string &photoPath, const std::string &thumbnailPath)
{
    // The editor's backdrop; white where there is no desktop (the command line).
    const QColor backdrop = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::palette().color(QPalette::Window)
                                : QColor(Qt::white);
    MakeThumbnailFile(QString::fromStdString(photoPath), QString::fromStdString(thumbnailPath), backdrop);
}

namespace {

// The code pages offered for a file whose header does not name one (CHAR ANSI,
// or nothing, in 8-bit text), the card's own first.
struct TCodePageChoice {
    const char *Caption;
    const char *CodePage;
};
// The order here is the order of the buttons AskChoice shows, and AskCodePage maps the chosen
// index back into this table.
const TCodePageChoice CodePageChoices[] = {
    {"Windows-1251 (кириллица)", "CP1251"},
    {"Windows-1252 (западноевропейская)", "CP1252"},
    {"Windows-1250 (центральноевропейская)", "CP1250"},
    {"DOS 866 (кириллица)", "CP866"},
    {"KOI8-R", "KOI8-R"},
};

// Asks which code page an 8-bit file without one in its header is in. Empty
// when the file does not need it; nullopt when the user cancelled.
std::optional<std::string> AskCodePage(QWidget *owner, const std::string &gedcomPath)
{
    bool needed = false;
    try {
        // A file that fails to read gives "", so the import still runs and reports the error
        // itself.
        needed = gedcom::ReadGedcomFile(gedcomPath).ChosenCodePage;
    } catch (const std::exception &) {
        return std::string();  // the import itself says what is wrong with the file
    }
    if (!needed)
        return std::string();
    QStringList captions;
    for (const TCodePageChoice &choice : CodePageChoices)
        captions << QString::fromUtf8(choice.Caption);
    captions << QStringLiteral("Отмена");
    const int answer = AskChoice(
        owner,
        QStringLiteral("В файле «%1» не сказано, в какой кодовой странице записаны буквы. "
                       "В какой кодовой странице его прочесть?")
            .arg(QString::fromStdString(fs::path(gedcomPath).filename().string())),
        captions);
    // Cancel is the button after the last code page, so its index equals the number of choices;
    // that index and a negative answer both mean cancel.
    if (answer < 0 || answer >= int(std::size(CodePageChoices)))
        return std::nullopt;
    return std::string(CodePageChoices[answer].CodePage);
}

}  // namespace

std::string ImportFromGedcom(QWidget *owner, const std::string &currentStorage, const std::string &folderTemplate)
{
    const QString file = ChooseOpenFile(owner, QStringLiteral("Импорт из GEDCOM"),
                                        QStringLiteral("Файлы GEDCOM (*.ged *.GED *.gdz *.GDZ);;Все файлы (*)"));
    if (file.isEmpty())
        return {};
    const std::optional<std::string> codePage = AskCodePage(owner, file.toStdString());
    if (!codePage)
        return {};
    const QString target =
        ChooseNewFolder(owner, QStringLiteral("Папка нового древа"),
                        QString::fromStdString(ProposedImportFolder(currentStorage, file.toStdString())));
    if (target.isEmpty())
        return {};
    const std::string gedcomPath = file.toStdString();
    const std::string storage = target.toStdString();

    std::optional<gedcom::TImportReport> report;
    try {
        // Refused before anything is read: merging into a family comes later.
        gedcom::CheckImportTarget(storage);
        RunWithProgress(owner, QStringLiteral("Импорт из GEDCOM..."), [&](const TProgressReport &progress) {
            gedcom::TImportOptions options;
            options.Template = folderTemplate;
            // An empty code page leaves AnsiCodePage as the read options already have it.
            if (!codePage->empty())
                options.Read.AnsiCodePage = *codePage;
            options.Progress = progress;
            options.MakeThumbnail = MakeImportedThumbnail;
            report = gedcom::ImportGedcom(gedcomPath, storage, options);
        });
    } catch (const gedcom::TImportCancelled &) {
        return {};  // nothing was made
    } catch (const std::exception &error) {
        ShowError(owner, QString::fromStdString(UserErrorText(error)));
        return {};
    }
    // The folder is returned only on Yes, so the caller opens the new tree only then.
    return AskYesNoAfterReport(owner,
                               QStringLiteral("Импорт в папку «%1» завершён. Открыть новое древо?").arg(target),
                               QString::fromStdString(gedcom::ReportText(*report)))
               ? storage
               : std::string();
}
