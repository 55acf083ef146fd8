// The tree window: one ancestor or descendant tree with a preview of the
// selected person, editing of that person's card and saving the tree as a
// text file.
#pragma once

#include "trees/logic/FamilyTree.h"
#include "ui/CardEditor.h"
#include "store/CardStore.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QTreeView>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QMenuBar;
class TPersonCard;

// The view's model over the lazy tree: a node's rows appear when the view
// first expands it (fetchMore), so no more of a collapsed family is read than
// is looked at.
class TTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TTreeModel(TFamilyTree &tree, QObject *parent = nullptr);

    // Rebuilds the whole model around a change of the tree (a build, a clear).
    template <typename Change>
    void Reset(Change change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    TTreeNode *NodeOf(const QModelIndex &index) const;
    QModelIndex IndexOf(const TTreeNode *node) const;
    // The node's text or identifier changed.
    void NodeChanged(const TTreeNode *node);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    TFamilyTree &tree_;
};

// The tree view's own behaviour: tool tips for texts cut off at the edge, and
// no "expand everything" key, which would walk the whole of a collapsed tree.
class TTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TTreeView(QWidget *parent = nullptr);
    // The tool tip for the item: its text when the view does not show all of it.
    QString ItemToolTip(const QModelIndex &index) const;
    // Also sideways: deep levels lie beyond the right edge of the view.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void setModel(QAbstractItemModel *model) override;

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Where the item's text ends, in viewport coordinates.
    int TextRight(const QModelIndex &index) const;
    // Makes the column wide enough for the given rows of parent.
    void WidenFor(const QModelIndex &parent, int first, int last);
    // The column: as wide as the widest line shown so far, and at least as the view.
    void SizeColumn();

    int linesWidth_ = 0;  // the widest line shown so far
};

class TFrmTree : public QDialog {
    Q_OBJECT
public:
    // editor opens a card from the window.
    explicit TFrmTree(TCardEditor editor, QWidget *owner = nullptr);
    ~TFrmTree() override;

    void BuildParentsTree(const std::string &storagePath, const std::string &identifier);
    void BuildChildrenTree(const std::string &storagePath, const std::string &identifier);
    void ClearTree();
    static std::string NodeIdentifier(const TTreeNode &node) { return TFamilyTree::NodeIdentifier(node); }
    TPersonRecord LoadNodeRecord(const TTreeNode &node) const { return tree_.LoadNodeRecord(node); }
    void RefreshNode(TTreeNode &node, const std::string &identifier);
    // A card saved from another window over this one (see TFamilyTree::NoteRenamed).
    void NoteRenamed(const std::string &oldIdentifier, const std::string &identifier)
    {
        tree_.NoteRenamed(oldIdentifier, identifier);
    }

    const std::string &StoragePath() const { return tree_.StoragePath(); }
    const TFamilyTree &Tree() const { return tree_; }
    // The node of the selected item; null when none is selected.
    TTreeNode *SelectedNode() const;
    // A command on the selected node's card that the opener supplies (the
    // charts): an item of the "Древо" menu and of the pop-up menu.
    QAction *AddTreeCommand(const QString &caption,
                            std::function<void(QWidget *owner, const std::string &identifier)> run);

    // Controls.
    QMenuBar *MnMn = nullptr;
    QMenu *miFile = nullptr;
    QMenu *miCard = nullptr;
    QMenu *miTree = nullptr;  // made with the first AddTreeCommand
    QMenu *PppMn = nullptr;
    TTreeView *TrVw = nullptr;
    TTreeModel *TrVwModel = nullptr;
    TPersonCard *FrmCrdShw = nullptr;

    // Commands.
    QAction *ActnFileSave = nullptr;
    QAction *ActnFileClose = nullptr;
    QAction *ActnCardEdit = nullptr;
    QAction *ActnCardRemove = nullptr;

public slots:
    void ActnFileSaveExecute();
    void ActnCardEditExecute();
    void ActnCardRemoveExecute();
    // A card removed here or in another window: the tree is read again
    // without it (closed when it was the tree's own person).
    void CardRemoved(const std::string &storagePath, const std::string &identifier);
    void TrVwSelectionChanged();

    void done(int result) override;

private:
    void FormClose();

    TFamilyTree tree_;
    TCardEditor editor_;
};
