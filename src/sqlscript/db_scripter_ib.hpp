// src/sqlscript/db_scripter_ib.hpp
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firebird/fb_client.hpp"
#include "sqlscript/db_base_scripter.hpp"
#include "sqlscript/ddl_extract.hpp"
#include "sqlscript/output_sqlda.hpp"

namespace vor {

class TcDDLExtract;

//! Asks the user whether to go on fetching (caption, question); true for Yes.
//! It takes the place of the owner window's message box of a desktop host.
using TcDBScripter_ConfirmEvent =
    std::function<bool(const std::string& aCaption, const std::string& aQuestion)>;

//! TcDBScripter_IB is the script engine bound to a Firebird server or the
//! embedded engine: it loads the client library, opens and creates databases,
//! runs transactions with the configured options, executes each statement by
//! its statement type with the matching message, plan and statistics, and
//! keeps the result rows for the output.
class TcDBScripter_IB : public TcDBBaseScripter {
public:
    TcDBScripter_IB();
    ~TcDBScripter_IB() override;

    void CreateDatabase();
    //! Creates with the given page size (0: the server's default) and default
    //! character set of the database (empty: the server's default).
    void CreateDatabase(int aPageSize, const std::string& aDefaultCharacterSet);
    void CreateDatabase(const ib::TcIBParams& aParams);
    void DropDatabase();

    //! Loads a client library unless one is loaded: Firebird first when asked,
    //! InterBase as fallback when asked; raises when nothing could be loaded.
    void InitClientLibrary(bool aTryFirebird, bool aTryInterBase);
    //! The file name of the loaded client library, empty when none is loaded.
    std::string ClientLibraryName() const;

    //! The DDL extraction bound to this connection; starts a transaction when
    //! none is open (it stays open).
    std::unique_ptr<TcDDLExtract> GetExtractInstance();
    void FreeExtractInstance(std::unique_ptr<TcDDLExtract> aExtract) { aExtract.reset(); }

    //! Account maintenance of the security database through the server's
    //! security service, logged in with the engine's user name and password,
    //! over TCP to `ServerName` (and `Port`) when one is set, else locally. A
    //! failure goes to `LastOutput` when `SuppressExceptions` is set, else it
    //! is raised. Modifying keeps the user's names and changes the password.
    void AddUserToSecurityDatabase(const std::string& aUserName, const std::string& aPassword);
    void DeleteUserFromSecurityDatabase(const std::string& aUserName);
    void ModifyUserInSecurityDatabase(const std::string& aUserName, const std::string& aPassword);

    //! Runs a catalogue query as an internal execution, with trimmed text;
    //! aValues are bound to its "?" parameters in order.
    void ExecuteInternalQuery(const std::string& aSQL, std::vector<std::string> aValues = {});

    TcDBScripter_IBView& View();
    TcOutputSQLDA& OutputSQLDA() { return *fOutputSQLDA; }
    ib::TcIBDatabase* NativeDatabase() const { return fDB.get(); }
    ib::TcIBTransaction* NativeTransaction() const { return fTA.get(); }

    //! The record-count question; unset, the question is never asked.
    TcDBScripter_ConfirmEvent Owner;

    bool ForcedWrite() const { return fForcedWrite; }
    void SetForcedWrite(bool aValue) {
        fForcedWrite = aValue;
        fSetForcedWrite = true;
    }
    int SQLDialect() const { return fSQLDialect; }
    void SetSQLDialect(int aValue) { fSQLDialect = aValue; }
    bool TrimCharFields() const { return fTrimCharFields; }
    void SetTrimCharFields(bool aValue) { fTrimCharFields = aValue; }
    const std::string& CharacterSet() const { return fCharacterSet; }
    void SetCharacterSet(const std::string& aValue) { fCharacterSet = aValue; }
    int PageSize() const { return fPageSize; }
    void SetPageSize(int aValue) { fPageSize = aValue; }
    int Port() const { return fPort; }
    void SetPort(int aValue) { fPort = aValue; }
    bool SuppressOrv_Tables() const { return fSuppressOrv_Tables; }
    void SetSuppressOrv_Tables(bool aValue) { fSuppressOrv_Tables = aValue; }

    void SetDatabaseFileName(const std::string& aValue) override;
    std::string DatabaseName() const override;

    //! Where the DoNotStartTransaction flag of a create lives for the duration.
    void SetDoNotStartTransaction(bool aValue) { fDoNotStartTransaction = aValue; }

protected:
    void DoConnect() override;
    void DoDisconnect() override;
    void DoCommit() override;
    void DoStartTransaction() override;
    void DoRollback() override;
    void DoClearOutput() override;
    void DoExecuteStatement(const std::string& aStatement) override;
    void DoAttachDatabaseHandle(const std::string& aName, void* aHandle) override;
    void DoAttachTransactionHandle(void* aHandle) override;
    void DoPrepareConnect() override;
    void DoUnPrepareConnect() override;

    //! Fetches the rows of the statement into the result store, with the
    //! record-count question; one row at most for an executed procedure.
    void FetchRecords(ib::TcIBStatement& aStatement, bool aSingleRow);

    std::unique_ptr<ib::TcIBLibrary> fLib;
    std::unique_ptr<ib::TcIBDatabase> fDB;
    std::unique_ptr<ib::TcIBTransaction> fTA;
    ib::TcIBParams fDBParams;
    std::unique_ptr<TcDBScripter_IBView> fView;
    std::unique_ptr<TcOutputSQLDA> fOutputSQLDA;
    int fPort = 0;
    bool fForcedWrite = false;
    bool fSetForcedWrite = false;
    bool fTrimCharFields = true;
    std::string fCharacterSet;
    int fPageSize = 0;
    bool fSuppressOrv_Tables = false;
    int fSQLDialect = 3;
    int fRecordCount = 0;
    //! The values of the internal query about to run.
    std::vector<std::string> fInternalQueryValues;
};

//! Registers the commands of the Firebird scripter after the base set.
void RegisterIBCommands(TcPreparsedStatements& aTable);
//! Registers the catalogue commands (DESCRIBE, SHOW, GET).
void RegisterCatalogueCommands(TcPreparsedStatements& aTable);

} // namespace vor
