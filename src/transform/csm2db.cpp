// The second phase of the physical-model-to-database script: the physical
// model (Orv$Domain, Orv$Table, Orv$Column) is compared with the schema
// picture read from the catalogue, and the picture writes the DDL that
// brings the database to the model. Nothing is executed here and the model
// rows are only read; renames leave lines in the script that bring the model
// rows' SyncIdentifier to the new names when the script runs.
#include <algorithm>
#include <ctime>
#include <vector>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/csm2db_helpers.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace vor {

namespace {
using namespace csm2db;

// The rule that opens the header, the checks and the data sections. It is "// " and 76 dashes, 79
// characters in all, so the script reads it as a comment.
const std::string kSeparator = "// " + std::string(76, '-');
//! The check that ends the checks section: it finds nothing, and fails only
//! when a check of the section failed.
const char* const kChecksPassed = "CHECK SELECT 1 FROM RDB$Database WHERE 1 = 0;";

// Builds the header line from the clock of the machine that writes the script, in local time.
// tm_mon counts from 0, so 2 picks "March" from the table, and tm_year counts from 1900, hence the
// addition.
std::string GeneratedOn() {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Room for "hh:mm" and its terminator, six characters; both parts are padded to two digits, so
    // 9:05 reads "09:05".
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
    return Format("// Generated on %d %s %d at %s by Vorlane.",
                  {local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, std::string(time)});
}

//! The check a domain had in the database (the model's IBValidationRule,
//! which reverse engineering fills), for a domain written afresh: a check
//! of its own when the model has no value list, the database's words of the
//! value list when they list the model's values; empty otherwise (the
//! model's value list is written in the system's words).
std::string CheckOfTheDatabase(const std::string& aValidationRule, const TStringList& aValues) {
    // Stays empty when the rule cannot be read as a list of values, and the tests below take an
    // empty list as "some other check".
    TStringList parsed;
    ParseValueListCheck(aValidationRule, parsed);
    // Without model values only a check that is no value list survives. If the database had a list
    // of A and B and the model has none now, the result is empty and the domain is written without
    // it.
    if (aValues.Empty()) return parsed.Empty() ? aValidationRule : std::string();
    if (parsed.Count() != aValues.Count()) return {};
    std::vector<std::string> model, database;
    for (int k = 0; k < aValues.Count(); ++k) {
        model.push_back(aValues[k]);
        database.push_back(parsed[k]);
    }
    // Sorting both copies makes the comparison ignore order but not repeats: B, A equals A, B,
    // while A, A, B differs from A, B, B although the counts agree.
    std::sort(model.begin(), model.end());
    std::sort(database.begin(), database.end());
    return model == database ? aValidationRule : std::string();
}

} // namespace

// Tables for which this holds are not dropped when the model lacks them, and SyncColumns then
// leaves their columns alone too.
bool TcTransformations::LeftAlone(const TcfsTable& aTable) {
    return IsSystemIdentifier(aTable.Identifier);
}

// Keeps such domains from being marked for deletion in SyncDomains when no model row claims them.
bool TcTransformations::LeftAlone(const TcfsDomain& aDomain) {
    return IsSystemIdentifier(aDomain.Identifier);
}

// Opens a stage of the comparison: the title goes to the log and the lines that follow are
// indented under it. The stages that query the model do so after this commit. Every caller here
// closes its stage with EndStage.
void TcTransformations::BeginStage(const std::string& aTitle) {
    AddToLog(aTitle);
    IncIndent();
    CommitRetainingBoth();
}

// Runs the phase from catalogue to finished script. The picture belongs to this method and goes
// away at its end, so what remains is the text in fScript and the manual intervention flag.
void TcTransformations::Execute_CSM2DB() {
    // Cleared before anything can fail: if reading or comparing raises an exception, no script of
    // an earlier run is left behind to be mistaken for the new one.
    fScript.Clear();
    SourceModelName = "CSM";
    TargetModelName = "database";
    AddToLog("Synchronizing the PSM with the Database");
    IncIndent();
    std::unique_ptr<TcfsDatabase> picture = ReadCatalogue();
    CompareAndWriteScript(*picture);
    DecIndent();
}

// Each step writes its lines through the picture and leaves the picture changed for the next, so
// the order matters. Tables must exist before their columns, and columns before their positions
// are compared. AssembleScript comes last because it copies what the picture has gathered.
void TcTransformations::CompareAndWriteScript(TcfsDatabase& aPicture) {
    ResetRelationFormats(aPicture);
    SyncDomains(aPicture);
    SyncTables(aPicture);
    SyncColumns(aPicture);
    SyncColumnOrder(aPicture);
    SyncIndexes(aPicture);
    SyncForeignKeys(aPicture);
    RecreateDisabledKeys(aPicture);
    if (fMetaVersion > 25) SyncDerivedRuleSQL();
    if (fMetaVersion > 21) SyncBusinessRuleTriggers(aPicture);
    // Domains go this late because columns may still use them until SyncColumns has given those
    // columns another domain or dropped them.
    DropMarkedDomains(aPicture);
    BeginStage("Recreating special constructs");
    aPicture.EnableOtherConstructs();
    EndStage();
    AssembleScript(aPicture);
}

// Firebird numbers the formats of a table as its structure changes and allows only a limited
// number. Tables above cMaxRelationFormats are rebuilt by renaming them to a free name and back.
// The join limits this to tables the model knows by their SyncIdentifier.
void TcTransformations::ResetRelationFormats(TcfsDatabase& aPicture) {
    IncQueryCounter();
    std::vector<std::string> tables;
    for (auto q = fTAS->ExecQry(
             Format("SELECT T.SyncIdentifier, R.RDB$Format  FROM RDB$Relations R      JOIN "
                    "Orv$Table T ON T.SyncIdentifier = R.RDB$Relation_Name WHERE    R.RDB$Format > %d ",
                    {cMaxRelationFormats}));
         !q->Eof(); q->Next())
        tables.push_back(Trim(q->Fields(0).AsString()));
    for (const std::string& name : tables) {
        TcfsTable* table = aPicture.Tables.Find(name);
        // A name the picture does not hold is passed over rather than treated as an error.
        if (table == nullptr) continue;
        AddToLogFmt("Recreating table %s (reset limited Firebird relation formats)", {table->Identifier});
        IncIndent();
        aPicture.AddLineFmt("// Recreating table %s (reset limited Firebird relation formats)",
                            {table->Identifier});
        // A copy, not a reference: the first rename gives the table a temporary name, and the
        // second needs the old one.
        const std::string own = table->Identifier;
        aPicture.RenameTable(*table, aPicture.Tables.GetUniqueIdentifier(*table));
        aPicture.RenameTable(*table, own);
        // the rebuild dropped the table's generator; it comes back with its value
        DecIndent();
    }
}

// Walks the model's domains in SyncIdentifier order and creates, renames or changes their
// counterparts in the picture. What no model row claims is only marked for deletion here;
// DropMarkedDomains finishes the work.
void TcTransformations::SyncDomains(TcfsDatabase& aPicture) {
    BeginStage("Synchronizing domains");
    IncQueryCounter();
    auto domains = fTAS->ExecQry(
        "SELECT    SyncIdentifier, Identifier, Datatype Datatype_, Length_, Scale_, "
        "Defaultvalue DefaultValue_,    Required, IBValidationRule FROM    Orv$Domain ORDER BY    "
        "SyncIdentifier ");
    IncQueryCounter();
    // Only cached queries of type 'F' supply values, so a domain without one simply gets an empty
    // value list. The order must stay the same as in the query above, because the loop reads both
    // side by side.
    auto values = fTAS->ExecQry(
        "SELECT    D.SyncIdentifier DomainSyncIdentifier, FR.KeyValue FROM    Orv$Domain D    JOIN "
        "Orv$CachedQuery CQ "
        "ON CQ.Orv$CachedQueryType='F' AND D.Orv$CachedQuery=CQ.ID    JOIN Orv$CachedQueryFixedRow FR ON "
        "FR.Orv$CachedQuery=CQ.ID ORDER BY    D.SyncIdentifier, FR.KeyValue ");
    // Marks record which domains the model holds. They have to be cleared before the loop, since
    // the deletion pass below treats every unmarked domain as gone from the model.
    aPicture.Domains.UnmarkAll();
    // Handed to MoveAside so that a domain that has to give up its name is renamed through the
    // picture like any other.
    auto rename = [&](TcfsDomain& aDomain, const std::string& aName) {
        aPicture.RenameDomain(aDomain, aName);
    };
    for (; !domains->Eof(); domains->Next()) {
        const std::string sync = Text(*domains, "SyncIdentifier"), identifier = Text(*domains, "Identifier");
        const std::string datatype = UpperCase(Text(*domains, "Datatype_"));
        const int32_t length = LengthOrNone(domains->FieldByName("Length_"));
        const int32_t scale = LengthOrNone(domains->FieldByName("Scale_"));
        const TNullableText defaultValue = NullableText(domains->FieldByName("DefaultValue_"));
        const bool required = Text(*domains, "Required") == "Y";
        TStringList valueList;
        // Merges the two sorted results in one pass. With the domain at C and value rows A, A, C,
        // C, E, the two A rows are skipped, both C rows are taken, and E waits for a later domain.
        while (!values->Eof() && Text(*values, "DomainSyncIdentifier") < sync)
            values->Next();
        for (; !values->Eof() && Text(*values, "DomainSyncIdentifier") == sync; values->Next())
            valueList.Add(values->FieldByName("KeyValue").AsString());
        // The test is on the model's Identifier and comes before the lookup, so a domain of this
        // kind is not created, renamed or compared in this stage.
        if (StartsStr("RDB$", identifier)) {
            // the database names this domain itself: its columns carry the type
            aPicture.AddImplicitDomain(sync, datatype, length, scale, defaultValue, required, valueList);
            continue;
        }
        // SyncIdentifier is the name the object has in the database now, and Identifier the name
        // the model wants. Finding by the first and comparing with the second tells a rename from
        // a new domain.
        TcfsDomain* domain = aPicture.Domains.Find(sync);
        if (domain == nullptr) {
            AddToLogVerboseFmt("Creating domain %s", {identifier});
            aPicture.AddLineFmt("// Create domain %s", {identifier});
            // Frees the name before the domain is created under it. The null pointer says that
            // there is no existing domain which may keep the name.
            MoveAside(aPicture.Domains, identifier, static_cast<TcfsDomain*>(nullptr), rename);
            std::string check = CheckOfTheDatabase(Text(*domains, "IBValidationRule"), valueList);
            if (!check.empty() && !IsSingleCheckClause(check)) {
                // model text that could end the statement or hide the rest is not written
                aPicture.AddLineFmt("** manual ** // Please add the check of domain %s: the model's text of "
                                    "it is not one CHECK clause",
                                    {identifier});
                // The domain is still created, only without this text; the marked line above
                // leaves the check to whoever completes the script.
                check.clear();
            }
            domain = aPicture.CreateDomain(sync, identifier, datatype, length, scale, defaultValue, required,
                                           valueList, check);
        } else {
            // Renaming comes first, so the changes below already speak of the domain by its new
            // name.
            if (identifier != domain->Identifier) {
                AddToLogVerboseFmt("Renaming domain %s to %s", {domain->Identifier, identifier});
                aPicture.AddLineFmt("// Rename domain %s to %s", {domain->Identifier, identifier});
                MoveAside(aPicture.Domains, identifier, domain, rename);
                aPicture.RenameDomain(*domain, identifier);
            }
            // A changed default has a call of its own and does not by itself lead to ChangeDomain
            // further down.
            if (defaultValue != domain->DefaultValue) {
                AddToLogVerboseFmt("Changing default value of domain %s", {domain->Identifier});
                aPicture.AddLineFmt("// Change default value of domain %s", {domain->Identifier});
                aPicture.ChangeDefaultValueOfDomain(*domain, defaultValue);
            }
            // Rule text without values means the database has a check that was not read as a value
            // list, and the model's list would have to replace it. The error ends the run before
            // AssembleScript, so fScript stays empty.
            if (!valueList.Empty() && domain->ValueRuleValues.Empty() && !domain->ValueRuleSQL.empty())
                RaiseUserErrorFmt(
                    "Cannot update domain %s. The PIM contains a value rule that is incompatible with "
                    "the existing value rule in the database.",
                    {domain->Identifier});
            // Order does not count: equal counts and each model value found on the other side mean
            // no change. A, B against B, A is unchanged; A, B against A, C is changed because B is
            // not found.
            bool valueRuleChanged = valueList.Count() != domain->ValueRuleValues.Count();
            for (int k = 0; k < valueList.Count() && !valueRuleChanged; ++k) {
                bool found = false;
                for (int j = 0; j < domain->ValueRuleValues.Count() && !found; ++j)
                    found = domain->ValueRuleValues[j] == valueList[k];
                valueRuleChanged = !found;
            }
            if (valueRuleChanged) {
                AddToLogVerboseFmt("Changing value rule of domain %s", {domain->Identifier});
                aPicture.AddLineFmt("// Change value rule of domain %s", {domain->Identifier});
            }
            const bool datatypeChanged =
                datatype != domain->DatatypeStr || length != domain->Length || scale != domain->Scale;
            if (datatypeChanged) {
                AddToLogVerboseFmt("Changing datatype of domain %s", {domain->Identifier});
                aPicture.AddLineFmt("// Change datatype of domain %s", {domain->Identifier});
            }
            const bool requiredChanged = required != domain->Required;
            if (requiredChanged) {
                AddToLogVerboseFmt("Changing NOT NULL rule of domain %s", {domain->Identifier});
                aPicture.AddLineFmt("// Change NOT NULL rule of domain %s", {domain->Identifier});
            }
            // The three differences share one call, which receives the full new definition. A
            // domain with both a new length and a new NOT NULL rule is therefore changed once, not
            // twice.
            if (valueRuleChanged || datatypeChanged || requiredChanged)
                aPicture.ChangeDomain(*domain, datatype, length, scale, defaultValue, required, valueList,
                                      valueRuleChanged);
        }
        domain->Mark();
    }
    // New and matched domains are marked by now, so what is left here is unknown to the model. It
    // cannot be dropped yet, because SyncColumns has still to move columns off it.
    for (TcfsDomain* domain : aPicture.Domains) {
        if (domain->Marked || LeftAlone(*domain)) continue;
        AddToLogVerboseFmt("(Postponed) Deleting domain %s", {domain->Identifier});
        domain->DeleteMark = true;
    }
    EndStage();
}

// Brings the set of tables, their names and their generators to the model. Virtual tables are left
// out of the query. Columns are not compared here; SyncColumns does that and relies on every model
// table being present afterwards.
void TcTransformations::SyncTables(TcfsDatabase& aPicture) {
    BeginStage("Synchronizing tables");
    IncQueryCounter();
    auto tables =
        fTAS->ExecQry("SELECT    SyncIdentifier, Identifier, UseGenerator FROM    Orv$Table WHERE    "
                      "IsVirtual='N' ORDER BY    SyncIdentifier ");
    aPicture.Tables.UnmarkAll();
    auto rename = [&](TcfsTable& aTable, const std::string& aName) { aPicture.RenameTable(aTable, aName); };
    for (; !tables->Eof(); tables->Next()) {
        const std::string sync = Text(*tables, "SyncIdentifier"), identifier = Text(*tables, "Identifier");
        const bool useGenerator = Text(*tables, "UseGenerator") == "Y";
        TcfsTable* table = aPicture.Tables.Find(sync);
        if (table == nullptr) {
            AddToLogVerboseFmt("Creating table %s", {identifier});
            aPicture.AddLineFmt("// Create table %s", {identifier});
            MoveAside(aPicture.Tables, identifier, static_cast<TcfsTable*>(nullptr), rename);
            table = aPicture.CreateTable(sync, identifier, useGenerator);
        } else {
            if (identifier != table->Identifier) {
                AddToLogVerboseFmt("Renaming table %s to %s", {table->Identifier, identifier});
                aPicture.AddLineFmt("// Rename table %s to %s", {table->Identifier, identifier});
                MoveAside(aPicture.Tables, identifier, table, rename);
                // The wish for a generator goes along with the rename, so the test below looks at
                // the generator as the rename left it.
                aPicture.RenameTable(*table, identifier, useGenerator);
            }
            // The two tests are not opposites. A generator is created unless a valid one exists,
            // but deletion starts as soon as any part of one is found, so incomplete remains are
            // handled either way.
            if (useGenerator && !table->HasValidGenerator()) {
                AddToLogVerboseFmt("Creating generator %s for %s",
                                   {table->GeneratorIdentifier(), table->Identifier});
                aPicture.AddLineFmt("// Create generator %s for %s",
                                    {table->GeneratorIdentifier(), table->Identifier});
                aPicture.iCreateGenerator(*table);
                aPicture.AddLine("");
            } else if (!useGenerator && table->HasPartsOfGenerator()) {
                AddToLogVerboseFmt("Deleting generator %s for %s",
                                   {table->GeneratorIdentifier(), table->Identifier});
                aPicture.AddLineFmt("// Delete generator %s from %s",
                                    {table->GeneratorIdentifier(), table->Identifier});
                aPicture.iDropGenerator(*table);
                aPicture.AddLine("");
            }
        }
        table->Mark();
    }
    // Counts down so that a table leaving the collection does not shift those still to be visited.
    for (int k = aPicture.Tables.Count() - 1; k >= 0; --k) {
        TcfsTable* table = aPicture.Tables[k];
        if (table->Marked || LeftAlone(*table)) continue;
        AddToLogVerboseFmt("Deleting table %s", {table->Identifier});
        aPicture.AddLineFmt("// Delete table %s", {table->Identifier});
        aPicture.DropTable(*table);
    }
    EndStage();
}

// Matches each model column with the picture by table and SyncIdentifier, writes checks for
// columns that become required, then changes or creates the column. Columns left unmarked at the
// end are dropped. SyncDomains and SyncTables must have run, since both lookups depend on them.
void TcTransformations::SyncColumns(TcfsDatabase& aPicture) {
    BeginStage("Synchronizing columns");
    IncQueryCounter();
    auto columns = fTAS->ExecQry(
        "SELECT    T.SyncIdentifier TableSyncIdentifier, C.SyncIdentifier ColumnSyncIdentifier, C.Identifier "
        "ColumnIdentifier,    D.SyncIdentifier DomainSyncIdentifier, C.Required, C.DefaultValue "
        "DefaultValue_ FROM    "
        "Orv$Column C    JOIN Orv$Table T ON C.Orv$Table=T.ID    JOIN Orv$Domain D ON C.Orv$Domain=D.ID "
        "WHERE    "
        "T.IsVirtual='N' ORDER BY    T.SyncIdentifier, C.SyncIdentifier ");
    for (TcfsTable* table : aPicture.Tables)
        table->Columns.UnmarkAll();
    auto rename = [&](TcfsColumn& aColumn, const std::string& aName) {
        aPicture.RenameColumn(aColumn, aName);
    };
    for (; !columns->Eof(); columns->Next()) {
        const std::string tableSync = Text(*columns, "TableSyncIdentifier");
        const std::string sync = Text(*columns, "ColumnSyncIdentifier"),
                          identifier = Text(*columns, "ColumnIdentifier");
        const std::string domainSync = Text(*columns, "DomainSyncIdentifier");
        const bool required = Text(*columns, "Required") == "Y";
        const TNullableText defaultValue = NullableText(columns->FieldByName("DefaultValue_"));
        TcfsTable* table = aPicture.Tables.Find(tableSync);
        // SyncTables has found or created every table this query can return, so a miss means the
        // stages ran out of order or the model changed in between.
        if (table == nullptr)
            RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB", "Tables should be synchronized.", {});
        TcfsColumn* column = table->Columns.Find(sync);
        // a script that stopped half-way through rebuilding this column left
        // its data in the temporary copy: the column takes it back, and the
        // copy, which the model does not hold, is dropped after that
        TcfsColumn* leftover =
            column == nullptr ? table->Columns.FindByIdentifier(("TMP$" + sync).substr(0, 31)) : nullptr;
        // The name looked for is cut to 31 characters, and "TMP$" takes four, so the first 27 of
        // the SyncIdentifier count. A marked column was already matched to a model row and is no
        // leftover to be emptied.
        if (leftover != nullptr && leftover->Marked) leftover = nullptr;
        // A check is needed only when the column newly becomes required and there is no default.
        // With a leftover copy the column is first created without NOT NULL and filled, so it
        // takes another path.
        if (required && !defaultValue && (column == nullptr || !column->Required) && leftover == nullptr) {
            // The checks use the old names because their section stands before the renames in the
            // script. The literals are compared with names in the catalogue, while SqlName writes
            // the same names as identifiers. A row found means that the check fails.
            const std::string tableLiteral = QuotedStr(tableSync), columnLiteral = QuotedStr(sync);
            aPicture.AddCheckLineFmt("// Change: Column %s becomes required.", {sync});
            aPicture.AddCheckLineFmt("// Check: If column %s does not yet exists, table %s should be empty.",
                                     {sync, tableSync});
            // Finds a row only if the table has records and the column is absent from the
            // catalogue: those records would have no value for the new required column.
            aPicture.AddCheckLineFmt(
                "CHECK SELECT FIRST 1 * FROM %s WHERE NOT EXISTS (SELECT RDB$Field_Name FROM "
                "RDB$Relation_fields WHERE RDB$Relation_Name=%s AND RDB$Field_Name=%s);",
                {SqlName(tableSync), tableLiteral, columnLiteral});
            aPicture.AddCheckLineFmt("// Check: If column %s exists, every record of table %s should have a "
                                     "value for this column.",
                                     {sync, tableSync});
            aPicture.AddCheckLineFmt("CHECK SELECT FIRST 1 * FROM %s WHERE %s IS NULL AND EXISTS (SELECT "
                                     "RDB$Field_Name FROM RDB$Relation_fields WHERE RDB$Relation_Name=%s AND "
                                     "RDB$Field_Name=%s);",
                                     {SqlName(tableSync), SqlName(sync), tableLiteral, columnLiteral});
            aPicture.AddCheckLine("");
        }
        TcfsDomain* domain = aPicture.FindModelDomain(domainSync);
        if (column != nullptr) {
            if (identifier != column->Identifier) {
                AddToLogVerboseFmt("Renaming column %s to %s", {column->Identifier, identifier});
                aPicture.AddLineFmt("// Rename column %s to %s", {column->Identifier, identifier});
                MoveAside(table->Columns, identifier, column, rename);
                aPicture.RenameColumn(*column, identifier);
            }
            const bool defaultChanged = defaultValue != column->DefaultValue;
            if (defaultChanged) {
                AddToLogVerboseFmt("Changing default value of column %s", {column->Identifier});
                aPicture.AddLineFmt("// Change default value of column %s", {column->Identifier});
            }
            const bool requiredChanged = required != column->Required;
            if (requiredChanged) {
                AddToLogVerboseFmt("Changing NOT NULL rule of column %s", {column->Identifier});
                aPicture.AddLineFmt("// Changing NOT NULL rule of column %s", {column->Identifier});
            }
            // the domain is matched by its sync identifier: a domain renamed
            // earlier in this script is still the column's domain
            // domains the database names itself meet by their definition
            const bool domainChanged =
                column->Domain == nullptr ||
                (domain != column->Domain &&
                 !(domain != nullptr && domain->DomainMaintainedByDatabase() &&
                   column->Domain->DomainMaintainedByDatabase() && domain->SameDefinition(*column->Domain)));
            // Example: a column on RDB$12 whose model domain is RDB$7 is unchanged if both have
            // the same definition. For domains with names of their own, a different domain is a
            // change even if the definitions agree.
            if (domainChanged) {
                AddToLogVerboseFmt("Changing domain of column %s", {column->Identifier});
                aPicture.AddLineFmt("// Change domain of column %s", {column->Identifier});
            }
            // Default, NOT NULL rule and domain are passed together, so several differences in one
            // column lead to a single change.
            if (defaultChanged || requiredChanged || domainChanged)
                aPicture.ChangeColumn(*column, defaultValue, domain, required);
        } else {
            AddToLogVerboseFmt("Creating column %s", {identifier});
            aPicture.AddLineFmt("// Create column %s", {identifier});
            // A new column cannot be written without its type, so the run stops here.
            if (domain == nullptr)
                RaiseInternalErrorFmt("TcTransformations.Execute_CSM2DB", "Cannot find domain %s in Domains.",
                                      {domainSync});
            MoveAside(table->Columns, identifier, static_cast<TcfsColumn*>(nullptr), rename);
            // NOT NULL is held back while a leftover waits to be copied, because the new column
            // has no values yet. The real wish is passed to RefillFromLeftover below.
            column = aPicture.CreateColumn(*table, sync, identifier, domain, leftover == nullptr && required,
                                           defaultValue);
            if (leftover != nullptr) {
                AddToLogFmt("Column %s takes back the data of %s", {identifier, leftover->Identifier});
                aPicture.RefillFromLeftover(*column, *leftover, required);
            }
            // The new column is a new object in the picture, so a trigger the table already has
            // must be listed with its primary key column again.
            if (table->Trigger != nullptr && column == table->PrimaryKeyColumn())
                column->OtherConstructs.Add(table->Trigger);
            // The column is created under its new name while the model row still carries the old
            // one. Without this update the next comparison would look for the old name, miss the
            // column and create it anew. With sync A and identifier B, the row found by 'A' is set
            // to 'B'.
            if (sync != identifier) {
                aPicture.AddLine(
                    "// Do not remove the next line! It is required to update the Vorlane repository "
                    "after the column has been renamed.");
                aPicture.AddLine("UPDATE Orv$Column");
                aPicture.AddLineFmt("SET SyncIdentifier = %s", {QuotedStr(identifier)});
                aPicture.AddLine("WHERE ");
                // The table is sought by its new name, because a renamed table has had its own
                // SyncIdentifier updated by earlier lines of the script.
                aPicture.AddLineFmt(
                    "   Orv$Table = (SELECT ID FROM Orv$Table WHERE SyncIdentifier = %s) AND ",
                    {QuotedStr(table->Identifier)});
                aPicture.AddLineFmt("   SyncIdentifier = %s;", {QuotedStr(sync)});
            }
        }
        column->Mark();
    }
    for (TcfsTable* table : aPicture.Tables) {
        // A system table is skipped only when the model does not hold it. This reads the table
        // marks set by SyncTables, so nothing may clear them in between.
        if (LeftAlone(*table) && !table->Marked) continue;
        // Counts down for the same reason as the deletion of tables: dropping a column must not
        // move the next one out of reach.
        for (int k = table->Columns.Count() - 1; k >= 0; --k) {
            TcfsColumn* column = table->Columns[k];
            if (column->Marked) continue;
            AddToLogVerboseFmt("Deleting column %s", {column->Identifier});
            aPicture.AddLineFmt("// Delete column %s", {column->Identifier});
            aPicture.DropColumn(*column);
        }
    }
    EndStage();
}

// Compares the position of each column in the picture with its rank by SeqNr in the model and
// writes an ALTER for each one that differs. It runs after SyncColumns, when both sides hold the
// same columns.
void TcTransformations::SyncColumnOrder(TcfsDatabase& aPicture) {
    CommitRetainingBoth();
    IncQueryCounter();
    auto order =
        fTAS->ExecQry("SELECT    T.SyncIdentifier TableSyncIdentifier, C.SyncIdentifier ColumnSyncIdentifier "
                      "FROM    Orv$Column C    JOIN Orv$Table T ON C.Orv$Table=T.ID WHERE    T.IsVirtual='N' "
                      "ORDER BY    T.Identifier, C.SeqNr ");
    bool written = false;
    std::string current;
    TcfsTable* table = nullptr;
    int expected = 0;
    for (; !order->Eof(); order->Next()) {
        const std::string tableSync = Text(*order, "TableSyncIdentifier");
        // A new table starts a new count. This works because the query keeps the rows of one table
        // together.
        if (table == nullptr || tableSync != current) {
            current = tableSync;
            table = aPicture.Tables.Find(tableSync);
            expected = 0;
        }
        TcfsColumn* column =
            table != nullptr ? table->Columns.Find(Text(*order, "ColumnSyncIdentifier")) : nullptr;
        // Catches a missing table as well, since column is null in that case too.
        if (column == nullptr)
            RaiseInternalError("TcTransformations.Execute_CSM2DB", "Columns should be synchronized.");
        const auto& ordered = table->OrderedColumns;
        const auto at = std::find(ordered.begin(), ordered.end(), column) - ordered.begin();
        if (at != expected) {
            if (!written) aPicture.AddLine("// Changing fieldpositions of columns");
            written = true;
            // SQL positions count from 1 and expected from 0. With A, B, C in the database and C,
            // A, B in the model, C is found at 2 instead of 0 and goes to POSITION 1, then A to 2
            // and B to 3.
            aPicture.AddLineFmt("ALTER TABLE %s ALTER %s POSITION %d;",
                                {SqlName(table->Identifier), SqlName(column->Identifier), expected + 1});
        }
        ++expected;
    }
    // Written only after real changes, because even one blank line would make the script non-empty
    // and AssembleScript would no longer see an unchanged database.
    if (written) aPicture.AddLine("");
}

// Runs after the index and foreign key stages, so that only what they did not bring back is still
// disabled here. Zero in Disabled or ForeignKeyDisabled means there is nothing to restore.
void TcTransformations::RecreateDisabledKeys(TcfsDatabase& aPicture) {
    // Indexes and foreign keys of tables the model leaves alone that the
    // changes above dropped for the time being come back as they are now.
    BeginStage("Recreating indexes and foreign keys");
    for (TcfsIndex* index : aPicture.Indexes) {
        if (index->Disabled == 0) continue;
        aPicture.AddLineFmt("// Recreate index %s", {index->Identifier});
        aPicture.iRecreateIndex(*index);
        aPicture.AddLine("");
    }
    for (TcfsTable* table : aPicture.Tables)
        for (TcfsColumn* column : table->Columns) {
            // A column that refers to no other column has no foreign key to bring back.
            if (column->ReferredColumn == nullptr || column->ForeignKeyDisabled == 0) continue;
            aPicture.AddLineFmt("// Recreate foreign key %s", {column->ForeignKeyIdentifier});
            aPicture.iRecreateForeignKey(*column);
            aPicture.AddLine("");
        }
    EndStage();
}

// Carries out the deletions that SyncDomains postponed, walking down so that removals do not
// disturb the index.
void TcTransformations::DropMarkedDomains(TcfsDatabase& aPicture) {
    BeginStage("Deleting domains");
    for (int k = aPicture.Domains.Count() - 1; k >= 0; --k) {
        TcfsDomain* domain = aPicture.Domains[k];
        if (!domain->DeleteMark) continue;
        // a domain still used by a column that stays (a table left alone) is kept
        if (!domain->Columns.Empty()) continue;
        // Domains the database names itself get no heading or log line, but they still go through
        // DropDomain.
        if (!domain->DomainMaintainedByDatabase()) {
            AddToLogVerboseFmt("Deleting domain %s", {domain->Identifier});
            aPicture.AddLineFmt("// Drop domain %s", {domain->Identifier});
        }
        aPicture.DropDomain(*domain);
    }
    EndStage();
}

// Joins the parts in their running order: warning, header, checks, then changes. The checks must
// precede the changes, as they decide whether the changes may run at all.
void TcTransformations::AssembleScript(TcfsDatabase& aPicture) {
    // Copied before the early return, so the flag belongs to this run even when no script results.
    ManualInterventionRequired = aPicture.ManualInterventionRequired;
    fScript.Clear();
    // No lines at all means that the database already matches the model; fScript then stays empty,
    // without even a header.
    if (aPicture.Script.Empty() && aPicture.CheckScript.Empty()) return;
    // The log copy receives the same lines except the header and the final COMMIT, which are added
    // to fScript alone.
    TStringList log;
    auto both = [&](const std::string& aLine) {
        fScript.Add(aLine);
        log.Add(aLine);
    };
    if (ManualInterventionRequired) {
        both("** Warning **");
        both("** This script cannot be executed automatically, manual intervention is required. ");
        both("** Locations where manual intervention is required are marked with '** manual **'.");
        both("** DO NOT EXECUTE THIS SCRIPT WITHOUT UNDERSTANDING AND UPDATING THE MANUAL MARKS IN THE "
             "SCRIPT.");
        both("** Warning **");
        both("");
    }
    // Added to the script only, so the time of generation does not enter the developer log.
    if (!SuppressScriptHeader) {
        fScript.Add(kSeparator);
        fScript.Add(GeneratedOn());
        fScript.Add("//");
        fScript.Add("");
    }
    if (!aPicture.CheckScript.Empty()) {
        for (const char* line : {kSeparator.c_str(), "// Checks", "// ", "", "SET SUPPRESS_ERROR ON;", ""})
            both(line);
        for (const auto& item : aPicture.CheckScript)
            both(item.Str);
        both("SET SUPPRESS_ERROR OFF;");
        // every failed check above was shown and passed over; a check that
        // finds nothing still fails once one did, so the changes never run
        // on a database that fails its checks
        both("// Stop here when a check above failed");
        both(kChecksPassed);
        both("");
    }
    if (!aPicture.Script.Empty()) {
        for (const char* line : {kSeparator.c_str(), "// Data definition and manipulation code", "// ", ""})
            both(line);
        for (const auto& item : aPicture.Script)
            both(item.Str);
        // Belongs to the changes: a script that holds only checks ends without a COMMIT and is not
        // written to the developer log.
        fScript.Add("COMMIT;");
        AddToDeveloperLog("PSM to Database", log.Text());
    }
}

} // namespace vor
