// The script tree of an application's views: categories from
// Orv$ViewCategory, one script per visible Orv$View row with its view
// script and code script. Every change is committed at once on the
// maintainer's transaction wrapper (the owning window's own).
#pragma once

#include <memory>
#include <string>

#include "devtools/script_tree.hpp"

namespace vor {

class TcViewDef;
class TcSessionViewLoader;

class TcViewScriptNode : public TcScriptNode {
public:
    explicit TcViewScriptNode(TcScriptNodeMaintainer& aParent);
    ~TcViewScriptNode() override;

    //! Also sets which texts the view type has and the type's icon.
    void CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aIdentifier,
                      const std::string& aName, const std::string& aViewType, bool aIsSystem,
                      bool aIsGenerated);

    void SaveCodeScript(const std::string& aText) override;
    void SaveViewScript(const std::string& aText) override;
    void LoadCodeScript(std::string& aText) override;
    void LoadViewScript(std::string& aText) override;
    void AfterDelete() override;

    void ShowPreviewForm() override;
    void GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems) override;
    std::unique_ptr<TcScript> PrepareForCompile() override;
    void GetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier, std::string& aScriptType,
                       TStringList& aScript) override;
    TScriptSyntax GetViewHighlighter() const override { return TScriptSyntax::ssViewDefinition; }
    TScriptSyntax GetCodeHighlighter() const override { return TScriptSyntax::ssPascal; }

    //! The definition parsed when the view script was last saved (null when none).
    TcViewDef* LastViewDef() const noexcept { return fLastViewDef.get(); }
    void SetLastViewDef(std::unique_ptr<TcViewDef> aDef);

private:
    std::unique_ptr<TcViewDef> fLastViewDef;
    bool fLastViewDefInitialized = false;
};

class TcViewScriptNodeMaintainer : public TcScriptNodeMaintainer {
public:
    TcViewScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes);
    ~TcViewScriptNodeMaintainer() override;

    std::unique_ptr<TcScriptNode> NewScriptData(const std::string& aName, TcTreeNode* aNewNode,
                                                TcScriptNode* aParentNode) override;
    std::unique_ptr<TcScriptNode> NewCategoryData(const std::string& aName, TcTreeNode* aNewNode,
                                                  TcScriptNode* aParentNode) override;
    void DeleteScriptData(TcScriptNode& aNode) override;
    void RenameScriptData(const std::string& aNewName, TcScriptNode& aNode) override;
    void MoveScriptData(TcScriptNode& aNode, TcScriptNode* aDestination) override;
    void DeleteCategoryData(TcScriptNode& aNode) override;
    void CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes) override;
    void LoadAllScripts() override;
    void UpdateCategoryExpandState(TcScriptNode& aScriptNode, bool aExpanded) override;

    //! Orv$ViewCategory, or Orv$ViewCategorie at meta version 1.
    std::string CategoryTable() const;
    //! The views of the session's definitions (parsing, new-script templates).
    TcSessionViewLoader& ViewLoader();

private:
    //! The session's cache database and its copy of Orv$View are out of date.
    void ViewsChanged();
    std::unique_ptr<TcSessionViewLoader> fViewLoader;
};

//! Which texts a view type has: (view script, code script).
std::pair<bool, bool> ViewTypeScripts(const std::string& aViewType);

} // namespace vor
