/*
 * Turns the synchronisation settings of tables into the SQL that adds or removes a marker column,
 * three triggers and the rows that describe the table. A settings script is parsed into one setup
 * per table, and from a setup or a table name a list of statements is built. Building only reads
 * the database; changes happen when the list is handed to Run, which executes it through the
 * caller's function and collects failures. The statements depend on each other, so they must run
 * in the order of the list.
 */
#include "sqlscript/sync_setup.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {

const char* const cCRLF = "\r\n";

//! Every name that goes into a statement as it stands.
std::string CheckedName(const std::string& aName) {
    // The names are pasted into SQL text without quoting, so anything but a plain identifier is
    // refused. Upper case matches how the Firebird catalogue stores unquoted names.
    const std::string name = UpperCase(Trim(aName));
    if (!IsPlainSqlIdentifier(name)) RaiseUserErrorFmt("%s is not a plain table or column name.", {aName});
    return name;
}

// Fills in both placeholders: with table T, "tsd%TableName%" becomes tsdT. Custom trigger bodies
// pass through here too, so they can use the same placeholders.
std::string Placed(const std::string& aText, const std::string& aTable, const std::string& aKey) {
    return StringReplace(StringReplace(aText, "%TableName%", aTable, true, true), "%KeyField%", aKey, true,
                         true);
}

//! The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& aText) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : aText) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line break still counts, but a break at the very end adds no empty
    // line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

// A row whose marker is NULL is logged as a local change with its key and action letter; a marker
// that is set keeps the change out of the log. A delete trigger has only the Old row to look at.
// The body ends in END!! and so needs !! as the terminator.
std::string DefaultSyncTriggerBody(char aAction) {
    const bool deleting = aAction == 'D';
    const std::string row = deleting ? "Old" : "New";
    std::string body = std::string("   BEGIN ") + cCRLF + "   IF (" + row + ".Orv$Sync IS NULL) " + cCRLF +
                       "      THEN INSERT INTO Orv$SyncLocalChange(Table_, Key_, Action_) " + cCRLF +
                       "              VALUES ('%TableName%', " + row + ".%KeyField%, '" + aAction + "'); " +
                       cCRLF;
    // The marker is cleared before the row is stored, so it holds for this one write and the next
    // ordinary update is logged again. A deleted row has no New values to clear.
    if (!deleting) body += std::string("      ELSE New.Orv$Sync = NULL; ") + cCRLF;
    body += "   END!! ";
    if (aAction == 'I') body += cCRLF;
    return body;
}

std::vector<TcSyncTableSetup> ParseSyncSettingsScript(const std::string& aScript) {
    std::vector<TcSyncTableSetup> tables;
    const std::vector<std::string> lines = Lines(aScript);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (Trim(line).empty()) continue;
        std::string table;
        std::string options;
        SplitString(line, ":", table, options);
        TcSyncTableSetup setup;
        setup.Table = Trim(table);
        std::vector<std::string> items;
        if (!Trim(options).empty()) {
            const TStringList parts = StringToStringListUpperTrimmed(options, ",");
            for (int k = 0; k < parts.Count(); ++k)
                items.push_back(parts[k]);
        }
        // Only the first EXCLUDE item of a line counts. "EXCLUDE:A;B" loses its 8 leading
        // characters, and the rest gives the columns A and B.
        bool excluded = false;
        for (const std::string& item : items) {
            if (item == "USEGENERATOR") setup.UseGenerator = true;
            if (!excluded && StartsText("EXCLUDE:", item)) {
                excluded = true;
                const TStringList columns = StringToStringListUpperTrimmed(item.substr(8), ";");
                for (int k = 0; k < columns.Count(); ++k)
                    if (!columns[k].empty()) setup.Exclusions.push_back(columns[k]);
            }
        }
        auto has = [&](const char* aItem) {
            return std::find(items.begin(), items.end(), aItem) != items.end();
        };
        // A table without options still gets a setup. Its bodies stay empty, as they do for FULL,
        // and SetupStatements then uses the default triggers.
        if (items.empty()) {
            setup.UseGenerator = false;
            setup.Exclusions.clear();
        } else if (has("FULL")) {
        } else if (has("CUSTOM")) {
            // The three sections may come in varying order, but a blank line where a heading is
            // expected raises an error. The index of the outer loop moves along, so the lines read
            // here are not taken for tables afterwards.
            for (int section = 0; section < 3; ++section) {
                if (++i >= lines.size())
                    RaiseUserErrorFmt("The settings script ends inside the CUSTOM block of %s.",
                                      {setup.Table});
                const std::string kind = UpperCase(Trim(lines[i]));
                std::string* body = kind == "DELETE:"   ? &setup.DeleteBody
                                    : kind == "INSERT:" ? &setup.InsertBody
                                    : kind == "UPDATE:" ? &setup.UpdateBody
                                                        : nullptr;
                if (!body) RaiseUserErrorFmt("Unknown type %s.", {Trim(lines[i])});
                // the section's lines joined as they stand, up to its END!!
                for (;;) {
                    if (++i >= lines.size())
                        RaiseUserErrorFmt("The settings script ends inside the CUSTOM block of %s.",
                                          {setup.Table});
                    *body += lines[i];
                    // The closing line is already part of the body, which needs its END!! to end
                    // the trigger. Nothing is put between joined lines, so "BEGIN " needs its own
                    // trailing blank before a line that starts with IF.
                    if (UpperCase(Trim(lines[i])) == "END!!") break;
                }
            }
        } else {
            RaiseUserErrorFmt("Unknown type in %s", {line});
        }
        tables.push_back(std::move(setup));
    }
    return tables;
}

std::vector<std::string> SyncTables(TcTransaction& aTA, bool aSynced) {
    const std::string marked = "EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS F WHERE F.RDB$RELATION_NAME = "
                               "R.RDB$RELATION_NAME AND F.RDB$FIELD_NAME = 'ORV$SYNC')";
    // Lists user tables only, without views. Having the column ORV$SYNC is what marks a table as
    // synchronised.
    auto query =
        aTA.CreateQry("SELECT TRIM(R.RDB$RELATION_NAME) FROM RDB$RELATIONS R WHERE R.RDB$SYSTEM_FLAG = 0 "
                      "AND R.RDB$VIEW_BLR IS NULL AND " +
                      (aSynced ? marked : "NOT " + marked) + " ORDER BY 1");
    query->Open();
    std::vector<std::string> tables;
    for (; !query->Eof(); query->Next())
        tables.push_back(query->Fields(0).AsString());
    return tables;
}

// For a key of several columns only the first one is returned; without a primary key the result is
// empty, which SetupStatements reports as an error.
std::string PrimaryKeyColumn(TcTransaction& aTA, const std::string& aTable) {
    auto query = aTA.CreateQry(
        "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$INDEX_SEGMENTS S "
        "ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME WHERE C.RDB$RELATION_NAME = :Table_ AND "
        "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY S.RDB$FIELD_POSITION");
    query->ParamByName("Table_").SetAsString(UpperCase(aTable));
    query->Open();
    return query->Eof() ? std::string() : query->Fields(0).AsString();
}

// Zero stands for "no row". The name is compared as given, so callers pass the checked, upper-case
// form.
int32_t TcSyncSetup::GeneratorRow(const std::string& aTable) {
    auto query = fTA.CreateQry("SELECT ID FROM Orv$SyncGenerator WHERE Table_ = :Table_");
    query->ParamByName("Table_").SetAsString(aTable);
    query->Open();
    return query->Eof() ? 0 : query->Fields(0).AsInteger();
}

void TcSyncSetup::AddGeneratorDeletions(const std::string& aTable, std::vector<std::string>& aStatements) {
    // The id is looked up while the list is built and written into the statements as a number. The
    // range and pool rows that carry it go before the generator's own row.
    if (const int32_t id = GeneratorRow(aTable)) {
        aStatements.push_back(
            Format("DELETE FROM Orv$SyncGeneratorRange WHERE Orv$SyncGenerator = %d;", {id}));
        aStatements.push_back(
            Format("DELETE FROM Orv$SyncGeneratorPool WHERE Orv$SyncGenerator = %d;", {id}));
        aStatements.push_back(Format("DELETE FROM Orv$SyncGenerator WHERE ID = %d;", {id}));
    }
}

std::vector<std::string> TcSyncSetup::SetupStatements(const TcSyncTableSetup& aSetup) {
    const std::string table = CheckedName(aSetup.Table);
    const std::string keyColumn = fKeyColumn(table);
    if (Trim(keyColumn).empty()) RaiseUserErrorFmt("The table %s has no primary key.", {table});
    const std::string key = CheckedName(keyColumn);
    std::vector<std::string> statements;
    // The column comes first because the trigger bodies refer to it.
    statements.push_back(Format("ALTER TABLE %s ADD Orv$Sync Orv$SyncTag;", {table}));
    auto body = [](const std::string& aCustom, char aAction) {
        return aCustom.empty() ? DefaultSyncTriggerBody(aAction) : aCustom;
    };
    // This statement switches the terminator to !! and the update trigger's statement switches it
    // back, so the three belong together in this order. Position 32000 makes them fire after
    // triggers with a lower position, so a key filled in by an insert trigger at position 0 is
    // there when it is logged.
    statements.push_back(
        Placed(std::string("SET TERM !! ; ") + cCRLF +
                   "CREATE TRIGGER tsd%TableName% FOR %TableName% BEFORE DELETE POSITION 32000 AS " + cCRLF +
                   body(aSetup.DeleteBody, 'D'),
               table, key));
    statements.push_back(
        Placed(std::string("CREATE TRIGGER tsi%TableName% FOR %TableName% BEFORE INSERT POSITION "
                           "32000 AS ") +
                   cCRLF + body(aSetup.InsertBody, 'I'),
               table, key));
    statements.push_back(
        Placed(std::string("CREATE TRIGGER tsu%TableName% FOR %TableName% BEFORE UPDATE POSITION "
                           "32000 AS ") +
                   cCRLF + body(aSetup.UpdateBody, 'U') + cCRLF + "SET TERM ; !! ",
               table, key));
    if (aSetup.UseGenerator) {
        // The generator is found by its name alone: table ORDERS needs GORDERS. If it does not
        // exist, or the table already has a row, nothing is added and no error is raised.
        const std::string generator = "G" + table;
        auto exists = fTA.CreateQry("SELECT 1 FROM RDB$Generators WHERE RDB$Generator_Name = :Name");
        exists->ParamByName("Name").SetAsString(generator);
        exists->Open();
        if (!exists->Eof() && GeneratorRow(table) == 0)
            statements.push_back(
                Format("INSERT INTO Orv$SyncGenerator(Generator_, Table_) VALUES ('%s', '%s');",
                       {generator, table}));
    } else {
        AddGeneratorDeletions(table, statements);
    }
    // The old exclusions are deleted before the new ones go in, so repeating the setup leaves no
    // duplicates or outdated columns.
    statements.push_back(Format("DELETE FROM Orv$SyncExclusionColumn WHERE Table_= '%s';", {table}));
    for (const std::string& column : aSetup.Exclusions)
        statements.push_back(
            Format("INSERT INTO Orv$SyncExclusionColumn(Table_, Column_) VALUES('%s', '%s');",
                   {table, CheckedName(column)}));
    return statements;
}

std::vector<std::string> TcSyncSetup::RemovalStatements(const std::string& aTable) {
    const std::string table = CheckedName(aTable);
    std::vector<std::string> statements;
    // The triggers go before the column, since Firebird refuses to drop a column that a trigger
    // still uses. These texts have no key placeholder, hence the empty key.
    for (const char* trigger :
         {"DROP TRIGGER tsd%TableName%;", "DROP TRIGGER tsi%TableName%;", "DROP TRIGGER tsu%TableName%;"})
        statements.push_back(Placed(trigger, table, ""));
    statements.push_back(Format("ALTER TABLE %s DROP Orv$Sync;", {table}));
    AddGeneratorDeletions(table, statements);
    statements.push_back(Format("DELETE FROM Orv$SyncExclusionColumn WHERE Table_= '%s';", {table}));
    return statements;
}

void TcSyncSetup::Run(const std::vector<std::string>& aStatements,
                      const std::function<void(const std::string&)>& aExecute,
                      const std::function<void()>& aCommit) {
    // A failing statement does not stop the rest. The optional aCommit is called only after a
    // failure, before the next statement runs; an exception from aCommit itself ends the run.
    for (const std::string& statement : aStatements) {
        try {
            aExecute(statement);
        } catch (const std::exception& e) {
            if (aCommit) aCommit();
            // Each failure reads as a piece of script: the error as comment lines, the statement
            // as it was, and an empty line. Failures is added to and not emptied here, so several
            // runs collect in one list.
            Failures.push_back("// EXCEPTION");
            for (const std::string& line : Lines(e.what()))
                Failures.push_back("// " + line);
            for (const std::string& line : Lines(statement))
                Failures.push_back(line);
            Failures.push_back("");
        }
    }
}

} // namespace vor
