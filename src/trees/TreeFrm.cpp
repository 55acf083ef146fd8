/*
 * Shows a family tree in a window made of three parts: a lazy item model over a TFamilyTree, a
 * one-column tree view that sizes that column and scrolls sideways, and a dialog that hosts the
 * view beside a card preview with menus. The model reads a node's children only when the view asks
 * to fetch more. Its indexes carry raw node pointers, so any rebuild of the tree is passed through
 * the model's Reset or its row-insert notices. Selecting an item expands it and shows the person
 * in the preview. Editing, removing and the tree commands act on the selected node, and a removed
 * card makes the window reread its tree.
 */
#include "trees/TreeFrm.h"

#include "ui/Accessibility.h"
#include "ui/CardEvents.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/Keyboard.h"
#include "ui/Progress.h"
#include "frames/CardRemoval.h"
#include "frames/frmshowcard.h"
#include "trees/logic/TreeText.h"
#include "store/CardStore.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------

TTreeModel::TTreeModel(TFamilyTree &tree, QObject *parent) : QAbstractItemModel(parent), tree_(tree) {}

// An invalid index stands for the invisible top, which has no node. Every valid index this model
// makes holds its node's address as the internal pointer.
TTreeNode *TTreeModel::NodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TTreeNode *>(index.internalPointer()) : nullptr;
}

// The row comes from the node's own Row field, so that field must match the node's place among its
// parent's children. A null node gives the invisible top.
QModelIndex TTreeModel::IndexOf(const TTreeNode *node) const
{
    return node ? createIndex(node->Row, 0, const_cast<TTreeNode *>(node)) : QModelIndex();
}

// The view's dataChanged handler then measures the new text and widens the column if it needs more
// room.
void TTreeModel::NodeChanged(const TTreeNode *node)
{
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
}

// The top has one row, the root, or none when the tree is empty. Below it, a row past the children
// built so far gives an invalid index, so children not yet fetched cannot be reached.
QModelIndex TTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 && tree_.Root() ? createIndex(0, 0, tree_.Root()) : QModelIndex();
    const TTreeNode *node = NodeOf(parent);
    if (row >= static_cast<int>(node->Children.size()))
        return {};
    return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

// A node with no Parent gets the invisible top as its parent.
QModelIndex TTreeModel::parent(const QModelIndex &child) const
{
    const TTreeNode *node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

// Counts only children already built; canFetchMore and fetchMore add the rest when the view opens
// the item.
int TTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return tree_.Root() ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(NodeOf(parent)->Children.size());
}

int TTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TTreeModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return QString::fromStdString(NodeOf(index)->Text);
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Before a node's children are read, its own HasChildren answers, so an expand arrow can be drawn
// without reading any card. After that, the built list decides, so a node whose read failed loses
// its arrow.
bool TTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return tree_.Root() != nullptr;
    const TTreeNode *node = NodeOf(parent);
    return node->ChildrenBuilt ? !node->Children.empty() : node->HasChildren();
}

// fetchMore attaches a list on every path, even an empty one after a failed read, so a node is
// asked for at most once while that list stands.
bool TTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const TTreeNode *node = NodeOf(parent);
    return node && !node->ChildrenBuilt && node->HasChildren();
}

void TTreeModel::fetchMore(const QModelIndex &parent)
{
    TTreeNode *node = NodeOf(parent);
    if (!node || node->ChildrenBuilt)
        return;
    TTreeNodes children;
    try {
        children = tree_.ReadChildren(*node);
    } catch (...) {
        // A card that cannot be read. The view is in the middle of its own
        // work here and cannot pass an exception on: the node stays without
        // children, and the error reaches the user from the event loop.
        tree_.AttachChildren(*node, {});
        // The captured exception_ptr keeps the error alive until the timer fires, and the rethrow
        // then happens outside the view's call stack. Because the model is the timer's context,
        // the timer is dropped if the model is destroyed first.
        QTimer::singleShot(0, this, [error = std::current_exception()] { std::rethrow_exception(error); });
        return;
    }
    // With no rows there is nothing to announce, since beginInsertRows needs last at or above
    // first; the empty list is attached silently.
    if (children.empty()) {
        tree_.AttachChildren(*node, {});
        return;
    }
    // The rows are announced before the nodes are attached and confirmed afterwards, so the view
    // never meets children it was not told of.
    beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
    tree_.AttachChildren(*node, std::move(children));
    endInsertRows();
}

// ---------------------------------------------------------------------------
// The view
// ---------------------------------------------------------------------------

TTreeView::TTreeView(QWidget *parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("TrVw"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A small step per level, so that 80 generations still fit a screen.
    setIndentation(12);
    setAccessibleName(QStringLiteral("Древо"));
    setRootIsDecorated(true);
    // A double-click opens the card editor in the window, so it must not also open or close the
    // item.
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The window shows its pop-up menu itself, and only over an item.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Long lines and deep levels scroll sideways instead of being cut short:
    // the one column grows to the widest item shown so far. (Sizing it to its
    // contents after every change would measure every visible item each time a
    // node opens, which makes opening nodes in a large tree slow.)
    header()->setStretchLastSection(false);
    // Interactive mode leaves the width to SizeColumn instead of the header's own sizing.
    header()->setSectionResizeMode(QHeaderView::Interactive);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection shows only while the view has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

void TTreeView::setModel(QAbstractItemModel *model)
{
    QTreeView::setModel(model);
    if (!model)
        return;
    // A reset starts the measure of the widest line over, while inserted rows and changed texts
    // can only widen it.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        linesWidth_ = 0;
        // After a reset only the top level exists, so rows 0 to rowCount-1 of the top cover every
        // item. With an empty tree, last is -1, nothing is measured, and the column falls back to
        // the viewport's width.
        WidenFor({}, 0, this->model()->rowCount() - 1);
        SizeColumn();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &TTreeView::WidenFor);
    // Takes first and last to share one parent, as the model's single-item notices do.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last) { WidenFor(first.parent(), first.row(), last.row()); });
}

// A row needs one indentation step per level (counting the step for the root's own arrow), the
// focus margin on both sides, and the text. Example: a child of the root has level 1; with
// indentation 12, margin 3 and text 100 px wide it needs 12*2+6+100 = 130 px.
void TTreeView::WidenFor(const QModelIndex &parent, int first, int last)
{
    int level = 0;
    for (QModelIndex above = parent; above.isValid(); above = above.parent())
        ++level;
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int width = linesWidth_;
    for (int row = first; row <= last; ++row) {
        const QString text = model()->index(row, 0, parent).data().toString();
        width = std::max(width, indentation() * (level + 1) + 2 * margin + fontMetrics().horizontalAdvance(text));
    }
    // The width only grows here; only a reset sets it back to zero, which avoids touching the
    // header when a shorter item changes.
    if (width != linesWidth_) {
        linesWidth_ = width;
        SizeColumn();
    }
}

void TTreeView::SizeColumn()
{
    // The column is never narrower than the visible area, and is wider only when a line needs more
    // room, which is when the horizontal scroll bar appears.
    const int width = std::max(linesWidth_, viewport()->width());
    if (width != header()->sectionSize(0))
        header()->resizeSection(0, width);
}

void TTreeView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // A wider viewport may now exceed the widest line, and a narrower one may let the column
    // shrink back to that line.
    SizeColumn();
}

int TTreeView::TextRight(const QModelIndex &index) const
{
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // Uses the same focus margin on each side as WidenFor, so both agree on where an item's text
    // ends.
    return visualRect(index).left() + margin + fontMetrics().horizontalAdvance(index.data().toString()) + margin;
}

QString TTreeView::ItemToolTip(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    // The full text is offered only when the item is cut off: at the left by scrolling, or at the
    // right by the viewport's edge.
    if (visualRect(index).left() >= 0 && TextRight(index) <= viewport()->width())
        return {};
    return index.data().toString();
}

void TTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTreeView::scrollTo(index, hint);
    if (!index.isValid())
        return;
    // The one column is as wide as the longest line, so the base class only
    // ever scrolls to its start: bring the item itself, with its expand
    // arrow, into sight.
    const int left = visualRect(index).left() - indentation();
    // Example: an item whose left edge is at 40 px, with indentation 12, gives left 28. If its
    // text ends at 700 in a 600 px viewport, the overhang is 100, and the bar moves by min(28,
    // 100) = 28, which keeps the arrow in sight rather than the end of the text.
    const int overhang = TextRight(index) - viewport()->width();
    QScrollBar *bar = horizontalScrollBar();
    // A negative left scrolls back until the arrow starts at the viewport's left edge.
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (overhang > 0)
        bar->setValue(bar->value() + std::min(left, overhang));
}

bool TTreeView::viewportEvent(QEvent *event)
{
    // Handling the tooltip event here replaces the model's default tip. Returning true keeps the
    // base class from showing another one. The item's rect keeps the tip up only while the mouse
    // stays over that item.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = ItemToolTip(index);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void TTreeView::keyPressEvent(QKeyEvent *event)
{
    // "*" would open every branch below the item: billions of nodes in a
    // collapsed family.
    if (event->key() == Qt::Key_Asterisk) {
        // Accepting the key also stops it from going on to the dialog.
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TFrmTree::TFrmTree(TCardEditor editor, QWidget *owner) : QDialog(owner), editor_(std::move(editor))
{
    setObjectName(QStringLiteral("FrmTree"));
    setWindowTitle(QStringLiteral("Фамильное древо"));
    resize(585, 501);

    ActnFileSave = new QAction(QStringLiteral("&Сохранить дерево..."), this);
    ActnFileSave->setObjectName(QStringLiteral("ActnFileSave"));
    ActnFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActnCardEdit = new QAction(CommandImage(1), QStringLiteral("&Редактировать карточку"), this);
    ActnCardEdit->setObjectName(QStringLiteral("ActnCardEdit"));
    ActnCardEdit->setToolTip(QStringLiteral("Редактировать/смотреть карточку на человека"));
    ActnCardEdit->setStatusTip(ActnCardEdit->toolTip());
    ActnFileClose = new QAction(QStringLiteral("&Закрыть"), this);
    ActnFileClose->setObjectName(QStringLiteral("ActnFileClose"));
    ActnFileClose->setShortcut(QKeySequence::Close);
    connect(ActnFileClose, &QAction::triggered, this, &QDialog::reject);
    ActnCardRemove = new QAction(CommandImage(5), QStringLiteral("&Убрать из картотеки"), this);
    ActnCardRemove->setObjectName(QStringLiteral("ActnCardRemove"));
    ActnCardRemove->setToolTip(QStringLiteral("Убрать карточку"));
    ActnCardRemove->setStatusTip(ActnCardRemove->toolTip());
    ActnCardRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    // Adding the actions to the dialog itself makes their shortcuts work while the focus is in the
    // tree or in the preview.
    addActions({ActnFileSave, ActnFileClose, ActnCardEdit, ActnCardRemove});
    connect(ActnFileSave, &QAction::triggered, this, &TFrmTree::ActnFileSaveExecute);
    connect(ActnCardEdit, &QAction::triggered, this, &TFrmTree::ActnCardEditExecute);
    connect(ActnCardRemove, &QAction::triggered, this, &TFrmTree::ActnCardRemoveExecute);
    // A removal reported anywhere in the program reaches this window; CardRemoved ignores removals
    // in other storages.
    connect(&TCardEvents::Instance(), &TCardEvents::CardRemoved, this, &TFrmTree::CardRemoved);

    MnMn = new QMenuBar(this);
    MnMn->setObjectName(QStringLiteral("MnMn"));
    miFile = MnMn->addMenu(QStringLiteral("&Файл"));
    miFile->setObjectName(QStringLiteral("miFile"));
    miFile->addAction(ActnFileSave);
    miFile->addSeparator();
    miFile->addAction(ActnFileClose);
    miCard = MnMn->addMenu(QStringLiteral("&Карточка"));
    miCard->setObjectName(QStringLiteral("miCard"));
    miCard->addAction(ActnCardEdit);
    miCard->addAction(ActnCardRemove);
    NameOverflowButton(MnMn);

    TrVw = new TTreeView(this);
    TrVwModel = new TTreeModel(tree_, this);
    // The view's selection model exists only once a model is set, so this must come before the
    // selectionChanged connection below.
    TrVw->setModel(TrVwModel);

    // The preview stays in its place at the right: no dock, nothing to drag.
    FrmCrdShw = new TPersonCard(this);
    FrmCrdShw->setObjectName(QStringLiteral("FrmCrdShw"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MnMn);
    layout->addWidget(TrVw, 1);
    layout->addWidget(FrmCrdShw, 0);

    PppMn = new QMenu(this);
    PppMn->setObjectName(QStringLiteral("PppMn"));
    PppMn->addAction(ActnCardEdit);
    PppMn->addAction(ActnCardRemove);
    connect(TrVw, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (TrVw->indexAt(pos).isValid())
            PppMn->popup(TrVw->viewport()->mapToGlobal(pos));
    });
    // The keyboard's way to the same menu, offered only when there is a current item.
    AddContextMenuKeys(TrVw, [this](const QPoint &global) {
        if (TrVw->currentIndex().isValid())
            PppMn->popup(global);
    });
    AddMenuBarKey(this, MnMn);
    // The slot ignores the clicked index and works on the selection, which the click has already
    // moved to that item.
    connect(TrVw, &QAbstractItemView::doubleClicked, this, &TFrmTree::ActnCardEditExecute);
    connect(TrVw->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFrmTree::TrVwSelectionChanged);
    // Starting with the focus in the tree matters, because the palette hides the selection while
    // the view lacks the focus.
    TrVw->setFocus();
}

TFrmTree::~TFrmTree()
{
    // The model still points into the tree while the view goes.
    TrVw->setModel(nullptr);
}

void TFrmTree::BuildParentsTree(const std::string &storagePath, const std::string &identifier)
{
    // The rebuild is handed to the model's Reset rather than run directly, so the view is told of
    // it; its old indexes point into the nodes being replaced.
    TrVwModel->Reset([&] { tree_.BuildParentsTree(storagePath, identifier); });
}

void TFrmTree::BuildChildrenTree(const std::string &storagePath, const std::string &identifier)
{
    TrVwModel->Reset([&] { tree_.BuildChildrenTree(storagePath, identifier); });
}

void TFrmTree::ClearTree()
{
    TrVwModel->Reset([&] { tree_.ClearTree(); });
}

void TFrmTree::RefreshNode(TTreeNode &node, const std::string &identifier)
{
    tree_.RefreshNode(node, identifier);
    // Only a dataChanged notice for this one item reaches the view, so the node keeps its place
    // and its index.
    TrVwModel->NodeChanged(&node);
}

TTreeNode *TFrmTree::SelectedNode() const
{
    // With single selection and one column, at most one index is selected; the first one is taken.
    const QModelIndexList selected = TrVw->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : TrVwModel->NodeOf(selected.front());
}

QAction *TFrmTree::AddTreeCommand(const QString &caption,
                                  std::function<void(QWidget *owner, const std::string &identifier)> run)
{
    // The Tree menu and the separator in the pop-up menu are made along with the first command, so
    // a window without such commands shows neither.
    if (!miTree) {
        miTree = MnMn->addMenu(QStringLiteral("&Древо"));
        miTree->setObjectName(QStringLiteral("miTree"));
        PppMn->addSeparator();
    }
    auto *action = new QAction(caption, this);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        // The command receives the person's current identifier, so it follows a rename made in
        // this window. With nothing selected it does nothing.
        if (const TTreeNode *node = SelectedNode())
            run(this, tree_.CurrentIdentifier(NodeIdentifier(*node)));
    });
    miTree->addAction(action);
    PppMn->addAction(action);
    return action;
}

void TFrmTree::TrVwSelectionChanged()
{
    const TTreeNode *node = SelectedNode();
    if (!node)
        return;
    // Auto-expand: a selected item opens, and only then reads its relatives.
    TrVw->expand(TrVwModel->IndexOf(node));
    // Set on each selection, before ShowPerson reads the card from that storage.
    FrmCrdShw->SetStoragePath(StoragePath());
    // An item of a card renamed from this window keeps its old name; the
    // card is found under the new one.
    FrmCrdShw->ShowPerson(tree_.CurrentIdentifier(NodeIdentifier(*node)));
}

void TFrmTree::ActnCardEditExecute()
{
    TTreeNode *node = SelectedNode();
    if (!node)
        return;
    // The record is read before the editor opens. On a save it comes back with the identifier
    // under which the card was saved, and that identifier is used for both the node and the
    // preview.
    TPersonRecord record = LoadNodeRecord(*node);
    // Without an editor the command does nothing, and a cancelled edit leaves the node and the
    // preview as they were.
    if (!editor_ || !editor_(this, StoragePath(), record))
        return;
    // The node may be gone meanwhile (a card removed from the editor's picker).
    node = SelectedNode();
    if (!node)
        return;
    RefreshNode(*node, record.Identifier);
    // The preview shows the card as saved.
    FrmCrdShw->ShowPerson(record.Identifier);
}

void TFrmTree::ActnCardRemoveExecute()
{
    // The tree is not touched here; any change to it goes through CardRemoved, which reacts to
    // TCardEvents.
    const TTreeNode *node = SelectedNode();
    if (node)
        RemoveCardAsked(this, StoragePath(), tree_.CurrentIdentifier(NodeIdentifier(*node)));
}

void TFrmTree::CardRemoved(const std::string &storagePath, const std::string &identifier)
{
    const TTreeNode *root = tree_.Root();
    // A removal in another storage, or one made while no tree is shown, does not concern this
    // window.
    if (!root || storagePath != StoragePath())
        return;
    // The preview is emptied for any removal in this storage, not only when it showed that card.
    FrmCrdShw->ShowNobody();
    if (tree_.CurrentIdentifier(NodeIdentifier(*root)) == identifier) {
        // The tree's own person is gone: there is no tree left to show.
        ClearTree();
        return;
    }
    // Every node that showed the card, or would have, goes with it.
    TrVwModel->Reset([&] { tree_.Reread(); });
    const QModelIndex top = TrVwModel->IndexOf(tree_.Root());
    // A reset leaves only the root, unread and closed. Reading its children at once and expanding
    // it restores the first level, so the window is not left with a bare root.
    TrVwModel->fetchMore(top);
    TrVw->expand(top);
}

void TFrmTree::ActnFileSaveExecute()
{
    const QString path = ChooseSaveFile(this, QStringLiteral("Сохранить дерево"),
                                        QStringLiteral("Простой текстовый файл (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;

    // Written behind the progress dialog; its Cancel abandons the file and
    // leaves an older one of that name as it was.
    RunWithProgress(this, QStringLiteral("Дерево записывается в файл..."), [&](const TProgressReport &progress) {
        // AskYesNo runs through OnWindowThread and its answer is copied out by reference, so the
        // saving work can call this wherever RunWithProgress runs it.
        auto chooseCompact = [this](const TTreeSize &size) {
            bool compact = false;
            OnWindowThread([&] {
                compact = AskYesNo(this, QString::fromStdString(CompactTreeQuestion(size, TreeFileLineLimit)));
            });
            return compact;
        };
        // Each progress report is passed on, and its result goes back to SaveTreeFile; that is how
        // Cancel reaches the writer.
        SaveTreeFile(tree_, path.toStdString(), TreeFileLineLimit, chooseCompact,
                     [&](std::uint64_t written, std::uint64_t total) { return progress(written, total); });
    });
}

void TFrmTree::done(int result)
{
    // Accepting, rejecting and the Close action all pass through done, so the tree is cleared on
    // every way out.
    FormClose();
    QDialog::done(result);
}

void TFrmTree::FormClose()
{
    // Clearing through the model's Reset releases the nodes while telling the view, so a closed
    // window keeps no indexes into freed nodes.
    ClearTree();
}
