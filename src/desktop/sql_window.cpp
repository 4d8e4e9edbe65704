/*
 * Runs SQL scripts typed into an editor against a database and prints what they return in a list
 * under it. Create builds the widgets and then calls CreateBase, which makes the scripter and ties
 * its callbacks to the window's Do... methods. The input text goes to the scripter, which calls
 * back around a statement; the rows come back through its view and are appended to the output
 * list. fRunning stops a second run from starting inside a running one. Settings, the last connect
 * command and the text of a run in progress are kept in files named after the program.
 */
#include "desktop/sql_window.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "desktop/desktop_texts.hpp"
#include "sqlscript/db_scripter_xls.hpp"
#include "sqlscript/output_sqlda.hpp"
#include "sqlscript/preparsed_statement.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

// The ini section under which this window reads and writes its settings, also when the ini comes
// from a host.
constexpr const char* cSection = "Teq";
const QColor cErrorColor(255, 0, 0);

// The status events of the window: user, database, transaction, caret.
enum { evUser = 2000, evDatabase = 2001, evTransaction = 2002, evCaret = 2003 };

// Binary mode keeps line ends as they are in the file. aOK tells whether the file could be opened,
// so an empty file (empty text, aOK true) differs from an unreadable one (empty text, aOK false).
std::string ReadFileText(const std::string& aFileName, bool& aOK) {
    std::ifstream lIn(aFileName, std::ios::binary);
    aOK = bool(lIn);
    std::ostringstream lText;
    if (lIn) lText << lIn.rdbuf();
    return lText.str();
}

// Loads from disk on each call. Code that changes one item and saves the list therefore starts
// from the file as it stands now, not from a copy taken at startup.
std::unique_ptr<TcIniStringList> LoadIni(const std::string& aFileName) {
    auto lIni = std::make_unique<TcIniStringList>();
    lIni->LoadFromFile(aFileName);
    return lIni;
}

//! A typed character in the output list goes on in the input.
class TTypeIntoInput : public QObject {
public:
    TTypeIntoInput(QObject* aParent, TcSyntaxEditor* aInput) : QObject(aParent), fInput(aInput) {}
    // Returning true swallows the key, so the list does not handle it as well. Whatever is not
    // taken here goes on to the normal handling.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aEvent->type() == QEvent::KeyPress) {
            auto* lKey = static_cast<QKeyEvent*>(aEvent);
            const QString lText = lKey->text();
            // Codes up to 31 are control characters: Enter (13), Tab (9) and Escape (27) stay with
            // the list, as do Ctrl combinations such as its own copy shortcut. Keys without text,
            // such as the arrows, stay there too and keep moving through the list.
            if (!lText.isEmpty() && lText[0].unicode() > 31 && !(lKey->modifiers() & Qt::ControlModifier)) {
                fInput->setFocus();
                // Replaces the input's selection, or inserts at the caret when nothing is
                // selected. The focus has moved already, so the following keys reach the input
                // directly.
                fInput->replaceSelectedText(lText);
                return true;
            }
        }
        return QObject::eventFilter(aWatched, aEvent);
    }

private:
    TcSyntaxEditor* fInput;
};

//! The window's client commands: one argument, acting on the window.
class TPSWindowCommand : public TcPreparsedStatement {
public:
    using THandler = std::function<void(const std::string& aValue)>;
    TPSWindowCommand(const char* aStatement, const char* aTemplate, const char* aParamInfo,
                     const char* aHelpEn, const char* aHelpNl, THandler aHandler)
        : fHandler(std::move(aHandler)) {
        Define(aStatement, "", {aTemplate}, aParamInfo, aParamInfo, aHelpEn, aHelpNl);
    }
    void Execute(TcDBBaseScripter&, TStringList& aArgs, const std::string&, std::string&) override {
        // Quotes and outer spaces go and the rest becomes upper case, so the handlers can compare
        // with plain words such as "ON" or "DELPHI" however the user typed them.
        fHandler(UpperCase(Trim(RemoveQuoteChars(FirstArgValue(aArgs)))));
    }

private:
    THandler fHandler;
};

} // namespace

// ---------------------------------------------------------------- helpers

void TmTeqLine::Assign(const TmVirtualListBoxLine& aSource) {
    // A source line of another type carries no color; this line then keeps the one it has.
    if (auto* lLine = dynamic_cast<const TmTeqLine*>(&aSource)) Color = lLine->Color;
}

std::unique_ptr<TmVirtualListBoxLine> TmTeqLine::Clone() const {
    return std::make_unique<TmTeqLine>(Color);
}

// Swaps the last extension or adds one when there is none: "/opt/teq.exe" and "/opt/teq" both give
// "/opt/teq.ini" for ".ini". The folder stays, so the result lies beside the program.
std::string ProgramFileWithExtension(const std::string& aProgramPath, const std::string& aExtension) {
    std::filesystem::path lPath(aProgramPath);
    lPath.replace_extension(aExtension);
    return lPath.string();
}

// Turns SQL into a string expression for source code, one literal per line joined with " +". In
// Delphi style the line "where a='x'" becomes 'where a=''x'' '. The space before the closing quote
// keeps the last word of a line apart from the first word of the next, since the line break itself
// is not part of the literal. Single quotes are doubled in both styles.
std::string DelphiCopyText(const std::string& aText, TQueryStyle aStyle) {
    const char lQuote = aStyle == TQueryStyle::qsDelphi ? '\'' : '"';
    TStringList lLines;
    AddTextLines(lLines, aText);
    std::string lResult;
    for (int i = 0; i < lLines.Count(); ++i) {
        lResult += lQuote + StringReplace(lLines[i], "'", "''") + ' ' + lQuote;
        if (i + 1 < lLines.Count()) lResult += " +\n";
    }
    return lResult;
}

// The way back from DelphiCopyText: of each line the part between the first and the last quote is
// kept, so indentation, variable names before the literal and the trailing " +" fall away. The
// doubled quotes are undone first, over the whole text, and tabs become three spaces.
std::string DelphiPasteText(const std::string& aText, TQueryStyle aStyle) {
    const char lQuote = aStyle == TQueryStyle::qsDelphi ? '\'' : '"';
    const std::string lText = StringReplace(StringReplace(aText, "''", "'"), "\t", "   ");
    TStringList lLines;
    AddTextLines(lLines, lText);
    std::string lResult;
    for (int i = 0; i < lLines.Count(); ++i) {
        const std::string& lLine = lLines[i];
        const size_t lFirst = lLine.find(lQuote);
        const size_t lLast = lLine.rfind(lQuote);
        std::string lInner;
        // Needs two different quote positions. A line with no quote or just one gives an empty
        // line, so the result has as many lines as the pasted text.
        if (lFirst != std::string::npos && lLast > lFirst)
            lInner = lLine.substr(lFirst + 1, lLast - lFirst - 1);
        // Removes the space that DelphiCopyText put before the closing quote, and with it other
        // spaces at the end of the line.
        while (!lInner.empty() && lInner.back() == ' ')
            lInner.pop_back();
        if (i > 0) lResult += '\n';
        lResult += lInner;
    }
    return lResult;
}

// Makes an answer usable inside a statement: 12 stays 12, abc becomes 'abc', and a value that
// starts with a quote is taken as a finished literal and left alone. An empty value stays empty
// and does not become ''.
std::string ParameterValueLiteral(const std::string& aValue) {
    int32_t lNumber = 0;
    if (aValue.empty() || TryStrToInt(aValue, lNumber) || aValue[0] == '\'') return aValue;
    return "'" + aValue + "'";
}

// ---------------------------------------------------------------- login prompt

TfInputUsernamePassword::TfInputUsernamePassword(QWidget* aOwner) : QDialog(aOwner) {
    setWindowTitle(QStringLiteral("Username/password"));
    auto* lForm = new QFormLayout;
    fUser = new QLineEdit(this);
    fPassword = new QLineEdit(this);
    fPassword->setEchoMode(QLineEdit::Password);
    lForm->addRow(QStringLiteral("Username:"), fUser);
    lForm->addRow(QStringLiteral("Password:"), fPassword);
    auto* lButtons = new QDialogButtonBox(this);
    QPushButton* lOK = lButtons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    // The default button, so Enter in either field closes the dialog.
    lOK->setDefault(true);
    connect(lButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* lLayout = new QVBoxLayout(this);
    lLayout->addLayout(lForm);
    lLayout->addWidget(lButtons);
}

// Both strings are in and out: they fill the fields first and are overwritten with the field
// contents once the dialog closes. The focus starts in the user field when no user is known,
// otherwise in the password field.
void InputUsernamePassword(QWidget* aOwner, std::string& aUser, std::string& aPassword) {
    TfInputUsernamePassword lDialog(aOwner);
    lDialog.eUsername()->setText(QStr(aUser));
    lDialog.ePassword()->setText(QStr(aPassword));
    (aUser.empty() ? lDialog.eUsername() : lDialog.ePassword())->setFocus();
    lDialog.exec();
    aUser = StdStr(lDialog.eUsername()->text());
    aPassword = StdStr(lDialog.ePassword()->text());
}

// ---------------------------------------------------------------- base window

TfBaseOISQL::TfBaseOISQL(QWidget* aParent) : QMainWindow(aParent) {}

// The two disconnect callbacks are cleared before Disconnect, because they lead back into this
// window: one may open a question box with it as parent, the other updates the status and the ini
// file. By now the derived part of the object is already gone. fDB is null when CreateBase never
// got to make a scripter.
TfBaseOISQL::~TfBaseOISQL() {
    if (fDB) {
        fDB->OnBeforeDisconnect = nullptr;
        fDB->OnDisconnected = nullptr;
        try {
            fDB->Disconnect();
        } catch (...) {
            // the window goes whatever the server says
        }
    }
}

// Adding the action to the window itself makes its shortcut work while the input or the output
// list has the focus. The name is the key under which Action finds it again.
void TfBaseOISQL::AddAction(const char* aName, const QString& aCaption, const QKeySequence& aKey,
                            std::function<void()> aHandler) {
    auto* lAction = new QAction(aCaption, this);
    if (!aKey.isEmpty()) lAction->setShortcut(aKey);
    connect(lAction, &QAction::triggered, this, [aHandler] { aHandler(); });
    addAction(lAction);
    fActions[aName] = lAction;
}

// Null for a name that was not registered, so the caller has to test the result.
QAction* TfBaseOISQL::Action(const char* aName) const {
    auto lAt = fActions.find(aName);
    return lAt == fActions.end() ? nullptr : lAt->second;
}

std::unique_ptr<TcDBScripter_IB> TfBaseOISQL::CreateScripter() {
    return std::make_unique<TcDBScripter_IB>();
}

// Expects fInput, fOutput and the ini file name to be set, as TfOISQL::Create does beforehand. It
// is not called from the base constructor, where CreateScripter would still resolve to the base
// version and the editors would not exist yet.
void TfBaseOISQL::CreateBase() {
    if (fDefaultCaption.empty()) fDefaultCaption = "Teq";
    fOutput->SetWrapLines(false);
    fOutput->SetColumns(28672);
    fOutput->SetMultiSelect(true);
    // Lines added with a valid color are drawn in it; for the others aText is left alone and the
    // list's own text color holds.
    fOutput->OnGetItemColor = [](TmVirtualListbox&, int32_t, QColor&, QColor& aText,
                                 const TmVirtualListBoxLine* aLine) {
        if (auto* lLine = dynamic_cast<const TmTeqLine*>(aLine); lLine && lLine->Color.isValid())
            aText = lLine->Color;
    };
    fOutput->installEventFilter(new TTypeIntoInput(this, fInput));
    fInput->setTabWidth(1);
    // The editor counts lines and positions from 0, the status shows them from 1: the start of the
    // text reads "1: 1".
    connect(fInput, &QsciScintilla::cursorPositionChanged, this, [this](int aLine, int aIndex) {
        ShowStatus(evCaret, Format("%d: %d", {aLine + 1, aIndex + 1}));
    });
    setWindowTitle(QStr(fDefaultCaption));
    for (TcTextHistory* lList : {&fHistory, &fHistoryConnects}) {
        lList->MaxHistorySize = 25;
        lList->LastRetrievedSelectable = true;
    }

    fDB = CreateScripter();
    // Despite its name this is a yes/no question that the scripter can put to the user. Closing
    // the box without choosing Yes counts as no.
    fDB->Owner = [this](const std::string& aCaption, const std::string& aQuestion) {
        return QMessageBox::question(this, QStr(aCaption), QStr(aQuestion)) == QMessageBox::Yes;
    };
    fDB->BeforeStatement = [this](TcDBBaseScripter&, std::string& aStatement, bool& aHandled) {
        DoBeforeStatement(aStatement, aHandled);
    };
    // A failed statement that was not one of the preparsed commands stops here without output; its
    // message is shown where the exception is caught. In the other cases DoAfterStatement prints
    // what the view holds.
    fDB->AfterStatement = [this](TcDBBaseScripter&, TcPreparsedStatement* aCommand, const std::string&,
                                 bool& aSucces) {
        // a failing CHECK hands its rows over before it raises
        if (!aSucces && aCommand == nullptr) return;
        DoAfterStatement();
    };
    fDB->OnConnected = [this](TcDBBaseScripter&, const std::string&) { DoConnected(); };
    fDB->OnDisconnected = [this](TcDBBaseScripter&) { DoDisconnected(); };
    fDB->OnBeforeDisconnect = [this](TcDBBaseScripter&, bool& aCancel) { DoBeforeDisconnect(aCancel); };
    fDB->OnParameterRequired = [this](TcDBBaseScripter&, const std::string& aPrompt, std::string& aValue) {
        DoParameterRequired(aPrompt, aValue);
    };
    fDB->OnParseConnectParameters = [this](std::string& aDatabase, std::string& aUser, std::string& aPassword,
                                           std::string& aRole) {
        DoParseConnectParameters(aDatabase, aUser, aPassword, aRole);
    };
    fDB->OnPreparseNotifyEvent = [this](TcPreparsedStatement& aSender, const std::string& aValue) {
        DoPreparseNotify(aSender, aValue);
    };
    fDB->SetWarnOnRecordsReturned(1000);
    // The query style decides which quote character DelphiCopy and DelphiPaste use: single for
    // DELPHI, double for JAVA. Another value leaves the style unchanged.
    fDB->PreparsedStatements().Add(std::make_unique<TPSWindowCommand>(
        "SET QUERYSTYLE", "|DELPHI|JAVA", "<DELPHI|JAVA>", "", "", [this](const std::string& aValue) {
            if (aValue == "DELPHI")
                fQueryStyle = TQueryStyle::qsDelphi;
            else if (aValue == "JAVA")
                fQueryStyle = TQueryStyle::qsJava;
        }));

    // Read after the scripter is made, since the port is handed to it straight away. A missing,
    // zero or negative Default_Port leaves the scripter's own port in place.
    std::unique_ptr<TcIniStringList> lIni = LoadIni(fProgramIni);
    fStoreConnect = lIni->ReadBool(cSection, "Store_Connect", false);
    if (const int32_t lPort = lIni->ReadInteger(cSection, "Default_Port", 0); lPort > 0) fDB->SetPort(lPort);
    fDefault_DatabaseFolder = lIni->ReadString(cSection, "Default_DatabaseFolder", "");
    AddOutputText(Format(ScripterText("Transaction mode %s.", "Transactie mode %s."),
                         {fDB->GetTransactionDescription()}));

    // Execute is registered twice, because AddAction takes one shortcut per action: Ctrl+E and
    // Ctrl+Enter do the same.
    AddAction("acExecuteStatements", QStringLiteral("Execute"), QKeySequence(Qt::CTRL | Qt::Key_E),
              [this] { Execute(); });
    AddAction("acExecute", QStringLiteral("Execute"), QKeySequence(Qt::CTRL | Qt::Key_Return),
              [this] { Execute(); });
    AddAction("acClearOutput", QStringLiteral("Clear output"), QKeySequence(Qt::CTRL | Qt::Key_O),
              [this] { ClearOutput(); });
    AddAction("acClearInput", QStringLiteral("Clear input"), QKeySequence(Qt::CTRL | Qt::Key_I),
              [this] { ClearInput(); });
    AddAction("acWriteConnectInfo", QStringLiteral("Connect string"), QKeySequence(Qt::CTRL | Qt::Key_L),
              [this] { PutConnectString(); });
    AddAction("acDelphiCopy", QStringLiteral("Delphi copy"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
              [this] { DelphiCopy(); });
    AddAction("acDelphiPaste", QStringLiteral("Delphi paste"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V),
              [this] { DelphiPaste(); });
    AddAction("acPrevious", QStringLiteral("Previous"), QKeySequence(Qt::CTRL | Qt::Key_P),
              [this] { Previous(); });
    AddAction("acNext", QStringLiteral("Next"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { Next(); });
    AddAction("acRelationContent", QStringLiteral("SELECT * FROM <block>"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { RelationContent(); });
    AddAction("acDescribeRelation", QStringLiteral("Describe <block>"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D), [this] { DescribeRelation(); });
    AddAction("acExecuteBlock", QStringLiteral("Execute <block>"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), [this] { ExecuteBlock(); });
    AddAction("acRelationForeignKeys", QStringLiteral("Foreignkeys of <block>"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), [this] { RelationForeignKeys(); });
    AddAction("acHelp", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), [this] { Help(); });
    // Copying output lines: only while the output list has the focus.
    auto* lCopy = new QAction(QStringLiteral("Copy"), fOutput);
    lCopy->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
    lCopy->setShortcutContext(Qt::WidgetShortcut);
    // Joins the selected lines with a line break after each, the last one included.
    connect(lCopy, &QAction::triggered, this, [this] {
        std::string lText;
        for (const TSelectedLine& lLine : fOutput->SelectedLines())
            lText += lLine.Text + "\n";
        QApplication::clipboard()->setText(QStr(lText));
    });
    fOutput->addAction(lCopy);
    fActions["acCopyOutput"] = lCopy;
    // Ctrl+V in the output list replaces the whole input and moves the focus there. The widget
    // context leaves Ctrl+V inside the editor to the editor's own paste, which works on the
    // selection.
    auto* lPaste = new QAction(QStringLiteral("Paste"), fOutput);
    lPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    lPaste->setShortcutContext(Qt::WidgetShortcut);
    connect(lPaste, &QAction::triggered, this, [this] {
        SetInputText(StdStr(QApplication::clipboard()->text()));
        FocusInput();
    });
    fOutput->addAction(lPaste);
    fActions["acPasteInput"] = lPaste;
    // Comes last because it uses fStoreConnect, read from the ini above, and writes into the
    // input. An embedded window sets NoConnect and starts without a connect command.
    if (!NoConnect) PutConnectString();
}

std::string TfBaseOISQL::GetInputText() const {
    return fInput->Text();
}

std::string TfBaseOISQL::GetSelectedInputText() const {
    return StdStr(fInput->selectedText());
}

// Replaces the whole text as a single undo step, so one undo brings back what a history step, a
// paste or a finished run took away. Emptying the input goes through here too.
void TfBaseOISQL::SetInputText(const std::string& aText) {
    fInput->beginUndoAction();
    fInput->selectAll(true);
    fInput->ReplaceSelection(aText);
    fInput->endUndoAction();
}

void TfBaseOISQL::AddInputText(const std::string& aText) {
    fInput->ReplaceSelection(aText);
}

void TfBaseOISQL::SetInputTextAndExecute(const std::string& aText) {
    SetInputText(aText);
    Execute();
}

// Without a valid color no line object is made and the line shows in the list's default color.
// Afterwards the new last line is the current one, which brings it into view; its index is the
// count less one.
void TfBaseOISQL::AddOutputText(const std::string& aText, QColor aColor) {
    fOutput->AddOutputLine(aText, aColor.isValid() ? std::make_unique<TmTeqLine>(aColor) : nullptr);
    fOutput->ClearSelected();
    fOutput->SetItemIndex(fOutput->DrawLineCount() - 1);
}

void TfBaseOISQL::FocusInput() {
    fInput->setFocus();
}

// Runs the selection when there is one, otherwise the whole input. The selection case is handed
// over before fRunning is set, because ExecuteBlock tests the same flag and would refuse. After
// success the input is emptied and the output list gets the focus; after an error the text stays
// for correction. The result is false for a failed run and for a refused one.
bool TfBaseOISQL::Execute() {
    if (fRunning) return false; // never a second run inside a running one
    if (!GetSelectedInputText().empty()) return ExecuteBlock();
    const std::string lText = GetInputText();
    fRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fHistory.AddItem(lText);
    // The index of the first line this run will add. With 40 lines in the list it is 40, so the
    // run's output starts at the current line afterwards.
    int32_t lFirstLine = fOutput->DrawLineCount();
    fOutput->ClearSelected();
    // Remembered before the run, because the script can change the separator and an error can stop
    // it before it changes it back.
    const std::string lTerminator = fDB->StatementSeparator();
    bool lOK = true;
    try {
        fDB->Execute(lText);
        // Reached when the script ended without an exception, so a failed script is never cleared.
        SetInputText("");
    } catch (const Exception& e) {
        lOK = false;
        // Moves the mark to the error: if 10 lines were printed after the 40 already there, the
        // current line becomes 50, where the failed statement or its message begins, and not the
        // start of the output.
        lFirstLine = fOutput->DrawLineCount();
        // LastStatementText was set by DoBeforeStatement, so it holds the last statement that
        // began. With echo on it is not written a second time.
        if (!fDB->ShowEcho()) AddOutputText(LastStatementText, cErrorColor);
        AddOutputText(e.Message());
        // a SET TERM of the failed script does not stay in force
        fDB->SetStatementSeparator(lTerminator);
    }
    // A plain SQL statement that fails does not reach DoAfterStatement, and the title would go on
    // showing it.
    setWindowTitle(QStr(fDefaultCaption));
    QApplication::restoreOverrideCursor();
    fOutput->SetItemIndex(lFirstLine);
    fOutput->viewport()->update();
    if (lOK) fOutput->setFocus();
    fRunning = false;
    return lOK;
}

// Unlike Execute it leaves the input and its selection in place, adds nothing to the history and
// does not move the focus, so the same block can be run again at once. After an error the current
// line is still the first line of this run.
bool TfBaseOISQL::ExecuteBlock() {
    const std::string lBlock = GetSelectedInputText();
    if (lBlock.empty() || fRunning) return false;
    fRunning = true;
    const int32_t lFirstLine = fOutput->DrawLineCount();
    const std::string lTerminator = fDB->StatementSeparator();
    bool lOK = true;
    try {
        fDB->Execute(lBlock);
    } catch (const Exception& e) {
        lOK = false;
        if (!fDB->ShowEcho()) AddOutputText(LastStatementText, cErrorColor);
        AddOutputText(e.Message());
        fDB->SetStatementSeparator(lTerminator);
    }
    fOutput->SetItemIndex(lFirstLine);
    fRunning = false;
    return lOK;
}

// Runs a statement of the window's own, not the user's. The internal flag is switched off on both
// paths; left on, it would also silence the events of the user's next script. After an error
// nothing but the message is printed.
void TfBaseOISQL::RunInternal(const std::string& aStatement) {
    fDB->SetExecuteInternal(true);
    try {
        fDB->Execute(aStatement);
    } catch (const Exception& e) {
        fDB->SetExecuteInternal(false);
        AddOutputText(e.Message(), cErrorColor);
        return;
    }
    fDB->SetExecuteInternal(false);
    // internal executions fire no statement events
    DoAfterStatement();
}

// The selection goes into the statement as it is, so "CUSTOMER WHERE ID=5" works as well as a bare
// table name. Trimming is switched on for this query alone; the user's setting can be put back
// after it because RunInternal reports an Exception itself and then returns normally.
void TfBaseOISQL::RelationContent() {
    const std::string lBlock = Trim(GetSelectedInputText());
    if (lBlock.empty()) return;
    const bool lTrim = fDB->TrimCharFields();
    fDB->SetTrimCharFields(true);
    RunInternal("SELECT * FROM " + lBlock);
    fDB->SetTrimCharFields(lTrim);
}

void TfBaseOISQL::DescribeRelation() {
    const std::string lBlock = Trim(GetSelectedInputText());
    if (!lBlock.empty()) RunInternal("DESCRIBE " + lBlock);
}

// Goes from the table's foreign key constraints to the unique or primary key each refers to, and
// gives one row per key column: a key over two columns yields two rows, in column order. The name
// is put in upper case because the system tables store unquoted names that way, so selecting
// "customer" finds CUSTOMER.
void TfBaseOISQL::RelationForeignKeys() {
    const std::string lBlock = Trim(GetSelectedInputText());
    if (lBlock.empty()) return;
    // The table name goes into the statement as a literal, quotes doubled.
    RunInternal(Format(
        "SELECT    C.RDB$CONSTRAINT_NAME Constraint_name,    IS_.RDB$Field_Name Field_Name,    "
        "C2.RDB$RELATION_NAME "
        "Ref_Table_Name,    RC.RDB$CONST_NAME_UQ Ref_Constraint_name FROM    RDB$INDICES I    JOIN "
        "RDB$RELATION_CONSTRAINTS C ON I.RDB$INDEX_NAME=C.RDB$INDEX_NAME    JOIN RDB$REF_CONSTRAINTS RC ON "
        "C.RDB$CONSTRAINT_NAME=RC.RDB$CONSTRAINT_NAME    JOIN RDB$RELATION_CONSTRAINTS C2 ON "
        "C2.RDB$CONSTRAINT_NAME=RC.RDB$CONST_NAME_UQ    JOIN RDB$INDEX_SEGMENTS IS_ ON IS_.RDB$INDEX_NAME = "
        "I.RDB$INDEX_NAME WHERE    (I.RDB$SYSTEM_FLAG<>1 OR I.RDB$SYSTEM_FLAG IS NULL) AND    "
        "C.RDB$CONSTRAINT_TYPE='FOREIGN KEY' AND    I.RDB$RELATION_NAME=%s ORDER BY C.RDB$CONSTRAINT_NAME, "
        "IS_.RDB$FIELD_POSITION ",
        {QuotedStr(UpperCase(lBlock))}));
}

void TfBaseOISQL::Help() {
    RunInternal("HELP");
}

// The input changes when the history hands out a text; at the end of the history it stays as it
// is, and just the focus moves.
void TfBaseOISQL::Previous() {
    std::string lText;
    TNoHistoryObject* lObject = nullptr;
    if (fHistory.Previous(lText, lObject)) SetInputText(lText);
    FocusInput();
}

void TfBaseOISQL::Next() {
    std::string lText;
    TNoHistoryObject* lObject = nullptr;
    if (fHistory.Next(lText, lObject)) SetInputText(lText);
    FocusInput();
}

void TfBaseOISQL::PutConnectString() {
    std::string lCommand;
    TNoHistoryObject* lObject = nullptr;
    // With two or more remembered commands each call steps one back, and starts again from the
    // last when there is nothing before the current one. Repeating Ctrl+L thus walks through the
    // earlier connections.
    if (fHistoryConnects.Count() > 1) {
        if (!fHistoryConnects.HasPrevious()) fHistoryConnects.Last();
        fHistoryConnects.Previous(lCommand, lObject);
    } else {
        // With fewer than two commands the stored one is offered, if the user chose to store it;
        // otherwise the beginning of a command, with the quote open, for the user to complete.
        if (fStoreConnect) lCommand = LoadIni(fProgramIni)->ReadString(cSection, "LastConnectString", "");
        if (lCommand.empty()) lCommand = "CONNECT '";
    }
    if (!lCommand.empty()) SetInputText(lCommand);
    fHistoryConnects.AddItem(lCommand);
    fHistoryConnects.Previous(lCommand, lObject);
    FocusInput();
}

void TfBaseOISQL::DelphiCopy() {
    QApplication::clipboard()->setText(QStr(DelphiCopyText(GetInputText(), fQueryStyle)));
}

void TfBaseOISQL::DelphiPaste() {
    SetInputText(DelphiPasteText(StdStr(QApplication::clipboard()->text()), fQueryStyle));
    FocusInput();
}

void TfBaseOISQL::ClearOutput() {
    fOutput->ClearLines();
}

void TfBaseOISQL::ClearInput() {
    SetInputText("");
}

// If the file cannot be opened the stream is in a failed state, the writes do nothing and the test
// after the loop raises the error. An existing file is overwritten.
void TfBaseOISQL::SaveOutput(const std::string& aFileName) {
    std::ofstream lOut(aFileName, std::ios::binary | std::ios::trunc);
    for (int32_t i = 0; i < fOutput->OutputLineCount(); ++i)
        lOut << fOutput->OutputLine(i) << '\n';
    if (!lOut) RaiseUserErrorFmt("Cannot write %s.", {aFileName});
}

// The input is replaced after the read succeeded; an unreadable file raises an error and leaves
// the text alone.
void TfBaseOISQL::LoadStatement(const std::string& aFileName) {
    bool lOK = false;
    const std::string lText = ReadFileText(aFileName, lOK);
    if (!lOK) RaiseUserErrorFmt("Cannot read %s.", {aFileName});
    SetInputText(lText);
}

// Keeps the statement for the error report of Execute and ExecuteBlock and shows it in the title
// while it runs. aHandled stays false: the window does not take the statement over.
void TfBaseOISQL::DoBeforeStatement(std::string& aStatement, bool& aHandled) {
    aHandled = false;
    LastStatementText = aStatement;
    if (!fIgnoreOutput) setWindowTitle(QStr(Format("%s - %s", {fDefaultCaption, aStatement})));
}

// Appends the view's lines to the output between BeginUpdate and EndUpdate, as one change to the
// list, then makes the last line current. With SET DISPLAY OFF neither the list nor the title is
// touched, but the pending events are still handled.
void TfBaseOISQL::DoAfterStatement() {
    if (!fIgnoreOutput) {
        setWindowTitle(QStr(fDefaultCaption));
        if (!fDB->SuppressOutput()) {
            TStringList lLines;
            fDB->View().AppendOutput(lLines);
            fOutput->BeginUpdate();
            for (int i = 0; i < lLines.Count(); ++i)
                fOutput->AddOutputLine(lLines[i]);
            fOutput->EndUpdate();
            fOutput->ClearSelected();
            fOutput->SetItemIndex(fOutput->DrawLineCount() - 1);
            // The panel shows "TA" while a transaction is open and is empty otherwise. It is
            // refreshed here because a statement can start or end one.
            ShowStatus(evTransaction, fDB->TransactionStarted() ? "TA" : "");
        }
    }
    // the output shows while a long script runs; user input waits
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfBaseOISQL::DoConnected() {
    ShowStatus(evUser,
               fDB->Role().empty() ? fDB->UserName() : Format("%s (%s)", {fDB->UserName(), fDB->Role()}));
    ShowStatus(evDatabase, fDB->DatabaseName());
}

// Builds the command that would make the same connection again, such as CONNECT 'test.fdb' USER
// 'SYSDBA' ROLE 'READER'. It relies on the scripter still knowing the database, user and role at
// this point.
void TfBaseOISQL::DoDisconnected() {
    ShowStatus(evUser, "");
    ShowStatus(evDatabase, "");
    ShowStatus(evTransaction, "");
    // The command never carries the password.
    std::string lCommand = Format("CONNECT '%s'", {fDB->DatabaseName()});
    // The user is included if the connect command itself named one; a user typed into the login
    // prompt is left out.
    if (fStoreUserName) lCommand += Format(" USER '%s'", {fDB->UserName()});
    if (!fDB->Role().empty()) lCommand += Format(" ROLE '%s'", {fDB->Role()});
    fHistoryConnects.AddItem(lCommand);
    if (fStoreConnect && !fProgramIni.empty()) {
        // Loaded again just before writing, so other settings changed in the file since startup
        // are kept.
        std::unique_ptr<TcIniStringList> lIni = LoadIni(fProgramIni);
        lIni->WriteString(cSection, "LastConnectString", lCommand);
        lIni->SaveToFile(fProgramIni);
    }
}

// Asks just when a transaction is open. Yes commits it, No lets the disconnect go on without a
// commit, and Cancel sets aCancel, which closeEvent relies on to keep the window open.
void TfBaseOISQL::DoBeforeDisconnect(bool& aCancel) {
    if (!fDB->Connected() || !fDB->TransactionStarted()) return;
    const auto lAnswer = QMessageBox::question(
        this, QStr(fDefaultCaption),
        QString::fromUtf8(ScripterText("Transaction active, commit before disconnecting?",
                                       "Transactie is actief, commit uitvoeren voor verbreken?")),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (lAnswer == QMessageBox::Yes)
        fDB->Commit();
    else if (lAnswer == QMessageBox::Cancel)
        aCancel = true;
}

// OnAskParameter, when set, takes the place of the dialog. The answer is turned into a literal, so
// a user types abc and the statement gets 'abc'. Cancelling gives an empty value, not the value
// that was offered.
void TfBaseOISQL::DoParameterRequired(const std::string& aPrompt, std::string& aValue) {
    std::string lValue = aValue;
    bool lOK = false;
    if (OnAskParameter) {
        lOK = OnAskParameter(aPrompt, lValue);
    } else {
        lValue = StdStr(QInputDialog::getText(this, QStringLiteral("Parameter requested"), QStr(aPrompt),
                                              QLineEdit::Normal, QStr(aValue), &lOK));
    }
    aValue = lOK ? ParameterValueLiteral(lValue) : std::string();
}

// Completes what the connect command left out. The login is asked for when the user or the
// password is missing. With the default folder "/data", "test.fdb" becomes "/data/test.fdb", while
// "server:test.fdb" or a name with a slash is taken as it is.
void TfBaseOISQL::DoParseConnectParameters(std::string& aDatabase, std::string& aUser, std::string& aPassword,
                                           std::string&) {
    // Must come before the prompt, which fills aUser: the flag records whether the command named
    // the user, and DoDisconnected decides by it.
    fStoreUserName = !aUser.empty();
    if (aUser.empty() || aPassword.empty()) {
        if (OnAskLogin)
            OnAskLogin(aUser, aPassword);
        else
            InputUsernamePassword(this, aUser, aPassword);
    }
    // A bare file name lies in the default folder, when one is set.
    if (aDatabase.find_first_of("\\/:") == std::string::npos && !fDefault_DatabaseFolder.empty())
        aDatabase = (std::filesystem::path(fDefault_DatabaseFolder) / aDatabase).string();
}

void TfBaseOISQL::DoPreparseNotify(TcPreparsedStatement&, const std::string&) {}

// The base window has no status panels; TfOISQL writes the events to its own.
void TfBaseOISQL::ShowStatus(int, const std::string&) {}

// Disconnect can ask about an open transaction and can fail. The connection state afterwards
// decides: still connected, after Cancel or an error, means that the window stays.
void TfBaseOISQL::closeEvent(QCloseEvent* aEvent) {
    try {
        fDB->Disconnect();
    } catch (const Exception& e) {
        AddOutputText(e.Message(), cErrorColor);
    }
    if (fDB->Connected())
        aEvent->ignore(); // Cancel keeps the window open
    else
        aEvent->accept();
}

// ---------------------------------------------------------------- the window

TfOISQL::TfOISQL(const std::string& aProgramPath, const std::string& aFirstParameter, QWidget* aParent)
    : TfBaseOISQL(aParent) {
    Create(aProgramPath, aFirstParameter);
}

// The caption, the flags and the embedding are set before Create, which already uses them to
// choose the scripter, the ini file and the title and to leave out the connect command.
TfOISQL::TfOISQL(const std::string& aProgramPath, TEmbedding aEmbedding, QWidget* aParent)
    : TfBaseOISQL(aParent), fEmbedding(std::move(aEmbedding)) {
    NoConnect = true;
    fIsEmbeddedTeq = true;
    fDefaultCaption = fEmbedding.Caption;
    Create(aProgramPath, "");
}

// The order matters. The ini file name, the panels and both editors must exist before CreateBase,
// which reads the ini, connects the caret signal to the panels and writes a first line to the
// output. The scripter exists after it, so the settings and commands that need DB() follow.
void TfOISQL::Create(const std::string& aProgramPath, const std::string& aFirstParameter) {
    SetProgramIniFileName(ProgramFileWithExtension(aProgramPath, ".ini"));
    fRecoveryFile = ProgramFileWithExtension(aProgramPath, ".qry");
    // The panels for caret, transaction, user and database, in the order in which ShowStatus
    // indexes them.
    for (int lWidth : {50, 22, 100, 200}) {
        auto* lPanel = new QLabel(this);
        lPanel->setMinimumWidth(lWidth);
        statusBar()->addWidget(lPanel);
        fPanels.push_back(lPanel);
    }
    ScripterLanguage = TScripterLanguage::slEnglish;
    fInput = new TcSyntaxEditor(this);
    fInput->SetWordWrap(false);
    fOutput = new TmVirtualListbox(this);
    auto* lSplitter = new QSplitter(Qt::Vertical, this);
    lSplitter->addWidget(fInput);
    lSplitter->addWidget(fOutput);
    // Of extra height the output gets two parts and the input one.
    lSplitter->setStretchFactor(0, 1);
    lSplitter->setStretchFactor(1, 2);
    setCentralWidget(lSplitter);
    resize(900, 650);

    std::unique_ptr<TcIniStringList> lIni = GetIniFile();
    // Only the value CLASSIC, in upper or lower case, selects that scheme; a missing item gives
    // the default one. It was just read, so it is not written back.
    SetColorScheme(SameText(lIni->ReadString(cSection, "Color_Scheme", ""), "CLASSIC"), false);
    CreateBase();
    DB().SetCharacterSet(lIni->ReadString(cSection, "CHARACTER_SET", ""));
    if (const std::string lLibrary = lIni->ReadString(cSection, "CLIENT_LIBRARY", ""); !lLibrary.empty()) {
        // Run as an internal statement, so it does not show up as one of the user's. A library
        // that fails to load is reported in red and the window still opens.
        DB().SetExecuteInternal(true);
        try {
            DB().Execute("SET CLIENT_LIBRARY " + lLibrary);
        } catch (const Exception& e) {
            AddOutputText(e.Message(), cErrorColor);
        }
        DB().SetExecuteInternal(false);
    }
    DB().PreparsedStatements().Add(std::make_unique<TPSWindowCommand>(
        "SET COLOR_SCHEME", "|DEFAULT|CLASSIC", "<DEFAULT|CLASSIC>", "Sets the color scheme.",
        "Zet het kleuren schema.",
        [this](const std::string& aValue) { SetColorScheme(aValue != "DEFAULT", true); }));
    DB().PreparsedStatements().Add(std::make_unique<TPSWindowCommand>(
        "SET STORE_CONNECT", "|ON|OFF", "<ON|OFF>",
        "Set STORE_CONNECT to ON if you want Teq to remember the last "
        "connect command. \r\nThe command will be "
        "displayed when Teq is restarted.",
        "Zet STORE_CONNECT op ON als het laatste connect commando "
        "onthouden \r\nmoet worden. Het commando wordt "
        "afgebeeld wanneer Teq opnieuw gestart \r\nwordt.",
        [this](const std::string& aValue) {
            // Works on the program's own ini file. ON stores the switch; OFF removes it together
            // with the remembered connect command, so no old command stays behind in the file.
            std::unique_ptr<TcIniStringList> lProgramIni = LoadIni(ProgramIniFileName());
            SetStoreConnect(aValue == "ON");
            if (StoreConnect()) {
                lProgramIni->WriteString(cSection, "Store_Connect", "1");
            } else {
                lProgramIni->DeleteItem(cSection, "Store_Connect");
                lProgramIni->DeleteItem(cSection, "LastConnectString");
            }
            lProgramIni->SaveToFile(ProgramIniFileName());
        }));
    DB().PreparsedStatements().Add(std::make_unique<TPSWindowCommand>(
        "SET DISPLAY", "|ON|OFF", "<ON|OFF>", "Set DISPLAY off to disable the output to the output screen.",
        "Zet DISPLAY uit om geen uitvoer zichtbaar te maken.",
        [this](const std::string& aValue) { SetIgnoreOutput(aValue == "OFF"); }));

    // Ctrl+J after "select" writes the select template, the caret after SELECT.
    auto* lComplete = new QAction(this);
    lComplete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    lComplete->setShortcutContext(Qt::WidgetShortcut);
    connect(lComplete, &QAction::triggered, this, [this] {
        int lLine = 0, lIndex = 0;
        fInput->getCursorPosition(&lLine, &lIndex);
        const QString lBefore = fInput->text(lLine).left(lIndex);
        qsizetype lStart = lBefore.size();
        // Walks back from the caret to the start of the word. Underscores and digits belong to it,
        // so "my_select" does not match.
        while (lStart > 0 && (lBefore[lStart - 1].isLetterOrNumber() || lBefore[lStart - 1] == '_'))
            --lStart;
        if (lBefore.mid(lStart).compare(QStringLiteral("select"), Qt::CaseInsensitive) != 0) return;
        fInput->setSelection(lLine, int(lStart), lLine, lIndex);
        fInput->ReplaceSelection("SELECT \nFROM\nWHERE");
        // "SELECT " has 7 characters: with "select" starting at position 2 the caret lands on 9,
        // right after the space, ready for the column list.
        fInput->setCursorPosition(lLine, int(lStart) + 7);
    });
    fInput->addAction(lComplete);

    bool lRead = false;
    // A file found here was left by a run that the program did not survive. Its text returns to
    // the input and the file is removed, so it is offered once. The error code overload keeps a
    // failed removal from throwing.
    if (std::filesystem::exists(fRecoveryFile)) {
        const std::string lText = ReadFileText(fRecoveryFile, lRead);
        if (lRead) SetInputText(lText);
        std::error_code lIgnored;
        std::filesystem::remove(fRecoveryFile, lIgnored);
    }
    // Comes after the recovery, so a file named on the command line replaces a recovered text.
    if (!aFirstParameter.empty() && !fIsEmbeddedTeq) {
        // a file that cannot be read leaves the input as it is
        const std::string lText = ReadFileText(aFirstParameter, lRead);
        if (lRead) SetInputText(lText);
    }
}

// A host can supply its own scripter; it is used as it comes, without setting the transaction mode
// here.
std::unique_ptr<TcDBScripter_IB> TfOISQL::CreateScripter() {
    if (fEmbedding.Scripter) return fEmbedding.Scripter();
    auto lTeq = std::make_unique<TcTeq>();
    lTeq->SetStartTransactionMode(TcDBScripter_StartTransactionMode::stmImplicit);
    return lTeq;
}

std::unique_ptr<TcIniStringList> TfOISQL::GetIniFile() {
    if (fEmbedding.IniFile) return fEmbedding.IniFile();
    auto lIni = std::make_unique<TcIniStringList>();
    lIni->LoadFromFile(ProgramIniFileName());
    return lIni;
}

void TfOISQL::WriteWindowSetting(const std::string& aIdent, const std::string& aValue) {
    // a host's settings file belongs to the host: the embedded window only reads it
    if (fEmbedding.IniFile) return;
    std::unique_ptr<TcIniStringList> lIni = GetIniFile();
    lIni->WriteString(cSection, aIdent, aValue);
    lIni->SaveToFile(ProgramIniFileName());
}

// The inner block closes the file before the script starts, so the text has left the stream's
// buffer if the program dies during the run. The whole input is saved, also when just a selection
// is executed. A file that cannot be written does not stop the run.
bool TfOISQL::Execute() {
    {
        // written before the run and removed after it: only a run the program
        // did not survive leaves it
        std::ofstream lOut(fRecoveryFile, std::ios::binary | std::ios::trunc);
        if (lOut) lOut << GetInputText();
    }
    const bool lOK = TfBaseOISQL::Execute();
    std::error_code lIgnored;
    std::filesystem::remove(fRecoveryFile, lIgnored);
    return lOK;
}

// Applies the colors to both panes and stores the choice if aStore is set. The schemes differ in
// background, text color and syntax colors; the silver and navy selection is the same in both.
void TfOISQL::SetColorScheme(bool aClassic, bool aStore) {
    fClassic = aClassic;
    const QColor lNavy(0, 0, 128), lYellow(255, 255, 0), lSilver(192, 192, 192), lBlack(0, 0, 0);
    const QColor lWindow = QApplication::palette().color(QPalette::Base);
    const QColor lBack = aClassic ? lNavy : lWindow;
    const QColor lFore = aClassic ? lYellow : lBlack;
    // Starts from the list's current palette, so the roles not set here keep their colors.
    QPalette lPalette = fOutput->palette();
    lPalette.setColor(QPalette::Base, lBack);
    lPalette.setColor(QPalette::Text, lFore);
    lPalette.setColor(QPalette::Highlight, lSilver);
    lPalette.setColor(QPalette::HighlightedText, lNavy);
    fOutput->setPalette(lPalette);
    fOutput->SetSelectColorBackground(lSilver);
    fOutput->SetSelectColorText(lNavy);
    fInput->SetSyntax(TSyntax::synSQL, aClassic);
    fInput->setCaretForegroundColor(lFore);
    fInput->setSelectionBackgroundColor(lSilver);
    fInput->setSelectionForegroundColor(lNavy);
    fOutput->viewport()->update();
    if (aStore) WriteWindowSetting("Color_Scheme", aClassic ? "Classic" : "Default");
}

// Reacts to SET CLIENT_LIBRARY and ignores other commands. The extra panel is made at the first
// notice and placed after the caret panel. It is not added to fPanels, so the indexes in
// ShowStatus stay right.
void TfTeq::DoPreparseNotify(TcPreparsedStatement& aSender, const std::string& aValue) {
    TfOISQL::DoPreparseNotify(aSender, aValue);
    if (aSender.Statement() != "SET CLIENT_LIBRARY") return;
    if (!fClientLibrary) {
        // inserted once, as the second panel, as wide as a library's file name
        fClientLibrary = new QLabel(this);
        fClientLibrary->setMinimumWidth(
            statusBar()->fontMetrics().horizontalAdvance(QStringLiteral("RANDOMDLL.DLL")));
        statusBar()->insertWidget(1, fClientLibrary);
    }
    // The engine's notice carries no name: the panel shows the library it loaded.
    const std::string lLibrary = DB().ClientLibraryName();
    // Shows the file name without its folder: "/usr/lib/libfbclient.so" reads "libfbclient.so".
    // When the scripter reports no library name, the value passed with the notice is shown.
    fClientLibrary->setText(
        QStr(lLibrary.empty() ? aValue : std::filesystem::path(lLibrary).filename().string()));
}

// The indexes follow the order in which Create made the panels, not their place in the status bar.
// An unknown event is ignored.
void TfOISQL::ShowStatus(int aEvent, const std::string& aText) {
    switch (aEvent) {
    case evCaret:
        fPanels[0]->setText(QStr(aText));
        break;
    case evTransaction:
        fPanels[1]->setText(QStr(aText));
        break;
    case evUser:
        fPanels[2]->setText(QStr(aText));
        break;
    case evDatabase:
        fPanels[3]->setText(QStr(aText));
        break;
    default:
        break;
    }
}

} // namespace vor
