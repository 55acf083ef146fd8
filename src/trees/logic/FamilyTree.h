// Ancestor and descendant trees as plain data, without widgets.
//
// Real genealogies collapse: one ancestor is reached through many lines, and
// every occurrence is shown with its whole branch, so a full tree can have
// billions of nodes. The tree is therefore built lazily: a node reads its card
// once, when it is created, and remembers which relatives it will show; its
// children are made only when it is first expanded (by the view, or walked
// over by the tree text file, see TreeText.h).
#pragma once

#include "store/CardStore.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum class TTreeKind {
    Parents,   // father first, then mother, upwards
    Children,  // the card's children list in its order, downwards
};

// What a node needs of its card, from one reading of its person.ini.
struct TTreeCard {
    std::string Text;                    // PersonDisplayText of the card (empty for a missing card)
    std::vector<std::string> Relatives;  // the identifiers the tree follows, in tree order
};

// The relatives a tree follows from a record: father then mother (empty ones
// left out), or the children list in its order.
std::vector<std::string> TreeRelatives(const TPersonRecord &record, TTreeKind kind);
TTreeCard ReadTreeCard(const std::string &storagePath, const std::string &identifier, TTreeKind kind);

// Which card folder an identifier stands for: different spellings of one
// folder (a blank and two blanks both name "default_card") are one card when
// cycles are looked for.
std::string TreeCardKey(const std::string &storagePath, const std::string &identifier);

struct TTreeNode {
    std::string Text;        // as shown in the view and written to the tree file
    std::string Identifier;  // never empty
    TTreeNode *Parent = nullptr;
    int Row = 0;    // position among the parent's children
    int Level = 0;  // 0 for the root
    std::vector<std::unique_ptr<TTreeNode>> Children;  // empty until ChildrenBuilt

    // Read with the card when the node was made: the children it will get.
    std::vector<std::string> Relatives;
    std::string CardKey;        // TreeCardKey of Identifier
    bool Repeat = false;        // the card already stands on the path from the root
    bool ChildrenBuilt = false;

    // True exactly when the node gets children on expansion.
    bool HasChildren() const { return !Repeat && !Relatives.empty(); }
};

using TTreeNodes = std::vector<std::unique_ptr<TTreeNode>>;

class TFamilyTree {
public:
    TFamilyTree() = default;
    ~TFamilyTree();
    TFamilyTree(const TFamilyTree &) = delete;
    TFamilyTree &operator=(const TFamilyTree &) = delete;

    // Empty the tree, remember the storage folder and make the root node; no
    // relative is read beyond the root card itself.
    void BuildParentsTree(const std::string &storagePath, const std::string &identifier);
    void BuildChildrenTree(const std::string &storagePath, const std::string &identifier);
    void ClearTree();
    // Makes the tree afresh from its root's card, read again (a relative was
    // removed); the renames are kept.
    void Reread();

    TTreeNode *Root() const { return root_.get(); }
    TTreeKind Kind() const { return kind_; }
    const std::string &StoragePath() const { return storagePath_; }

    // The node's children, read from their card files but not yet hung in
    // (a view inserts them between its begin and end notifications). Empty
    // for a node without children or with children already built.
    TTreeNodes ReadChildren(const TTreeNode &node) const;
    void AttachChildren(TTreeNode &node, TTreeNodes children);
    // ReadChildren and AttachChildren; nothing when already built.
    void ExpandNode(TTreeNode &node);

    static const std::string &NodeIdentifier(const TTreeNode &node) { return node.Identifier; }
    // The node's card as it is on disk now (under its present name, see
    // CurrentIdentifier).
    TPersonRecord LoadNodeRecord(const TTreeNode &node) const;
    // After the card was edited (and perhaps its folder renamed): the node takes
    // the new identifier and display name; its children and every other node,
    // also of the same card, stay as they are.
    void RefreshNode(TTreeNode &node, const std::string &identifier);
    // The identifier a card has now, after the folder renames made through
    // RefreshNode: nodes made before a rename still hold the old name, as
    // their own identifier or among their Relatives, and its folder is gone.
    // The renames are kept until the next build, also when the tree is cleared.
    std::string CurrentIdentifier(const std::string &identifier) const;
    // A card was saved elsewhere (from a chart opened over the tree) and may
    // have a new folder name: later lookups of the old name go to the new.
    void NoteRenamed(const std::string &oldIdentifier, const std::string &identifier);

private:
    void Build(TTreeKind kind, const std::string &storagePath, const std::string &identifier);
    std::unique_ptr<TTreeNode> MakeNode(const std::string &identifier, const TTreeNode *parent) const;

    std::unique_ptr<TTreeNode> root_;
    TTreeKind kind_ = TTreeKind::Parents;
    std::string storagePath_;
    // TreeCardKey of a renamed folder's old name -> the name it got.
    std::unordered_map<std::string, std::string> renamed_;
};
