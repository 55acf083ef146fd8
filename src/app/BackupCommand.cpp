/*
 * Runs the two backup commands of the main window. BackUpOnClose makes a copy only when copies are
 * kept and the storage changed since the last one, and it turns the copy's 0..1 share into a
 * 1000-step progress. A cancel is quiet; any other error is shown. RestoreFromBackup asks for a
 * copy and then a target folder, and restores under a progress window. It reports the file count
 * and the first refused name, and returns the target only when the user agrees to open it. Giving
 * up a choice, a cancel or a failure returns "".
 */
#include "app/BackupCommand.h"

#include "app/GedcomImportDlg.h"
#include "gedcom/Backup.h"
#include "gedcom/GedcomImport.h"
#include "gedcom/Zip.h"
#include "store/StoreError.h"
#include "ui/Dialogs.h"
#include "ui/Progress.h"

#include <exception>
#include <optional>

void BackUpOnClose(QWidget *owner, const std::string &storagePath)
{
    try {
        const gedcom::TBackupOptions options = gedcom::LoadBackupOptions();
        // Keep of zero or less means no copies are kept, and then ChangedSinceBackup is not asked
        // at all.
        if (options.Keep <= 0 || !gedcom::ChangedSinceBackup(storagePath))
            return;
        RunWithProgress(owner, QStringLiteral("Резервная копия древа..."), [&](const TProgressReport &progress) {
            gedcom::BackUpStorage(storagePath, options, [&](double share) {
                // A share of 0.37 becomes 370 of 1000; progress's result is handed back to
                // BackUpStorage as the callback's result.
                return progress(static_cast<std::size_t>(share * 1000), 1000);
            });
        });
    } catch (const gedcom::TZipCancelled &) {
        // The user chose to close without it; the copies made before stay.
    } catch (const std::exception &error) {
        // Errors from loading the options or checking for changes land here too, not only those of
        // the copy itself.
        ShowError(owner, QStringLiteral("Резервная копия древа не сделана: %1")
                             .arg(QString::fromStdString(UserErrorText(error))));
    }
}

std::string RestoreFromBackup(QWidget *owner, const std::string &currentStorage)
{
    const QString file = ChooseOpenFile(owner, QStringLiteral("Восстановить из копии"),
                                        QStringLiteral("Резервные копии (*.zip);;Все файлы (*)"),
                                        QString::fromStdString(gedcom::BackupFolder()));
    if (file.isEmpty())
        return {};
    // The proposed folder is derived from both the current storage and the chosen copy.
    const QString target = ChooseNewFolder(
        owner, QStringLiteral("Папка восстановленного древа"),
        QString::fromStdString(ProposedImportFolder(currentStorage, file.toStdString())));
    if (target.isEmpty())
        return {};
    // Set inside the lambda only when RestoreBackup returns; both catch paths return before it is
    // read.
    std::optional<gedcom::TRestoreReport> report;
    try {
        RunWithProgress(owner, QStringLiteral("Восстановление из копии..."), [&](const TProgressReport &progress) {
            report = gedcom::RestoreBackup(file.toStdString(), target.toStdString(), progress);
        });
    } catch (const gedcom::TImportCancelled &) {
        return {};  // nothing was made
    } catch (const std::exception &error) {
        ShowError(owner, QString::fromStdString(UserErrorText(error)));
        return {};
    }
    // Reached only after RestoreBackup returned, so report holds a value here.
    QString text = QStringLiteral("Копия восстановлена в папку «%1»: файлов %2.").arg(target).arg(report->Files);
    // Only the first refused name is shown, however many there are.
    if (!report->Refused.empty())
        text += QStringLiteral("\n\nНе восстановлено (имя ведёт за пределы папки): %1.")
                    .arg(QString::fromStdString(report->Refused.front()));
    return AskYesNo(owner, text + QStringLiteral("\n\nОткрыть восстановленное древо?")) ? target.toStdString()
                                                                                     : std::string();
}
