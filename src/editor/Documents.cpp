/*
 * Shows a card's documents folder as a list of its plain files, with tools to add, open and delete
 * a document and to show the folder in the file browser. SetFolder sets the folder and fills the
 * list. Adding and removing refill it, and so does the window becoming active again, so that files
 * changed outside show up. The folder is only made on demand, when a document is added or the
 * folder is shown, through MakeDocumentsFolder. AddDocument and MakeDocumentsFolder also work
 * without a panel, on any folder and owner.
 */
#include "editor/Documents.h"

#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/ShellOps.h"
#include "editor/FileCopy.h"
#include "store/StoreError.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ToolBarHeight = 26;

// All three hints share one text. image is passed on to CommandImage.
QToolButton *MakeToolButton(QWidget *parent, const char *name, int image, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(CommandImage(image));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TDocumentsPanel::TDocumentsPanel(QWidget *parent) : QWidget(parent)
{
    GrpBxDocuments = new QGroupBox(QStringLiteral("Папка с документами"), this);
    GrpBxDocuments->setObjectName(QStringLiteral("GrpBxDocuments"));

    TlBr = new QWidget(GrpBxDocuments);
    TlBr->setObjectName(QStringLiteral("TlBr"));
    TlBr->setFixedHeight(ToolBarHeight);
    TlBtnAdd = MakeToolButton(TlBr, "TlBtnAdd", 0, QStringLiteral("Добавить документ"));
    TlBtnEdit = MakeToolButton(TlBr, "TlBtnEdit", 1, QStringLiteral("Смотреть/редактировать документ"));
    TlBtnRemove = MakeToolButton(TlBr, "TlBtnRemove", 5, QStringLiteral("Удалить документ"));
    ToolButton1 = MakeToolButton(TlBr, "ToolButton1", 6, QStringLiteral("Открыть папку с файлами документов карточки"));
    auto *tools = new QHBoxLayout(TlBr);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(1);
    for (QToolButton *button : {TlBtnAdd, TlBtnEdit, TlBtnRemove, ToolButton1})
        tools->addWidget(button);
    tools->addStretch();

    FlLstBx = new QListWidget(GrpBxDocuments);
    FlLstBx->setAccessibleName(QStringLiteral("Документы"));
    FlLstBx->setObjectName(QStringLiteral("FlLstBx"));
    FlLstBx->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *box = new QVBoxLayout(GrpBxDocuments);
    box->addWidget(TlBr);
    box->addWidget(FlLstBx);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GrpBxDocuments);

    connect(TlBtnAdd, &QToolButton::clicked, this, &TDocumentsPanel::TlBtnAddClick);
    connect(TlBtnEdit, &QToolButton::clicked, this, &TDocumentsPanel::TlBtnEditClick);
    connect(TlBtnRemove, &QToolButton::clicked, this, &TDocumentsPanel::TlBtnRemoveClick);
    connect(ToolButton1, &QToolButton::clicked, this, &TDocumentsPanel::ToolButton1Click);
}

void TDocumentsPanel::SetFolder(const QString &documentsFolder)
{
    folder_ = documentsFolder;
    // Clearing first leaves nothing current, so Reread selects nothing from the folder shown
    // before.
    FlLstBx->clear();
    Reread();
}

void TDocumentsPanel::Reread()
{
    // The selected name is kept so that the same file is current again after the list is refilled.
    // If the file is gone, or nothing was selected, nothing is made current.
    const QString selected = FlLstBx->currentItem() && FlLstBx->currentItem()->isSelected()
                                 ? FlLstBx->currentItem()->text()
                                 : QString();
    FlLstBx->clear();
    if (folder_.isEmpty())
        return;
    // Plain files only: no folders, no hidden files, no sockets or broken links.
    const QStringList names = QDir(folder_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    FlLstBx->addItems(names);
    const QList<QListWidgetItem *> again = FlLstBx->findItems(selected, Qt::MatchExactly);
    if (!selected.isEmpty() && !again.isEmpty())
        FlLstBx->setCurrentItem(again.first());
}

QString TDocumentsPanel::SelectedPath() const
{
    const QList<QListWidgetItem *> items = FlLstBx->selectedItems();
    // Empty when no file or more than one file is selected, or when no folder is set. Callers take
    // an empty path as nothing to act on.
    if (items.size() != 1 || folder_.isEmpty())
        return {};
    return folder_ + QLatin1Char('/') + items.first()->text();
}

bool TDocumentsPanel::MakeFolder()
{
    return MakeDocumentsFolder(this, folder_);
}

void TDocumentsPanel::TlBtnAddClick()
{
    if (!AddDocument(this, folder_).isEmpty())
        Reread();
}

bool MakeDocumentsFolder(QWidget *owner, const QString &folder)
{
    // An existing directory counts as made. QDir::mkdir makes only the last level, so the folder's
    // parent must already exist. An empty folder name always fails, with the message.
    if (!folder.isEmpty() && (QFileInfo(folder).isDir() || QDir().mkdir(folder)))
        return true;
    ShowError(owner, QStringLiteral("Не удалось создать папку для документов \"%1\"!").arg(folder));
    return false;
}

// Returns the document's file name inside folder. It returns empty when the user cancels the file
// chooser, or after an error message when the folder cannot be made or the copy fails.
QString AddDocument(QWidget *owner, const QString &folder)
{
    const QString source = ChooseOpenFile(owner, QStringLiteral("Добавить документ"));
    if (source.isEmpty())
        return {};
    if (!MakeDocumentsFolder(owner, folder))
        return {};
    // Only the plain name of the chosen file is used, so the copy lands in the
    // documents folder whatever the chosen path looks like.
    const QString name = QFileInfo(source).fileName();
    // An empty name, "." or ".." is refused and falls through to the copy error, so the copy can
    // never target the folder itself or its parent.
    const bool plainName = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
    // A file already in the folder is only named.
    if (plainName && QFileInfo(source).absolutePath() == QFileInfo(folder).absoluteFilePath())
        return name;
    bool copied = false;
    // Only a regular file is copied; a directory chosen as source ends in the error message.
    if (plainName && QFileInfo(source).isFile()) {
        try {
            CopyFileAtomically(source, folder + QLatin1Char('/') + name);
            copied = true;
        } catch (const TStoreError &) {
            // The message below names the chosen file, as the user knows it.
        }
    }
    if (!copied) {
        ShowError(owner, QStringLiteral("Не удалось скопировать документ \"%1\"!").arg(source));
        return {};
    }
    return name;
}

void TDocumentsPanel::TlBtnEditClick()
{
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    ShellOpenFile(window(), path.toStdString(), (folder_ + QLatin1Char('/')).toStdString());
}

void TDocumentsPanel::TlBtnRemoveClick()
{
    const QString path = SelectedPath();
    // The file is deleted only after the user confirms. The list is refilled either way, so a file
    // deleted outside the program also leaves the list.
    if (!path.isEmpty() && AskYesNoWarning(this, QStringLiteral("Удалить документ \"%1\"?").arg(path)))
        QFile::remove(path);
    Reread();
}

void TDocumentsPanel::ToolButton1Click()
{
    // A card gets its documents folder with its first document; showing it
    // earlier makes it, so that files can be dropped in with the file browser.
    if (!MakeFolder())
        return;
    ShellExploreFolder(window(), folder_.toStdString());
}

void TDocumentsPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Activation means the user may have come back from the file browser, where files could have
    // been added or removed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Reread();
}
