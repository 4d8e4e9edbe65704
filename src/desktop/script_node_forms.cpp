/*
 * Opens the editor and preview windows that belong to a script node and hands each back as a hold
 * object, whose destruction closes the window. An editor never keeps the node itself: its
 * callbacks share a link, a pointer to the node that the hold sets to null when it is freed, and
 * they test it at every call. Texts and settings flow from the node and session into the editor's
 * source when it opens, and saved texts flow back through the callbacks. The factory at the end is
 * registered once and serves the nodes from then on.
 */
#include "desktop/script_node_forms.hpp"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "core/ini_string_list.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/preview_html_window.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/session/menu_preview.hpp"
#include "desktop/session/system_info.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/syntax_editor.hpp"
#include "devtools/view_script_tree.hpp"
#include "devtools/web_script_tree.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/def.hpp"

namespace vor {

namespace {

// Syntaxes without a counterpart here, ssGeneral among them, are shown without highlighting.
TSyntax SyntaxOf(TScriptSyntax aSyntax) {
    switch (aSyntax) {
    case TScriptSyntax::ssPascal:
        return TSyntax::synPascal;
    case TScriptSyntax::ssHTML:
        return TSyntax::synHTML;
    case TScriptSyntax::ssViewDefinition:
        return TSyntax::synViewDefinition;
    default:
        return TSyntax::synNone;
    }
}

//! Shows the window inside the main window when there is one.
void ShowInside(QWidget& aWindow, int aLeft, int aTop) {
    // Both coordinates must be zero or more to count as a place; otherwise placing is left to the
    // main window's area or the window system. Inside the area it is the frame that is moved,
    // since the window is only its content.
    if (QMdiArea* area = MainMdiArea()) {
        QMdiSubWindow* frame = area->addSubWindow(&aWindow);
        if (aLeft >= 0 && aTop >= 0) frame->move(aLeft, aTop);
        frame->show();
    } else {
        if (aLeft >= 0 && aTop >= 0) aWindow.move(aLeft, aTop);
        aWindow.show();
    }
}

//! The node's hold on a window: freeing it closes the window.
template <class TWindow, class TInterface> class TcFormHold : public TInterface {
public:
    explicit TcFormHold(TWindow* aWindow) : fWindow(aWindow) {}
    ~TcFormHold() override {
        // The user may have closed and destroyed the window already; the QPointer is null then and
        // nothing is left to do.
        if (!fWindow) return;
        // The frame owns the window inside it, so deleting the frame removes both, while deleting
        // the window alone would leave the frame behind. deleteLater waits for the event loop, so
        // the hold may be freed from a handler of the window itself.
        QWidget* frame = qobject_cast<QMdiSubWindow*>(fWindow->parentWidget());
        (frame ? frame : static_cast<QWidget*>(fWindow.data()))->deleteLater();
    }
    TWindow* Window() const { return fWindow.data(); }

protected:
    QPointer<TWindow> fWindow;
};

//! A view's window shown as the node's preview: freeing the hold closes it, a data form
//! through its handler as cancelled (nothing is asked, nothing stored).
class TcViewPreviewHold : public IScriptNodeForm {
public:
    explicit TcViewPreviewHold(QWidget* aWindow) : fWindow(aWindow) {}
    ~TcViewPreviewHold() override {
        if (!fWindow) return;
        // An exception must not leave a destructor, so it is reported here instead.
        try {
            if (auto* form = dynamic_cast<TfBaseDB*>(fWindow.data())) {
                TcBaseDBHandler* handler = form->Handler();
                if (handler && !handler->Closed()) handler->CloseForm(true, false);
                // Closing through the handler may already have destroyed the form, so the pointer
                // is tested again before the form is touched. A form that is still not finalized
                // is closed by force.
                if (fWindow && !form->Finalized()) form->ForceClose();
            } else {
                fWindow->close();
            }
        } catch (const std::exception& e) {
            HandleApplicationException(e); // the preview stays open; the next one opens all the same
        }
    }

private:
    QPointer<QWidget> fWindow;
};

//! The node while its editor is open; null once the node let go of the editor.
using TNodeLink = std::shared_ptr<TcScriptNode*>;

// The node's hold on its editor. Its calls do nothing once the window is gone. Its destructor runs
// before that of TcFormHold, so the link is already null when the window is told to go.
class TcScriptEditorHold : public TcFormHold<TfScriptEditor, IScriptEditorForm> {
public:
    TcScriptEditorHold(TfScriptEditor* aWindow, TNodeLink aNode)
        : TcFormHold(aWindow), fNode(std::move(aNode)) {}
    // the window forgets the node before it goes: freed without closing, it stores nothing
    ~TcScriptEditorHold() override { *fNode = nullptr; }
    // Hands the node's present texts to the window, which compares them with its own; both the
    // window and the node must still be there.
    void CheckScriptsChanged() override {
        if (fWindow && *fNode)
            fWindow->CheckForUpdatedScripts((*fNode)->ViewScript(), (*fNode)->CodeScript());
    }
    void BringToFront() override {
        if (fWindow) fWindow->BringToFront();
    }
    void ProcessMessages() override { QApplication::processEvents(); }
    // Page 0 is the view; other numbers show the code.
    void ShowPage(int aPage) override {
        if (fWindow) fWindow->Pages().setCurrentIndex(aPage == 0 ? septView : septCode);
    }
    void GotoLine(int aLine) override {
        if (!fWindow) return;
        TcSyntaxEditor& editor = fWindow->GetCurrentEditor();
        editor.setCursorPosition(aLine, 0);
        editor.ensureLineVisible(aLine);
        fWindow->SetHighlightLine(aLine + 1); // the window counts lines from 1
    }
    void FocusEditor() override {
        if (fWindow) fWindow->GetCurrentEditor().setFocus();
    }
    void SelectWordInCaretLine(const std::string& aWord) override {
        if (!fWindow) return;
        TcSyntaxEditor& editor = fWindow->GetCurrentEditor();
        int line = 0, index = 0;
        editor.getCursorPosition(&line, &index);
        // The search starts at the beginning of the caret's line, so the first match is selected,
        // not the one nearest to the caret. Without a match the selection stays as it is.
        const qsizetype at = editor.text(line).indexOf(QString::fromStdString(aWord), 0, Qt::CaseInsensitive);
        if (at >= 0) editor.setSelection(line, int(at), line, int(at + qsizetype(aWord.size())));
    }

private:
    // Shared with the callbacks in the editor's source, so clearing the pointer here is seen by
    // them as well.
    TNodeLink fNode;
};

//! The text of the first of the configuration items that exists; empty when none does.
std::string FirstConfigText(TcBaseSession& aSession, std::initializer_list<const char*> aNames) {
    for (const char* name : aNames) {
        if (!aSession.HasConfigData(name)) continue;
        std::string type;
        std::unique_ptr<TStream> data = aSession.GetConfigData(name, type);
        // An item that exists but yields no data does not end the search. One with empty data
        // does, and gives an empty text.
        if (!data) continue;
        std::string text(static_cast<size_t>(std::max<int64_t>(0, data->Remaining())), '\0');
        data->ReadBuffer(text.data(), text.size());
        return text;
    }
    return {};
}

//! What the editor edits: the node's texts, stored through the node.
TcScriptEditorSource EditorSource(TcScriptNode& aNode, const TNodeLink& aLink, TcBaseSession& aSession) {
    TcScriptEditorSource source;
    source.Identifier = aNode.Identifier;
    source.Name = aNode.Name;
    source.ViewType = aNode.ViewType;
    source.HasViewScript = aNode.CanHaveViewScript();
    source.FocusViewScript = aNode.FocusViewScript();
    source.IsGenerated = aNode.IsGenerated;
    // A script is asked for only when the node can have one; otherwise its text stays empty.
    if (aNode.CanHaveViewScript()) source.ViewScript = aNode.ViewScript();
    if (aNode.CanHaveCodeScript()) source.CodeScript = aNode.CodeScript();
    source.ViewSyntax = SyntaxOf(aNode.GetViewHighlighter());
    // a code page without a highlighter of its own keeps the script language's
    if (aNode.GetCodeHighlighter() != TScriptSyntax::ssGeneral)
        source.CodeSyntax = SyntaxOf(aNode.GetCodeHighlighter());
    const TStringList& includes = aNode.Parent().ScriptInclude();
    for (int i = 0; i < includes.Count(); ++i)
        source.IncludeLines.push_back(includes[i]);
    // The callbacks reach the node through this function. It holds a copy of the link, not a
    // reference to aNode, so a call after the node let go raises an error instead of using a dead
    // pointer.
    const auto node = [aLink]() -> TcScriptNode& {
        if (!*aLink) RaiseDeveloperError("The script's node is no longer open.");
        return **aLink;
    };
    // Only a text that differs from the node's is written back, so saving an unchanged script does
    // not call the setter.
    source.OnSave = [node](const std::string& aViewScript, const std::string& aCodeScript) {
        TcScriptNode& target = node();
        if (target.CanHaveViewScript() && aViewScript != target.ViewScript())
            target.SetViewScript(aViewScript);
        if (target.CanHaveCodeScript() && aCodeScript != target.CodeScript())
            target.SetCodeScript(aCodeScript);
    };
    // the node's compiler brings its unit scripts along
    source.PrepareForCompile = [node] { return node().PrepareForCompile(); };
    // Gives null instead of raising when the node is gone: the editor can work without a
    // definition and then runs the script with version -1.
    if (dynamic_cast<TcViewScriptNode*>(&aNode))
        source.ViewDef = [aLink]() -> const TcDef* {
            auto* view = *aLink ? dynamic_cast<TcViewScriptNode*>(*aLink) : nullptr;
            return view ? view->LastViewDef() : nullptr;
        };
    if (aNode.CanHaveViewScript()) {
        // Shows the preview anew. The session settings for it are made by the editor around this
        // call.
        source.ShowPreview = [node] {
            // the open preview goes first, and its window with it
            node().SetPreviewForm(nullptr);
            // Freeing the old hold may only have scheduled its window for deletion. Sending the
            // deferred deletions now removes that window before the new one opens, instead of at
            // the next turn of the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            node().ShowPreviewForm();
        };
        source.ViewJumpEntries = [node](const std::string& aViewScript) {
            TcJumpEntries items;
            node().GetJumpToEntriesView(aViewScript, items);
            std::vector<std::pair<std::string, int>> entries;
            for (const TcJumpEntry& item : items)
                entries.emplace_back(item.Caption, item.Line);
            return entries;
        };
    }
    if (dynamic_cast<TcViewScriptNode*>(&aNode))
        source.OnOverruleGenerated = [node] {
            TcScriptNode& target = node();
            TcVorTransaction& ct = target.Parent().CT();
            // The stored flag is changed and committed before the node's own. If the statement
            // fails, the node still counts as generated, in step with the database.
            ct.ExecSQL("UPDATE Orv$View SET IsGenerated = 'N' WHERE ID = %d", {target.ID});
            ct.CommitRetaining();
            target.IsGenerated = false;
        };
    // breakpoints and watches are kept per script in the settings folder
    std::unique_ptr<TcIniStringList> ini = aSession.GetIniFile();
    // without a setting: the program's folder under the user's configuration folder
    const std::string defaultFolder = System().ApplicationDataFolder() + System().ExeName() + "/ScriptEditor";
    // Without settings the default folder is used; the same test below leaves the classic look
    // off.
    source.SettingsFolder =
        ini ? ini->ReadString("Development", "ScriptEditorSettingsFolder", defaultFolder) : defaultFolder;
    source.ClassicLook = ini && ini->ReadBool("Development", "ClassicEditorLook", false);
    // The item without the VOR_ prefix comes first, so where it exists it replaces the prefixed
    // one; the texts are not merged.
    source.ViewTemplates = FirstConfigText(
        aSession, {"SCRIPTEDITORVIEWSCRIPTAUTOCOMPLETE", "VOR_SCRIPTEDITORVIEWSCRIPTAUTOCOMPLETE"});
    // The classic look tries one more item, the _MIL one, before the general VOR_ item.
    source.CodeTemplates = source.ClassicLook
                               ? FirstConfigText(aSession, {"SCRIPTEDITORCODESCRIPTAUTOCOMPLETE",
                                                            "VOR_SCRIPTEDITORCODESCRIPTAUTOCOMPLETE_MIL",
                                                            "VOR_SCRIPTEDITORCODESCRIPTAUTOCOMPLETE"})
                               : FirstConfigText(aSession, {"SCRIPTEDITORCODESCRIPTAUTOCOMPLETE",
                                                            "VOR_SCRIPTEDITORCODESCRIPTAUTOCOMPLETE"});
    // the node lets go of its editor and of the edit lock
    source.OnClosed = [aLink] {
        // The pointer is copied out first, because letting go of the editor frees the hold, and
        // that sets the link to null.
        if (TcScriptNode* open = *aLink) open->SetEditorForm(nullptr);
    };
    return source;
}

class TcDesktopScriptNodeForms : public IScriptNodeForms {
public:
    std::unique_ptr<IScriptEditorForm> CreateEditor(TcScriptNode& aNode, TcBaseSession& aSession, int aLeft,
                                                    int aTop) override {
        // The link lives on the heap because the hold and the callbacks share it and either may
        // outlast the other.
        auto link = std::make_shared<TcScriptNode*>(&aNode);
        // an editor of the same identifier opened elsewhere is only raised: it stays its opener's
        const std::size_t open = TfScriptEditor::OpenEditors().size();
        TfScriptEditor* window =
            TfScriptEditor::Open(EditorSource(aNode, link, aSession), nullptr, &aSession,
                                 aLeft >= 0 && aTop >= 0 ? QPoint(aLeft, aTop) : QPoint(-1, -1));
        // An unchanged count means that Open raised an existing editor: with three open before,
        // three afterwards gives null and four gives a hold. A hold on a raised editor would close
        // the window of the node that opened it.
        if (TfScriptEditor::OpenEditors().size() == open) return nullptr;
        return std::make_unique<TcScriptEditorHold>(window, std::move(link));
    }
    std::unique_ptr<IScriptNodeForm> CreatePagePreview(TcScriptNode& aNode,
                                                       TcBaseSession& aSession) override {
        // The cast is not checked, so callers must pass a web node here.
        auto* window = new TfPreviewHTML(nullptr, static_cast<TcWebScriptNode&>(aNode), aSession);
        ShowInside(*window, -1, -1);
        return std::make_unique<TcFormHold<TfPreviewHTML, IScriptNodeForm>>(window);
    }
    std::unique_ptr<IScriptNodeForm> CreateViewPreview(TcScriptNode& aNode,
                                                       TcBaseSession& aSession) override {
        // The views are shown through the actions of a windowed session; with another kind of
        // session there is no preview.
        auto* session = dynamic_cast<TcBaseWinSession*>(&aSession);
        if (!session) return nullptr;
        if (aNode.ViewType == "MENU") {
            TfDefaultMenuPreview* window = ShowMenuPreview(*session, aNode.Identifier);
            return std::make_unique<TcFormHold<TfDefaultMenuPreview, IScriptNodeForm>>(window);
        }
        QMdiArea* area = MainMdiArea();
        // ShowForm and ShowView are not used for a result here, so the new window is found by
        // comparing the area's windows before and after.
        const QList<QMdiSubWindow*> before = area ? area->subWindowList() : QList<QMdiSubWindow*>();
        if (aNode.ViewType == "DATA") {
            // A data view is opened as a form by its identifier, with these two variables passed
            // along; other views are opened by their ID.
            TcVariables variables;
            variables.ByName("DefaultForm").SetAsString("Y");
            variables.ByName("AutoCreateDetails").SetAsString("N");
            session->Actions().ShowForm(aNode.Identifier, nullptr, {}, &variables, nullptr);
        } else {
            session->Actions().ShowView(aNode.ID);
        }
        // the window the view opened is the node's preview: the next preview replaces it
        if (area)
            for (QMdiSubWindow* sub : area->subWindowList())
                if (!before.contains(sub) && sub->widget())
                    return std::make_unique<TcViewPreviewHold>(sub->widget());
        // Reached without a main window area, or when the view opened no new window in it. The
        // node then has no preview to close later.
        return nullptr;
    }
};

} // namespace

// The static object lives until the program ends, as the registered pointer requires. Forms
// registered earlier are kept, so a second call changes nothing.
void RegisterDesktopScriptNodeForms() {
    static TcDesktopScriptNodeForms forms;
    if (!ScriptNodeForms()) RegisterScriptNodeForms(&forms);
}

} // namespace vor
