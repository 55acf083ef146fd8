#include "trees/logic/FamilyTree.h"
#include "store/CardFolders.h"
#include "store/CardStore.h"
#include "store/DisplayText.h"
#include "store/ListText.h"

#include <filesystem>
#include <system_error>
#include <utility>

std::vector<std::string> TreeRelatives(const TPersonRecord &record, TTreeKind kind)
{
    if (kind == TTreeKind::Children)
        return SplitList(record.Children);
    std::vector<std::string> parents;
    if (!record.Father.empty())
        parents.push_back(record.Father);
    if (!record.Mother.empty())
        parents.push_back(record.Mother);
    return parents;
}

TTreeCard ReadTreeCard(const std::string &storagePath, const std::string &identifier, TTreeKind kind)
{
    // One reading gives both the text and the relatives. A missing card reads
    // as a blank record: empty text, nobody to follow.
    const TPersonRecord record = LoadPerson(identifier, storagePath);
    if (ReadAsMissing(storagePath, identifier, record))
        return TTreeCard{};
    return TTreeCard{PersonDisplayText(record), TreeRelatives(record, kind)};
}

std::string TreeCardKey(const std::string &storagePath, const std::string &identifier)
{
    return CardFolderPath(storagePath, identifier);
}

TFamilyTree::~TFamilyTree()
{
    ClearTree();
}

void TFamilyTree::BuildParentsTree(const std::string &storagePath, const std::string &identifier)
{
    Build(TTreeKind::Parents, storagePath, identifier);
}

void TFamilyTree::BuildChildrenTree(const std::string &storagePath, const std::string &identifier)
{
    Build(TTreeKind::Children, storagePath, identifier);
}

void TFamilyTree::Build(TTreeKind kind, const std::string &storagePath, const std::string &identifier)
{
    ClearTree();
    renamed_.clear();
    kind_ = kind;
    storagePath_ = storagePath;
    root_ = MakeNode(identifier, nullptr);
}

void TFamilyTree::Reread()
{
    if (!root_)
        return;
    const std::string identifier = CurrentIdentifier(root_->Identifier);
    ClearTree();
    root_ = MakeNode(identifier, nullptr);
}

void TFamilyTree::ClearTree()
{
    // Released level by level rather than by nested destructors, so that a
    // very deep tree cannot exhaust the stack.
    TTreeNodes pending;
    if (root_)
        pending.push_back(std::move(root_));
    while (!pending.empty()) {
        std::unique_ptr<TTreeNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->Children)
            pending.push_back(std::move(child));
    }
}

std::unique_ptr<TTreeNode> TFamilyTree::MakeNode(const std::string &identifier, const TTreeNode *parent) const
{
    auto node = std::make_unique<TTreeNode>();
    node->Identifier = CurrentIdentifier(identifier);
    node->CardKey = TreeCardKey(storagePath_, node->Identifier);
    TTreeCard card = ReadTreeCard(storagePath_, node->Identifier, kind_);
    node->Text = std::move(card.Text);
    node->Relatives = std::move(card.Relatives);
    if (parent) {
        node->Level = parent->Level + 1;
        // A card met again on its own line (a person entered as their own
        // ancestor or descendant) is shown once more, but not followed again.
        for (const TTreeNode *above = parent; above; above = above->Parent)
            if (above->CardKey == node->CardKey) {
                node->Repeat = true;
                break;
            }
    }
    return node;
}

TTreeNodes TFamilyTree::ReadChildren(const TTreeNode &node) const
{
    TTreeNodes children;
    if (node.ChildrenBuilt || !node.HasChildren())
        return children;
    children.reserve(node.Relatives.size());
    for (const std::string &identifier : node.Relatives)
        children.push_back(MakeNode(identifier, &node));
    return children;
}

void TFamilyTree::AttachChildren(TTreeNode &node, TTreeNodes children)
{
    if (node.ChildrenBuilt)
        return;
    for (std::size_t i = 0; i < children.size(); ++i) {
        children[i]->Parent = &node;
        children[i]->Row = static_cast<int>(i);
        children[i]->Level = node.Level + 1;
    }
    node.Children = std::move(children);
    node.ChildrenBuilt = true;
}

void TFamilyTree::ExpandNode(TTreeNode &node)
{
    if (!node.ChildrenBuilt)
        AttachChildren(node, ReadChildren(node));
}

TPersonRecord TFamilyTree::LoadNodeRecord(const TTreeNode &node) const
{
    return LoadPerson(CurrentIdentifier(node.Identifier), storagePath_);
}

void TFamilyTree::RefreshNode(TTreeNode &node, const std::string &identifier)
{
    // The folder the card was edited in (LoadNodeRecord).
    NoteRenamed(node.Identifier, identifier);
    node.Identifier = identifier;
    node.CardKey = TreeCardKey(storagePath_, identifier);
    node.Text = PersonDisplayName(storagePath_, identifier);
}

void TFamilyTree::NoteRenamed(const std::string &oldIdentifier, const std::string &identifier)
{
    const std::string oldKey = TreeCardKey(storagePath_, CurrentIdentifier(oldIdentifier));
    const std::string newKey = TreeCardKey(storagePath_, identifier);
    std::error_code error;
    if (newKey != oldKey && !oldKey.empty() && std::filesystem::is_directory(newKey, error) &&
        !std::filesystem::exists(oldKey, error)) {
        // The editor renamed the folder. The new name leads nowhere else now.
        renamed_.erase(newKey);
        renamed_[oldKey] = identifier;
    }
}

std::string TFamilyTree::CurrentIdentifier(const std::string &identifier) const
{
    // Each rename ends at a name that is not renamed itself (RefreshNode sees
    // to that), so the chain is short and ends; the count only guards it.
    if (renamed_.empty())
        return identifier;
    std::string current = identifier;
    for (std::size_t step = 0; step <= renamed_.size(); ++step) {
        const auto found = renamed_.find(TreeCardKey(storagePath_, current));
        if (found == renamed_.end())
            break;
        current = found->second;
    }
    return current;
}
