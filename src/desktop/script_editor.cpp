/*
 * Implements the non-modal window in which a script's view and code texts are edited, saved,
 * compiled and debugged. Open gives each script identifier one window and keeps it in a
 * process-wide list. Saving hands both texts to the source's callbacks; compiling turns compiler
 * messages into clickable rows and refreshes the symbols used by completion. A script unit is
 * attached by InitDebug, reports its pauses through OnDebugLineInfo and is released by DoneDebug,
 * and the window refuses to close while units are attached. Lines in breakpoints, messages and
 * debug state count from 1, while the editor component counts from 0.
 */
#include "desktop/script_editor.hpp"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/virtual_listbox.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_unit.hpp"

namespace vor {

namespace {

// The windows now open, not owned by this list: a window adds itself at the end of its constructor
// and takes itself out in its destructor. Being a local static, the list exists as soon as anyone
// asks for it.
std::vector<TfScriptEditor*>& Editors() {
    static std::vector<TfScriptEditor*> editors;
    return editors;
}

// margin 1 holds the breakpoint circles; background markers colour whole lines
enum TMarker { mkBreakPoint = 1, mkBreakLine = 2, mkExecLine = 3, mkExecArrow = 4, mkHighlight = 5 };
constexpr int kBreakMargin = 1;

//! A line of a message list: where it points to, and whether it is a watch.
class TvlbCodeLine : public TmVirtualListBoxLine {
public:
    TvlbCodeLine(int aLine, int aCol, bool aError, bool aOwnUnit, int aWatch = -1)
        : Line(aLine), Col(aCol), Error(aError), IsUnitOfScriptEditor(aOwnUnit), Watch(aWatch) {}
    std::unique_ptr<TmVirtualListBoxLine> Clone() const override {
        return std::make_unique<TvlbCodeLine>(*this);
    }
    // Counted from 1 as the compiler reports them; 0 means the row has no place in the text, and
    // choosing it moves no caret.
    int Line, Col;
    // IsUnitOfScriptEditor is false for a message about another unit, whose row and column must
    // not be applied to this text.
    bool Error, IsUnitOfScriptEditor;
    int Watch; //!< index of the watch, -1 for a message
};

// Compares with case, so callers looking for keywords pass upper-cased text. A text shorter than
// the prefix gives false, because substr stops at its end.
bool StartsWith(std::string_view aText, std::string_view aPrefix) {
    return aText.substr(0, aPrefix.size()) == aPrefix;
}

// Keeps empty parts and returns at least one: "a,b" gives two parts, "a," gives "a" and an empty
// one, and an empty text gives a single empty part.
std::vector<std::string> SplitAt(const std::string& aText, char aSeparator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = aText.find(aSeparator); at != std::string::npos; at = aText.find(aSeparator, from)) {
        parts.push_back(aText.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(aText.substr(from));
    return parts;
}

// Lets two texts be compared without regard to how many line ends close them.
std::string TrimLineBreaks(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Splits at "\n" and drops one "\r" before it, so both kinds of line end work. A closing line end
// yields one more, empty line: "a\r\nb\n" gives "a", "b" and "", which is why callers skip empty
// entries.
std::vector<std::string> LinesOf(const std::string& aText) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        size_t nl = aText.find('\n', from);
        std::string line = aText.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return lines;
}

//! The first word after PROCEDURE or FUNCTION of a trimmed line, up to "(" or ";"; empty otherwise.
std::string RoutineName(const std::string& aLine) {
    // Only the test for the keyword uses the upper-cased copy; the name is cut from the original
    // text and keeps its case. For "procedure DoIt(a: Integer);" skip is 10, the rest is "DoIt(a:
    // Integer);" and the cut at "(" leaves "DoIt".
    std::string up = UpperCase(Trim(aLine));
    size_t skip = StartsWith(up, "PROCEDURE ") ? 10 : StartsWith(up, "FUNCTION ") ? 9 : 0;
    if (skip == 0) return {};
    std::string rest = Trim(Trim(aLine).substr(skip));
    size_t end = rest.find_first_of("(;: ");
    return rest.substr(0, end);
}

//! The script layer's debug switch on for a scope, as it was afterwards.
struct TDebugSwitchOn {
    // Exchange switches on and fetches the former value in one step; the destructor puts that
    // value back also when a compile throws, and nested scopes unwind correctly.
    bool Saved = gScriptDebugInfo.exchange(true);
    ~TDebugSwitchOn() { gScriptDebugInfo = Saved; }
};

// ---- the search dialogs --------------------------------------------------------

void PushHistory(std::string& aHistory, const std::string& aText) {
    // The history is one string of lines, newest first. A text already in it moves to the front
    // instead of appearing twice: pushing "a" onto "b\r\na" gives "a\r\nb". An empty text changes
    // nothing, and beyond ten entries the oldest drop out.
    if (aText.empty()) return;
    std::vector<std::string> entries;
    for (const std::string& e : LinesOf(aHistory))
        if (!e.empty() && e != aText) entries.push_back(e);
    entries.insert(entries.begin(), aText);
    if (entries.size() > 10) entries.resize(10);
    aHistory.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        aHistory += (i ? "\r\n" : "") + entries[i];
}

// Holds widgets and no search logic: ShowSearchReplaceDialog sets them before exec and reads them
// after it, through the public pointers.
class TfScriptEditor_TextSearchDialog : public QDialog {
public:
    TfScriptEditor_TextSearchDialog(QWidget* aOwner, bool aReplace) : QDialog(aOwner) {
        setWindowTitle(aReplace ? "Replace text" : "Search Text");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("&Search for:", this));
        cbSearchText = new QComboBox(this);
        cbSearchText->setEditable(true);
        layout->addWidget(cbSearchText);
        if (aReplace) {
            layout->addWidget(new QLabel("&Replace with:", this));
            cbReplaceText = new QComboBox(this);
            cbReplaceText->setEditable(true);
            layout->addWidget(cbReplaceText);
        }
        auto* options = new QGroupBox("Options", this);
        auto* ol = new QVBoxLayout(options);
        cbSearchCaseSensitive = new QCheckBox("C&ase sensitivity", options);
        cbSearchWholeWords = new QCheckBox("&Whole words only", options);
        cbSearchFromCursor = new QCheckBox("Search from &caret", options);
        cbSearchSelectedOnly = new QCheckBox("&Selected text only", options);
        cbRegularExpression = new QCheckBox("&Regular expression", options);
        for (QCheckBox* c : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor,
                             cbSearchSelectedOnly, cbRegularExpression})
            ol->addWidget(c);
        layout->addWidget(options);
        auto* direction = new QGroupBox("Direction", this);
        auto* dl = new QVBoxLayout(direction);
        rbForward = new QRadioButton("&Forward", direction);
        rbBackward = new QRadioButton("&Backward", direction);
        rbForward->setChecked(true);
        dl->addWidget(rbForward);
        dl->addWidget(rbBackward);
        layout->addWidget(direction);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    // The edit text is set last, because adding the first item to an empty combo box makes that
    // item current and would overwrite the text.
    static void SetCombo(QComboBox* aCombo, const std::string& aText, const std::string& aHistory) {
        aCombo->clear();
        for (const std::string& e : LinesOf(aHistory))
            if (!e.empty()) aCombo->addItem(QString::fromStdString(e));
        aCombo->setEditText(QString::fromStdString(aText));
    }
    // cbReplaceText stays null in a dialog made for searching alone, so it may be touched only
    // when aReplace was true.
    QComboBox *cbSearchText = nullptr, *cbReplaceText = nullptr;
    QCheckBox *cbSearchCaseSensitive, *cbSearchWholeWords, *cbSearchFromCursor, *cbSearchSelectedOnly,
        *cbRegularExpression;
    QRadioButton *rbForward, *rbBackward;
};

//! The confirmation next to an occurrence: yes, no, cancel or yes to all.
class TfScriptEditor_ConfirmReplaceDialog : public QDialog {
public:
    // The codes start at 1 because exec returns 0 when the dialog is dismissed with Escape or its
    // close button; DoSearchReplaceText handles that 0 in the same branch as crCancel.
    enum { crYes = 1, crNo, crCancel, crAll };
    explicit TfScriptEditor_ConfirmReplaceDialog(QWidget* aOwner) : QDialog(aOwner) {
        setWindowTitle("Confirm replace");
        auto* layout = new QVBoxLayout(this);
        lblConfirmation = new QLabel(this);
        layout->addWidget(lblConfirmation);
        auto* row = new QHBoxLayout;
        for (auto [text, code] : {std::pair{"&Yes", crYes}, std::pair{"&No", crNo},
                                  std::pair{"Cancel", crCancel}, std::pair{"Yes to &all", crAll}}) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(QString("confirm%1").arg(code));
            // The code is copied into the lambda under its own name, since a structured binding
            // cannot be captured directly before C++20. Passing it to done makes it the result of
            // exec.
            QObject::connect(b, &QPushButton::clicked, this, [this, code = code] { done(code); });
            row->addWidget(b);
        }
        layout->addLayout(row);
    }
    QLabel* lblConfirmation;
};

} // namespace

// ---- the window ------------------------------------------------------------------

TfScriptEditor::TSearchMemory& TfScriptEditor::SearchMemory() {
    // One memory for all editor windows, kept until the program ends: a text searched in one
    // window can be searched again in another.
    static TSearchMemory memory;
    return memory;
}

const std::vector<TfScriptEditor*>& TfScriptEditor::OpenEditors() {
    return Editors();
}

// Returns the window already open for this identifier, if there is one. That window takes over
// only the new script texts, and those only where the user has no edits; the other fields of
// aSource, the owner, the session and the position are then ignored. A new window deletes itself
// when it closes, so the caller must not delete the returned pointer or keep it beyond that.
TfScriptEditor* TfScriptEditor::Open(TcScriptEditorSource aSource, QWidget* aOwner, TcBaseSession* aSession,
                                     QPoint aLeftTop) {
    for (TfScriptEditor* e : Editors())
        if (SameText(e->fSource.Identifier, aSource.Identifier)) {
            e->CheckForUpdatedScripts(aSource.ViewScript, aSource.CodeScript);
            e->BringToFront();
            return e;
        }
    auto* editor = new TfScriptEditor(std::move(aSource), aOwner, aSession);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->ShowPlaced(aLeftTop);
    return editor;
}

TfScriptEditor::TfScriptEditor(TcScriptEditorSource aSource, QWidget* aOwner, TcBaseSession* aSession)
    : TfBase(aOwner, aSession), fSource(std::move(aSource)) {
    // every script compiled from now on can be debugged
    gScriptDebugInfo = true;
    // The memory is shared, so this also affects the next search in windows already open: it
    // starts at the caret and not at the end of the text.
    SearchMemory().FromCaret = true;
    setModal(false);
    // The order matters: the actions need the editors and pages, and UpdateStepActions needs both.
    // Changing the page further down already runs the page handler, which uses the status labels
    // and the actions.
    BuildWindow();
    BuildActions();
    UpdateStepActions();
    fViewEditor->SetText(fSource.ViewScript);
    fCodeEditor->SetText(fSource.CodeScript);
    // Filling the editors must not count as an edit, because the modified flags decide what
    // SaveAndCompile stores when the window closes.
    fViewEditor->setModified(false);
    fCodeEditor->setModified(false);
    // The star tells a user looking at the view page that there is code as well; the page handler
    // removes it once the code page is shown.
    fPages->setTabText(septCode, !fSource.CodeScript.empty() && fSource.HasViewScript ? "&Code(*)" : "&Code");
    // The view page is hidden and not removed, so septView and septCode remain valid page indexes.
    if (!fSource.HasViewScript) {
        fPages->setTabVisible(septView, false);
        fPages->setCurrentIndex(septCode);
    } else {
        fPages->setCurrentIndex(fSource.FocusViewScript ? septView : septCode);
    }
    if (fSource.IsGenerated) {
        fViewEditor->setReadOnly(true);
        fCodeEditor->setReadOnly(true);
        fViewMessages->AddOutputLine(
            "This is a generated script. The editors are readonly. Use the popup menu to overrule.");
    }
    // Messages go through this function object so that another receiver can be put in its place;
    // the message box is the default.
    OnShowMessage = [this](const std::string& aText) {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(aText));
    };
    UpdateTitle();
    // Has to follow the filling of the editors, because loading takes the number of lines of the
    // code text.
    LoadSettings();
    // Done last: if anything above throws, the destructor does not run, and an earlier entry would
    // remain in the list as a dangling pointer.
    Editors().push_back(this);
}

TfScriptEditor::~TfScriptEditor() {
    // Leaves the list first, so that Open cannot hand out a window that is being destroyed.
    std::erase(Editors(), this);
    // An exception leaving a destructor would end the program, so a failure to write stops here.
    try {
        SaveSettings();
    } catch (...) {
        // the settings are a convenience: a folder that cannot be written loses them
    }
    // units still attached forget this window
    if (OnEditorDestroyed) OnEditorDestroyed(*this, fDebuggedScriptUnits);
}

void TfScriptEditor::BuildWindow() {
    resize(800, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fPages = new QTabWidget(this);
    // The editor and list parameters are references to pointers: the lambda fills the members
    // themselves, which the code below and BindEditor's handlers then use.
    auto page = [&](const char* aCaption, TcSyntaxEditor*& aEditor, TmVirtualListbox*& aList, bool aCode) {
        auto* splitter = new QSplitter(Qt::Vertical);
        aEditor = new TcSyntaxEditor(splitter);
        aEditor->SetSyntax(aCode ? fSource.CodeSyntax : fSource.ViewSyntax);
        aEditor->setAutoIndent(true);
        aEditor->setIndentationsUseTabs(false);
        aEditor->setTabWidth(1);
        aList = new TmVirtualListbox(splitter);
        splitter->setStretchFactor(0, 5);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({600, 90});
        fPages->addTab(splitter, aCaption);
        BindEditor(*aEditor, aCode);
    };
    // The pages must be added in this order, as septView and septCode are used as their tab
    // indexes.
    page("&View", fViewEditor, fViewMessages, false);
    page("&Code", fCodeEditor, fCodeMessages, true);
    layout->addWidget(fPages);
    auto* status = new QStatusBar(this);
    fStatusPosition = new QLabel(status);
    fStatusModified = new QLabel(status);
    // Reserves room for a five-digit line and a three-digit column, so the label beside it does
    // not shift while the caret moves.
    fStatusPosition->setMinimumWidth(fStatusPosition->fontMetrics().horizontalAdvance(" 00000 : 000 "));
    status->addWidget(fStatusPosition);
    status->addWidget(fStatusModified);
    layout->addWidget(status);
    // The highlight belongs to the page it was set on, so it goes when the page changes. The step
    // actions are refreshed because they are enabled on the code page alone.
    QObject::connect(fPages, &QTabWidget::currentChanged, this, [this](int aIndex) {
        SetHighlightLine(0);
        if (aIndex == septCode) fPages->setTabText(septCode, "&Code");
        UpdateStatusBar();
        UpdateStepActions();
    });
    // the code editor: breakpoints in the margin, the execution point and the highlight as line colours
    TcSyntaxEditor& code = *fCodeEditor;
    code.setMarginType(kBreakMargin, QsciScintilla::SymbolMargin);
    code.setMarginWidth(kBreakMargin, 16);
    code.setMarginSensitivity(kBreakMargin, true);
    // The mask has one bit for each marker that this margin draws as a symbol: (1 << 1) | (1 << 4)
    // = 18, the circle and the arrow. The other three markers colour the line and have no place
    // here.
    code.setMarginMarkerMask(kBreakMargin, (1 << mkBreakPoint) | (1 << mkExecArrow));
    code.setMarginLineNumbers(0, true);
    code.setMarginWidth(0, "00000");
    code.markerDefine(QsciScintilla::Circle, mkBreakPoint);
    code.setMarkerBackgroundColor(QColor(220, 30, 30), mkBreakPoint);
    code.markerDefine(QsciScintilla::RightArrow, mkExecArrow);
    code.setMarkerBackgroundColor(QColor(20, 90, 220), mkExecArrow);
    for (auto [marker, colour] :
         {std::pair{mkBreakLine, QColor(255, 200, 200)}, std::pair{mkExecLine, QColor(170, 200, 255)},
          std::pair{mkHighlight, QColor(255, 245, 170)}}) {
        code.markerDefine(QsciScintilla::Background, marker);
        code.setMarkerBackgroundColor(colour, marker);
    }
    // The view text has no breakpoints and no execution point, so the highlight is the one marker
    // it needs.
    fViewEditor->markerDefine(QsciScintilla::Background, mkHighlight);
    fViewEditor->setMarkerBackgroundColor(QColor(255, 245, 170), mkHighlight);
    // The signal counts lines from 0, ToggleBreakPoint from 1. It comes from the breakpoint
    // margin, the one made sensitive above.
    QObject::connect(
        &code, &QsciScintilla::marginClicked, this,
        [this](int, int aLine, Qt::KeyboardModifiers) { RunGuarded([&] { ToggleBreakPoint(aLine + 1); }); });
    // breakpoints follow inserted and deleted lines
    QObject::connect(
        &code, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int aPosition, int aType, const char*, int, int aLinesAdded, int, int, int, int, int) {
            // Typing within a line changes no line numbers. The test also prevents an endless
            // loop: the markers that PaintLines sets below raise this same notification, but with
            // no lines added.
            if (aLinesAdded == 0 ||
                !(aType & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
                return;
            int line = 0, index = 0;
            fCodeEditor->lineIndexFromPosition(aPosition, &line, &index);
            const int first = line + (index == 0 ? 1 : 2);
            if (aLinesAdded > 0)
                fBreakPoints.LinesInserted(first, aLinesAdded);
            else
                fBreakPoints.LinesDeleted(first, -aLinesAdded);
            // An attached unit still runs the code compiled earlier. Its line map must follow the
            // edit as the breakpoints do, or a pause would be shown at, and a breakpoint set for,
            // the wrong line.
            for (TcScriptUnit* unit : fDebuggedScriptUnits) {
                if (aLinesAdded > 0)
                    LinesInsertedInLineMap(unit->GetCodeToScriptLines(), first, aLinesAdded);
                else
                    LinesDeletedInLineMap(unit->GetCodeToScriptLines(), first, -aLinesAdded);
            }
            PaintLines();
        });
    // Rows added without a TvlbCodeLine, such as "Successfully compiled.", come out of the cast as
    // null, which CodeMessageChosen ignores.
    fCodeMessages->OnDblClick = [this](TmVirtualListbox& aList, int32_t aRow) {
        RunGuarded([&] { CodeMessageChosen(dynamic_cast<const TvlbCodeLine*>(aList.DrawLineObject(aRow))); });
    };
    fCodeMessages->OnGetItemColor = [this](TmVirtualListbox&, int32_t, QColor&, QColor& aText,
                                           const TmVirtualListBoxLine* aLine) {
        auto* line = dynamic_cast<const TvlbCodeLine*>(aLine);
        if (line && line->Error) aText = Qt::red;
        // The index is checked against the present number of watches, because a row keeps the
        // index it was created with. Disabled watches appear in gray.
        if (line && line->Watch >= 0 && line->Watch < fWatches.Count() && !fWatches[line->Watch].Enabled)
            aText = Qt::gray;
    };
}

// Both editors report the caret and the modified state to the status bar; the completion list is
// connected for the code editor only.
void TfScriptEditor::BindEditor(TcSyntaxEditor& aEditor, bool aCode) {
    QObject::connect(&aEditor, &QsciScintilla::cursorPositionChanged, this,
                     [this](int, int) { UpdateStatusBar(); });
    QObject::connect(&aEditor, &QsciScintilla::modificationChanged, this,
                     [this](bool) { UpdateStatusBar(); });
    if (!aCode) return;
    QObject::connect(
        &aEditor, &QsciScintilla::userListActivated, this, [this](int aId, const QString& aText) {
            if (aId != 1) return; // the completion list; templates have their own
            int line = 0, index = 0;
            fCodeEditor->getCursorPosition(&line, &index);
            const std::string text = fCodeEditor->text(line).toStdString();
            size_t start = static_cast<size_t>(std::min<int>(index, static_cast<int>(text.size())));
            // Goes back over the identifier being typed so that the chosen entry replaces it
            // instead of being appended. With the caret behind "x := Get" index is 8 and start
            // becomes 5, so "Get" is selected and replaced.
            while (start > 0 &&
                   (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_'))
                --start;
            fCodeEditor->setSelection(line, static_cast<int>(start), line, index);
            fCodeEditor->replaceSelectedText(aText);
        });
}

// Returns null for a name that was not added, so callers have to test the result.
QAction* TfScriptEditor::Action(const std::string& aName) const {
    for (auto& [name, action] : fActions)
        if (name == aName) return action;
    return nullptr;
}

// The name is the key by which Action finds it again. The window owns the action, and addAction is
// what makes the shortcuts work, as no menu or button is involved here. A shortcut acts while this
// window is the active one.
void TfScriptEditor::AddAction(const char* aName, const char* aCaption, std::vector<QKeySequence> aKeys,
                               std::function<void()> aDo) {
    auto* action = new QAction(aCaption, this);
    action->setShortcuts(QList<QKeySequence>(aKeys.begin(), aKeys.end()));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, this, [aDo = std::move(aDo)] { RunGuarded(aDo); });
    addAction(action);
    fActions.emplace_back(aName, action);
}

void TfScriptEditor::BuildActions() {
    auto add = [this](const char* aName, const char* aCaption, std::vector<QKeySequence> aKeys,
                      std::function<void()> aDo) {
        AddAction(aName, aCaption, std::move(aKeys), std::move(aDo));
    };
    add("acSave", "&Save", {QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_S)}, [this] {
        // InitDebug and DoneDebug change the active unit, so whatever happens to it during the
        // compile is undone here. A script paused while the user saves can then still be stepped.
        // The current page is stored even when it is not modified.
        TcScriptUnit* active = fActiveScriptUnit;
        SaveAndCompile(true, fPages->currentIndex() == septView, fPages->currentIndex() == septCode);
        fActiveScriptUnit = active;
        UpdateStepActions();
    });
    add("acSearch", "Search", {QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_E)},
        [this] { ShowSearchReplaceDialog(false); });
    add("acSearchAgain", "Search again", {QKeySequence(Qt::Key_F3)}, [this] {
        // Works from the shared memory without a dialog, and goes forward whatever direction was
        // chosen there last.
        GetCurrentEditor().setFocus();
        DoSearchReplaceText(false, false);
    });
    add("acReplace", "Replace", {QKeySequence(Qt::CTRL | Qt::Key_R)},
        [this] { ShowSearchReplaceDialog(true); });
    add("acClose", "Close", {}, [this] {
        // Set before close(), because CloseAllowed and Finalize read the flag while the window
        // closes to decide whether changes are stored. Cancel does the same with false.
        fSaveScriptOnClose = true;
        close();
    });
    add("acCancel", "Cancel unsaved changes", {}, [this] {
        fSaveScriptOnClose = false;
        close();
    });
    add("acJumpTo", "Jump to", {QKeySequence(Qt::CTRL | Qt::Key_G)}, [this] { JumpTo(); });
    add("acGotoLine", "Goto line", {QKeySequence(Qt::ALT | Qt::Key_G)}, [this] { GotoLine(); });
    add("acScriptBreakPoint", "Toggle breakpoint", {QKeySequence(Qt::Key_F5)}, [this] {
        int line = 0, index = 0;
        fCodeEditor->getCursorPosition(&line, &index);
        ToggleBreakPoint(line + 1);
    });
    add("acRunScript", "Run script", {QKeySequence(Qt::Key_F9)}, [this] { RunScript(); });
    add("acScriptRunToCursor", "Run to Cursor", {QKeySequence(Qt::Key_F4)}, [this] { RunToCursor(); });
    add("acScriptStepOver", "Step over", {QKeySequence(Qt::Key_F8)}, [this] { StepOver(); });
    add("acScriptStepInto", "Step into", {QKeySequence(Qt::Key_F7)}, [this] { StepInto(); });
    add("acScriptStepOut", "Step out", {QKeySequence(Qt::SHIFT | Qt::Key_F8)}, [this] { StepOut(); });
    add("acScriptReset", "Reset script", {QKeySequence(Qt::CTRL | Qt::Key_F2)}, [this] { ResetScript(); });
    add("acAddWatch", "Add Watch", {QKeySequence(Qt::CTRL | Qt::Key_F5)}, [this] {
        // A selection of at least two characters is taken as the expression; otherwise the word at
        // the caret, which is empty when the code editor has no focus. The user can still change
        // it in the dialog.
        std::string expression = fCodeEditor->selectedText().size() >= 2
                                     ? fCodeEditor->selectedText().toStdString()
                                     : WordAtCaret();
        if (InputQuery("Watch", "Watch expression", expression)) AddWatch(expression);
    });
    add("acMethodProposal", "Complete", {QKeySequence(Qt::CTRL | Qt::Key_Space)}, [this] {
        TcCompletionProposal proposal;
        if (!MethodProposal(proposal) || proposal.InsertList.empty()) return;
        QStringList list;
        for (const std::string& s : proposal.InsertList)
            list << QString::fromStdString(s);
        // Without this setting Scintilla expects an alphabetical list, and the order chosen by
        // FillAutoComplete would be lost.
        fCodeEditor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, 2); // as listed
        // The id 1 is what the handler in BindEditor accepts; with another id the choice would be
        // ignored.
        fCodeEditor->showUserList(1, list);
    });
    add("acParameterHint", "Parameters", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space)}, [this] {
        std::string hint = ParameterHint();
        if (hint.empty()) return;
        int line = 0, index = 0;
        fCodeEditor->getCursorPosition(&line, &index);
        fCodeEditor->SendScintilla(
            QsciScintillaBase::SCI_CALLTIPSHOW,
            static_cast<unsigned long>(fCodeEditor->positionFromLineIndex(line, index)), hint.c_str());
    });
    add("acJumpDown", "Jump to routine", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down)},
        [this] { JumpInScript(true); });
    add("acJumpUp", "Jump to registration", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up)},
        [this] { JumpInScript(false); });
    BuildToolActions();
    BuildDebugActions();
}

// Any page other than the view page counts as code, so the result is never null once the window is
// built.
TcSyntaxEditor& TfScriptEditor::GetCurrentEditor() const {
    return fPages->currentIndex() == septView ? *fViewEditor : *fCodeEditor;
}

// Name "Orders", view type "Grid" and state "paused" give "Orders [Grid] (paused)". The identifier
// stands in for a missing name, and calling without a state removes the former one.
void TfScriptEditor::UpdateTitle(const std::string& aState) {
    std::string title = fSource.Name.empty() ? fSource.Identifier : fSource.Name;
    if (!fSource.ViewType.empty()) title += " [" + fSource.ViewType + "]";
    if (!aState.empty()) title += " (" + aState + ")";
    setWindowTitle(QString::fromStdString(title));
}

void TfScriptEditor::UpdateStatusBar() {
    int line = 0, index = 0;
    GetCurrentEditor().getCursorPosition(&line, &index);
    fStatusPosition->setText(QString(" %1 : %2").arg(line + 1).arg(index + 1));
    fStatusModified->setText(GetCurrentEditor().isModified() ? "Modified" : "");
}

// Draws all markers anew from three states: the breakpoints, fActiveDebugLine and fHighlightLine.
// The latter two count from 1, with 0 for none. Whoever changes one of them must call this, as
// nothing else sets the markers.
void TfScriptEditor::PaintLines() {
    TcSyntaxEditor& code = *fCodeEditor;
    for (int m : {mkBreakPoint, mkBreakLine, mkExecLine, mkExecArrow, mkHighlight})
        code.markerDeleteAll(m);
    fViewEditor->markerDeleteAll(mkHighlight);
    for (int32_t i = 0; i < fBreakPoints.Count(); ++i) {
        const int line = fBreakPoints[i].Line - 1;
        // The execution line and the highlighted line keep their own colour, so the red background
        // is not laid over them. When either is 0 it compares as -1, which no breakpoint line
        // matches.
        if (line == fActiveDebugLine - 1 || line == fHighlightLine - 1) continue;
        code.markerAdd(line, mkBreakPoint);
        code.markerAdd(line, mkBreakLine);
    }
    if (fActiveDebugLine > 0) {
        code.markerAdd(fActiveDebugLine - 1, mkExecLine);
        code.markerAdd(fActiveDebugLine - 1, mkExecArrow);
        // The loop above left this line out, so its circle is added here, without the red
        // background, to show that the stop is at a breakpoint.
        if (fBreakPoints.FindBreakPoint(fActiveDebugLine)) code.markerAdd(fActiveDebugLine - 1, mkBreakPoint);
    } else if (fHighlightLine > 0) {
        // Outside a pause the highlight goes to the page being shown, which may be the view page.
        GetCurrentEditor().markerAdd(fHighlightLine - 1, mkHighlight);
    }
    // During a pause the highlight belongs to the code text, and it gives way when it falls on the
    // execution line.
    if (fActiveDebugLine > 0 && fHighlightLine > 0 && fHighlightLine != fActiveDebugLine)
        code.markerAdd(fHighlightLine - 1, mkHighlight);
}

void TfScriptEditor::SetHighlightLine(int aLine) {
    // Avoids a full repaint, since page changes call this with 0 even when nothing is highlighted.
    if (fHighlightLine == aLine) return;
    fHighlightLine = aLine;
    PaintLines();
}

void TfScriptEditor::SetActiveDebugLine(int aLine) {
    fActiveDebugLine = aLine;
    PaintLines();
}

std::string TfScriptEditor::WordAtCaret() const {
    // Without focus the caret is not where the user is working, so no word is proposed.
    if (!fCodeEditor->hasFocus()) return {};
    int line = 0, index = 0;
    fCodeEditor->getCursorPosition(&line, &index);
    return fCodeEditor->wordAtLineIndex(line, index).toStdString();
}

// ---- saving and compiling -------------------------------------------------------------

void TfScriptEditor::SaveAndCompile(bool aCompile, bool aForceView, bool aForceCode) {
    TWaitCursor wait;
    TDebugSwitchOn debugSwitch;
    // The force flags store a page that has no edits. The view text is never a reason to store
    // when the source has no view script.
    const bool storeView = fSource.HasViewScript && (aForceView || fViewEditor->isModified());
    const bool storeCode = aForceCode || fCodeEditor->isModified();
    if (storeView || storeCode) {
        // Both texts are handed over even if only one changed. The save comes before the flags are
        // cleared: if it throws, the editors still count as modified and the edits can be stored
        // later.
        if (fSource.OnSave) fSource.OnSave(fViewEditor->Text(), fCodeEditor->Text());
        fSource.ViewScript = fViewEditor->Text();
        fSource.CodeScript = fCodeEditor->Text();
        fViewEditor->setModified(false);
        fCodeEditor->setModified(false);
    }
    // A save without compile leaves the message lists as they are.
    if (!aCompile) return;
    fViewMessages->ClearLines();
    fCodeMessages->ClearLines();
    CompileCode();
}

void TfScriptEditor::AddCodeMessage(const std::string& aText, int aLine, int aCol, bool aError,
                                    bool aOwnUnit) {
    fCodeMessages->AddOutputLine(aText, std::make_unique<TvlbCodeLine>(aLine, aCol, aError, aOwnUnit));
}

// Makes a fresh script for one compile, owned by the caller. The result is null when
// PrepareForCompile supplies none, and the source is filled in even then, so callers test the
// script first.
std::unique_ptr<TcScript> TfScriptEditor::PrepareScript(std::string* aSourceWithIncludes) const {
    std::unique_ptr<TcScript> script =
        fSource.PrepareForCompile ? fSource.PrepareForCompile() : MakeScriptCompiler();
    if (script) script->SetIdentifier(fSource.Identifier);
    if (aSourceWithIncludes) {
        // each include line goes on top, one after the other
        *aSourceWithIncludes = fCodeEditor->Text();
        for (const std::string& include : fSource.IncludeLines)
            *aSourceWithIncludes = include + "\n" + *aSourceWithIncludes;
    }
    return script;
}

// The exception of a failed compile is kept as text and not passed on, because the messages
// collected by the compiler are still to be listed.
void TfScriptEditor::CompileCode() {
    std::string source;
    std::unique_ptr<TcScript> script = PrepareScript(&source);
    if (!script) return;
    const int offset = static_cast<int>(fSource.IncludeLines.size());
    // The old symbols go even if this compile fails. The debugger is given the new holder before
    // the compile, since the symbols are gathered while it runs.
    fDebugInfo.reset();
    if (TcScriptDebugger* debugger = script->GetScriptDebugger()) debugger->GetDebugInfo(fDebugInfo);
    bool ok = true;
    std::string failure;
    try {
        script->SetMainScriptLineOffset(offset);
        script->Compile(source, fSource.ViewType, true);
    } catch (const std::exception& e) {
        ok = false;
        failure = e.what();
    }
    fCodeMessages->AddOutputLine(ok ? "Successfully compiled." : "Failed when compiling.");
    bool placed = false;
    const std::string compilerText = script->GetCompilerMessages();
    // A failure that left no compiler message would otherwise show no cause; its text is listed as
    // an error without a position.
    if (!ok && compilerText.empty()) AddCodeMessage(failure, 0, 0, true, true);
    // each message of the compile at its author line
    for (const std::string& full : LinesOf(compilerText)) {
        if (full.empty()) continue;
        // "[Error] Unit(row:col): text"
        const bool error = StartsWith(full, "[Error]");
        // "[Error] Orders(12:5): Unknown name" gives unit "Orders", row 12, column 5 and the text
        // after "): ", which is three characters long. If "(" is missing, the searches starting
        // from npos fail as well, and the line is listed whole.
        size_t open = full.find('('), colon = full.find(':', open), close = full.find("): ", open);
        if (open == std::string::npos || colon == std::string::npos || close == std::string::npos) {
            AddCodeMessage(full, 0, 0, error, true);
            continue;
        }
        // Also works without a "[...]" prefix: npos + 1 wraps to 0, so the unit name then starts
        // at the first character.
        const std::string unit = Trim(full.substr(full.find(']') + 1, open - full.find(']') - 1));
        const int row = StrToIntDef(full.substr(open + 1, colon - open - 1), 0);
        const int col = StrToIntDef(full.substr(colon + 1, close - colon - 1), 0);
        const bool own = SameText(unit, fSource.Identifier);
        // A message of another unit starts with that unit's name in place of a position. For this
        // unit the position is printed only if the row exists in the editor.
        std::string text = own ? "" : unit + " ";
        if (own && row >= 1 && row <= fCodeEditor->lines()) text += Format("(%d:%d): ", {row, col});
        text += full.substr(close + 3);
        AddCodeMessage(text, row, col, error, own);
        // Only the first error of this script moves the caret. The highlight waits for the code
        // page to be current, because it is painted on the current page and a page change removes
        // it.
        if (error && own && !placed && row >= 1 && row <= fCodeEditor->lines()) {
            placed = true;
            fCodeEditor->setCursorPosition(row - 1, std::max(col - 1, 0));
            if (fPages->currentIndex() == septCode) SetHighlightLine(row);
        }
    }
    if (!ok) {
        fPages->setCurrentIndex(septCode);
        fCodeEditor->setFocus();
    }
}

// Acts on a double-clicked row: a watch is offered for editing, a message of another unit gives a
// notice, and a message of this script moves the caret.
void TfScriptEditor::CodeMessageChosen(const TmVirtualListBoxLine* aLine) {
    auto* line = dynamic_cast<const TvlbCodeLine*>(aLine);
    if (!line) return;
    if (line->Watch >= 0 && line->Watch < fWatches.Count()) {
        std::string expression = fWatches[line->Watch].Identifier;
        if (InputQuery("Watch", "Watch expression", expression)) {
            fWatches[line->Watch].Identifier = Trim(expression);
            RefreshWatches();
        }
        return;
    }
    if (!line->IsUnitOfScriptEditor) {
        OnShowMessage("Error is not in this script.");
        return;
    }
    // The text may have become shorter since the compile, so the row is checked against the
    // present number of lines.
    if (line->Line >= 1 && line->Line <= fCodeEditor->lines()) {
        fCodeEditor->setCursorPosition(line->Line - 1, std::max(line->Col - 1, 0));
        SetHighlightLine(line->Line);
        fCodeEditor->setFocus();
    }
}

// The user's edits win: an editor with changes keeps its text. A difference in closing line ends
// alone does not count, so the text and caret are not reset for it.
void TfScriptEditor::CheckForUpdatedScripts(const std::string& aViewScript, const std::string& aCodeScript) {
    auto take = [](TcSyntaxEditor& aEditor, const std::string& aText) {
        if (!aEditor.isModified() && TrimLineBreaks(aEditor.Text()) != TrimLineBreaks(aText)) {
            aEditor.SetText(aText);
            aEditor.setModified(false);
        }
    };
    take(*fViewEditor, aViewScript);
    take(*fCodeEditor, aCodeScript);
}

// Attached units hold the window open until DoneDebug has removed the last of them. Changes are
// stored only once closing is certain to be allowed, and without compiling.
bool TfScriptEditor::CloseAllowed() {
    if (!fDebuggedScriptUnits.empty()) {
        OnShowMessage("This editor has an active linked form, please close the form first.");
        return false;
    }
    if (fSaveScriptOnClose) SaveAndCompile(false, false, false);
    return true;
}

void TfScriptEditor::WindowClosing() {
    if (!fSource.OnClosed) return;
    // Taken out of the source before it is called, so it runs at most once even if the call leads
    // back here. A moved-from function has no defined content, hence the explicit null.
    const std::function<void()> closed = std::move(fSource.OnClosed);
    fSource.OnClosed = nullptr;
    closed();
}

void TfScriptEditor::Finalize() {
    // When CloseAllowed has already stored the changes, the editors are unmodified and nothing is
    // stored a second time.
    if (fSaveScriptOnClose) SaveAndCompile(false, false, false);
    TfBase::Finalize();
}

// ---- the settings file ----------------------------------------------------------------

std::string TfScriptEditor::SettingsFileName() const {
    // An empty name means that no settings are kept: loading and saving both return at once.
    if (fSource.SettingsFolder.empty() || fSource.Identifier.empty()) return {};
    std::string name = fSource.Identifier;
    // An identifier with slashes must not lead into a subfolder: "Forms/Orders" becomes
    // "Forms_Orders.xml".
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return (std::filesystem::path(fSource.SettingsFolder) / (name + ".xml")).string();
}

void TfScriptEditor::LoadSettings() {
    const std::string file = SettingsFileName();
    if (file.empty()) return;
    TcScriptEditorSettings settings;
    // If nothing could be loaded, the breakpoints and watches stay as they are.
    if (!LoadScriptEditorSettings(file, fCodeEditor->lines(), settings)) return;
    fBreakPoints.Assign(settings.BreakPoints);
    for (int32_t i = 0; i < settings.Watches.Count(); ++i)
        fWatches.Add(settings.Watches[i].Identifier, settings.Watches[i].Enabled);
    PaintLines();
    RefreshWatches();
}

void TfScriptEditor::SaveSettings() {
    const std::string file = SettingsFileName();
    if (file.empty()) return;
    TcScriptEditorSettings settings;
    settings.CodeWatchHeight = fCodeMessages->height();
    // Temporary breakpoints come from RunToCursor and belong to one run, so they are left out.
    for (int32_t i = 0; i < fBreakPoints.Count(); ++i)
        if (!fBreakPoints[i].IsTemporary) settings.BreakPoints.Add(fBreakPoints[i].Line, false);
    for (int32_t i = 0; i < fWatches.Count(); ++i)
        settings.Watches.Add(fWatches[i].Identifier, fWatches[i].Enabled);
    SaveScriptEditorSettings(file, settings);
}

// ---- debugging ------------------------------------------------------------------------------

bool TfScriptEditor::InitDebug(TcScriptUnit* aUnit, bool aInitExec) {
    // Attaches the unit and makes it the one the step actions work on. A unit that comes here
    // again is held once, so a single DoneDebug is enough to release it.
    if (aUnit && std::find(fDebuggedScriptUnits.begin(), fDebuggedScriptUnits.end(), aUnit) ==
                     fDebuggedScriptUnits.end())
        fDebuggedScriptUnits.push_back(aUnit);
    fActiveScriptUnit = aUnit;
    UpdateStepActions();
    ClearDebugInfo();
    // The run uses the code compiled earlier, so its lines may not match the edited text; the user
    // decides whether that is acceptable.
    if (aUnit && aInitExec && fCodeEditor->isModified()) {
        BringToFront();
        if (!Confirm("The script is modified. Continue execution and use the previous version of the "
                     "script?")) {
            // The unit is released before the exception ends the run. Otherwise it would stay
            // attached and CloseAllowed would keep refusing to close the window.
            DoneDebug(aUnit);
            throw EAbort();
        }
    }
    return true;
}

// The counterpart of InitDebug, harmless for a unit that is not attached. The execution line and
// step actions are reset only if this unit was the active one, so another paused unit is not
// disturbed.
void TfScriptEditor::DoneDebug(TcScriptUnit* aUnit) {
    std::erase(fDebuggedScriptUnits, aUnit);
    if (fActiveScriptUnit == aUnit) {
        fActiveScriptUnit = nullptr;
        SetActiveDebugLine(0);
        UpdateStepActions();
    }
}

// Nothing calls this by itself: code that changes fActiveScriptUnit has to call it afterwards,
// while page changes come in through the page handler.
void TfScriptEditor::UpdateStepActions() {
    // stepping acts on the unit being debugged, shown on the code page
    const bool enabled = fActiveScriptUnit != nullptr && fPages->currentIndex() == septCode;
    for (const char* name :
         {"acScriptRunToCursor", "acScriptStepOver", "acScriptStepInto", "acScriptStepOut", "acScriptReset"})
        if (QAction* action = Action(name)) action->setEnabled(enabled);
}

void TfScriptEditor::ClearDebugInfo() {
    fCodeMessages->ClearLines();
    SetActiveDebugLine(0);
}

// Null when there is no active unit, no compiler or no debugger. A result therefore also tells the
// caller that the unit and its compiler exist.
TcScriptDebugger* TfScriptEditor::ActiveDebugger() const {
    TcScript* script = fActiveScriptUnit ? fActiveScriptUnit->ScriptCompiler() : nullptr;
    return script ? script->GetScriptDebugger() : nullptr;
}

void TfScriptEditor::OnDebugLineInfo(TcScriptUnit* aUnit, int aLine, int aCol, bool& aPaused) {
    (void)aCol;
    // Lines passed without a pause leave the window alone. On a pause the window comes to the
    // front, the line and the watches are shown, and aPaused may be taken back at the end.
    if (!aPaused) return;
    BringToFront();
    fActiveScriptUnit = aUnit;
    // A breakpoint set by RunToCursor is used up by this stop. It is removed before
    // SetActiveDebugLine repaints, so no circle remains on the line.
    if (TcScriptBreakPoint* b = fBreakPoints.FindBreakPoint(aLine); b && b->IsTemporary)
        fBreakPoints.Remove(aLine);
    SetActiveDebugLine(aLine);
    fPages->setCurrentIndex(septCode);
    UpdateStepActions();
    if (!fCodeEditor->hasFocus()) fCodeEditor->setFocus();
    UpdateTitle("paused");
    fCodeEditor->setCursorPosition(std::max(aLine - 1, 0), 0);
    fCodeEditor->ensureLineVisible(std::max(aLine - 1, 0));
    // Needs the active unit set above, because the values are read from that unit's compiler.
    RefreshWatches();
    // Another modal window blocks input to this one, so the user could not step or resume and the
    // script would hang in its pause. The run is resumed, and aPaused tells the caller not to
    // wait.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) {
        aUnit->Resume();
        aPaused = false;
        OnShowMessage("Breakpoint ignored due to modal form.");
    }
}

void TfScriptEditor::OnDebugBeforeExecute() {
    UpdateTitle("running");
}

void TfScriptEditor::OnDebugAfterExecute() {
    // The unit remains attached after a run; only the signs of the pause are removed, and the
    // watches are evaluated once more at the end of the run.
    SetActiveDebugLine(0);
    RefreshWatches();
    UpdateTitle();
}

void TfScriptEditor::RefreshWatches() {
    // Watches and compile messages share this list, so a refresh replaces the messages. Each row
    // carries the index of its watch, by which a double click finds it again.
    fCodeMessages->ClearLines();
    // Without an active unit the script is null, and the watches are still listed.
    TcScript* script = fActiveScriptUnit ? fActiveScriptUnit->ScriptCompiler() : nullptr;
    for (int32_t i = 0; i < fWatches.Count(); ++i) {
        TcScriptWatch& w = fWatches[i];
        w.Value = WatchValue(w, script);
        fCodeMessages->AddOutputLine(w.Identifier + ": " + w.Value,
                                     std::make_unique<TvlbCodeLine>(0, 0, false, true, static_cast<int>(i)));
    }
}

int TfScriptEditor::SelectedWatch() const {
    const int32_t row = fCodeMessages->ItemIndex();
    auto* line = row < 0 ? nullptr : dynamic_cast<const TvlbCodeLine*>(fCodeMessages->DrawLineObject(row));
    // A message row holds -1 and gives it back as the answer; an index past the last watch also
    // gives -1.
    return line && line->Watch < fWatches.Count() ? line->Watch : -1;
}

void TfScriptEditor::AddWatch(const std::string& aExpression) {
    if (Trim(aExpression).empty()) return;
    fWatches.Add(Trim(aExpression));
    RefreshWatches();
}

// To be called after each change of fBreakPoints made by the user: it repaints the margin and has
// each attached unit take over the new set.
void TfScriptEditor::ReInitBreakPoints() {
    PaintLines();
    for (TcScriptUnit* unit : fDebuggedScriptUnits)
        unit->UpdateBreakPoints();
}

void TfScriptEditor::ToggleBreakPoint(int aLine) {
    if (aLine < 1) return;
    fBreakPoints.Toggle(aLine);
    ReInitBreakPoints();
}

void TfScriptEditor::RunToCursor() {
    if (!fActiveScriptUnit) return;
    int line = 0, index = 0;
    fCodeEditor->getCursorPosition(&line, &index);
    // A breakpoint already on the line is enough and must not be replaced by a temporary one, as
    // OnDebugLineInfo would then delete the user's own breakpoint.
    if (!fBreakPoints.FindBreakPoint(line + 1)) fBreakPoints.Add(line + 1, true);
    // The units must know the new breakpoint before the script runs on, or it could pass the line
    // without stopping.
    ReInitBreakPoints();
    fActiveScriptUnit->Resume();
}

void TfScriptEditor::StepOver() {
    if (fActiveScriptUnit) fActiveScriptUnit->StepOver();
}

void TfScriptEditor::StepInto() {
    if (fActiveScriptUnit) fActiveScriptUnit->StepInto();
}

void TfScriptEditor::StepOut() {
    TcScriptDebugger* debugger = ActiveDebugger();
    if (!debugger) return;
    // Stepping out goes straight to the debugger and not through the unit, as the other steps do,
    // so the compiler's preparation for a step has to be called here.
    fActiveScriptUnit->ScriptCompiler()->BeforeDebugStep();
    debugger->StepOut();
}

void TfScriptEditor::ResetScript() {
    if (fActiveScriptUnit) fActiveScriptUnit->Reset();
}

// ---- navigation and completion -------------------------------------------------------------

TcScriptDebugInfo* TfScriptEditor::RefreshSymbols(bool aForce) {
    // The symbols are kept until a compile replaces them or aForce is set, so completion does not
    // compile at each request. The returned pointer belongs to fDebugInfo and ends with the next
    // refresh or CompileCode.
    if (fDebugInfo && !aForce) return fDebugInfo.get();
    TDebugSwitchOn debugSwitch;
    std::string source;
    std::unique_ptr<TcScript> script = PrepareScript(&source);
    if (!script) return nullptr;
    // Gathered in a local holder, so the former symbols stay in place until the attempt is over.
    std::unique_ptr<TcScriptDebugInfo> info;
    if (TcScriptDebugger* debugger = script->GetScriptDebugger()) debugger->GetDebugInfo(info);
    try {
        script->Compile(source, fSource.ViewType, true);
    } catch (const std::exception&) {
        // completion works with what the compile captured
    }
    fDebugInfo = std::move(info);
    return fDebugInfo.get();
}

// Derives from the text left of the caret which kinds of symbols fit (mask), which type is wanted
// (expected) and whose members are meant (owner, 0 for none). FillAutoComplete turns these into
// the list. False means that nothing should be proposed here.
bool TfScriptEditor::MethodProposal(TcCompletionProposal& aProposal) {
    int line = 0, index = 0;
    fCodeEditor->getCursorPosition(&line, &index);
    const std::string text = fCodeEditor->text(line).toStdString();
    const std::string before = text.substr(0, std::min<size_t>(static_cast<size_t>(index), text.size()));
    // nothing inside a string or a line comment
    bool inString = false;
    for (size_t i = 0; i < before.size(); ++i) {
        // A doubled quote inside a string switches the state twice and so leaves it unchanged, and
        // "//" within a string does not count as a comment.
        if (before[i] == '\'') inString = !inString;
        if (!inString && before.compare(i, 2, "//") == 0) return false;
    }
    if (inString || before.find('{') != std::string::npos) return false;
    TcScriptDebugInfo* info = RefreshSymbols();
    if (!info) return false;
    uint32_t mask = KindBit(sdptProcedure) | KindBit(sdptFunction) | KindBit(sdptVar);
    std::string expected;
    uint32_t owner = 0;
    // the word being typed is not part of the context
    size_t end = before.size();
    while (end > 0 && (std::isalnum(static_cast<unsigned char>(before[end - 1])) || before[end - 1] == '_'))
        --end;
    // For "x := Order.Na" the word "Na" is cut off and the context is "x := Order."; its last
    // character decides between the cases below.
    std::string context = before.substr(0, end);
    while (!context.empty() && context.back() == ' ')
        context.pop_back();
    // The type is what follows the last ": " of the declaration, so for a function it is the
    // result and not a parameter. Without one the answer is empty, which means no type is
    // expected.
    auto typeOf = [](const TcScriptDebugItem& aItem) {
        size_t colon = aItem.OrgParams.rfind(": ");
        return colon == std::string::npos ? std::string() : aItem.OrgParams.substr(colon + 2);
    };
    bool addressOf = false;
    if (size_t assign = context.rfind(":="); assign != std::string::npos) {
        // The right side of an assignment needs a value, so procedures are left out. The type of
        // the identifier before ":=" becomes the expected one.
        mask = KindBit(sdptFunction) | KindBit(sdptType) | KindBit(sdptVar) | KindBit(sdptConstant);
        TcScriptDebugItem* target = nullptr;
        std::string name = Trim(TcScriptDebugInfo::FindIdentifier(context, assign));
        if (!name.empty() && info->FindItem(name, target)) expected = typeOf(*target);
    }
    if (!context.empty() && context.back() == '.') {
        std::string expression =
            LowerCase(Trim(TcScriptDebugInfo::FindIdentifier(context, context.size() - 1)));
        TcScriptDebugItem* item = nullptr;
        // After a dot an unknown name gives no list at all, because general names would be wrong
        // there.
        if (!info->FindItem(expression, item)) return false;
        // From here only members of this type are wanted. The type expected by an assignment is
        // dropped, as a member of any type may be a step on the way to it.
        owner = item->ReturnTypeHash;
        expected.clear();
        mask = item->OrgParams.empty() ? KindBit(sdptConstructor)
                                       : KindBit(sdptProcedure) | KindBit(sdptFunction) | KindBit(sdptField);
    } else if (!context.empty() && context.back() == ':') {
        // A declaration is being typed, so types alone fit. An assignment does not come here,
        // since its context ends in "=".
        mask = KindBit(sdptType);
    } else if (!context.empty() && context.back() == '@') {
        // After "@" a routine is named and not called, so its result type does not matter, and the
        // check for call arguments below is skipped.
        mask = KindBit(sdptProcedure) | KindBit(sdptFunction);
        expected.clear();
        addressOf = true;
    }
    if (!addressOf && owner == 0) {
        TcScriptDebugItem* call = nullptr;
        int argument = 0;
        std::vector<std::string> lines;
        // A call can begin on an earlier line, so the scan gets the text from the top to the
        // caret's line.
        for (int i = 0; i <= line; ++i)
            lines.push_back(fCodeEditor->text(i).toStdString());
        if (info->ScanParameters(lines, line, index, call, argument)) {
            std::string hint = call->Params;
            // Cuts off the function's result and keeps the closing quote: "a: Integer","b:
            // string": Boolean becomes "a: Integer","b: string". If there is no such place, npos +
            // 1 is 0, the hint is empty and no type is expected.
            if (call->Type_ == sdptFunction) hint = hint.substr(0, hint.rfind("\": ") + 1);
            std::vector<std::string> params = SplitAt(hint, ',');
            expected.clear();
            // For argument 1 of that example the part is "b: string" in its quotes; the text after
            // ": " loses the closing quote and leaves string. An argument beyond the declared ones
            // expects no type.
            if (argument < static_cast<int>(params.size())) {
                const std::string& p = params[static_cast<size_t>(argument)];
                size_t colon = p.find(": ");
                if (colon != std::string::npos) {
                    expected = p.substr(colon + 2);
                    if (!expected.empty() && expected.back() == '"') expected.pop_back();
                }
            }
            // An argument needs a value, which a procedure does not give.
            mask &= ~KindBit(sdptProcedure);
        }
    }
    info->FillAutoComplete(aProposal, mask, expected, owner);
    return true;
}

std::string TfScriptEditor::ParameterHint() {
    TcScriptDebugInfo* info = RefreshSymbols();
    if (!info) return {};
    int line = 0, index = 0;
    fCodeEditor->getCursorPosition(&line, &index);
    std::vector<std::string> lines;
    for (int i = 0; i <= line; ++i)
        lines.push_back(fCodeEditor->text(i).toStdString());
    TcScriptDebugItem* call = nullptr;
    int argument = 0;
    if (!info->ScanParameters(lines, line, index, call, argument)) return {};
    // The placeholder is quoted like a real parameter, so the hint for a routine without
    // parameters has the same form.
    return call->Params.empty() ? "\"* No parameters *\"" : call->Params;
}

bool TfScriptEditor::JumpToHandler(bool aDown) {
    // Down goes from a registration line to the routine it names, up from a routine to the line
    // that mentions it in quotes. False means that the caret stayed where it was.
    int line = 0, index = 0;
    fCodeEditor->getCursorPosition(&line, &index);
    const int count = fCodeEditor->lines();
    auto lineText = [&](int i) { return fCodeEditor->text(i).toStdString(); };
    if (aDown) {
        std::string up = UpperCase(Trim(lineText(line)));
        const bool dataset = StartsWith(up, "REGISTERDATASETHANDLER");
        if (!dataset && !StartsWith(up, "REGISTERHANDLER")) return false;
        // the procedure is the first quoted argument (the second for a dataset handler)
        std::vector<std::string> quoted;
        // Collects the quoted parts of the upper-cased line, with q moving from one closing quote
        // to the next opening one. RegisterDatasetHandler('Orders', 'AfterPost') gives ORDERS and
        // AFTERPOST, and index 1 picks the second. A quote left open ends the loop.
        for (size_t q = up.find('\''); q != std::string::npos; q = up.find('\'', q + 1)) {
            size_t e = up.find('\'', q + 1);
            if (e == std::string::npos) break;
            quoted.push_back(up.substr(q + 1, e - q - 1));
            q = e;
        }
        const size_t which = dataset ? 1 : 0;
        if (quoted.size() <= which) return false;
        const std::string name = quoted[which];
        // Only lines below the registration are searched, and both sides are upper-cased, because
        // Pascal names ignore case.
        for (int i = line + 1; i < count; ++i) {
            std::string t = UpperCase(Trim(lineText(i)));
            if (StartsWith(t, "PROCEDURE " + name) || StartsWith(t, "FUNCTION " + name)) {
                fCodeEditor->setCursorPosition(i, 0);
                fCodeEditor->ensureLineVisible(i);
                return true;
            }
        }
        return false;
    }
    std::string name;
    // Starts one line below the caret, so a caret just above a heading finds that routine. Going
    // up from there, the nearest heading is the routine around the caret.
    for (int i = std::min(line + 1, count - 1); i >= 0 && name.empty(); --i)
        name = RoutineName(lineText(i));
    if (name.empty()) return false;
    const std::string quoted = "'" + UpperCase(name) + "'";
    for (int i = 0; i < count; ++i) {
        size_t at = UpperCase(lineText(i)).find(quoted);
        // A quoted name at the very start of a line is passed over, since a registration has its
        // call in front of it.
        if (at != std::string::npos && at > 0) {
            fCodeEditor->setCursorPosition(i, 0);
            fCodeEditor->ensureLineVisible(i);
            return true;
        }
    }
    return false;
}

// Pairs of shown text and line index, counted from 0, for the current page. For the view page the
// source supplies them, and without its function the list is empty.
std::vector<std::pair<std::string, int>> TfScriptEditor::JumpToEntries() const {
    std::vector<std::pair<std::string, int>> entries;
    TcSyntaxEditor& editor = GetCurrentEditor();
    if (&editor == fViewEditor)
        return fSource.ViewJumpEntries ? fSource.ViewJumpEntries(editor.Text()) : entries;
    for (int i = 0; i < editor.lines(); ++i) {
        const std::string text = editor.text(i).toStdString();
        std::string name = RoutineName(text);
        if (name.empty()) continue;
        const bool function = StartsWith(UpperCase(Trim(text)), "FUNCTION");
        entries.emplace_back(name + (function ? " (function)" : " (procedure)"), i);
    }
    return entries;
}

void TfScriptEditor::JumpTo() {
    auto entries = JumpToEntries();
    std::sort(entries.begin(), entries.end(),
              [](auto& a, auto& b) { return UpperCase(a.first) < UpperCase(b.first); });
    QDialog dialog(this);
    dialog.setObjectName("TfScriptEditorJumpTo");
    dialog.setWindowTitle("Jump to");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Search:", &dialog));
    auto* eSearchString = new QLineEdit(&dialog);
    auto* lbItems = new QListWidget(&dialog);
    layout->addWidget(eSearchString);
    layout->addWidget(lbItems);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(lbItems, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // Rebuilds the list from the sorted entries at each change of the search text. It captures
    // locals by reference, which holds because the dialog and its connection end within this
    // method.
    auto fill = [&] {
        lbItems->clear();
        const std::string search = UpperCase(eSearchString->text().toStdString());
        for (auto& [text, lineIndex] : entries)
            if (search.empty() || UpperCase(text).find(search) != std::string::npos) {
                auto* item = new QListWidgetItem(QString::fromStdString(text), lbItems);
                // Filtering makes the row differ from the entry's index, so each item carries its
                // own line.
                item->setData(Qt::UserRole, lineIndex);
            }
        // The first match is preselected, so Enter jumps to it. If nothing matches there is no
        // current item, and the test after exec leaves the caret alone.
        lbItems->setCurrentRow(0);
    };
    QObject::connect(eSearchString, &QLineEdit::textChanged, &dialog, fill);
    fill();
    if (dialog.exec() != QDialog::Accepted || !lbItems->currentItem()) return;
    const int lineIndex = lbItems->currentItem()->data(Qt::UserRole).toInt();
    GetCurrentEditor().setFocus();
    GetCurrentEditor().setCursorPosition(lineIndex, 0);
    GetCurrentEditor().ensureLineVisible(lineIndex);
}

void TfScriptEditor::GotoLine() {
    int line = 0, index = 0;
    GetCurrentEditor().getCursorPosition(&line, &index);
    std::string answer = std::to_string(line + 1);
    if (!InputQuery("Go to line number", "New line number", answer, "*9[#]")) return;
    // The dialog shows and takes lines counted from 1, the editor wants them from 0.
    GetCurrentEditor().setCursorPosition(StrToInt(answer) - 1, 0);
}

// ---- search and replace ------------------------------------------------------------------------

namespace {

//! Replaces every occurrence (as the editor's search flags find them) from
//! aStart to aLimit in one change of the text: changed one by one, a long
//! text would be re-measured at every replacement.
void ReplaceAllFrom(TcSyntaxEditor& aEditor, long aStart, long aLimit, const QByteArray& aWhat,
                    const QByteArray& aWith) {
    using S = QsciScintillaBase;
    // Scintilla's positions are byte offsets and are used below as indexes into this string, so
    // Text() must give the same bytes as the document. The document is not changed during the
    // loop, which keeps the offsets valid.
    const std::string text = aEditor.Text();
    std::string result;
    long copied = aStart, from = aStart;
    for (;;) {
        // Set anew in each round, because a successful search shrinks the target to the match. In
        // "a-b-c" with "-" to "+", start 1 and limit 5, the matches 1..2 and 3..4 build "+b+"; the
        // rest "c" follows, and bytes 1 to 5 become "+b+c".
        aEditor.SendScintilla(S::SCI_SETTARGETRANGE, from, aLimit);
        if (aEditor.SendScintilla(S::SCI_SEARCHINTARGET, static_cast<unsigned long>(aWhat.size()),
                                  aWhat.constData()) < 0)
            break;
        const long start = aEditor.SendScintilla(S::SCI_GETTARGETSTART);
        const long end = aEditor.SendScintilla(S::SCI_GETTARGETEND);
        // An empty match would not advance and the loop would never end.
        if (end <= start) break;
        result.append(text, static_cast<size_t>(copied), static_cast<size_t>(start - copied));
        result.append(aWith.constData(), static_cast<size_t>(aWith.size()));
        copied = from = end;
    }
    result.append(text, static_cast<size_t>(copied), static_cast<size_t>(aLimit - copied));
    aEditor.SendScintilla(S::SCI_SETTARGETRANGE, aStart, aLimit);
    aEditor.SendScintilla(S::SCI_REPLACETARGET, static_cast<unsigned long>(result.size()), result.c_str());
    const long caret = aStart + static_cast<long>(result.size());
    aEditor.SendScintilla(S::SCI_SETSEL, caret, caret);
}

} // namespace

void TfScriptEditor::ShowSearchReplaceDialog(bool aReplace) {
    TSearchMemory& memory = SearchMemory();
    TcSyntaxEditor& editor = GetCurrentEditor();
    TfScriptEditor_TextSearchDialog dialog(this, aReplace);
    dialog.rbBackward->setChecked(memory.Backwards);
    dialog.rbForward->setChecked(!memory.Backwards);
    dialog.cbSearchCaseSensitive->setChecked(memory.CaseSensitive);
    dialog.cbSearchFromCursor->setChecked(memory.FromCaret);
    dialog.cbSearchWholeWords->setChecked(memory.WholeWords);
    const std::string selection = editor.selectedText().toStdString();
    // A find leaves its match selected, and such a selection is no wish to search within it. The
    // box is therefore preset only when the selection differs from the last search text.
    dialog.cbSearchSelectedOnly->setChecked(editor.hasSelectedText() && selection != memory.SearchText);
    int line = 0, index = 0;
    editor.getCursorPosition(&line, &index);
    // A selection of several lines is meant as the area to search and not as the text, so the word
    // at the caret is proposed instead.
    std::string text = editor.hasSelectedText() && selection.find('\n') == std::string::npos
                           ? selection
                           : editor.wordAtLineIndex(line, index).toStdString();
    TfScriptEditor_TextSearchDialog::SetCombo(dialog.cbSearchText, text, memory.SearchHistory);
    if (aReplace)
        TfScriptEditor_TextSearchDialog::SetCombo(dialog.cbReplaceText, memory.ReplaceText,
                                                  memory.ReplaceHistory);
    // Cancelling leaves the shared memory untouched, because it is written only below this line.
    if (dialog.exec() != QDialog::Accepted) return;
    memory.Backwards = dialog.rbBackward->isChecked();
    memory.CaseSensitive = dialog.cbSearchCaseSensitive->isChecked();
    memory.FromCaret = dialog.cbSearchFromCursor->isChecked();
    memory.SelectionOnly = dialog.cbSearchSelectedOnly->isChecked();
    memory.WholeWords = dialog.cbSearchWholeWords->isChecked();
    memory.RegularExpression = dialog.cbRegularExpression->isChecked();
    memory.SearchText = dialog.cbSearchText->currentText().toStdString();
    PushHistory(memory.SearchHistory, memory.SearchText);
    if (aReplace) {
        memory.ReplaceText = dialog.cbReplaceText->currentText().toStdString();
        PushHistory(memory.ReplaceHistory, memory.ReplaceText);
    }
    if (!memory.SearchText.empty()) {
        DoSearchReplaceText(aReplace, memory.Backwards);
        // A search over the whole text applies once; a repeat must go on from the caret, or it
        // would find the first occurrence again.
        memory.FromCaret = true;
    }
}

void TfScriptEditor::DoSearchReplaceText(bool aReplace, bool aBackwards) {
    TSearchMemory& memory = SearchMemory();
    TcSyntaxEditor& editor = GetCurrentEditor();
    const QString search = QString::fromStdString(memory.SearchText);
    const QString replacement = QString::fromStdString(memory.ReplaceText);
    const bool forward = !aBackwards;
    // With -1 for line and index, findFirst starts at the caret. Otherwise the search begins at
    // the start of the text, or at its end when going backward.
    int line = -1, index = -1;
    if (!memory.FromCaret) {
        line = forward ? 0 : editor.lines() - 1;
        index = forward ? 0 : editor.text(line).size();
    }
    auto findFirst = [&] {
        // Falls back to the normal search when nothing is selected. That search does not wrap
        // around, so it ends at the edge of the text.
        if (memory.SelectionOnly && editor.hasSelectedText())
            return editor.findFirstInSelection(search, memory.RegularExpression, memory.CaseSensitive,
                                               memory.WholeWords, forward, !aReplace);
        // a replace scrolls to the occurrences it asks about only
        return editor.findFirst(search, memory.RegularExpression, memory.CaseSensitive, memory.WholeWords,
                                false, forward, line, index, !aReplace);
    };
    bool found = findFirst();
    if (!found) {
        OnShowMessage("Search string '" + memory.SearchText + "' not found.");
        int l1 = 0, i1 = 0, l2 = 0, i2 = 0;
        editor.getSelection(&l1, &i1, &l2, &i2);
        // Collapses a selection to its edge in the direction of the search. Without a selection l1
        // is -1 and the caret stays.
        if (l1 >= 0) editor.setCursorPosition(aBackwards ? l1 : l2, aBackwards ? i1 : i2);
        return;
    }
    int foundLine = 0, foundIndex = 0;
    editor.getCursorPosition(&foundLine, &foundIndex);
    SetHighlightLine(foundLine + 1);
    if (!aReplace) return;
    std::unique_ptr<TfScriptEditor_ConfirmReplaceDialog> confirm;
    bool all = false;
    // one undo step; the highlighter styles the text once afterwards, not at every replacement
    editor.beginUndoAction();
    const TSyntax syntax = editor.Syntax();
    editor.SetSyntax(TSyntax::synNone);
    // Closes the undo step and restores the syntax on each way out: the end of the loop, cancel,
    // replacing all, or an exception.
    struct TRestore {
        TcSyntaxEditor& Editor;
        TSyntax Syntax;
        ~TRestore() {
            Editor.endUndoAction();
            Editor.SetSyntax(Syntax);
        }
    } restore{editor, syntax};
    using S = QsciScintillaBase;
    // Scintilla's messages take bytes and their lengths, so the sizes must be those of the UTF-8
    // text and not of the QString.
    const QByteArray what = search.toUtf8(), with = replacement.toUtf8();
    long flags =
        (memory.CaseSensitive ? S::SCFIND_MATCHCASE : 0) | (memory.WholeWords ? S::SCFIND_WHOLEWORD : 0);
    if (memory.RegularExpression) flags |= S::SCFIND_REGEXP | S::SCFIND_POSIX;
    editor.SendScintilla(S::SCI_SETSEARCHFLAGS, flags);
    // The search above left the first occurrence selected, so its bounds open the loop.
    long start = editor.SendScintilla(S::SCI_GETSELECTIONSTART),
         end = editor.SendScintilla(S::SCI_GETSELECTIONEND);
    // the occurrences lie between the found one and the end of the text (or of the selection)
    long limit = forward ? (memory.SelectionOnly ? end : editor.SendScintilla(S::SCI_GETLENGTH)) : 0;
    for (;;) {
        // With equal texts there is nothing to change, so the loop passes over the occurrences
        // without asking.
        bool replace = memory.SearchText != memory.ReplaceText;
        if (replace && !all) {
            editor.SendScintilla(S::SCI_SETSEL, start, end);
            if (!confirm) confirm = std::make_unique<TfScriptEditor_ConfirmReplaceDialog>(this);
            confirm->lblConfirmation->setText(
                QString::fromStdString(Format("Replace this occurence of \"%s\"?", {memory.SearchText})));
            // next to the occurrence: above it in the lower third of the window, else below
            int l = 0, i = 0;
            editor.lineIndexFromPosition(static_cast<int>(start), &l, &i);
            editor.ensureLineVisible(l);
            const int x = static_cast<int>(editor.SendScintilla(S::SCI_POINTXFROMPOSITION, 0, start));
            const int y = static_cast<int>(editor.SendScintilla(S::SCI_POINTYFROMPOSITION, 0, start));
            QPoint at = editor.viewport()->mapToGlobal(QPoint(x, y));
            const QRect area(mapToGlobal(QPoint(0, 0)), size());
            confirm->adjustSize();
            // A dialog wider than the window is centred on it; otherwise it starts at the
            // occurrence but is moved left as far as needed to stay within the window's right
            // edge.
            int left = confirm->width() >= area.width() ? area.left() + (area.width() - confirm->width()) / 2
                                                        : std::min(at.x(), area.right() - confirm->width());
            // With the window's top at 100 and a height of 600, the limit is 500: an occurrence at
            // 520 gets the dialog above it, one at 300 below its line.
            int top = at.y() > area.top() + area.height() * 2 / 3 ? at.y() - confirm->height() - 4
                                                                  : at.y() + editor.textHeight(l) + 4;
            confirm->move(left, top);
            switch (confirm->exec()) {
            case TfScriptEditor_ConfirmReplaceDialog::crYes:
                break;
            case TfScriptEditor_ConfirmReplaceDialog::crNo:
                replace = false;
                break;
            case TfScriptEditor_ConfirmReplaceDialog::crAll:
                // The current occurrence is replaced as well, and the following ones are no longer
                // asked about.
                all = true;
                break;
            default:
                // Cancel and a dismissed dialog end here. Replacements already made stay and can
                // be undone together.
                return;
            }
        }
        // The fast way handles plain text going forward. An expression needs its groups expanded
        // for each match, and a backward run goes through the loop one by one. The current
        // occurrence has not been replaced yet, so it is included.
        if (all && forward && !memory.RegularExpression) {
            ReplaceAllFrom(editor, start, limit, what, with);
            return;
        }
        long next = forward ? end : start;
        if (replace) {
            editor.SendScintilla(S::SCI_SETTARGETRANGE, start, end);
            // The length really written is taken from the reply, because groups in an expression
            // can make it differ from the replacement text.
            const long written =
                editor.SendScintilla(memory.RegularExpression ? S::SCI_REPLACETARGETRE : S::SCI_REPLACETARGET,
                                     static_cast<unsigned long>(with.size()), with.constData());
            if (forward) {
                // Replacing 3 bytes at 10 to 13 by 5 continues at 15 and moves the limit by 2.
                // Going backward neither needs changing, since the text before the occurrence does
                // not move.
                next = start + written;
                limit += written - (end - start);
            }
        }
        // In a backward run next lies behind the limit 0, and a target whose start is greater than
        // its end makes Scintilla search backward.
        editor.SendScintilla(S::SCI_SETTARGETRANGE, next, limit);
        if (editor.SendScintilla(S::SCI_SEARCHINTARGET, static_cast<unsigned long>(what.size()),
                                 what.constData()) < 0)
            break;
        start = editor.SendScintilla(S::SCI_GETTARGETSTART);
        end = editor.SendScintilla(S::SCI_GETTARGETEND);
        if (end == start) break; // an empty match of an expression would never end
    }
    editor.SendScintilla(S::SCI_SETSEL, end, end);
}

QString TfScriptEditor::GetHelpText() {
    return QString::fromStdString(ScriptEditorHelpText(fSource.ViewDef ? fSource.ViewDef() : nullptr));
}

} // namespace vor
