#include "frames/CardRemoval.h"

#include "store/CardFolders.h"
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

bool RemoveCardAsked(QWidget *owner, const std::string &storagePath, const std::string &identifier)
{
    const std::string folder = CardFolderPath(storagePath, identifier);
    if (folder.empty())
        return false;
    const QString name = ShownName(storagePath, identifier);
    if (!AskYesNo(owner, QStringLiteral("Убрать карточку «%1» из картотеки?").arg(name)))
        return false;

    // The folder goes between the journal of the relatives' changes and their
    // writes, so that a removal cut short is finished or never happened.
    const auto takeAway = [&] {
        TTrashResult trashed;
        try {
            trashed = MoveToTrash(folder);
        } catch (const TStoreError &failure) {
            ShowError(owner, QString::fromUtf8(failure.what()));
            return false;
        }
        if (trashed == TTrashResult::NoTrash) {
            if (!AskYesNoWarning(owner, QStringLiteral("Корзины, куда можно убрать папку \"%1\", нет. Карточка «%2» "
                                                       "будет удалена навсегда, вместе с фотографией, документами и "
                                                       "биографией, и восстановить её будет нельзя.\n\nУдалить её навсегда?")
                                            .arg(Q(folder), name)))
                return false;
            if (!RemoveFolderTree(folder)) {
                ShowError(owner, QStringLiteral("Папку \"%1\" не удалось удалить полностью.").arg(Q(folder)));
                return false;
            }
        }
        return true;
    };
    const std::optional<std::vector<TRemovalFailure>> failures = RemoveCard(storagePath, identifier, takeAway);
    if (!failures)
        return false;
    TCardEvents::Instance().NotifyRemoved(storagePath, identifier);
    if (!failures->empty())
        ReportLeftLinks(owner, name, *failures);
    return true;
}
