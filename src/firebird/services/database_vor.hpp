// The platform's services on a Firebird database (`IDatabase_Vor`): the
// dataset connection to use, which errors to log and which mean a lost
// connection, statement monitoring, users of the security database, backup,
// the translation of server errors into messages for the user in the
// session's language, and running SQL scripts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/class_override.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/fb_services.hpp"

namespace vor {

//! The session language: Dutch or English texts.
enum TLanguage : uint8_t { lNL, lEN };

//! What the user was doing when a data-set error arose.
enum TDatabaseUpdateKind : uint8_t { dukUnknown, dukModify, dukInsert, dukDelete };

//! The metadata the error translation reads (the session's cache database):
//! which columns an index covers, what a foreign key links, and the names of
//! tables and columns by ID.
class IDatabaseErrorMetadata {
public:
    struct TForeignKey {
        int64_t BaseTableID = -1;
        int64_t BaseColumnID = -1;
        int64_t RefTableID = -1;
        int64_t RefColumnID = -1;
    };
    virtual ~IDatabaseErrorMetadata() = default;
    //! The column IDs of the index named aIndexName, in index order; false
    //! when the index is unknown.
    virtual bool FindIndexColumns(const std::string& aIndexName, std::vector<int64_t>& aColumnIDs) = 0;
    virtual bool FindForeignKey(const std::string& aConstraintName, TForeignKey& aForeignKey) = 0;
    virtual bool FindTableName(int64_t aTableID, std::string& aName) = 0;
    virtual bool FindColumnName(int64_t aColumnID, std::string& aName) = 0;
};

//! The metadataset an error arose in: its main table and columns.
class IErrorDataset {
public:
    virtual ~IErrorDataset() = default;
    //! The main table's Name; empty without main table.
    virtual std::string MainTableName() const = 0;
    //! The dataset's column with that ID: its Name and whether it is visible.
    virtual bool FindColumn(int64_t aColumnID, std::string& aName, bool& aVisible) const = 0;
    //! Focuses the column and raises aMessage as a user error.
    [[noreturn]] virtual void FieldError(int64_t aColumnID, const std::string& aMessage) = 0;
};

//! What the database services need of the session that uses them.
class IDatabaseVorSession {
public:
    virtual ~IDatabaseVorSession() = default;
    virtual TLanguage Language() const = 0;
    //! The cache database's view for error texts; null without one.
    virtual IDatabaseErrorMetadata* ErrorMetadata() = 0;
    //! The URL of the database the session works on ("host:path" or a path).
    virtual std::string ActiveDatabaseURL() const = 0;
    //! The logged-in user's login name.
    virtual std::string CurrentUserName() const = 0;
};

//! Runs an SQL script on a connection (the SQL scripter implements it).
class ISQLScriptRunner {
public:
    virtual ~ISQLScriptRunner() = default;
    //! Runs every statement of aScript on the attachment of aDatabase under
    //! the connection name aName; errors pass to the caller.
    virtual void ExecuteScript(TcDatabase& aDatabase, const std::string& aName,
                               const std::string& aScript) = 0;
};
//! Installs the script runner (not owned; nullptr removes it). The SQL
//! scripter's library offers the real one (`RegisterSQLScriptRunner`); without
//! a runner `ExecuteSQLScript` raises a developer error saying so.
void SetSQLScriptRunner(ISQLScriptRunner* aRunner) noexcept;

//! Receives monitored statement lines with their time: per statement
//! "<query>: [Prepare] <SQL>" (and its plan), "<query>: [Execute] <SQL>" with
//! one line "  <NAME> = <value>" per parameter, "<query>: [Fetch] <SQL>" per
//! row, "<query>: [Error] <message>", and "<transaction>: [Commit]" and the
//! like. Values of password parameters and password literals of the
//! statement text are shown as "*****".
using TDatabase_Vor_SQLMonitorEvent = std::function<void(const std::string& aText, TDateTime aTime)>;

//! aSQL with the literal after every PASSWORD keyword shown as "*****"
//! ("CREATE USER U PASSWORD '*****'"), for monitor lines.
std::string HidePasswordLiterals(const std::string& aSQL);

//! The trace flags of a connection's statement monitor.
struct TcSQLTraceFlags {
    bool Prepare = false, Execute = false, Fetch = false, Error = false, Statement = false;
    bool Connect = false, Transaction = false, Blob = false, Service = false, Misc = false;
};

class IDatabase_Vor {
public:
    virtual ~IDatabase_Vor() = default;
    virtual std::string DatasetConnectionName() = 0;
    //! False for errors that are expected and shown to the user (a lock conflict).
    virtual bool LogException(const std::exception& aException) = 0;
    virtual bool DatabaseConnectionLostException(const std::exception& aException) = 0;
    virtual void SQLMonitoring(bool aEnabled, TDatabase_Vor_SQLMonitorEvent aEvent, bool aLogTransaction,
                               bool aLogFetch, bool aLogExecute, bool aLogPrepare) = 0;
    virtual void CreateOrModifyUser(const std::string& aLoginName, const std::string& aPassword,
                                    const std::string& aAdminUserName, const std::string& aAdminPassword) = 0;
    virtual void DeleteUser(const std::string& aLoginName, const std::string& aAdminUserName,
                            const std::string& aAdminPassword) = 0;
    virtual void ChangeCurrentUserPassword(const std::string& aCurrentPassword,
                                           const std::string& aNewPassword) = 0;
    //! Answers the file written; empty when the login it asked for was cancelled.
    virtual std::string BackupDatabase(const std::string& aBackupFileName, int aNrOfBackupFilesToKeep,
                                       const std::string& aUserName, const std::string& aPassword,
                                       const TServiceLogCallback& aLogCallback) = 0;
    virtual void SessionInitialize(IDatabaseVorSession* aSession) = 0;
    virtual void SessionFinalize() = 0;
    //! Raises the user's message for a known server error; returns when the
    //! error is not translated and the caller's handling goes on (called with
    //! a dataset or an update kind), or raises the default developer error.
    virtual void HandleDatabaseError(const EDatabaseError& aError, IErrorDataset* aMDS,
                                     TDatabaseUpdateKind aUpdateKind) = 0;
    virtual void ExecuteSQLScript(const std::string& aScript) = 0;
    virtual std::string ReportBuilderSessionType() = 0;
};

//! The translation itself, usable without a database object: raises the
//! user error for aError in aLanguage, or returns false when the error is
//! not one it translates (or a row it needs is missing from aMetadata).
bool TranslateDatabaseError(const EDatabaseError& aError, TLanguage aLanguage,
                            IDatabaseErrorMetadata* aMetadata, IErrorDataset* aMDS,
                            TDatabaseUpdateKind aUpdateKind);

//! Error metadata read from the database's own system tables (RDB$): index
//! columns of constraints and unique indexes, foreign keys, and table and
//! column names (the identifiers). Used where no cache database exists.
class TcFbSystemTableErrorMetadata : public IDatabaseErrorMetadata {
public:
    explicit TcFbSystemTableErrorMetadata(TcDatabase& aDatabase) : fDatabase(aDatabase) {}
    bool FindIndexColumns(const std::string& aIndexName, std::vector<int64_t>& aColumnIDs) override;
    bool FindForeignKey(const std::string& aConstraintName, TForeignKey& aForeignKey) override;
    bool FindTableName(int64_t aTableID, std::string& aName) override;
    bool FindColumnName(int64_t aColumnID, std::string& aName) override;

private:
    int64_t TableID(const std::string& aTable);
    int64_t ColumnID(const std::string& aTable, const std::string& aColumn);
    //! Table and first column of the index behind a constraint or index name.
    bool IndexColumns(const std::string& aName, std::string& aTable, std::vector<std::string>& aColumns);

    TcDatabase& fDatabase;
    std::vector<std::string> fTables;
    std::vector<std::pair<std::string, std::string>> fColumns;
};

class TcSQLMonitor;

//! The application database of the desktop client and the web server.
class TcDatabase_IBX_Vor : public TcDatabase_IBX, public IDatabase_Vor {
public:
    static std::unique_ptr<TcDatabase> CreateDatabaseObject();
    static TcDatabaseClass Class() noexcept { return &CreateDatabaseObject; }
    ~TcDatabase_IBX_Vor() override;

    void HandleDatabaseError(const EDatabaseError& aError) override;

    std::string DatasetConnectionName() override { return "TcIBXDatasetConnection"; }
    bool LogException(const std::exception& aException) override;
    bool DatabaseConnectionLostException(const std::exception& aException) override;
    void SQLMonitoring(bool aEnabled, TDatabase_Vor_SQLMonitorEvent aEvent, bool aLogTransaction,
                       bool aLogFetch, bool aLogExecute, bool aLogPrepare) override;
    void CreateOrModifyUser(const std::string& aLoginName, const std::string& aPassword,
                            const std::string& aAdminUserName, const std::string& aAdminPassword) override;
    void DeleteUser(const std::string& aLoginName, const std::string& aAdminUserName,
                    const std::string& aAdminPassword) override;
    void ChangeCurrentUserPassword(const std::string& aCurrentPassword,
                                   const std::string& aNewPassword) override;
    std::string BackupDatabase(const std::string& aBackupFileName, int aNrOfBackupFilesToKeep,
                               const std::string& aUserName, const std::string& aPassword,
                               const TServiceLogCallback& aLogCallback) override;
    void SessionInitialize(IDatabaseVorSession* aSession) override { fSession = aSession; }
    void SessionFinalize() override { fSession = nullptr; }
    void HandleDatabaseError(const EDatabaseError& aError, IErrorDataset* aMDS,
                             TDatabaseUpdateKind aUpdateKind) override;
    void ExecuteSQLScript(const std::string& aScript) override;
    std::string ReportBuilderSessionType() override { return {}; }

    //! The monitor's state (for the program's own display of it).
    bool SQLMonitorActive() const noexcept { return fSQLMonitor != nullptr; }
    const TcSQLTraceFlags& TraceFlags() const noexcept { return fTraceFlags; }
    bool HasSQLMonitorEvent() const noexcept { return static_cast<bool>(fSQLMonitorEvent); }

protected:
    //! Out of line, so that a program's subclass needs no view of the monitor.
    TcDatabase_IBX_Vor();
    friend class TcDatabase;
    //! Transactions whose data sets are `TcIBQuery_Vor`.
    std::unique_ptr<TcTransaction> NewTransaction() override;

private:
    //! The server of the session's database for the services ("" embedded).
    std::string SessionServer(std::string* aPath = nullptr) const;

    friend class TcSQLMonitor;
    IDatabaseVorSession* fSession = nullptr;
    //! Writes the monitored lines of this connection; exists while monitoring is on.
    std::unique_ptr<TcSQLMonitor> fSQLMonitor;
    TDatabase_Vor_SQLMonitorEvent fSQLMonitorEvent;
    TcSQLTraceFlags fTraceFlags;
};

//! The class of the session's application database. No class is installed
//! until a program's start-up does so; `RegisterDatabaseVor` installs
//! `TcDatabase_IBX_Vor` unless a class derived from it is installed already,
//! so the most derived class wins whatever the order of the calls.
extern TcClassOverride<TcDatabase> gDatabaseVorClass;
//! A new object of the class in `gDatabaseVorClass` (nullptr while none is
//! installed): the class reference a session creates its database from.
std::unique_ptr<TcDatabase> CreateDatabaseVorObject();

//! Registers the platform's Firebird database class (`gDatabaseVorClass`),
//! its dataset connection and its data-set layer (called from each
//! program's start-up function; idempotent).
void RegisterDatabaseVor();

} // namespace vor
