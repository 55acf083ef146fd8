#include "frames/CardRemoval.h"

#include "store/CardFolders.h"
#include <filesystem>

#include "store/CardStore.h"
#include "store/DisplayText.h"
#include "store/FileIO.h"
#include "store/RemoveCard.h"
#include "store/StoreError.h"
#include "store/Trash.h"
#include "ui/CardEvents.h"
#include "ui/Dialogs.h"

namespace {

QString Q(const std::string &text)
{
    return QString::fromStdString(text);
}

// How the questions name the card: its display text, or its folder's name for
// a card without names and dates (or one that cannot be read).
QString ShownName(const std::string &storagePath, const std::string &identifier)
{
    std::string text;
    try {
        text = PersonDisplayText(LoadPerson(identifier, storagePath));
    } catch (const TStoreError &) {
    }
    return Q(text.empty() ? identifier : text);
}

void ReportLeftLinks(QWidget *owner, const QString &name, const std::vector<TRemovalFailure> &failures)
{
    QString text = QStringLiteral("Карточка «%1» убрана, но в этих карточках осталась ссылка на неё: "
                                  "их не удалось прочитать или записать.")
                       .arg(name);
    for (const TRemovalFailure &failure : failures) {
        text += QStringLiteral("\n• ");
        text += failure.Name.empty() ? Q(failure.Identifier)
                                     : QStringLiteral("%1 (папка \"%2\")").arg(Q(failure.Name), Q(failure.Identifier));
        text += QStringLiteral(": ") + Q(failure.Error);
    }
    ShowError(owner, text);
}

} // namespace

std::function<bool()> FolderTakeAway(const std::string &storagePath, const std::string &folder, bool trash,
                                     QString &failure, const QString &notDone)
{
    return [storagePath, folder, trash, &failure, notDone] {
        if (trash) {
            if (MoveToTrash(folder, nullptr, storagePath) == TTrashResult::Moved)
                return true;
            failure = QStringLiteral("Корзина для папки \"%1\" пропала; %2").arg(Q(folder), notDone);
            return false;
        }
        if (!RemoveFolderTree(folder)) {
            failure = QStringLiteral("Папку \"%1\" не удалось удалить полностью.").arg(Q(folder));
            return false;
        }
        return true;
    };
}

bool RemoveCardAsked(QWidget *owner, const std::string &storagePath, const std::string &identifier)
{
    const std::string folder = CardFolderPath(storagePath, identifier);
    if (folder.empty())
        return false;
    const QString name = ShownName(storagePath, identifier);
    if (!AskYesNo(owner, QStringLiteral("Убрать карточку «%1» из картотеки?").arg(name)))
        return false;

    // Every question comes before the relatives are read: a question left
    // open between their reading and their writing would let the changes of
    // another program in between.
    const bool trash = TrashAvailable(folder, storagePath);
    if (!trash && !AskYesNoWarning(owner, QStringLiteral("Корзины, куда можно убрать папку \"%1\", нет. Карточка «%2» "
                                                         "будет удалена навсегда, вместе с фотографией, документами и "
                                                         "биографией, и восстановить её будет нельзя.\n\nУдалить её навсегда?")
                                              .arg(Q(folder), name)))
        return false;

    // The folder goes between the journal of the relatives' changes and their
    // writes, so that a removal cut short is finished or never happened.
    QString failure;
    const auto takeAway =
        FolderTakeAway(storagePath, folder, trash, failure, QStringLiteral("карточка не убрана."));
    std::optional<std::vector<TRemovalFailure>> failures;
    try {
        failures = RemoveCard(storagePath, identifier, takeAway);
    } catch (const TStoreError &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The folder may be gone although the relatives' writes failed: their
    // journal finishes them on the next open or save.
    const bool gone = !std::filesystem::exists(folder);
    if (gone)
        TCardEvents::Instance().NotifyRemoved(storagePath, identifier);
    if (!failure.isEmpty())
        ShowError(owner, failure);
    else if (failures && !failures->empty())
        ReportLeftLinks(owner, name, *failures);
    return gone;
}
