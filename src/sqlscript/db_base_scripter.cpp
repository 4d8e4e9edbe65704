// src/sqlscript/db_base_scripter.cpp
#include "sqlscript/db_base_scripter.hpp"

#include "core/exceptions.hpp"
#include "db/sql_split.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

// Runs scripts against a database that a subclass reaches. Execute splits the text at the
// terminator and passes each part to ExecuteStatement, which lets the host see it, fills in
// parameters, tries the client commands and only then sends it to the database inside an automatic
// transaction. The connection and transaction methods wrap the virtual Do... operations and keep
// the flags for connected, started and host-owned handles in step with them. Those flags decide
// later what may be ended or closed, so they change only at the points shown here.
TScripterLanguage ScripterLanguage = TScripterLanguage::slDutch;

TcDBBaseScripter::TcDBBaseScripter()
    : fPreparsedStatements(std::make_unique<TcPreparsedStatements>()),
      fParameters(std::make_unique<TcValueStringlist>()) {
    RegisterBaseCommands(*fPreparsedStatements);
    SetStatementSeparator(";");
    // SetStatementSeparator turns this flag off when the separator changes, so it is set after
    // that call.
    fReplaceParameters = true;
}

TcDBBaseScripter::~TcDBBaseScripter() = default;

// Calls virtual operations, some of them pure in this class, so it has to run from a subclass
// destructor: by the time the base destructor runs, the overrides are gone.
void TcDBBaseScripter::Shutdown() {
    if (fShutDown) {
        return;
    }
    // Set before the work starts, so a second call, even one made by an event handler during the
    // teardown, returns at once.
    fShutDown = true;
    try {
        // Rolling back comes first because the host can refuse Disconnect through
        // OnBeforeDisconnect, and the engine's own transaction should be ended even then. A
        // transaction of the host is left alone.
        if (fTransactionStarted && !fExternalTAHandle) {
            Rollback();
        }
        Disconnect();
    } catch (...) {
        // a destructor must not throw; the connection is gone either way
    }
}

std::string TcDBBaseScripter::WithTrailingSlash(const std::string& aValue) {
    // An empty value stays empty, otherwise "no directory" would turn into the root "/". For
    // example "data" becomes "data/", while "data/" is unchanged.
    if (!aValue.empty() && aValue.back() != '/') {
        return aValue + "/";
    }
    return aValue;
}

void TcDBBaseScripter::SetStatementSeparator(const std::string& aValue) {
    // Setting the same separator again changes nothing, so parameter replacement also keeps its
    // setting.
    if (aValue == fStatementSeparator) {
        return;
    }
    // A terminator that opens quoted text or a comment could never be found
    // again: the rest of the script would silently become part of it.
    const std::string head = TrimLeft(aValue);
    const bool opensQuoteOrComment =
        !head.empty() && (head[0] == '\'' || head[0] == '"' || head.starts_with("--") ||
                          head.starts_with("/*") || head.starts_with("//"));
    // what a comment leaves of a script is no terminator either: words with blanks between them
    const bool blankInside = Trim(aValue).find_first_of(" \t\r\n") != std::string::npos;
    // The tests use the trimmed text: "^" and " ^ " pass, while "a b", "--x" and a blank value are
    // refused. The old separator stays in force after a refusal.
    if (Trim(aValue).empty() || opensQuoteOrComment || blankInside) {
        throw Exception(ScripterText("Not a valid separator.", "Geen geldig scheidingteken."));
    }
    // The value is stored as given, including blanks around it, and the length is counted in bytes
    // of that same text.
    fStatementSeparator = aValue;
    fStatementSeparatorLength = static_cast<int>(aValue.size());
    fReplaceParameters = false;
}

// A path is absolute when it starts at the root; names of the form
// "server:path" are left to the server part of the name.
static bool IsAbsolutePath(const std::string& aName) {
    return !aName.empty() && aName[0] == '/';
}

void TcDBBaseScripter::SetDatabaseFileName(const std::string& aValue) {
    // An absolute path is tested first, so a colon inside it is never taken for a server prefix,
    // and an earlier server name is dropped.
    if (IsAbsolutePath(aValue)) {
        fDatabaseFileName = aValue;
        fServerName.clear();
        return;
    }
    // The first colon splits the name: "srv:/data/a.fdb" gives server "srv" and file
    // "/data/a.fdb". Further colons stay in the file part.
    const size_t colon = aValue.find(':');
    if (colon == std::string::npos) {
        fServerName.clear();
        fDatabaseFileName = aValue;
    } else {
        fServerName = aValue.substr(0, colon);
        fDatabaseFileName = aValue.substr(colon + 1);
    }
}

std::string TcDBBaseScripter::DatabaseFileName() const {
    // Only a relative name without a colon gets the root directory in front: root "/data/" and
    // "a.fdb" give "/data/a.fdb". The root carries its own trailing slash, so nothing is added
    // between them.
    if (IsAbsolutePath(fDatabaseFileName) || fDatabaseFileName.find(':') != std::string::npos) {
        return fDatabaseFileName;
    }
    return fDatabaseRootDir + fDatabaseFileName;
}

std::string TcDBBaseScripter::DatabaseName() const {
    if (!fServerName.empty()) {
        return fServerName + ":" + DatabaseFileName();
    }
    return DatabaseFileName();
}

std::string TcDBBaseScripter::GetTransactionDescription() const {
    // The parts come in the order access, locking, isolation. The default settings give "read
    // write no wait snapshot".
    std::string result = fTransactionAccessMode == TcDBScripter_TransactionAccessMode::taReadWrite
                             ? "read write"
                             : "read only";
    result += fTransactionLockingMode == TcDBScripter_TransactionLockingMode::tlWait ? " wait" : " no wait";
    switch (fTransactionIsolationLevel) {
    case TcDBScripter_TransactionIsolationLevel::tiSnapshot:
        result += " snapshot";
        break;
    case TcDBScripter_TransactionIsolationLevel::tiReadCommittedRecVersion:
        result += " read committed record version";
        break;
    case TcDBScripter_TransactionIsolationLevel::tiReadCommittedNoRecVersion:
        result += " read committed no record version";
        break;
    }
    return result;
}

void TcDBBaseScripter::StripErrorPrefixes(std::string& aMessage) {
    // Repeats for prefixes that follow each other directly: "[X][Y]text" becomes "text". A bracket
    // that is never closed is taken as part of the message and stays.
    while (!aMessage.empty() && aMessage[0] == '[') {
        const size_t close = aMessage.find(']');
        if (close == std::string::npos) {
            return;
        }
        aMessage.erase(0, close + 1);
    }
}

// ---------------------------------------------------------------------------
// Connection and transactions

void TcDBBaseScripter::Connect() {
    if (fConnected) {
        return;
    }
    fExternalDBHandle = false;
    try {
        DoPrepareConnect();
        DoConnect();
        // Set before the event, so that the handler already finds the engine connected.
        fConnected = true;
        if (OnConnected) {
            OnConnected(*this, DatabaseName());
        }
    } catch (Exception& e) {
        fConnected = false;
        DoUnPrepareConnect();
        // With errors suppressed the call returns normally; a caller learns of the failure from
        // Connected() and finds the message in LastOutput().
        if (!fSuppressExceptions) {
            throw;
        }
        std::string message = e.Message();
        StripErrorPrefixes(message);
        fLastOutput = message;
    }
}

void TcDBBaseScripter::Disconnect() {
    if (!fConnected) {
        // DoUnPrepareConnect also runs without a connection, so a back end must accept it when
        // there is nothing to undo.
        DoUnPrepareConnect();
        fTransactionStarted = false;
        return;
    }
    bool abort = false;
    if (OnBeforeDisconnect) {
        OnBeforeDisconnect(*this, abort);
    }
    // The host can refuse. Connection and transaction then stay as they were, and a caller can see
    // this only through Connected().
    if (abort) {
        return;
    }
    // An error does not stop the teardown. The first one is kept and thrown again at the end, when
    // flags and back end are already reset.
    std::exception_ptr error;
    try {
        if (fTransactionStarted && !fExternalTAHandle) {
            Rollback();
        }
    } catch (...) {
        error = std::current_exception();
    }
    try {
        // A connection handed in by the host is only forgotten, not closed, because the host still
        // owns it.
        if (!fExternalDBHandle) {
            DoDisconnect();
        }
    } catch (...) {
        if (!error) {
            error = std::current_exception();
        }
    }
    // The flags are cleared before OnDisconnected, so the handler sees a disconnected engine even
    // when the rollback or the disconnect failed.
    fConnected = false;
    fExternalDBHandle = false;
    fExternalTAHandle = false;
    if (OnDisconnected) {
        OnDisconnected(*this);
    }
    DoUnPrepareConnect();
    fTransactionStarted = false;
    if (error) {
        std::rethrow_exception(error);
    }
}

void TcDBBaseScripter::SetConnected(bool aValue) {
    // Does nothing when the state already matches. A suppressed connect error or a refusal by the
    // host can leave the state different from aValue.
    if (aValue != fConnected) {
        aValue ? Connect() : Disconnect();
    }
}

void TcDBBaseScripter::SetExternalDBHandle(const std::string& aName, void* aHandle) {
    if (fConnected) {
        Disconnect();
    }
    DoAttachDatabaseHandle(aName, aHandle);
    // Set after Disconnect, which clears this flag. It later keeps Disconnect from closing the
    // host's connection.
    fExternalDBHandle = true;
    fConnected = true;
}

void TcDBBaseScripter::SetExternalTAHandle(void* aHandle) {
    if (!fConnected) {
        throw Exception("Cannot assign an external transaction because the engine is not connected.");
    }
    // Taking over a handle while a transaction is active would lose track of that one, so it must
    // be committed or rolled back first.
    if (fTransactionStarted) {
        throw Exception("Cannot assign an external transaction because the transaction is active.");
    }
    DoAttachTransactionHandle(aHandle);
    // Marks the transaction as the host's: Disconnect and Shutdown will not roll it back, but an
    // explicit Commit or Rollback still ends it.
    fExternalTAHandle = true;
    fTransactionStarted = true;
}

void TcDBBaseScripter::StartTransaction() {
    if (!fConnected) {
        RaiseUserError("Not connected.");
    }
    // Transactions do not nest: a second start simply keeps the one that is running.
    if (fTransactionStarted) {
        return;
    }
    DoStartTransaction();
    fTransactionStarted = true;
}

void TcDBBaseScripter::Commit() {
    if (!fTransactionStarted) {
        return;
    }
    // The flag is cleared only after DoCommit succeeds. If it throws, the transaction still counts
    // as active, so a Rollback that follows reaches the database.
    DoCommit();
    fTransactionStarted = false;
    fExternalTAHandle = false;
}

void TcDBBaseScripter::Rollback() {
    if (!fTransactionStarted) {
        return;
    }
    DoRollback();
    fTransactionStarted = false;
    fExternalTAHandle = false;
}

void TcDBBaseScripter::AutoStartTransaction() {
    if (fDoNotStartTransaction) {
        return;
    }
    // In explicit mode a statement that finds no open transaction gets one of its own, which
    // AutoEndTransaction ends right after it. One that was already open is remembered here and
    // left open.
    if (fStartTransactionMode == TcDBScripter_StartTransactionMode::stmExplicit) {
        fTransactionWasStarted = fTransactionStarted;
        if (!fTransactionStarted) {
            StartTransaction();
        }
    } else {
        if (!fTransactionStarted) {
            StartTransaction();
        }
        // In implicit mode the flag is set even when the transaction was started just now, so
        // AutoEndTransaction leaves it open for the statements that follow.
        fTransactionWasStarted = true;
    }
}

void TcDBBaseScripter::AutoEndTransaction(bool aSuccess) {
    if (fDoNotStartTransaction || fTransactionWasStarted) {
        return;
    }
    aSuccess ? Commit() : Rollback();
}

// ---------------------------------------------------------------------------
// Parameters

namespace {

bool IsNameChar(char c) {
    // Bytes from 0x80 up count as name characters, so a letter of several UTF-8 bytes does not cut
    // a name short. The cast is needed because char may be signed.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

//! Walks a statement and calls aOnName(colonIndex, nameLength) for every colon
//! followed by a name outside quotes and comments.
template <typename F> void ForEachParameter(const std::string& aText, F&& aOnName) {
    size_t i = 0;
    const size_t n = aText.size();
    while (i < n) {
        const char c = aText[i];
        // A doubled quote needs no special case: 'it''s' is read as two literals side by side and
        // ends at the same place. An unclosed quote runs to the end of the text.
        if (c == '\'' || c == '"') {
            const size_t close = aText.find(c, i + 1);
            i = close == std::string::npos ? n : close + 1;
        } else if (i + 2 < n &&
                   OpensAlternativeQuote(i > 0 ? aText[i - 1] : ' ', c, aText[i + 1], aText[i + 2])) {
            // The body of such a literal may hold plain quotes, so it ends only at the closing
            // character followed by a quote. The search starts after the three opening characters.
            const std::string closer{AlternativeQuoteCloser(aText[i + 2]), '\''};
            const size_t close = aText.find(closer, i + 3);
            i = close == std::string::npos ? n : close + 2;
        } else if (c == '/' && i + 1 < n && aText[i + 1] == '*') {
            const size_t close = aText.find("*/", i + 2);
            i = close == std::string::npos ? n : close + 2;
        } else if ((c == '-' && i + 1 < n && aText[i + 1] == '-') ||
                   (c == '/' && i + 1 < n && aText[i + 1] == '/')) {
            const size_t eol = aText.find_first_of("\r\n", i + 2);
            i = eol == std::string::npos ? n : eol;
        } else if (c == ':') {
            size_t e = i + 1;
            while (e < n && IsNameChar(aText[e])) {
                ++e;
            }
            // A colon without a name behind it, as in ":=", is passed over and not reported.
            if (e > i + 1) {
                aOnName(i, e - i - 1);
            }
            i = e;
        } else {
            ++i;
        }
    }
}

//! A value typed between quotes stands for a literal: quotes of its own kind
//! inside it are doubled so that it stays one literal in the statement.
std::string QuoteInnerQuotes(const std::string& aValue) {
    // A lone quote is both first and last character, so the length test must exclude it. Values
    // without matching outer quotes are returned unchanged.
    if (aValue.size() < 2 || (aValue.front() != '\'' && aValue.front() != '"') ||
        aValue.back() != aValue.front()) {
        return aValue;
    }
    const char q = aValue.front();
    std::string result(1, q);
    // Copies the inside without the outer quotes and doubles each quote of that kind: 'O'Brien'
    // becomes 'O''Brien'.
    for (size_t k = 1; k + 1 < aValue.size(); ++k) {
        result += aValue[k];
        if (aValue[k] == q) {
            result += q;
        }
    }
    result += q;
    return result;
}

} // namespace

void TcDBBaseScripter::RequireParameter(const std::string& aName) {
    if (fParameters->HasName(aName) || !OnParameterRequired) {
        return;
    }
    std::string value;
    OnParameterRequired(*this, aName, value);
    // An empty answer stores nothing, so the name stays in the statement as it was. A stored
    // answer also serves later statements without asking again.
    if (!value.empty()) {
        fParameters->SetValue(aName, QuoteInnerQuotes(value));
    }
}

std::string TcDBBaseScripter::ReplaceStatementParameters(const std::string& aStatement) {
    // The names are gathered first, so the host is asked for all of them before any text is
    // replaced.
    std::vector<std::string> names;
    ForEachParameter(aStatement, [&](size_t aColon, size_t aLength) {
        names.push_back(aStatement.substr(aColon + 1, aLength));
    });
    for (const auto& name : names) {
        RequireParameter(name);
    }
    if (fParameters->Count() == 0 || names.empty()) {
        return aStatement;
    }
    std::string result;
    result.reserve(aStatement.size());
    // Start of the source text not yet copied. With "x = :id" and id set to 5, the colon is at 4
    // and the length is 2: "x = " and "5" are written and copied becomes 7.
    size_t copied = 0;
    ForEachParameter(aStatement, [&](size_t aColon, size_t aLength) {
        const int32_t index = fParameters->IndexOf(std::string_view(aStatement).substr(aColon + 1, aLength));
        // An unknown name leaves copied where it is, so the name and its colon go along with the
        // next piece of text.
        if (index < 0) {
            return;
        }
        result.append(aStatement, copied, aColon - copied);
        // The walk runs over the original statement, so a colon inside an inserted value is not
        // taken for another parameter.
        result += fParameters->GetValueByIndex(index);
        copied = aColon + 1 + aLength;
    });
    result.append(aStatement, copied, std::string::npos);
    return result;
}

// ---------------------------------------------------------------------------
// Running scripts

void TcDBBaseScripter::Execute(const std::string& aStatement) {
    fNumberOfChecksFailed = 0;
    // In this mode the whole text is one statement, and a separator inside it does not split it.
    if (fExecuteOnlySingleStatements) {
        ExecuteStatement(aStatement);
    } else {
        try {
            SplitSQLStatements(aStatement, fStatementSeparator,
                               [this](const std::string& aPart, int aPosition) {
                                   // Stored before the statement runs, so the position is right
                                   // when the statement fails.
                                   fCurrentStatementPosition = aPosition;
                                   ExecuteStatement(aPart);
                               });
        } catch (const ESQLUnterminatedQuote& e) {
            // the refused text is the statement the error belongs to
            DoClearOutput();
            fLastStatement = e.Statement();
            fLastOutput.clear();
            fLastPlan.clear();
            fLastStats.clear();
            fLastRecordCount = 0;
            throw;
        }
    }
    fSuppressOutput = false;
}

void TcDBBaseScripter::DoAfterStatement(const std::string& aStatement, bool& aSucces) {
    if (!AfterStatement) return;
    // After a failure the handler may set aSucces to accept the error, and an exception of its own
    // goes on to the caller.
    if (!aSucces) {
        AfterStatement(*this, nullptr, aStatement, aSucces);
        return;
    }
    try {
        AfterStatement(*this, nullptr, aStatement, aSucces);
    } catch (...) {
        // an error of the host's handler does not undo a statement that ran
    }
}

void TcDBBaseScripter::ExecuteStatement(const std::string& aStatementIn) {
    if (aStatementIn.empty()) {
        return;
    }
    // Works on a copy because both the host's handler and parameter replacement may change the
    // text.
    std::string statement = aStatementIn;
    DoClearOutput();
    bool handled = false;
    // Statements run internally skip both the before and the after event.
    if (!ExecuteInternal() && BeforeStatement) {
        BeforeStatement(*this, statement, handled);
    }
    try {
        // Keeps the text after the host's changes but before parameters are filled in; the after
        // event gets the text with the values.
        fLastStatement = statement;
        fLastOutput.clear();
        fLastPlan.clear();
        fLastStats.clear();
        fLastRecordCount = 0;
        fLastStatementFailed = false;
        // A statement the host has handled runs nowhere here, but is still reported as a success
        // below.
        if (!handled) {
            if (fReplaceParameters) {
                statement = ReplaceStatementParameters(statement);
            }
            bool isCommand = false;
            std::string result;
            fPreparsedStatements->Execute(*this, statement, isCommand, result);
            if (isCommand) {
                // Written after the command returns, so it replaces whatever output a nested
                // script left behind.
                fLastOutput = result.empty() ? std::string(ScripterText("Done.", "Klaar.")) : result;
            } else {
                statement = StringReplace(statement, "$$NEWLINE$$", "\r\n");
                // Stays outside the inner try: when the start itself fails, there is no statement
                // transaction to roll back.
                AutoStartTransaction();
                try {
                    DoExecuteStatement(statement);
                    // The commit belongs to the try, so a failing commit is treated like a failing
                    // statement: rolled back, then reported or suppressed.
                    AutoEndTransaction(true);
                } catch (Exception& e) {
                    try {
                        AutoEndTransaction(false);
                    } catch (...) {
                        // the statement's own error is the one to report
                    }
                    std::string message = e.Message();
                    StripErrorPrefixes(message);
                    // The exception is caught by reference, so the plain throw below carries the
                    // cleaned message on.
                    e.SetMessage(message);
                    if (!fSuppressExceptions) {
                        throw;
                    }
                    fLastOutput = message;
                    // A suppressed error runs on to the success report below, so a handler has to
                    // look at LastStatementFailed() to tell the difference.
                    fLastStatementFailed = true;
                } catch (...) {
                    try {
                        AutoEndTransaction(false);
                    } catch (...) {
                        // the statement's own error is the one to report
                    }
                    throw;
                }
            }
        }
    } catch (...) {
        bool succes = false;
        if (!ExecuteInternal()) {
            DoAfterStatement(statement, succes);
        }
        // The handler accepted the error, so the script goes on with the next statement.
        if (succes) {
            return;
        }
        throw;
    }
    bool succes = true;
    if (!ExecuteInternal()) {
        DoAfterStatement(statement, succes);
    }
}

} // namespace vor
