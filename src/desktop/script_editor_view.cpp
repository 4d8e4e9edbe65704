// The script editor's view-page commands, printing and the keystroke
// recorder: the preview of the view, printing the current page's script, the
// switch that makes a generated script editable, recording and playing back
// keystrokes, and the popup menus of the editors and of the watch list.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QTabWidget>
#include <Qsci/qscilexer.h>
#include <Qsci/qscimacro.h>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "desktop/forms/show_views.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/script_editor.hpp"
#include "desktop/virtual_listbox.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

// Registers the tool and watch actions, then wires the keys, popup menus and templates that go
// with them. The pages, both editors and the watch list are used here directly, so they must have
// been created before this runs.
void TfScriptEditor::BuildToolActions() {
    AddAction("acPreview", "&Preview", {QKeySequence(Qt::ALT | Qt::Key_P)}, [this] { Preview(); });
    // Preview needs a view script and a callback that can show it. It stays disabled for DOMA in
    // either case.
    Action("acPreview")
        ->setEnabled(fSource.HasViewScript && fSource.ShowPreview && !SameText(fSource.ViewType, "DOMA"));
    AddAction("acPrint", "Print", {}, [this] { Print(); });
    AddAction("acVorlaneGeneratedScript", "Vorlane generated script", {}, [this] { OverruleGenerated(); });
    QAction* generated = Action("acVorlaneGeneratedScript");
    // A checkable action flips its mark before its handler runs, which is why OverruleGenerated
    // sets the mark again when the user says no.
    generated->setCheckable(true);
    generated->setChecked(fSource.IsGenerated);
    generated->setVisible(fSource.IsGenerated);
    AddAction("acRecord", "Record keystrokes", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
              [this] { ToggleRecording(); });
    AddAction("acPlayBack", "Play keystrokes", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
              [this] { PlayRecording(); });
    // The shortcut also reaches the window while the code page is open; the page test makes it do
    // nothing there.
    AddAction("acGenerateHandler", "Write handler", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this] {
        if (fPages->currentIndex() == septView) GenerateHandler();
    });
    AddAction("acCompleteTemplate", "Complete template", {QKeySequence(Qt::CTRL | Qt::Key_J)},
              [this] { CompleteTemplate(); });

    // the watch list's commands act on its selected watch line
    auto onWatch = [this](auto aDo) {
        // Wraps a change to one watch: without a selection nothing happens, otherwise the watch is
        // passed by reference, changed in place and the list redrawn. aDo is captured by value
        // because the action outlives this method.
        return [this, aDo] {
            const int watch = SelectedWatch();
            if (watch < 0) return;
            aDo(fWatches[watch]);
            RefreshWatches();
        };
    };
    // A cancelled dialog or a blank expression leaves the watch as it was.
    AddAction("acEditWatch", "Edit Watch", {}, onWatch([](TcScriptWatch& aWatch) {
                  std::string expression = aWatch.Identifier;
                  if (InputQuery("Watch", "Watch expression", expression) && !Trim(expression).empty())
                      aWatch.Identifier = Trim(expression);
              }));
    // Deleting needs the index rather than the watch itself, so this action does not go through
    // onWatch.
    AddAction("acDeleteWatch", "Delete Watch", {}, [this] {
        const int watch = SelectedWatch();
        if (watch < 0) return;
        fWatches.Delete(watch);
        RefreshWatches();
    });
    AddAction("acEnableWatch", "Enable Watch", {},
              onWatch([](TcScriptWatch& aWatch) { aWatch.Enabled = true; }));
    AddAction("acDisableWatch", "Disable Watch", {},
              onWatch([](TcScriptWatch& aWatch) { aWatch.Enabled = false; }));
    // Only reads the watch, so no refresh follows.
    AddAction("acCopyWatchValue", "Copy watch value", {}, [this] {
        const int watch = SelectedWatch();
        if (watch >= 0) QApplication::clipboard()->setText(QString::fromStdString(fWatches[watch].Value));
    });
    AddAction("acFocusCodeWatchList", "", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W)}, [this] {
        fPages->setCurrentIndex(septCode);
        fCodeMessages->setFocus();
    });
    // the watch commands need the code page
    auto enableForPage = [this](int aPage) {
        // Names without a registered action are skipped, so this list does not depend on which of
        // them were added first.
        for (const char* name : {"acAddWatch", "acEditWatch", "acDeleteWatch", "acEnableWatch",
                                 "acDisableWatch", "acCopyWatchValue", "acFocusCodeWatchList"})
            if (QAction* action = Action(name)) action->setEnabled(aPage == septCode);
        // a recording belongs to the editor it started in
        if (fRecording) ToggleRecording();
    };
    QObject::connect(fPages, &QTabWidget::currentChanged, this, enableForPage);
    // currentChanged reports changes only. This call sets the state for the page that is open at
    // the start.
    enableForPage(fPages->currentIndex());

    // keys of the watch list
    for (auto [key, name] :
         {std::pair{Qt::Key_Insert, "acAddWatch"}, std::pair{Qt::Key_Delete, "acDeleteWatch"},
          std::pair{Qt::Key_Return, "acEditWatch"}, std::pair{Qt::Key_Enter, "acEditWatch"}}) {
        // The name is looked up when the key is pressed, without a null test, so each action named
        // here must be registered by then. Return is the main keyboard's key and Enter the
        // keypad's.
        auto* shortcut = new QShortcut(QKeySequence(key), fCodeMessages);
        // The shortcut works only while the watch list itself has the focus. With a wider context,
        // Delete and Return would be taken away from the editors.
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this,
                         [this, name = name] { Action(name)->trigger(); });
    }
    // Qt emits customContextMenuRequested only under this policy.
    fCodeMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(fCodeMessages, &QWidget::customContextMenuRequested, this, [this](const QPoint& aAt) {
        PopupMenu(ppWatches).popup(fCodeMessages->mapToGlobal(aAt));
    });
    fViewEditor->OnContextMenu = [this](QContextMenuEvent& aEvent) {
        PopupMenu(ppView).popup(aEvent.globalPos());
    };
    fCodeEditor->OnContextMenu = [this](QContextMenuEvent& aEvent) {
        PopupMenu(ppCode).popup(aEvent.globalPos());
    };
    BindTemplateList(*fViewEditor, false);
    BindTemplateList(*fCodeEditor, true);
    fViewTemplates = TcScriptTemplates::Parse(fSource.ViewTemplates);
    fCodeTemplates = TcScriptTemplates::Parse(fSource.CodeTemplates);
}

// Returns the popup menu for one place, building it at the first request. aWhich indexes both
// kItems and fMenus, so the order of TPopup has to match the order of the three lists: view, code,
// watches.
QMenu& TfScriptEditor::PopupMenu(TPopup aWhich) {
    static const std::vector<const char*> kItems[3] = {
        {"acPreview", "acSave", "acPrint", "acVorlaneGeneratedScript", "acGotoLine", "-", "acCancel",
         "acClose"},
        {"acPreview",
         "acSave",
         "acPrint",
         "-",
         "acJumpTo",
         "acGotoLine",
         "acSearch",
         "acSearchAgain",
         "-",
         "acAddWatch",
         "acRunScript",
         "acScriptBreakPoint",
         "acScriptRunToCursor",
         "acScriptStepOver",
         "acScriptStepInto",
         "acScriptReset",
         "-",
         "acReInitLibrary",
         "acUnLoadScriptLibrary",
         "-",
         "acCancel",
         "acClose"},
        {"acAddWatch", "acDeleteWatch", "acDisableWatch", "acEnableWatch", "acCopyWatchValue"}};
    // A reference into fMenus, so the menu built below is kept for the next call. An action
    // registered after that does not appear in it, but changes to the enabled or visible state of
    // its actions do, because the menu holds the same QAction objects.
    QMenu*& menu = fMenus[aWhich];
    if (!menu) {
        // built on first use, so that every action the window has by then is offered
        menu = new QMenu(this);
        for (const char* name : kItems[aWhich]) {
            if (std::string_view(name) == "-") {
                // A separator is added only after a real item. When a whole group has no actions,
                // the dashes around it give one line instead of two, and a menu never starts with
                // one.
                if (!menu->actions().isEmpty() && !menu->actions().back()->isSeparator())
                    menu->addSeparator();
            } else if (QAction* action = Action(name)) {
                menu->addAction(action);
            }
        }
    }
    return *menu;
}

// ---- the window's place ------------------------------------------------------------------

void TfScriptEditor::ShowPlaced(QPoint aLeftTop) {
    QMdiArea* area = MainMdiArea();
    // The fallback stands in for the main window's client area when there is none; it leads to a
    // size of 800 x 700.
    const QSize client = area ? area->viewport()->size() : QSize(960, 800);
    // At most 800 each way, less in a small area. A client area of 1200 x 900 gives 800 x 787, one
    // of 600 x 400 gives 500 x 350.
    const QSize size(std::min(800, client.width() * 5 / 6), std::min(800, client.height() * 7 / 8));
    // A negative x means that no place was asked for. The window then goes to the top right
    // corner: at x = 400 in an area 1200 wide, and at 0 when the area is too narrow.
    const QPoint at = aLeftTop.x() >= 0 ? aLeftTop : QPoint(std::max(0, client.width() - size.width()), 0);
    if (!area) {
        resize(size);
        // A window of its own is moved only on request; otherwise the window system chooses the
        // place.
        if (aLeftTop.x() >= 0) move(at);
        show();
        return;
    }
    QMdiSubWindow* frame = ShowAsMDIChild(*area, *this);
    frame->setGeometry(QRect(at, size));
    area->setActiveSubWindow(frame);
}

// Inside the main window the frame has to be restored and activated, since the editor is only its
// content. Without a frame the editor is a top-level window and is raised itself.
void TfScriptEditor::BringToFront() {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (QMdiArea* area = frame ? frame->mdiArea() : nullptr) {
        frame->showNormal();
        area->setActiveSubWindow(frame);
        return;
    }
    show();
    raise();
    activateWindow();
}

// ---- preview ------------------------------------------------------------------------------

void TfScriptEditor::Preview() {
    // The action's state also decides for calls that do not come through the action.
    if (!Action("acPreview")->isEnabled()) return;
    // Saving comes first because the preview reads the stored view, not the editor's text.
    SaveAndCompile(true, false, false);
    // the preview reads the views from the database, not from the cache, and knows it is one
    TcBaseSession* session = Session();
    // Switches the session to preview mode for the length of this method. The destructor puts it
    // back, also when the preview throws. Session must stay declared before UseCacheDB, whose
    // initializer reads it.
    struct TPreviewSession {
        TcBaseSession* Session;
        bool UseCacheDB = Session ? Session->UseCacheDB : false;
        explicit TPreviewSession(TcBaseSession* aSession) : Session(aSession) {
            if (!Session) return;
            Session->UseCacheDB = false;
            Session->CompilerDefines.Add("FORMPREVIEW");
        }
        // Restores the remembered cache setting rather than simply switching it on, since it may
        // have been off before. The define is looked up again because its position may have
        // changed during the preview.
        ~TPreviewSession() {
            if (!Session) return;
            Session->UseCacheDB = UseCacheDB;
            const int at = Session->CompilerDefines.IndexOf("FORMPREVIEW");
            if (at >= 0) Session->CompilerDefines.Delete(at);
        }
    } previewing(session);
    fSource.ShowPreview();
}

// ---- printing -------------------------------------------------------------------------------

namespace {

//! A run of text in one style on a printed row.
struct TPrintRun {
    QString Text;
    QColor Colour;
    bool Bold = false;
};
using TPrintRow = std::vector<TPrintRun>;

//! The editor's text in rows of at most aWidth characters, coloured by its highlighter.
std::vector<TPrintRow> PrintRows(TcSyntaxEditor& aEditor, int aWidth) {
    using S = QsciScintillaBase;
    // Scintilla styles text lazily, as it comes into view. Without this request for the whole
    // document, parts never scrolled to would be printed without their colours.
    aEditor.SendScintilla(S::SCI_COLOURISE, 0, -1);
    QsciLexer* lexer = aEditor.lexer();
    const std::string text = aEditor.Text();
    // One row exists from the start, so flush can rely on rows.back().
    std::vector<TPrintRow> rows(1);
    int rowChars = 0;
    int runStyle = -1;
    std::string runBytes;
    // Ends the run collected so far and adds it to the current row. It must be called before a new
    // row is opened and before runStyle changes, or the text would land in the wrong row or get
    // the wrong style.
    auto flush = [&] {
        if (runBytes.empty()) return;
        TPrintRun run{QString::fromUtf8(runBytes.data(), static_cast<qsizetype>(runBytes.size())), Qt::black};
        if (lexer && runStyle >= 0) {
            run.Colour = lexer->color(runStyle);
            run.Bold = lexer->font(runStyle).bold();
        }
        rows.back().push_back(std::move(run));
        runBytes.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // With CR skipped, a CR LF pair gives one line break.
        if (c == '\r') continue;
        if (c == '\n') {
            flush();
            rows.emplace_back();
            rowChars = 0;
            continue;
        }
        // Continuation bytes of UTF-8 have the form 10xxxxxx. Counting the other bytes counts
        // characters: for the bytes C3 A9, C3 starts a character and A9 does not, so the width
        // grows by one.
        const bool startsCharacter = (c & 0xC0) != 0x80;
        // Tested before the character is added, so a line of exactly aWidth characters leaves no
        // empty row behind. With a width of 80, a line of 200 characters gives rows of 80, 80 and
        // 40. A character is not split, because the break waits for its first byte.
        if (startsCharacter && rowChars >= aWidth) { // a long line goes on in the next row
            flush();
            rows.emplace_back();
            rowChars = 0;
        }
        // Styles are kept per byte of the document, so the index into text must equal the document
        // position. That is why CR is skipped in this loop and not removed from text beforehand.
        const int style =
            static_cast<int>(aEditor.SendScintilla(S::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
        if (style != runStyle) {
            flush();
            runStyle = style;
        }
        // A tab becomes one space, so it takes the one cell that rowChars counts for it.
        runBytes += c == '\t' ? ' ' : static_cast<char>(c);
        if (startsCharacter) ++rowChars;
    }
    flush();
    // The text "a" with a line break gives two rows, the second empty and dropped here. An empty
    // text keeps its single row and so still prints one page.
    if (rows.size() > 1 && rows.back().empty()) rows.pop_back(); // the line break that ends the text
    return rows;
}

} // namespace

// Prints the current page's editor: its rows are cut to the paper's width first, which gives the
// page count for the footer, and then drawn page by page.
void TfScriptEditor::PrintTo(QPrinter& aPrinter) {
    TcSyntaxEditor& editor = GetCurrentEditor();
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    QPainter painter;
    if (!painter.begin(&aPrinter)) RaiseUserError("The printer could not be started.");
    painter.setFont(font);
    // Measured for the printer, whose resolution differs from the screen's.
    const QFontMetrics metrics(font, &aPrinter);
    const QRect area(0, 0, aPrinter.width(), aPrinter.height());
    const int lineHeight = metrics.lineSpacing();
    // Characters per row, taking M for the width of each since the font has a fixed pitch. The
    // inner limit avoids a division by zero, the outer one keeps very narrow paper at 20
    // characters.
    const int width = std::max(20, area.width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))));
    // a title line and a footer line, each followed or preceded by one empty line
    const int rowsPerPage = std::max(1, area.height() / lineHeight - 4);
    const std::vector<TPrintRow> rows = PrintRows(editor, width);
    // Rounds up: 130 rows at 60 per page give (130 + 59) / 60 = 3 pages.
    const int pageCount = static_cast<int>((rows.size() + size_t(rowsPerPage) - 1) / size_t(rowsPerPage));
    const QString title = QString::fromStdString(fSource.Identifier);
    QFont bold = font;
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0) aPrinter.newPage();
        // The previous page left the pen and font of its last run, so both are set again for the
        // title and footer.
        painter.setPen(Qt::black);
        painter.setFont(font);
        painter.drawText(QRect(area.left(), area.top(), area.width(), lineHeight), Qt::AlignLeft, title);
        const QRect footer(area.left(), area.bottom() - lineHeight, area.width(), lineHeight);
        painter.drawText(footer, Qt::AlignLeft, title);
        painter.drawText(footer, Qt::AlignRight, QStringLiteral("%1/%2").arg(page + 1).arg(pageCount));
        // drawText with a point takes the baseline, hence the ascent. The two line heights skip
        // the title and the empty line under it.
        int y = area.top() + 2 * lineHeight + metrics.ascent();
        const size_t first = size_t(page) * size_t(rowsPerPage);
        for (size_t r = first; r < std::min(rows.size(), first + size_t(rowsPerPage)); ++r, y += lineHeight) {
            int x = area.left();
            for (const TPrintRun& run : rows[r]) {
                bold.setBold(run.Bold);
                painter.setFont(bold);
                painter.setPen(run.Colour);
                painter.drawText(x, y, run.Text);
                // The run is measured in its own weight, so the next one starts where this one
                // ends.
                x += QFontMetrics(bold, &aPrinter).horizontalAdvance(run.Text);
            }
        }
    }
    painter.end();
}

void TfScriptEditor::Print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintTo(printer);
}

// ---- a generated script ----------------------------------------------------------------

bool TfScriptEditor::OverruleGenerated() {
    QAction* action = Action("acVorlaneGeneratedScript");
    // The result is true only when the script has just been released for editing; a script that is
    // not generated gives false as well.
    if (!fSource.IsGenerated) return false;
    if (QMessageBox::question(
            this, windowTitle(),
            "Are you sure you want to manually edit the script? Vorlane will overwrite your "
            "changes if you regenerate the script.") != QMessageBox::Yes) {
        action->setChecked(true);
        return false;
    }
    // Runs before the editor changes its own state: if it throws, the script still counts as
    // generated and the editors are not unlocked.
    if (fSource.OnOverruleGenerated) fSource.OnOverruleGenerated();
    action->setVisible(false);
    fSource.IsGenerated = false;
    fViewEditor->setReadOnly(false);
    fCodeEditor->setReadOnly(false);
    return true;
}

// ---- the keystroke recorder ------------------------------------------------------------

void TfScriptEditor::ToggleRecording() {
    if (fRecording) {
        fRecording->endRecording();
        // Only the mark of a running recording is cleared. The macro stays in fRecorders for
        // PlayRecording.
        fRecording = nullptr;
        UpdateTitle();
        return;
    }
    // A macro is tied to the editor it was created for, so each page has its own: slot 0 for the
    // view, slot 1 for the code.
    const int page = fPages->currentIndex() == septView ? 0 : 1;
    if (!fRecorders[page]) fRecorders[page] = new QsciMacro(&GetCurrentEditor());
    fRecording = fRecorders[page];
    fRecording->startRecording();
    UpdateTitle("recording");
}

void TfScriptEditor::PlayRecording() {
    if (fRecording) return; // playing while recording would record the playback
    QsciMacro* macro = fRecorders[fPages->currentIndex() == septView ? 0 : 1];
    // Nothing has been recorded on this page yet.
    if (!macro) return;
    UpdateTitle("playing");
    // Puts the normal title back however the playback ends.
    struct TTitle {
        TfScriptEditor& Editor;
        ~TTitle() { Editor.UpdateTitle(); }
    } title{*this};
    macro->play();
}

} // namespace vor
