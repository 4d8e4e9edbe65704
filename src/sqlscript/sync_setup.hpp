// The developer's set-up of the replication between a server database and
// client databases: a table takes part through its marker column Orv$Sync,
// three triggers that log every local insert, update and delete in
// Orv$SyncLocalChange (unless the row was written with a marker, which they
// reset), its generator registered for ID pools (Orv$SyncGenerator), and the
// columns left out (Orv$SyncExclusionColumn).
//
// The settings script names tables line by line:
//
//   TABLE                      set up without pooling or exclusions
//   TABLE: FULL, USEGENERATOR, EXCLUDE:COL1;COL2
//   TABLE: CUSTOM, ...         followed by DELETE:, INSERT: and UPDATE:
//                              sections, each up to its line "END!!"
//
// Statements are built first and run one by one afterwards; a statement that
// fails is listed ("// EXCEPTION", the message and the statement, each line
// commented) and the next one runs. Table and column names must be plain
// identifiers: they go into the statements as they stand.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vor {

class TcTransaction;

struct TcSyncTableSetup {
    std::string Table;
    bool UseGenerator = false;
    std::vector<std::string> Exclusions;
    //! Custom trigger bodies; empty ones use the default body.
    std::string DeleteBody, InsertBody, UpdateBody;
};

//! The default body of the trigger of an action ('D', 'I' or 'U').
std::string DefaultSyncTriggerBody(char aAction);
//! The tables of a settings script; raises the user errors "Unknown type
//! %s." (a section line that is no section) and "Unknown type in %s" (a line
//! whose items are neither empty, FULL nor CUSTOM), and "The settings script
//! ends inside the CUSTOM block of %s." for a block cut short.
std::vector<TcSyncTableSetup> ParseSyncSettingsScript(const std::string& aScript);

//! The user tables without (aSynced false) or with the field ORV$SYNC, by name.
std::vector<std::string> SyncTables(TcTransaction& aTA, bool aSynced);
//! The first column of the table's primary key; empty without one.
std::string PrimaryKeyColumn(TcTransaction& aTA, const std::string& aTable);

class TcSyncSetup {
public:
    //! aTA answers the generator and exclusion queries; aKeyColumn gives a
    //! table's key column.
    TcSyncSetup(TcTransaction& aTA, std::function<std::string(const std::string& aTable)> aKeyColumn)
        : fTA(aTA), fKeyColumn(std::move(aKeyColumn)) {}

    std::vector<std::string> SetupStatements(const TcSyncTableSetup& aSetup);
    std::vector<std::string> RemovalStatements(const std::string& aTable);
    //! Runs the statements with aExecute; a failure is listed in `Failures`
    //! after aCommit (the scripter's own transaction), and the rest runs.
    void Run(const std::vector<std::string>& aStatements,
             const std::function<void(const std::string&)>& aExecute, const std::function<void()>& aCommit);

    std::vector<std::string> Failures;

private:
    //! The ID of the table's Orv$SyncGenerator row; 0 without one.
    int32_t GeneratorRow(const std::string& aTable);
    void AddGeneratorDeletions(const std::string& aTable, std::vector<std::string>& aStatements);

    TcTransaction& fTA;
    std::function<std::string(const std::string&)> fKeyColumn;
};

} // namespace vor
