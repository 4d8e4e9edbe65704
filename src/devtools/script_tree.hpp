// The script tree: categories and scripts held in a tree of nodes, one
// script node attached to each tree node. A maintainer builds the tree from
// its storage (the views of the application database, or the pages of a
// web site's folder) and carries out new, rename, move and delete on storage
// and tree together. The tree is headless (`TcTreeNodes`): a window that
// shows it mirrors it into its own tree widget.
//
// The questions the editing operations ask (a name, a view type, a folder)
// go through `IScriptTreeDialogs`, which the desktop installs; without it
// every question is cancelled.
//
// The windows a node opens (its script editor, its preview) are made by the
// installed `IScriptNodeForms` (script_node_services.hpp); the node owns them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "platform/session/style_guide.hpp"

namespace vor {

class TcBaseSession;
class TcScript;
class TcScriptNode;
class TcScriptNodeMaintainer;
class TcVorTransaction;

enum TScriptNodeType { snCategory, snScript };
enum TLineStatus { lsActiveDebug, lsHighlight, lsBreakpoint };

//! One node of the tree: a caption, its icon and the script node it carries (owned).
class TcTreeNode {
public:
    explicit TcTreeNode(TcTreeNode* aParent, std::string aText) : Text(std::move(aText)), fParent(aParent) {}
    TcTreeNode(const TcTreeNode&) = delete;
    TcTreeNode& operator=(const TcTreeNode&) = delete;
    ~TcTreeNode();

    //! Null for a node at the root.
    TcTreeNode* Parent() const noexcept { return fParent && fParent->fParent ? fParent : nullptr; }
    int Count() const noexcept { return int(fChildren.size()); }
    TcTreeNode* Item(int aIndex) const { return fChildren.at(size_t(aIndex)).get(); }
    TcScriptNode* Data() const noexcept { return fData.get(); }
    void SetData(std::unique_ptr<TcScriptNode> aData);
    std::unique_ptr<TcScriptNode> TakeData() { return std::move(fData); }
    //! Depth below the root, from 0.
    int Level() const noexcept;

    std::string Text;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    bool Expanded = false;

private:
    friend class TcTreeNodes;
    TcTreeNode* fParent;
    std::vector<std::unique_ptr<TcTreeNode>> fChildren;
    std::unique_ptr<TcScriptNode> fData;
};

//! The node collection of a tree: nodes in tree order, a selection.
class TcTreeNodes {
public:
    TcTreeNodes();
    ~TcTreeNodes();
    //! A new last child of aParent (at the root when null).
    TcTreeNode* AddChild(TcTreeNode* aParent, const std::string& aText);
    //! Removes the node with everything below it.
    void Delete(TcTreeNode* aNode);
    //! Makes the node the last child of aNewParent (root when null).
    void MoveTo(TcTreeNode* aNode, TcTreeNode* aNewParent);
    void Clear();
    //! Every node, depth first, parents before their children.
    std::vector<TcTreeNode*> All() const;
    int RootCount() const noexcept { return fRoot.Count(); }
    TcTreeNode* Root(int aIndex) const { return fRoot.Item(aIndex); }
    TcTreeNode* Selected() const noexcept { return fSelected; }
    void SetSelected(TcTreeNode* aNode) noexcept { fSelected = aNode; }
    //! Names of the images the tree's image list holds, by index; a tree
    //! without an image list has no images at all.
    bool HasImages = false;
    std::vector<std::string> Images;
    //! After any change of the tree (a window mirrors it then).
    std::function<void()> OnChange;
    void NotifyChanged() {
        if (OnChange) OnChange();
    }

private:
    void Changed() { NotifyChanged(); }
    static void Collect(const TcTreeNode& aNode, std::vector<TcTreeNode*>& aList);
    TcTreeNode fRoot{nullptr, {}};
    TcTreeNode* fSelected = nullptr;
};

//! The questions of the editing operations. Each returns false for Cancel.
class IScriptTreeDialogs {
public:
    virtual ~IScriptTreeDialogs() = default;
    //! A line of text under aCaption with aQuestion, starting from aValue.
    virtual bool InputQuery(const std::string& aCaption, const std::string& aQuestion,
                            std::string& aValue) = 0;
    //! One of the options (key, shown text); aKey receives the chosen key.
    virtual bool PickFromList(const std::string& aCaption, const std::string& aQuestion,
                              const std::vector<std::pair<std::string, std::string>>& aOptions,
                              std::string& aKey) = 0;
    //! A folder, starting from aFolder.
    virtual bool SelectFolder(const std::string& aCaption, std::string& aFolder) = 0;
};
//! The installed dialogs (not owned); nullptr: every question is cancelled.
void SetScriptTreeDialogs(IScriptTreeDialogs* aDialogs);
IScriptTreeDialogs* ScriptTreeDialogs();

//! A jump-list entry: its caption and its line (from 0).
struct TcJumpEntry {
    std::string Caption;
    int Line = 0;
};
using TcJumpEntries = std::vector<TcJumpEntry>;

//! The highlighter an editor page gets.
enum class TScriptSyntax { ssGeneral, ssViewDefinition, ssPascal, ssHTML };

//! A window a node opens and owns (its editor or its preview). Freeing it
//! closes the window.
class IScriptNodeForm {
public:
    virtual ~IScriptNodeForm() = default;
};

//! What the node asks of its open script editor.
class IScriptEditorForm : public IScriptNodeForm {
public:
    //! Checks whether the node's scripts changed in storage meanwhile.
    virtual void CheckScriptsChanged() {}
    virtual void BringToFront() = 0;
    //! Pending window messages are handled.
    virtual void ProcessMessages() {}
    //! 0: the view-script page, 1: the code page.
    virtual void ShowPage(int aPage) = 0;
    //! The caret to the line (from 0) and the line highlighted.
    virtual void GotoLine(int aLine) = 0;
    virtual void FocusEditor() = 0;
    //! Selects aWord in the caret line (case ignored) when it is there.
    virtual void SelectWordInCaretLine(const std::string& aWord) = 0;
};

class TcScriptNode {
public:
    explicit TcScriptNode(TcScriptNodeMaintainer& aParent);
    //! Closes the node's windows first.
    virtual ~TcScriptNode();
    TcScriptNode(const TcScriptNode&) = delete;
    TcScriptNode& operator=(const TcScriptNode&) = delete;

    //! A category: Name = Identifier, the category icon.
    void CreateCategory(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier, bool aIsSystem);
    void CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier,
                      const std::string& aName, const std::string& aViewType, bool aIsSystem,
                      bool aIsGenerated);

    // ---- storage (slots 0 to 4) ------------------------------------------
    virtual void SaveCodeScript(const std::string& aText) = 0;
    virtual void SaveViewScript(const std::string& aText) = 0;
    virtual void LoadCodeScript(std::string& aText) = 0;
    virtual void LoadViewScript(std::string& aText) = 0;
    virtual void AfterDelete() {}

    // ---- editor services (slots 5 to 14) ---------------------------------
    //! The base closes the current preview.
    virtual void ShowPreviewForm();
    virtual void GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems);
    virtual void GetJumpToEntriesCode(const std::string& aScript, TcJumpEntries& aItems);
    //! A compiler ready for the node's code script, or null.
    virtual std::unique_ptr<TcScript> PrepareForCompile() = 0;
    virtual void RegisterCompilerLibraries(TcScript& aScript) { (void)aScript; }
    //! The text of an included unit the compiler asks for.
    virtual void GetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier,
                               std::string& aScriptType, TStringList& aScript) = 0;
    virtual TScriptSyntax GetViewHighlighter() const { return TScriptSyntax::ssGeneral; }
    virtual TScriptSyntax GetCodeHighlighter() const { return TScriptSyntax::ssGeneral; }
    virtual void GetLineColor(TLineStatus aLineStatus, bool aParam, TColor& aBG, TColor& aFG) const;
    virtual bool FocusViewScript() const { return true; }

    //! Opens or raises the node's editor and moves to a page, a line (both
    //! -1 for none; lines from 0) and a word (may be empty). A new editor
    //! opens at aLeft, aTop (-1, -1: the default place).
    void ShowEditor(int aPage, int aFocussedLine, const std::string& aFocussedWord, int aLeft = -1,
                    int aTop = -1);
    //! Frees the preview and the editor (the latter releasing the edit lock).
    void CloseForms();

    // ---- texts -------------------------------------------------------------
    //! Loaded on first use, or on every use when the session has no cache database.
    const std::string& CodeScript();
    const std::string& ViewScript();
    //! Saved (unless the maintainer is fast loading), then kept.
    void SetCodeScript(const std::string& aText);
    void SetViewScript(const std::string& aText);

    // ---- properties --------------------------------------------------------
    IScriptEditorForm* EditorForm() const noexcept { return fEditorForm.get(); }
    //! Releases the edit lock the node holds, then keeps the form (or none).
    void SetEditorForm(std::unique_ptr<IScriptEditorForm> aForm);
    IScriptNodeForm* PreviewForm() const noexcept { return fPreviewForm.get(); }
    void SetPreviewForm(std::unique_ptr<IScriptNodeForm> aForm) { fPreviewForm = std::move(aForm); }
    TScriptNodeType Type_() const noexcept { return fType; }
    int64_t LockID() const noexcept { return fLockID; }
    bool CanHaveViewScript() const noexcept { return fCanHaveViewScript; }
    bool CanHaveCodeScript() const noexcept { return fCanHaveCodeScript; }
    TcScriptNodeMaintainer& Parent() const noexcept { return fParent; }
    TDateTime DateTime_Modification() const noexcept { return fDateTime_Modification; }
    bool IsNewUnedittedScript() const noexcept { return fIsNewUnedittedScript; }
    void SetIsNewUnedittedScript(bool aValue) noexcept { fIsNewUnedittedScript = aValue; }
    TcTreeNode* TreeNode() const noexcept { return fTreeNode; }

    int32_t ID = 0;
    std::string Identifier;
    std::string Name;
    std::string ViewType;
    bool IsSystem = false;
    bool IsGenerated = false;

protected:
    TcBaseSession& Session() const;
    //! The edit lock of the node: false when it is refused.
    virtual bool RequestEditLock();

    std::unique_ptr<IScriptNodeForm> fPreviewForm;
    std::unique_ptr<IScriptEditorForm> fEditorForm;
    TScriptNodeType fType = snScript;
    int64_t fLockID = 0;
    bool fCodeScriptLoaded = false;
    bool fViewScriptLoaded = false;
    std::string fViewScript;
    std::string fCodeScript;
    bool fCanHaveViewScript = false;
    bool fCanHaveCodeScript = false;
    TcScriptNodeMaintainer& fParent;
    TDateTime fDateTime_Modification = 0;
    bool fIsNewUnedittedScript = false;
    TcTreeNode* fTreeNode = nullptr;
};

class TcScriptNodeMaintainer {
public:
    //! aCT: the owning window's transaction wrapper; aNodes: its tree (neither owned).
    TcScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes);
    virtual ~TcScriptNodeMaintainer();
    TcScriptNodeMaintainer(const TcScriptNodeMaintainer&) = delete;
    TcScriptNodeMaintainer& operator=(const TcScriptNodeMaintainer&) = delete;

    // ---- storage (slots 0 to 5) ----------------------------------------------
    //! The new script node, or null when none was made.
    virtual std::unique_ptr<TcScriptNode> NewScriptData(const std::string& aName, TcTreeNode* aNewNode,
                                                        TcScriptNode* aParentNode) = 0;
    virtual std::unique_ptr<TcScriptNode> NewCategoryData(const std::string& aName, TcTreeNode* aNewNode,
                                                          TcScriptNode* aParentNode) = 0;
    virtual void DeleteScriptData(TcScriptNode& aNode) = 0;
    virtual void RenameScriptData(const std::string& aNewName, TcScriptNode& aNode) = 0;
    virtual void MoveScriptData(TcScriptNode& aNode, TcScriptNode* aDestination) = 0;
    virtual void DeleteCategoryData(TcScriptNode& aNode) = 0;
    //! Builds the tree from storage; the expanded categories go to aExpandedNodes.
    virtual void CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes);
    virtual void LoadAllScripts() {}
    virtual void UpdateCategoryExpandState(TcScriptNode& aScriptNode, bool aExpanded) {
        (void)aScriptNode;
        (void)aExpanded;
    }

    // ---- editing -----------------------------------------------------------
    //! Asks for a name and makes a script under the category aParentTreeNode
    //! (root when null); the new tree node, or null when cancelled.
    TcTreeNode* AddNewNode(TcTreeNode* aParentTreeNode, TcScriptNode* aParentNode);
    TcTreeNode* AddNewCategory(TcTreeNode* aParentTreeNode, TcScriptNode* aParentNode);
    void DeleteNode(TcTreeNode* aTreeNode, TcScriptNode& aNode);
    //! Asks for the new name; false when cancelled.
    bool RenameNode(TcTreeNode* aTreeNode, TcScriptNode& aNode);
    void MoveNode(TcTreeNode* aSourceNode, TcTreeNode* aDestNode);
    void DeleteCategory(TcTreeNode* aTreeNode, TcScriptNode& aNode);

    //! Frees every node and empties the tree.
    void ClearNodes();
    TcTreeNode* FindCategoryNode(int32_t aCategory) const;
    TcTreeNode* FindViewNode(int32_t aID) const;
    TcTreeNode* FindViewNode(const std::string& aIdentifier, const std::string& aViewType) const;
    //! The image index for a name (-1 when there is none).
    int GetImageIndex(const std::string& aImageName);

    TcVorTransaction& CT() const noexcept { return fCT; }
    TcBaseSession& Session() const;
    TcTreeNodes& Nodes() const noexcept { return fNodes; }
    bool FastLoad() const noexcept { return fFastLoad; }
    void SetFastLoad(bool aValue) noexcept { fFastLoad = aValue; }
    TStringList& ScriptInclude() noexcept { return fScriptInclude; }

protected:
    //! A tree node under aParentTreeNode carrying what aMake makes; removed
    //! again when aMake makes nothing or raises.
    TcTreeNode* AddNode(TcTreeNode* aParentTreeNode, const std::string& aCaption,
                        const std::function<std::unique_ptr<TcScriptNode>(TcTreeNode*)>& aMake);

    TcTreeNodes& fNodes;
    TcVorTransaction& fCT;
    std::map<std::string, int> fImageIndexes;
    bool fFastLoad = false;
    TStringList fScriptInclude;
};

//! All lower case, the first letter a to z upper-cased.
std::string LowerFirstUpper(const std::string& aText);
//! The entries of a code script: procedures and functions.
void CodeJumpEntries(const std::string& aScript, TcJumpEntries& aItems);

} // namespace vor
