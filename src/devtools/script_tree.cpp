/*
 * Keeps a tree of script nodes in step with their storage. Tree nodes own their children and their
 * script node; a script node caches its two scripts and owns its windows and edit lock. The
 * maintainer's operations change storage first and the tree afterwards, so a storage error leaves
 * the tree's structure as it was. Destroying a script node closes its forms and may release a lock
 * through the maintainer's session, so nodes must go before maintainer and session do.
 */
#include "devtools/script_tree.hpp"

#include <algorithm>
#include <cctype>

#include "core/exceptions.hpp"
#include "devtools/script_node_services.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

IScriptTreeDialogs* gScriptTreeDialogs = nullptr;

// aValue carries the proposed text in and the answer out. Without installed dialogs this returns
// false, which callers treat like a cancelled question.
bool AskText(const std::string& aCaption, const std::string& aQuestion, std::string& aValue) {
    return gScriptTreeDialogs && gScriptTreeDialogs->InputQuery(aCaption, aQuestion, aValue);
}

} // namespace

void SetScriptTreeDialogs(IScriptTreeDialogs* aDialogs) {
    gScriptTreeDialogs = aDialogs;
}

IScriptTreeDialogs* ScriptTreeDialogs() {
    return gScriptTreeDialogs;
}

// "SALES ORDERS" becomes "Sales orders". Only an ASCII letter is raised, so a text starting with a
// digit or another character keeps it.
std::string LowerFirstUpper(const std::string& aText) {
    std::string result = LowerCase(aText);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] = char(result[0] - 'a' + 'A');
    return result;
}

// ------------------------------------------------------------------ tree

TcTreeNode::~TcTreeNode() {
    // the children (and their script nodes) go before this node's own
    while (!fChildren.empty())
        fChildren.pop_back();
    fData.reset();
}

void TcTreeNode::SetData(std::unique_ptr<TcScriptNode> aData) {
    fData = std::move(aData);
}

int TcTreeNode::Level() const noexcept {
    int level = 0;
    for (const TcTreeNode* node = Parent(); node; node = node->Parent())
        ++level;
    return level;
}

TcTreeNodes::TcTreeNodes() = default;

TcTreeNodes::~TcTreeNodes() {
    // Cleared before the members are destroyed, so code run by a dying node does not find a
    // selection that is already gone.
    fSelected = nullptr;
}

// A null parent means the top level, held by the hidden fRoot. The returned pointer survives later
// additions, because the vector holds unique_ptrs and reallocation moves those, not the nodes.
TcTreeNode* TcTreeNodes::AddChild(TcTreeNode* aParent, const std::string& aText) {
    TcTreeNode& parent = aParent ? *aParent : fRoot;
    parent.fChildren.push_back(std::make_unique<TcTreeNode>(&parent, aText));
    TcTreeNode* node = parent.fChildren.back().get();
    Changed();
    return node;
}

void TcTreeNodes::Delete(TcTreeNode* aNode) {
    if (!aNode) return;
    // Walks up from the selected node, so deleting one of its ancestors clears the selection as
    // well.
    for (TcTreeNode* node = fSelected; node; node = node->Parent())
        if (node == aNode) fSelected = nullptr;
    auto& siblings = aNode->fParent->fChildren;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& p) { return p.get() == aNode; });
    if (it == siblings.end()) return;
    // The node leaves the sibling list before it is destroyed. Its destructor can close windows,
    // and code that looks at the tree meanwhile finds a consistent list.
    std::unique_ptr<TcTreeNode> gone = std::move(*it);
    siblings.erase(it);
    gone.reset();
    Changed();
}

void TcTreeNodes::MoveTo(TcTreeNode* aNode, TcTreeNode* aNewParent) {
    TcTreeNode& target = aNewParent ? *aNewParent : fRoot;
    // The walk starts at the target itself, so a move onto the node is refused as well as one into
    // its subtree.
    for (TcTreeNode* node = &target; node; node = node->fParent)
        if (node == aNode) RaiseUserError("A node cannot move below itself.");
    auto& siblings = aNode->fParent->fChildren;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& p) { return p.get() == aNode; });
    // Ownership is passed on without rebuilding anything: the subtree comes along whole, pointers
    // to its nodes stay valid, and the node becomes the target's last child.
    std::unique_ptr<TcTreeNode> moving = std::move(*it);
    siblings.erase(it);
    moving->fParent = &target;
    target.fChildren.push_back(std::move(moving));
    Changed();
}

void TcTreeNodes::Clear() {
    fSelected = nullptr;
    while (!fRoot.fChildren.empty())
        fRoot.fChildren.pop_back();
    Changed();
}

// Lists each child directly before its own descendants, leaving out aNode itself. With A holding B
// and C, followed by D, the order is A, B, C, D.
void TcTreeNodes::Collect(const TcTreeNode& aNode, std::vector<TcTreeNode*>& aList) {
    for (const auto& child : aNode.fChildren) {
        aList.push_back(child.get());
        Collect(*child, aList);
    }
}

// The list is a snapshot of bare pointers; deleting a node leaves its entry dangling.
std::vector<TcTreeNode*> TcTreeNodes::All() const {
    std::vector<TcTreeNode*> list;
    Collect(fRoot, list);
    return list;
}

// ------------------------------------------------------------------ node

TcScriptNode::TcScriptNode(TcScriptNodeMaintainer& aParent) : fParent(aParent) {}

TcScriptNode::~TcScriptNode() {
    CloseForms();
}

TcBaseSession& TcScriptNode::Session() const {
    return fParent.Session();
}

// A category uses one text as both Identifier and Name. aNode may be null, in which case no icon
// is set; otherwise one icon serves the normal and the selected state.
void TcScriptNode::CreateCategory(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier,
                                  bool aIsSystem) {
    fType = snCategory;
    fTreeNode = aNode;
    ID = aID;
    Identifier = aIdentifier;
    Name = aIdentifier;
    IsSystem = aIsSystem;
    if (aNode) {
        aNode->ImageIndex = fParent.GetImageIndex(aIsSystem ? "VOR_ICON_PROJECTMANAGER_CATEGORY_SYSTEM"
                                                            : "VOR_ICON_PROJECTMANAGER_CATEGORY");
        aNode->SelectedIndex = aNode->ImageIndex;
    }
}

void TcScriptNode::CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier,
                                const std::string& aName, const std::string& aViewType, bool aIsSystem,
                                bool aIsGenerated) {
    fType = snScript;
    fTreeNode = aNode;
    ID = aID;
    Identifier = aIdentifier;
    Name = aName;
    ViewType = aViewType;
    IsSystem = aIsSystem;
    IsGenerated = aIsGenerated;
    if (aNode) {
        aNode->ImageIndex = fParent.GetImageIndex("VOR_ICON_PROJECTMANAGER_CATEGORY");
        aNode->SelectedIndex = aNode->ImageIndex;
    }
}

// Without CacheDB the text is loaded again on each call. The result refers to the member, so a
// later load or SetCodeScript changes what the caller sees.
const std::string& TcScriptNode::CodeScript() {
    if (!fCodeScriptLoaded || !Session().CacheDB()) {
        LoadCodeScript(fCodeScript);
        // Set after the load, so one that throws is tried again on the next call.
        fCodeScriptLoaded = true;
    }
    return fCodeScript;
}

const std::string& TcScriptNode::ViewScript() {
    if (!fViewScriptLoaded || !Session().CacheDB()) {
        LoadViewScript(fViewScript);
        fViewScriptLoaded = true;
    }
    return fViewScript;
}

void TcScriptNode::SetCodeScript(const std::string& aText) {
    // Under FastLoad the text goes to memory alone. Otherwise it is saved first, and a failed save
    // leaves the cached text and its date unchanged.
    if (!fParent.FastLoad()) SaveCodeScript(aText);
    fCodeScript = aText;
    fCodeScriptLoaded = true;
    fDateTime_Modification = Now();
}

void TcScriptNode::SetViewScript(const std::string& aText) {
    if (!fParent.FastLoad()) SaveViewScript(aText);
    fViewScript = aText;
    fViewScriptLoaded = true;
    fDateTime_Modification = Now();
}

void TcScriptNode::SetEditorForm(std::unique_ptr<IScriptEditorForm> aForm) {
    if (fLockID > 0) {
        const int64_t lock = fLockID;
        // Cleared before the release, so a nested call cannot release the same lock twice.
        fLockID = 0;
        Session().ReleaseLock(lock);
    }
    // the old window goes after the lock (closing it may come back here)
    std::unique_ptr<IScriptEditorForm> old = std::move(fEditorForm);
    fEditorForm = std::move(aForm);
    old.reset();
}

// Can be called repeatedly: DeleteNode calls it and the destructor does so again. The lock is
// tested too, so one held without a window is also released.
void TcScriptNode::CloseForms() {
    fPreviewForm.reset();
    if (fEditorForm || fLockID > 0) SetEditorForm(nullptr);
}

// ------------------------------------------------------------------ maintainer

TcScriptNodeMaintainer::TcScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes)
    : fNodes(aNodes), fCT(aCT) {}

TcScriptNodeMaintainer::~TcScriptNodeMaintainer() {
    // The script nodes refer to this maintainer and reach the session through it, so they are
    // destroyed while it still exists, even though the tree object lives on.
    ClearNodes();
}

TcBaseSession& TcScriptNodeMaintainer::Session() const {
    return fCT.Session();
}

void TcScriptNodeMaintainer::CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes) {
    (void)aShowSystem;
    (void)aExpandedNodes;
    fScriptInclude.Clear();
}

void TcScriptNodeMaintainer::ClearNodes() {
    fNodes.Clear();
}

// The type is checked along with the ID, so a script with the same number is not taken for a
// category. Data() is null for a tree node whose script node is still being made.
TcTreeNode* TcScriptNodeMaintainer::FindCategoryNode(int32_t aCategory) const {
    for (TcTreeNode* node : fNodes.All())
        if (node->Data() && node->Data()->Type_() == snCategory && node->Data()->ID == aCategory) return node;
    return nullptr;
}

TcTreeNode* TcScriptNodeMaintainer::FindViewNode(int32_t aID) const {
    for (TcTreeNode* node : fNodes.All())
        if (node->Data() && node->Data()->Type_() == snScript && node->Data()->ID == aID) return node;
    return nullptr;
}

// Identifiers match in any case, view types exactly. The first hit in tree order wins.
TcTreeNode* TcScriptNodeMaintainer::FindViewNode(const std::string& aIdentifier,
                                                 const std::string& aViewType) const {
    for (TcTreeNode* node : fNodes.All())
        if (node->Data() && SameText(node->Data()->Identifier, aIdentifier) &&
            node->Data()->ViewType == aViewType)
            return node;
    return nullptr;
}

// The index is the position in fNodes.Images: the third image added gets 2. Names are cached in
// upper case, so spellings differing in case share one image. A result of -1 is not cached, and
// the name is looked up again next time.
int TcScriptNodeMaintainer::GetImageIndex(const std::string& aImageName) {
    const std::string key = UpperCase(aImageName);
    if (auto it = fImageIndexes.find(key); it != fImageIndexes.end()) return it->second;
    if (!fNodes.HasImages || !Session().HasConfigData(aImageName)) return -1;
    fNodes.Images.push_back(aImageName);
    const int index = int(fNodes.Images.size()) - 1;
    fImageIndexes[key] = index;
    return index;
}

// The tree node is created first because aMake needs it to link to. If aMake throws or returns
// null, it is removed again, so no entry without a script node remains.
TcTreeNode*
TcScriptNodeMaintainer::AddNode(TcTreeNode* aParentTreeNode, const std::string& aCaption,
                                const std::function<std::unique_ptr<TcScriptNode>(TcTreeNode*)>& aMake) {
    TcTreeNode* treeNode = fNodes.AddChild(aParentTreeNode, aCaption);
    std::unique_ptr<TcScriptNode> node;
    try {
        node = aMake(treeNode);
    } catch (...) {
        fNodes.Delete(treeNode);
        throw;
    }
    if (!node) {
        fNodes.Delete(treeNode);
        return nullptr;
    }
    treeNode->SetData(std::move(node));
    // AddChild already reported a change, but at that point the node had no data.
    fNodes.NotifyChanged();
    return treeNode;
}

TcTreeNode* TcScriptNodeMaintainer::AddNewNode(TcTreeNode* aParentTreeNode, TcScriptNode* aParentNode) {
    std::string name;
    if (!AskText("Specify name:", "Identifier:", name)) return nullptr;
    return AddNode(aParentTreeNode, name, [&](TcTreeNode* aTreeNode) {
        std::unique_ptr<TcScriptNode> node = NewScriptData(name, aTreeNode, aParentNode);
        if (node) node->SetIsNewUnedittedScript(true);
        return node;
    });
}

TcTreeNode* TcScriptNodeMaintainer::AddNewCategory(TcTreeNode* aParentTreeNode, TcScriptNode* aParentNode) {
    std::string name;
    if (!AskText("Category", "New category identifier", name)) return nullptr;
    // The caption is reformatted while NewCategoryData receives the name as typed: "SALES" is
    // shown as "Sales" but passed on as "SALES".
    return AddNode(aParentTreeNode, LowerFirstUpper(name),
                   [&](TcTreeNode* aTreeNode) { return NewCategoryData(name, aTreeNode, aParentNode); });
}

// The windows close first, which also gives back the edit lock. AfterDelete still needs the node,
// and the last step destroys aNode along with its tree node, so callers must not use the reference
// afterwards.
void TcScriptNodeMaintainer::DeleteNode(TcTreeNode* aTreeNode, TcScriptNode& aNode) {
    aNode.CloseForms();
    DeleteScriptData(aNode);
    aNode.AfterDelete();
    fNodes.Delete(aTreeNode);
}

bool TcScriptNodeMaintainer::RenameNode(TcTreeNode* aTreeNode, TcScriptNode& aNode) {
    std::string name = aTreeNode ? aTreeNode->Text : aNode.Name;
    if (!AskText("Specifiy new name:", "New name:", name)) return false;
    // Runs while aNode still carries its old Name and Identifier. If it throws, caption and node
    // keep them.
    RenameScriptData(name, aNode);
    if (aTreeNode) aTreeNode->Text = name;
    aNode.Name = name;
    aNode.Identifier = UpperCase(name);
    fNodes.NotifyChanged();
    return true;
}

// The selection is empty during the move and returns to the node at the end. A null destination
// means the top level, both for storage and for the tree.
void TcScriptNodeMaintainer::MoveNode(TcTreeNode* aSourceNode, TcTreeNode* aDestNode) {
    if (!aSourceNode || !aSourceNode->Data()) return;
    fNodes.SetSelected(nullptr);
    MoveScriptData(*aSourceNode->Data(), aDestNode ? aDestNode->Data() : nullptr);
    fNodes.MoveTo(aSourceNode, aDestNode);
    fNodes.SetSelected(aSourceNode);
}

void TcScriptNodeMaintainer::DeleteCategory(TcTreeNode* aTreeNode, TcScriptNode& aNode) {
    DeleteCategoryData(aNode);
    // Destroys aNode and everything below it; script nodes in that subtree close their windows and
    // release their locks in their destructors.
    fNodes.Delete(aTreeNode);
}

} // namespace vor
