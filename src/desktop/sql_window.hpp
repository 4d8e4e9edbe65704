// The SQL window: the developer types SQL statements and client commands into
// an input editor, runs them, and reads the echo, result rows, messages and
// errors in the output list below. TfBaseOISQL holds the behaviour (input and
// output, the history of executed inputs, the connect-command memory, the
// scripter's events, the block actions, the copy and paste helpers);
// TfOISQL lays it out with a status bar, the two colour schemes, the settings
// read at start and the recovery file of the last input.
//
// The input is the desktop's one syntax editor with its SQL highlighter,
// coloured by the style guide in the default or the classic scheme.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "core/history_list.hpp"
#include "core/ini_string_list.hpp"
#include "desktop/syntax_editor.hpp"
#include "desktop/virtual_listbox.hpp"
#include "sqlscript/db_scripter_ib.hpp"

class QAction;

namespace vor {

//! An output line drawn in a colour of its own.
class TmTeqLine : public TmVirtualListBoxLine {
public:
    explicit TmTeqLine(QColor aColor = {}) : Color(aColor) {}
    void Assign(const TmVirtualListBoxLine& aSource) override;
    std::unique_ptr<TmVirtualListBoxLine> Clone() const override;
    QColor Color;
};

//! The user name and password prompt of a connect.
class TfInputUsernamePassword : public QDialog {
public:
    explicit TfInputUsernamePassword(QWidget* aOwner);
    QLineEdit* eUsername() const noexcept { return fUser; }
    QLineEdit* ePassword() const noexcept { return fPassword; }

private:
    QLineEdit* fUser;
    QLineEdit* fPassword;
};
//! Shows the prompt; however it is closed, both receive the edits' texts.
void InputUsernamePassword(QWidget* aOwner, std::string& aUser, std::string& aPassword);

enum class TQueryStyle { qsDelphi, qsJava };

//! Entries of the window's histories carry no object.
struct TNoHistoryObject {};
using TcTextHistory = TcHistoryList<TNoHistoryObject>;

class TfBaseOISQL : public QMainWindow {
public:
    explicit TfBaseOISQL(QWidget* aParent = nullptr);
    ~TfBaseOISQL() override;

    std::string GetInputText() const;
    std::string GetSelectedInputText() const;
    //! Replaces the whole input as one undoable edit.
    void SetInputText(const std::string& aText);
    void AddInputText(const std::string& aText);
    void SetInputTextAndExecute(const std::string& aText);
    //! Adds the text (one line per text line) and makes its last line current.
    void AddOutputText(const std::string& aText, QColor aColor = {});
    void FocusInput();

    //! Runs the input (the selection only, when there is one). False when a
    //! statement failed: its error is in the output, the input keeps its text.
    virtual bool Execute();
    bool ExecuteBlock();
    void RelationContent();
    void DescribeRelation();
    void RelationForeignKeys();
    void Help();
    void Previous();
    void Next();
    void PutConnectString();
    void DelphiCopy();
    void DelphiPaste();
    void ClearOutput();
    void ClearInput();
    //! Writes every output line to the file.
    void SaveOutput(const std::string& aFileName);
    //! The input becomes the file's text.
    void LoadStatement(const std::string& aFileName);

    TcDBScripter_IB& DB() { return *fDB; }
    TmVirtualListbox& Output() { return *fOutput; }
    TcSyntaxEditor& Input() { return *fInput; }
    TcTextHistory& History() { return fHistory; }
    TcTextHistory& HistoryConnects() { return fHistoryConnects; }
    bool StoreConnect() const noexcept { return fStoreConnect; }
    void SetStoreConnect(bool aValue) { fStoreConnect = aValue; }
    bool IgnoreOutput() const noexcept { return fIgnoreOutput; }
    void SetIgnoreOutput(bool aValue) { fIgnoreOutput = aValue; }
    TQueryStyle QueryStyle() const noexcept { return fQueryStyle; }
    void SetQueryStyle(TQueryStyle aStyle) { fQueryStyle = aStyle; }
    const std::string& LastStatement() const noexcept { return LastStatementText; }
    //! The program ini: the running program's path with ".ini".
    const std::string& ProgramIniFileName() const noexcept { return fProgramIni; }
    void SetProgramIniFileName(std::string aFileName) { fProgramIni = std::move(aFileName); }
    QAction* Action(const char* aName) const;

    //! What a parameter prompt and a password prompt answer, for hosts and
    //! tests that run without a user; unset, the dialogs ask.
    std::function<bool(const std::string& aPrompt, std::string& aValue)> OnAskParameter;
    std::function<void(std::string& aUser, std::string& aPassword)> OnAskLogin;

protected:
    //! Makes the scripter, the actions and the handlers; the derived window
    //! calls it from its constructor once its controls exist.
    void CreateBase();
    virtual std::unique_ptr<TcDBScripter_IB> CreateScripter();
    virtual void DoPreparseNotify(TcPreparsedStatement& aSender, const std::string& aValue);
    virtual void ShowStatus(int aEvent, const std::string& aText);
    void closeEvent(QCloseEvent* aEvent) override;

    TcSyntaxEditor* fInput = nullptr;
    TmVirtualListbox* fOutput = nullptr;
    std::string fDefaultCaption;
    std::string fDefault_DatabaseFolder;
    bool NoConnect = false;

private:
    void DoBeforeStatement(std::string& aStatement, bool& aHandled);
    void DoAfterStatement();
    void DoConnected();
    void DoDisconnected();
    void DoBeforeDisconnect(bool& aCancel);
    void DoParameterRequired(const std::string& aPrompt, std::string& aValue);
    void DoParseConnectParameters(std::string& aDatabase, std::string& aUser, std::string& aPassword,
                                  std::string& aRole);
    void RunInternal(const std::string& aStatement);
    void AddAction(const char* aName, const QString& aCaption, const QKeySequence& aKey,
                   std::function<void()> aHandler);

    std::unique_ptr<TcDBScripter_IB> fDB;
    TcTextHistory fHistory;
    TcTextHistory fHistoryConnects;
    std::string LastStatementText;
    bool fStoreConnect = false;
    bool fStoreUserName = false;
    bool fIgnoreOutput = false;
    bool fRunning = false;
    TQueryStyle fQueryStyle = TQueryStyle::qsDelphi;
    std::string fProgramIni;
    std::map<std::string, QAction*> fActions;
};

class TfOISQL : public TfBaseOISQL {
public:
    //! What a program that holds the window inside itself gives it: its
    //! caption, its settings file (read, never written) and its scripter.
    struct TEmbedding {
        std::string Caption;
        std::function<std::unique_ptr<TcIniStringList>()> IniFile;
        std::function<std::unique_ptr<TcDBScripter_IB>()> Scripter;
    };

    //! aProgramPath: the running program (its ".ini" and ".qry" files lie
    //! beside it); aFirstParameter: a file whose text becomes the input.
    TfOISQL(const std::string& aProgramPath, const std::string& aFirstParameter = "",
            QWidget* aParent = nullptr);

    //! The window inside another program: no connect command in the input,
    //! no command-line file.
    TfOISQL(const std::string& aProgramPath, TEmbedding aEmbedding, QWidget* aParent = nullptr);

    bool Execute() override;
    void SetColorScheme(bool aClassic, bool aStore);
    bool IsEmbeddedTeq() const noexcept { return fIsEmbeddedTeq; }
    bool ClassicScheme() const noexcept { return fClassic; }
    const std::string& RecoveryFileName() const noexcept { return fRecoveryFile; }
    QLabel* StatusPanel(int aIndex) const { return fPanels[size_t(aIndex)]; }
    //! The window ini (the program ini here), opened by the caller.
    virtual std::unique_ptr<TcIniStringList> GetIniFile();
    void WriteWindowSetting(const std::string& aIdent, const std::string& aValue);

protected:
    std::unique_ptr<TcDBScripter_IB> CreateScripter() override;
    void ShowStatus(int aEvent, const std::string& aText) override;

private:
    void Create(const std::string& aProgramPath, const std::string& aFirstParameter);

    TEmbedding fEmbedding;
    bool fIsEmbeddedTeq = false;
    std::vector<QLabel*> fPanels;
    bool fClassic = false;
    std::string fRecoveryFile;
};

//! The query utility's main window: the SQL window with a status panel that
//! shows the client library SET CLIENT_LIBRARY loaded.
class TfTeq : public TfOISQL {
public:
    using TfOISQL::TfOISQL;
    //! The client-library panel, or nullptr before the first SET CLIENT_LIBRARY.
    QLabel* ClientLibraryPanel() const noexcept { return fClientLibrary; }

protected:
    void DoPreparseNotify(TcPreparsedStatement& aSender, const std::string& aValue) override;

private:
    QLabel* fClientLibrary = nullptr;
};

//! The program ini and recovery file names of a program path.
std::string ProgramFileWithExtension(const std::string& aProgramPath, const std::string& aExtension);
//! Delphi copy: each line quoted as a literal, joined with " +".
std::string DelphiCopyText(const std::string& aText, TQueryStyle aStyle);
//! Delphi paste: the literals' texts back as plain lines.
std::string DelphiPasteText(const std::string& aText, TQueryStyle aStyle);
//! A parameter value as typed becomes a literal unless it is a whole number
//! or starts with a quote.
std::string ParameterValueLiteral(const std::string& aValue);

} // namespace vor
