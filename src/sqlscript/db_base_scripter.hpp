// src/sqlscript/db_base_scripter.hpp
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/strings.hpp"
#include "core/value_string_list.hpp"
#include "sqlscript/preparsed_statement.hpp"

namespace vor {

// Declares the script engine and the settings, events and back-end operations around it. A host
// sets options and event handlers, connects, and calls Execute; afterwards it reads the outcome of
// the last statement through the Last... getters. A back end derives from the class and must
// supply the statement, start, commit and rollback operations, while the other hooks do nothing by
// default. Client commands get the same engine object and change the same settings, so an option
// set by a script stays in force for later scripts unless the engine resets it.
enum class TcDBScripter_ShowPlan { spOff, spOn, spOnly };
// With stmExplicit a statement outside a transaction gets its own, ended right after it. With
// stmImplicit the first statement opens one that stays open until something commits or rolls it
// back.
enum class TcDBScripter_StartTransactionMode { stmExplicit, stmImplicit };
// GetTransactionDescription has a case for each value; a value added here without one would be
// missing from that text.
enum class TcDBScripter_TransactionIsolationLevel {
    tiSnapshot,
    tiReadCommittedRecVersion,
    tiReadCommittedNoRecVersion
};
enum class TcDBScripter_TransactionAccessMode { taReadWrite, taReadOnly };
enum class TcDBScripter_TransactionLockingMode { tlWait, tlNoWait };

// Declared ahead because the event types below name the engine before its class is defined.
class TcDBBaseScripter;

using TcDBScripter_BeforeStatementEvent =
    std::function<void(TcDBBaseScripter& aSender, std::string& aStatement, bool& aHandled)>;
//! Sender is the engine, or the CHECK command object (then aSenderCommand is set).
using TcDBScripter_AfterStatementEvent =
    std::function<void(TcDBBaseScripter& aSender, TcPreparsedStatement* aSenderCommand,
                       const std::string& aStatement, bool& aSucces)>;
using TcDBScripter_OnConnectedEvent =
    std::function<void(TcDBBaseScripter& aSender, const std::string& aDatabaseName)>;
using TcDBScripter_BeforeDisconnectEvent =
    std::function<void(TcDBBaseScripter& aSender, bool& aAbortDisconnect)>;
using TcDBScripter_OnParameterRequiredEvent =
    std::function<void(TcDBBaseScripter& aSender, const std::string& aParamName, std::string& aParamValue)>;
using TcDBScripter_OnParseConnectParametersEvent = std::function<void(
    std::string& aDatabaseFileName, std::string& aUserName, std::string& aPassword, std::string& aRole)>;
using TcDBScripter_OnPreparseNotifyEvent =
    std::function<void(TcPreparsedStatement& aSender, const std::string& aValue)>;
using TcNotifyEvent = std::function<void(TcDBBaseScripter& aSender)>;

//! TcDBBaseScripter runs SQL scripts: a text of SQL statements and client
//! commands separated by a terminator. It splits the text, replaces named
//! parameters, offers each statement to its client-command table and hands the
//! rest to the database through virtual operations that a back-end subclass
//! implements. Transactions start and end by the configured model; every
//! statement is reported to the host through the events. The engine has no
//! window: prompts go through events as well. It is re-entrant: commands run
//! nested scripts on the same engine.
class TcDBBaseScripter {
public:
    TcDBBaseScripter();
    // Does not end the connection or transaction itself; that is the work of Shutdown, called by
    // the subclass.
    virtual ~TcDBBaseScripter();
    TcDBBaseScripter(const TcDBBaseScripter&) = delete;
    TcDBBaseScripter& operator=(const TcDBBaseScripter&) = delete;

    //! Runs a script; a client command's error or an unsuppressed database
    //! error that the after-statement handler does not accept ends it.
    virtual void Execute(const std::string& aStatement);

    // Does nothing when already connected. With SuppressExceptions set, a failure does not throw,
    // so check Connected() afterwards.
    void Connect();
    // May return still connected when OnBeforeDisconnect asks to abort. Otherwise an error is
    // thrown only after the state is reset.
    void Disconnect();
    bool Connected() const { return fConnected; }
    void SetConnected(bool aValue);
    // Throws without a connection, whereas Commit and Rollback return quietly when no transaction
    // is active.
    void StartTransaction();
    void Commit();
    void Rollback();
    // Clears the output only; connection and transaction stay open.
    void Close() { DoClearOutput(); }
    // The host stays the owner of the handle: the engine uses the connection but does not close
    // it.
    void SetExternalDBHandle(const std::string& aName, void* aHandle);
    // Needs a connection and no active transaction, otherwise it throws.
    void SetExternalTAHandle(void* aHandle);
    std::string GetTransactionDescription() const;

    bool ExecuteInternal() const { return fExecuteInternalCount > 0; }
    //! How many EXECUTE SCRIPT files are running inside each other now.
    int ScriptNestingLevel() const { return fScriptNestingLevel; }
    // The engine does not change the level itself; whoever runs a nested script raises it and puts
    // it back afterwards.
    void SetScriptNestingLevel(int aValue) { fScriptNestingLevel = aValue; }
    // Counts instead of storing a bool, so internal runs can nest. Each call with true needs one
    // with false, also when an error is thrown, or the events stay switched off.
    void SetExecuteInternal(bool aValue) { fExecuteInternalCount += aValue ? 1 : -1; }

    // Properties
    bool TransactionStarted() const { return fTransactionStarted; }
    // Returns a reference to the live field, so a change of terminator shows through it; copy the
    // string to keep the old value.
    const std::string& StatementSeparator() const { return fStatementSeparator; }
    // Throws for a blank value, one with blanks inside, or one that opens a quote or comment. A
    // real change also turns ReplaceParameters off.
    void SetStatementSeparator(const std::string& aValue);
    const std::string& LastPlan() const { return fLastPlan; }
    const std::string& LastStatement() const { return fLastStatement; }
    const std::string& LastOutput() const { return fLastOutput; }
    // After a client command ExecuteStatement writes the last output itself, so text set from
    // inside the command is replaced by the command's result.
    void SetLastOutput(std::string aValue) { fLastOutput = std::move(aValue); }
    const std::string& LastStats() const { return fLastStats; }
    int LastRecordCount() const { return fLastRecordCount; }
    //! The last statement failed and SET SUPPRESS_ERROR passed over it: its
    //! message is LastOutput.
    bool LastStatementFailed() const { return fLastStatementFailed; }
    void SetLastStatementFailed(bool aValue) { fLastStatementFailed = aValue; }
    // The table belongs to the engine, so the reference is valid only as long as the engine lives.
    TcPreparsedStatements& PreparsedStatements() { return *fPreparsedStatements; }
    //! The named parameters (names sorted, compared without regard to case).
    TcValueStringlist& Parameters() { return *fParameters; }

    const std::string& DatabaseRootDir() const { return fDatabaseRootDir; }
    void SetDatabaseRootDir(const std::string& aValue) { fDatabaseRootDir = WithTrailingSlash(aValue); }
    // Falls back to the database root directory while no script directory is set. Both setters add
    // a missing trailing slash, so a file name can be appended directly.
    std::string ScriptDir() const { return fScriptDir.empty() ? fDatabaseRootDir : fScriptDir; }
    void SetScriptDir(const std::string& aValue) { fScriptDir = WithTrailingSlash(aValue); }
    std::string DatabaseFileName() const;
    // Also sets the server name: "srv:a.fdb" stores "srv", and a name without a server part clears
    // it.
    virtual void SetDatabaseFileName(const std::string& aValue);
    virtual std::string DatabaseName() const;
    const std::string& ServerName() const { return fServerName; }
    // Call this after SetDatabaseFileName, which overwrites the server name.
    void SetServerName(const std::string& aValue) { fServerName = aValue; }
    const std::string& UserName() const { return fUserName; }
    void SetUserName(const std::string& aValue) { fUserName = aValue; }
    const std::string& Password() const { return fPassword; }
    void SetPassword(const std::string& aValue) { fPassword = aValue; }
    const std::string& Role() const { return fRole; }
    void SetRole(const std::string& aValue) { fRole = aValue; }

    TcDBScripter_ShowPlan ShowPlan() const { return fShowPlan; }
    void SetShowPlan(TcDBScripter_ShowPlan aValue) { fShowPlan = aValue; }
    bool ShowBlobs() const { return fShowBlobs; }
    void SetShowBlobs(bool aValue) { fShowBlobs = aValue; }
    bool ShowEcho() const { return fShowEcho; }
    void SetShowEcho(bool aValue) { fShowEcho = aValue; }
    bool ShowRecordHeader() const { return fShowRecordHeader; }
    void SetShowRecordHeader(bool aValue) { fShowRecordHeader = aValue; }
    bool ShowStats() const { return fShowStats; }
    void SetShowStats(bool aValue) { fShowStats = aValue; }
    bool ReplaceParameters() const { return fReplaceParameters; }
    // Call this after SetStatementSeparator if parameters must still be replaced with the new
    // terminator.
    void SetReplaceParameters(bool aValue) { fReplaceParameters = aValue; }
    int RowsAffected() const { return fRowsAffected; }
    bool SuppressExceptions() const { return fSuppressExceptions; }
    // Covers errors from connecting and from database statements. An error thrown by a client
    // command still ends the script unless the after-statement handler accepts it.
    void SetSuppressExceptions(bool aValue) { fSuppressExceptions = aValue; }
    int WarnOnRecordsReturned() const { return fWarnOnRecordsReturned; }
    void SetWarnOnRecordsReturned(int aValue) { fWarnOnRecordsReturned = aValue; }
    bool ShowRecordCount() const { return fShowRecordCount; }
    void SetShowRecordCount(bool aValue) { fShowRecordCount = aValue; }
    bool SuppressOutput() const { return fSuppressOutput; }
    // Holds for the current script: Execute turns it off again when it reaches its end.
    void SetSuppressOutput(bool aValue) { fSuppressOutput = aValue; }
    bool TimeDisplay() const { return fTimeDisplay; }
    void SetTimeDisplay(bool aValue) { fTimeDisplay = aValue; }
    TcDBScripter_StartTransactionMode StartTransactionMode() const { return fStartTransactionMode; }
    void SetStartTransactionMode(TcDBScripter_StartTransactionMode aValue) { fStartTransactionMode = aValue; }
    TcDBScripter_TransactionIsolationLevel TransactionIsolationLevel() const {
        return fTransactionIsolationLevel;
    }
    void SetTransactionIsolationLevel(TcDBScripter_TransactionIsolationLevel aValue) {
        fTransactionIsolationLevel = aValue;
    }
    TcDBScripter_TransactionAccessMode TransactionAccessMode() const { return fTransactionAccessMode; }
    void SetTransactionAccessMode(TcDBScripter_TransactionAccessMode aValue) {
        fTransactionAccessMode = aValue;
    }
    TcDBScripter_TransactionLockingMode TransactionLockingMode() const { return fTransactionLockingMode; }
    void SetTransactionLockingMode(TcDBScripter_TransactionLockingMode aValue) {
        fTransactionLockingMode = aValue;
    }
    const std::string& DateFormat() const { return fDateFormat; }
    void SetDateFormat(const std::string& aValue) { fDateFormat = aValue; }
    const std::string& TimeFormat() const { return fTimeFormat; }
    void SetTimeFormat(const std::string& aValue) { fTimeFormat = aValue; }
    const std::string& DateTimeFormat() const { return fDateTimeFormat; }
    void SetDateTimeFormat(const std::string& aValue) { fDateTimeFormat = aValue; }
    bool ExecuteOnlySingleStatements() const { return fExecuteOnlySingleStatements; }
    // When set, Execute does not split its text, so terminators inside it reach the statement
    // unchanged.
    void SetExecuteOnlySingleStatements(bool aValue) { fExecuteOnlySingleStatements = aValue; }
    bool ExternalTAHandle() const { return fExternalTAHandle; }
    bool ExternalDBHandle() const { return fExternalDBHandle; }
    bool AutoCommitDDL() const { return fAutoCommitDDL; }
    void SetAutoCommitDDL(bool aValue) { fAutoCommitDDL = aValue; }
    // The position the splitter reported for the running part; in single-statement mode Execute
    // does not update it.
    int CurrentStatementPosition() const { return fCurrentStatementPosition; }
    void SetCurrentStatementPosition(int aValue) { fCurrentStatementPosition = aValue; }
    int NumberOfChecksFailed() const { return fNumberOfChecksFailed; }
    // The count starts again at zero with every call of Execute.
    void IncNumberOfChecksFailed() { ++fNumberOfChecksFailed; }

    // Events
    TcDBScripter_BeforeStatementEvent BeforeStatement;
    // After an error aSucces comes in false, and setting it to true lets the script go on. After a
    // success, exceptions from the handler are dropped.
    TcDBScripter_AfterStatementEvent AfterStatement;
    TcDBScripter_OnConnectedEvent OnConnected;
    TcNotifyEvent OnDisconnected;
    // Called only while connected, before the rollback, so the handler can still commit or set the
    // flag to stay connected.
    TcDBScripter_BeforeDisconnectEvent OnBeforeDisconnect;
    // Asked only for a name that has no value yet. Leaving the value empty keeps the name in the
    // statement.
    TcDBScripter_OnParameterRequiredEvent OnParameterRequired;
    TcDBScripter_OnParseConnectParametersEvent OnParseConnectParameters;
    TcDBScripter_OnPreparseNotifyEvent OnPreparseNotifyEvent;

    //! Removes leading "[...]" component names from a message, in place.
    static void StripErrorPrefixes(std::string& aMessage);

    //! Runs one statement: events, parameters, client commands, or the database.
    void ExecuteStatement(const std::string& aStatement);

    //! Replaces the known parameters in a statement (whole names outside quotes
    //! and comments), asking the host for unknown ones first.
    std::string ReplaceStatementParameters(const std::string& aStatement);

protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    // The transaction operations report failure by throwing; the engine changes its flags only
    // when they return.
    virtual void DoCommit() = 0;
    virtual void DoStartTransaction() = 0;
    virtual void DoRollback() = 0;
    // Runs before every statement, also before the host sees it, so it must cope with having
    // nothing to clear.
    virtual void DoClearOutput() {}
    // Errors should derive from Exception to get their prefixes stripped and to be open to
    // suppression. Other types are only rolled back and passed on.
    virtual void DoExecuteStatement(const std::string& aStatement) = 0;
    virtual void DoAttachDatabaseHandle(const std::string& /*aName*/, void* /*aHandle*/) {}
    virtual void DoAttachTransactionHandle(void* /*aHandle*/) {}
    // An override that does not call this version also drops the AfterStatement event.
    virtual void DoAfterStatement(const std::string& aStatement, bool& aSucces);
    virtual void DoPrepareConnect() {}
    // Counterpart of DoPrepareConnect. It runs after a failed connect, after a disconnect, and
    // when Disconnect finds no connection, so it must bear repeated calls.
    virtual void DoUnPrepareConnect() {}

    // Used in pairs with AutoEndTransaction around one statement; the decision made here is kept
    // in fTransactionWasStarted.
    void AutoStartTransaction();
    void AutoEndTransaction(bool aSuccess);
    void RequireParameter(const std::string& aName);
    //! The engine's own teardown; subclasses call it from their destructor while
    //! their back end still exists.
    void Shutdown();

    static std::string WithTrailingSlash(const std::string& aValue);

    TcDBScripter_ShowPlan fShowPlan = TcDBScripter_ShowPlan::spOff;
    bool fShowBlobs = false;
    bool fReplaceParameters = true;
    std::string fDatabaseRootDir, fDatabaseFileName, fServerName, fScriptDir, fUserName, fPassword, fRole;
    bool fConnected = false;
    bool fTransactionStarted = false;
    // True means that the running statement must leave the transaction open. AutoStartTransaction
    // sets it and AutoEndTransaction reads it.
    bool fTransactionWasStarted = false;
    // When a subclass sets this, both automatic transaction methods do nothing and the subclass
    // looks after transactions itself.
    bool fDoNotStartTransaction = false;
    // Must match fStatementSeparator; SetStatementSeparator writes both together.
    int fStatementSeparatorLength = 1;
    std::string fStatementSeparator = ";";
    bool fSuppressExceptions = false;
    bool fShowEcho = false;
    bool fShowRecordHeader = true;
    // Starts at -1, a value that no real record count can have.
    int fWarnOnRecordsReturned = -1;
    int fRowsAffected = 0;
    bool fTimeDisplay = true;
    bool fShowStats = false;
    double fStatementStarted = 0;
    double fStatementElapsed = 0;
    TcDBScripter_StartTransactionMode fStartTransactionMode = TcDBScripter_StartTransactionMode::stmExplicit;
    TcDBScripter_TransactionIsolationLevel fTransactionIsolationLevel =
        TcDBScripter_TransactionIsolationLevel::tiSnapshot;
    TcDBScripter_TransactionAccessMode fTransactionAccessMode =
        TcDBScripter_TransactionAccessMode::taReadWrite;
    TcDBScripter_TransactionLockingMode fTransactionLockingMode =
        TcDBScripter_TransactionLockingMode::tlNoWait;
    // The two flags mark handles owned by the host, which the engine must not close or roll back
    // during teardown.
    bool fExternalDBHandle = false;
    bool fExternalTAHandle = false;
    // These describe the latest statement only; ExecuteStatement empties them before each one, so
    // a nested script overwrites them.
    std::string fLastPlan, fLastStatement, fLastOutput, fLastStats;
    int fLastRecordCount = 0;
    bool fLastStatementFailed = false;
    // Above zero while statements run internally, without before and after events.
    int fExecuteInternalCount = 0;
    bool fAutoCommitDDL = true;
    std::string fDateFormat = "dd-mm-yyyy";
    // In these patterns nn stands for minutes, since mm is the month in the date part.
    std::string fTimeFormat = "hh:nn:ss";
    std::string fDateTimeFormat = "dd-mm-yyyy hh:nn";
    bool fExecuteOnlySingleStatements = false;
    bool fShowRecordCount = false;
    bool fSuppressOutput = false;
    // Created in the constructor and kept for the engine's whole life, so the getters can return
    // references without a null test.
    std::unique_ptr<TcPreparsedStatements> fPreparsedStatements;
    std::unique_ptr<TcValueStringlist> fParameters;
    int fNumberOfChecksFailed = 0;
    int fCurrentStatementPosition = 0;
    int fScriptNestingLevel = 0;
    // Makes Shutdown run once, so each destructor in a chain of subclasses may call it.
    bool fShutDown = false;
};

//! Registers the client commands every engine has, in their fixed order.
void RegisterBaseCommands(TcPreparsedStatements& aTable);

} // namespace vor
