// The windows script nodes open in the desktop client, until the script
// editor registers its own factory: the node's two texts in the syntax
// editor (`TfScriptText`, saved with Ctrl+S), the page preview of a web
// node, and the preview of a view by its type.
#pragma once

#include <QMainWindow>
#include <QTabWidget>

#include "desktop/syntax_editor.hpp"
#include "devtools/script_node_services.hpp"

namespace vor {

//! A node's view script (page 0) and code script (page 1) in the syntax editor.
class TfScriptText : public QMainWindow {
public:
    TfScriptText(TcScriptNode& aNode, bool aClassicLook);
    //! Stores both texts through the node.
    void Save();
    TcSyntaxEditor& Editor(int aPage) const { return *(aPage == 0 ? fView : fCode); }
    QTabWidget& Pages() const noexcept { return *fPages; }
    //! The node the window edits (null once the node let go of it).
    TcScriptNode* Node() const noexcept { return fNode; }
    void ReleaseNode() noexcept { fNode = nullptr; }

protected:
    void closeEvent(QCloseEvent* aEvent) override;

private:
    TcScriptNode* fNode;
    QTabWidget* fPages;
    TcSyntaxEditor* fView;
    TcSyntaxEditor* fCode;
};

//! Installs the desktop's factory (`RegisterScriptNodeForms`).
void RegisterDesktopScriptNodeForms();

} // namespace vor
