// What the script editor asks of a script node, beside its storage: the
// windows it opens (through the factory the desktop installs), the jump
// lists of its two pages and the colours of marked lines.
//
// The editor window itself is not built here: `IScriptNodeForms` makes it.
// The desktop registers a factory that opens the node's scripts in its
// script editor window, so nothing here names a window class.
#pragma once

#include <memory>
#include <string>

#include "devtools/script_tree.hpp"

namespace vor {

class TcBaseSession;

//! Makes the windows of script nodes.
class IScriptNodeForms {
public:
    virtual ~IScriptNodeForms() = default;
    //! A new editor for the node at aLeft, aTop (-1, -1: the default place).
    virtual std::unique_ptr<IScriptEditorForm> CreateEditor(TcScriptNode& aNode, TcBaseSession& aSession,
                                                            int aLeft, int aTop) = 0;
    //! The preview of a view node by its type (MENU: the menu preview; DATA:
    //! the table's default form; others: the view's window); null when the
    //! window is not owned by the node.
    virtual std::unique_ptr<IScriptNodeForm> CreateViewPreview(TcScriptNode& aNode, TcBaseSession& aSession) {
        (void)aNode;
        (void)aSession;
        return nullptr;
    }
    //! The page preview of a web node.
    virtual std::unique_ptr<IScriptNodeForm> CreatePagePreview(TcScriptNode& aNode, TcBaseSession& aSession) {
        (void)aNode;
        (void)aSession;
        return nullptr;
    }
};

//! Installs the factory (not owned; null: none). The last one wins.
void RegisterScriptNodeForms(IScriptNodeForms* aForms);
IScriptNodeForms* ScriptNodeForms();

//! The entries of a view script: one per PAGE, FRAME, DATASET, ACTION or
//! COLUMN section, from its first Identifier, Caption or Dataset line.
void ViewScriptJumpEntries(const std::string& aScript, TcJumpEntries& aItems);
//! The template tags of a page ("<#" up to ">").
void TemplateTagJumpEntries(const std::string& aScript, TcJumpEntries& aItems);

} // namespace vor
