// The script tree of a web site's pages: the folders below a root folder
// are categories, each page (an ".html" template and its ".hpas" page
// script of the same name) one script node. Node IDs are path hashes.
//
// Captions and identifiers read from disk are lower case, but the files
// keep their own names: each node remembers the actual names of its two
// files, so that they are found on a file system that tells case apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devtools/script_tree.hpp"

namespace vor {

//! Rotates left by 7 bits and adds each character's code of the
//! lower-cased path, from 0 (modulo 2^32).
int32_t GetPathHash(const std::string& aPath);

class TcWebScriptNode : public TcScriptNode {
public:
    using TcScriptNode::TcScriptNode;
    ~TcWebScriptNode() override;

    //! A page in aFilePath named aFileName (without extension).
    void CreateScript(TcTreeNode* aNode, int32_t aID, const std::string& aFilePath,
                      const std::string& aFileName);
    void CreateCategory(TcTreeNode* aNode, int32_t aID, const std::string& aFolderPath,
                        const std::string& aFolderName);

    //! The folder and identifier, with ".html" for a page: a category's own folder.
    std::string FileName() const;
    //! The page's file with that extension (".html" or ".hpas") as it lies on disk.
    std::string PageFile(const std::string& aExtension) const;
    const std::string& FilePath() const noexcept { return fFilePath; }
    void SetFilePath(const std::string& aPath) { fFilePath = aPath; }
    //! Takes the actual name (without folder) of one of the page's files.
    void SetActualFileName(const std::string& aExtension, const std::string& aName);

    void SaveCodeScript(const std::string& aText) override;
    void SaveViewScript(const std::string& aText) override;
    void LoadCodeScript(std::string& aText) override;
    void LoadViewScript(std::string& aText) override;

    void ShowPreviewForm() override;
    void GetJumpToEntriesView(const std::string& aScript, TcJumpEntries& aItems) override;
    std::unique_ptr<TcScript> PrepareForCompile() override;
    void RegisterCompilerLibraries(TcScript& aScript) override;
    void GetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier, std::string& aScriptType,
                       TStringList& aScript) override;
    TScriptSyntax GetViewHighlighter() const override { return TScriptSyntax::ssHTML; }
    TScriptSyntax GetCodeHighlighter() const override { return TScriptSyntax::ssPascal; }
    bool FocusViewScript() const override { return false; }

private:
    void SaveFile(const std::string& aExtension, const std::string& aText);
    std::string LoadFile(const std::string& aExtension) const;

    std::string fFilePath;
    std::string fHtmlName, fHpasName;
};

class TcWebScriptNodeMaintainer : public TcScriptNodeMaintainer {
public:
    //! The root folder comes from the user setting WebScript.RootFolder.
    TcWebScriptNodeMaintainer(TcVorTransaction& aCT, TcTreeNodes& aNodes);

    std::unique_ptr<TcScriptNode> NewScriptData(const std::string& aName, TcTreeNode* aNewNode,
                                                TcScriptNode* aParentNode) override;
    std::unique_ptr<TcScriptNode> NewCategoryData(const std::string& aName, TcTreeNode* aNewNode,
                                                  TcScriptNode* aParentNode) override;
    void DeleteScriptData(TcScriptNode& aNode) override;
    void RenameScriptData(const std::string& aNewName, TcScriptNode& aNode) override;
    void MoveScriptData(TcScriptNode& aNode, TcScriptNode* aDestination) override;
    void DeleteCategoryData(TcScriptNode& aNode) override;
    //! Asks for a root folder while none is set.
    void CreateNodes(bool aShowSystem, std::vector<TcTreeNode*>* aExpandedNodes) override;

    const std::string& RootFolder() const noexcept { return fRootFolder; }
    void SetRootFolder(const std::string& aFolder) { fRootFolder = aFolder; }
    //! The page node whose path hash is that of aPath (without extension).
    TcWebScriptNode* FindPage(const std::string& aPath) const;

private:
    std::string fRootFolder;
};

//! The units a session-initialisation script adds with AddScriptInclude('unit').
void ScanScriptIncludes(const std::string& aScript, TStringList& aIncludes);

} // namespace vor
