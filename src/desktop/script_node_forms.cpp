#include "desktop/script_node_forms.hpp"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>

#include "desktop/forms/show_views.hpp"
#include "desktop/preview_html_window.hpp"
#include "desktop/session/menu_preview.hpp"
#include "desktop/session/win_session.hpp"
#include "devtools/web_script_tree.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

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
        if (!fWindow) return;
        if constexpr (std::is_same_v<TWindow, TfScriptText>) fWindow->ReleaseNode();
        QWidget* frame = qobject_cast<QMdiSubWindow*>(fWindow->parentWidget());
        (frame ? frame : static_cast<QWidget*>(fWindow.data()))->deleteLater();
    }
    TWindow* Window() const { return fWindow.data(); }

protected:
    QPointer<TWindow> fWindow;
};

class TcTextEditorHold : public TcFormHold<TfScriptText, IScriptEditorForm> {
public:
    using TcFormHold::fWindow;
    using TcFormHold::TcFormHold;
    void BringToFront() override {
        if (!fWindow) return;
        fWindow->show();
        fWindow->raise();
        fWindow->activateWindow();
    }
    void ProcessMessages() override { QApplication::processEvents(); }
    void ShowPage(int aPage) override {
        if (fWindow) fWindow->Pages().setCurrentIndex(aPage);
    }
    void GotoLine(int aLine) override {
        if (!fWindow) return;
        // the caret's line shows in the highlight colour of the node's lines
        TcSyntaxEditor& editor = Current();
        TColor background = 0, text = 0;
        if (TcScriptNode* node = fWindow->Node()) node->GetLineColor(lsHighlight, false, background, text);
        editor.setCursorPosition(aLine, 0);
        editor.ensureLineVisible(aLine);
        editor.setCaretLineVisible(true);
        editor.setCaretLineBackgroundColor(
            QColor(int(background & 0xFF), int((background >> 8) & 0xFF), int((background >> 16) & 0xFF)));
    }
    void FocusEditor() override {
        if (fWindow) Current().setFocus();
    }
    void SelectWordInCaretLine(const std::string& aWord) override {
        if (!fWindow) return;
        TcSyntaxEditor& editor = Current();
        int line = 0, index = 0;
        editor.getCursorPosition(&line, &index);
        const qsizetype at = editor.text(line).indexOf(QString::fromStdString(aWord), 0, Qt::CaseInsensitive);
        if (at >= 0) editor.setSelection(line, int(at), line, int(at + qsizetype(aWord.size())));
    }

private:
    TcSyntaxEditor& Current() const { return fWindow->Editor(fWindow->Pages().currentIndex()); }
};

class TcDesktopScriptNodeForms : public IScriptNodeForms {
public:
    std::unique_ptr<IScriptEditorForm> CreateEditor(TcScriptNode& aNode, TcBaseSession& aSession, int aLeft,
                                                    int aTop) override {
        auto* window = new TfScriptText(
            aNode, aSession.GetIniFile()->ReadBool("Development", "ClassicEditorLook", false));
        ShowInside(*window, aLeft, aTop);
        return std::make_unique<TcTextEditorHold>(window);
    }
    std::unique_ptr<IScriptNodeForm> CreatePagePreview(TcScriptNode& aNode,
                                                       TcBaseSession& aSession) override {
        auto* window = new TfPreviewHTML(nullptr, static_cast<TcWebScriptNode&>(aNode), aSession);
        ShowInside(*window, -1, -1);
        return std::make_unique<TcFormHold<TfPreviewHTML, IScriptNodeForm>>(window);
    }
    std::unique_ptr<IScriptNodeForm> CreateViewPreview(TcScriptNode& aNode,
                                                       TcBaseSession& aSession) override {
        auto* session = dynamic_cast<TcBaseWinSession*>(&aSession);
        if (!session) return nullptr;
        if (aNode.ViewType == "MENU") {
            TfDefaultMenuPreview* window = ShowMenuPreview(*session, aNode.Identifier);
            return std::make_unique<TcFormHold<TfDefaultMenuPreview, IScriptNodeForm>>(window);
        }
        if (aNode.ViewType == "DATA") {
            TcVariables variables;
            variables.ByName("DefaultForm").SetAsString("Y");
            variables.ByName("AutoCreateDetails").SetAsString("N");
            session->Actions().ShowForm(aNode.Identifier, nullptr, {}, &variables, nullptr);
        } else {
            session->Actions().ShowView(aNode.ID);
        }
        return nullptr; // the view's window belongs to the views, not to the node
    }
};

} // namespace

TfScriptText::TfScriptText(TcScriptNode& aNode, bool aClassicLook) : fNode(&aNode) {
    setWindowTitle(QString::fromStdString(aNode.Identifier));
    fPages = new QTabWidget(this);
    fView = new TcSyntaxEditor(fPages);
    fCode = new TcSyntaxEditor(fPages);
    fView->SetWordWrap(false);
    fCode->SetWordWrap(false);
    fView->SetSyntax(SyntaxOf(aNode.GetViewHighlighter()), aClassicLook);
    fCode->SetSyntax(SyntaxOf(aNode.GetCodeHighlighter()), aClassicLook);
    fPages->addTab(fView, QStringLiteral("View script"));
    fPages->addTab(fCode, QStringLiteral("Code script"));
    fPages->setTabEnabled(0, aNode.CanHaveViewScript());
    fPages->setTabEnabled(1, aNode.CanHaveCodeScript());
    if (aNode.CanHaveViewScript()) fView->SetText(aNode.ViewScript());
    if (aNode.CanHaveCodeScript()) fCode->SetText(aNode.CodeScript());
    fPages->setCurrentIndex(aNode.FocusViewScript() && aNode.CanHaveViewScript() ? 0 : 1);
    setCentralWidget(fPages);
    auto* save = new QAction(QStringLiteral("Save"), this);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] {
        try {
            Save();
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    addAction(save);
    resize(700, 500);
}

void TfScriptText::Save() {
    if (!fNode) return;
    if (fNode->CanHaveViewScript() && fView->Text() != fNode->ViewScript())
        fNode->SetViewScript(fView->Text());
    if (fNode->CanHaveCodeScript() && fCode->Text() != fNode->CodeScript())
        fNode->SetCodeScript(fCode->Text());
}

void TfScriptText::closeEvent(QCloseEvent* aEvent) {
    QMainWindow::closeEvent(aEvent);
    // the node lets go of its editor and of the edit lock
    if (TcScriptNode* node = fNode) {
        fNode = nullptr;
        node->SetEditorForm(nullptr);
    }
}

void RegisterDesktopScriptNodeForms() {
    static TcDesktopScriptNodeForms forms;
    if (!ScriptNodeForms()) RegisterScriptNodeForms(&forms);
}

} // namespace vor
