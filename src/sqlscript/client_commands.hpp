// src/sqlscript/client_commands.hpp
#pragma once

#include "sqlscript/preparsed_statement.hpp"

namespace vor {

//! Declares one client command class with its constructor and Execute.
#define VOR_CLIENT_COMMAND(Name, Base)                                                                       \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        Name();                                                                                              \
        void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string& aArgStr,                  \
                     std::string& aResultStr) override;                                                      \
    }

// Client commands are script statements that the engine carries out itself instead of sending them
// to the database. Each class pairs a constructor with an Execute that gets the engine, the
// arguments both as a list and as one string, and a result string to fill. ExecuteStatement offers
// every statement to the table of these commands first and shows the result as the last output, or
// a short done message when the result stays empty. The COMMIT and ROLLBACK variants at the end
// derive from the plain commands and share their Execute.
VOR_CLIENT_COMMAND(TpsConnect, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsDisConnect, TcPreparsedStatement);
//! SET TERM: its terminator stands on the command's own line.
class TpsSetTerm : public TcPreparsedStatement {
public:
    // This class is written out in full because the macro has no room for the extra CheckStatement
    // override.
    TpsSetTerm();
    // It is const and returns nothing, so it can refuse a statement only by throwing.
    void CheckStatement(const std::string& aStatement) const override;
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string& aArgStr,
                 std::string& aResultStr) override;
};
VOR_CLIENT_COMMAND(TpsCommit, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsStartTransaction, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsRollback, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetPlan, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetWaronOnRecordsReturned, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsScript, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetEcho, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetError, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsHelp, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsTimeDisplay, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsShowRecordCount, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSuppressOutput, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetStartTransaction, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetTransactionMode, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetTransaction, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetRootDir, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsReconnect, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsEcho, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsShowRecordHeader, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSleep, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetParameter, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetParameterReplace, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsSetAutoDDL, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsCheck, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsShowStats, TcPreparsedStatement);

//! COMMIT WORK (hidden) and COMMIT TRANSACTION do what COMMIT does.
class TpsCommitWork : public TpsCommit {
public:
    // Only the constructor differs; Execute is inherited, so a change to TpsCommit::Execute
    // changes this form too.
    TpsCommitWork();
};
class TpsCommitTransaction : public TpsCommit {
public:
    // The TpsCommit constructor runs first, so this one adjusts an object already set up as
    // COMMIT.
    TpsCommitTransaction();
};
//! ROLLBACK WORK (hidden) and ROLLBACK TRANSACTION do what ROLLBACK does.
class TpsRollbackwork : public TpsRollback {
public:
    // Execute comes from TpsRollback, as the COMMIT variants take theirs from TpsCommit.
    TpsRollbackwork();
};
class TpsRollbackTransaction : public TpsRollback {
public:
    TpsRollbackTransaction();
};

//! The text HELP gives for an argument (empty: the list of all commands).
std::string HelpText(const TcPreparsedStatements& aTable, const std::string& aArgument);

} // namespace vor
