// Business rules in the database: the derived query texts of the rules of
// type 'R' and of their trigger conditions, and the database triggers
// ORV$RULEDBTRIGGER_n, one per row of Orv$RuleDatabaseTrigger, that call
// Orv$RuleExecute after deletes and after updates or inserts on the tables
// a rule involves.
#include <algorithm>

#include "core/exceptions.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/cachedb/metadata_catalog.hpp"
#include "platform/cachedb/query_analyzer.hpp"
#include "transform/csm2db_helpers.hpp"
#include "transform/schema_picture.hpp"
#include "transform/transformations.hpp"

namespace vor {

using namespace csm2db;

namespace {

// Every trigger whose name starts with this prefix is taken as managed here:
// SyncBusinessRuleTriggers drops it when no trigger row stands behind it.
constexpr const char* kTriggerPrefix = "ORV$RULEDBTRIGGER";

//! The body the database holds as the trigger's source.
std::string TriggerBody(int32_t aRuleID, const std::string& aCondition) {
    // The condition is passed as the procedure's second argument, which cannot be left out, so a
    // blank one becomes null: rule 7 without a condition calls Orv$RuleExecute(7, null).
    const std::string condition = Trim(aCondition).empty() ? "null" : aCondition;
    return "AS\r\n   BEGIN\r\n" +
           Format("   EXECUTE PROCEDURE Orv$RuleExecute(%d, %s);", {aRuleID, condition}) + "\r\n   END";
}

//! Line breaks as the script engine may have stored them count as one.
std::string SameLineBreaks(std::string aText) {
    // Only carriage returns are dropped, so "AS\r\n   BEGIN" and "AS\n   BEGIN" compare equal
    // while the blanks inside a line still count. The result serves for comparison and is never
    // written to the script.
    std::string result;
    for (char c : aText)
        if (c != '\r') result += c;
    return Trim(result);
}

} // namespace

// Recomputes the derived texts and stores those that changed on the own transaction. It has to run
// before SyncBusinessRuleTriggers, which from meta version 26 on builds its triggers from these
// columns.
void TcTransformations::SyncDerivedRuleSQL() {
    struct TText {
        int32_t ID;
        std::string Derived;
    };
    // Changes are gathered first and written after both cursors have been read to their end, so no
    // row is updated while its table is being read.
    std::vector<TText> rules, conditions;
    IncQueryCounter();
    for (auto q =
             fTAS->ExecQry("SELECT ID, SQL, SQL_Derived FROM Orv$Rule WHERE Type_ = 'R' AND SQL IS NOT NULL");
         !q->Eof(); q->Next()) {
        const std::string sql = q->FieldByName("SQL").AsString();
        // A text of blanks has nothing to derive from, so the row is passed over and keeps the
        // derived text it has.
        if (Trim(sql).empty()) continue;
        const std::string derived = DeriveRuleSQL(sql, fTAS->Database());
        // An unchanged text causes no update, so a second run over the same rules writes nothing.
        if (derived != q->FieldByName("SQL_Derived").AsString())
            rules.push_back({q->FieldByName("ID").AsInteger(), derived});
    }
    IncQueryCounter();
    for (auto q =
             fTAS->ExecQry("SELECT ID, WhereClause, WhereClause_Derived FROM Orv$RuleDatabaseTrigger WHERE "
                           "WhereClause IS NOT NULL");
         !q->Eof(); q->Next()) {
        const std::string where = q->FieldByName("WhereClause").AsString();
        if (Trim(where).empty()) continue;
        const std::string derived = ConvertTriggerConditionToText(where);
        if (derived != q->FieldByName("WhereClause_Derived").AsString())
            conditions.push_back({q->FieldByName("ID").AsInteger(), derived});
    }
    // One statement is prepared per table and run with new parameters for each row; with no rows
    // it is not even created.
    auto store = [&](const char* aSQL, const std::vector<TText>& aRows) {
        if (aRows.empty()) return;
        auto update = fTAM->CreateQry(aSQL);
        for (const TText& row : aRows) {
            IncQueryCounter();
            update->ParamByName("Derived").SetAsString(row.Derived);
            update->ParamByName("ID").SetAsInteger(row.ID);
            update->Execute();
        }
    };
    store("UPDATE Orv$Rule SET SQL_Derived = :Derived WHERE ID = :ID", rules);
    store("UPDATE Orv$RuleDatabaseTrigger SET WhereClause_Derived = :Derived WHERE ID = :ID", conditions);
}

// Works in two stages: rules without a trigger row first get their rows, then all rows are
// compared with the triggers in the database and the differences go into the script as DROP or
// CREATE OR ALTER statements. The second stage relies on the rows the first one inserted.
void TcTransformations::SyncBusinessRuleTriggers(TcfsDatabase& aPicture) {
    AddToLog("Synchronizing business rules");
    // Below meta version 26 the texts are taken as entered, from SQL and WhereClause, instead of
    // from the derived columns.
    const bool derived = fMetaVersion >= 26;
    // trigger rows for the rules that have none yet
    struct TNewRule {
        int32_t ID;
        std::string Behavior, Query;
        TNullableInt Class;
    };
    std::vector<TNewRule> newRules;
    // read on the own transaction: the derived texts were just stored there
    IncQueryCounter();
    for (auto q = fTAM->ExecQry(
             Format("SELECT R.ID, R.Behavior, R.Class_, R.%s RuleSQL FROM Orv$Rule R WHERE R.Type_ = 'R' AND "
                    "NOT EXISTS "
                    "(SELECT 1 FROM Orv$RuleDatabaseTrigger T WHERE T.Rule_ = R.ID) ORDER BY R.ID",
                    {std::string(derived ? "SQL_Derived" : "SQL")}));
         !q->Eof(); q->Next()) {
        TNewRule rule{q->FieldByName("ID").AsInteger(), Trim(q->FieldByName("Behavior").AsString()),
                      q->FieldByName("RuleSQL").AsString(), std::nullopt};
        if (!q->FieldByName("Class_").IsNull()) rule.Class = q->FieldByName("Class_").AsInteger();
        // A rule without a query text gets no trigger rows, whatever its behavior.
        if (!Trim(rule.Query).empty()) newRules.push_back(std::move(rule));
    }
    if (!newRules.empty()) {
        const std::vector<int32_t> types =
            IDs("SELECT ID FROM Orv$RuleDatabaseTriggerType WHERE Lower(Name) CONTAINING 'after delete' OR "
                "Lower(Name) CONTAINING 'after update or insert' ORDER BY ID");
        auto insert = fTAM->CreateQry("INSERT INTO Orv$RuleDatabaseTrigger (ID, Rule_, Class_, Type_) VALUES "
                                      "(:ID, :Rule_, :Class_, :Type_)");
        TcTransactionMetadataCatalog catalog(*fTAS);
        for (const TNewRule& rule : newRules) {
            std::vector<int32_t> classes;
            // Behavior C names its class itself, so the query is not analyzed and the triggers go
            // on that one class. Other behaviors take the classes from the tables the query reads.
            if (rule.Behavior == "C") {
                if (!rule.Class)
                    RaiseUserErrorFmt("Please specify the database triggers manually for rule %d", {rule.ID});
                classes.push_back(*rule.Class);
            } else {
                TcQueryAnalysis analysis;
                try {
                    analysis = AnalyzeQuery(catalog, rule.Query);
                } catch (const Exception& e) {
                    // The analyzer's error is raised again with the rule's ID, since its message
                    // alone would not tell which rule to correct.
                    RaiseUserErrorFmt("Error parsing query for rule %d: %s", {rule.ID, e.Message()});
                }
                // Nine characters are enough to find the star of "SELECT * FROM", which stands at
                // index 7.
                const bool star = UpperCase(rule.Query.substr(0, 9)).find('*') != std::string::npos;
                if (analysis.Columns.size() != 1 ||
                    (star && analysis.Columns[0].Kind == TcColumnKind::ckExpression))
                    RaiseUserErrorFmt("Rule %d must return a single column.", {rule.ID});
                for (const TcQueryTableInfo& table : analysis.Tables) {
                    auto q = fTAS->CreateQry("SELECT ID FROM Orv$Class WHERE Identifier = :Identifier");
                    IncQueryCounter();
                    q->ParamByName("Identifier").SetAsString(UpperCase(table.Identifier));
                    q->Open();
                    // A table that no class is registered for is passed over without an error.
                    if (!q->Eof()) {
                        const int32_t id = q->Fields(0).AsInteger();
                        // A query may name a table twice, as in a self join; the class is taken
                        // once, or each trigger type would get two rows for it.
                        if (std::find(classes.begin(), classes.end(), id) == classes.end())
                            classes.push_back(id);
                    }
                }
            }
            // Each class gets a row for each type found: two types and three classes give six
            // rows, and so six triggers.
            for (int32_t type : types)
                for (int32_t classID : classes) {
                    IncQueryCounter();
                    insert->ParamByName("Rule_").SetAsInteger(rule.ID);
                    insert->ParamByName("Class_").SetAsInteger(classID);
                    insert->ParamByName("Type_").SetAsInteger(type);
                    insert->GetIDAndExecute("gOrv$RuleDatabaseTrigger");
                }
        }
    }
    // the triggers: the rows (seen on the own transaction) against the database's triggers
    IncQueryCounter();
    // The full join yields three cases: a row with its trigger, a row without one (TriggerName is
    // null) and a trigger without a row (ID is null). A row whose class has no table with the same
    // SyncID falls out of the inner joins, so its trigger counts as one without a row. NULLS FIRST
    // brings the triggers to drop ahead of all others.
    auto q = fTAM->ExecQry(Format(
        "SELECT RT.ID, RT.Rule_, R.Behavior, TB.SyncIdentifier TableIdentifier, TT.Name TypeName, RT.%s "
        "Condition, TR.RDB$Trigger_Name TriggerName, TR.RDB$Trigger_Type TriggerType, TR.RDB$Trigger_Source "
        "TriggerSource FROM (SELECT T.*, 'ORV$RULEDBTRIGGER_' || T.ID TriggerName FROM "
        "Orv$RuleDatabaseTrigger "
        "T) RT JOIN Orv$Rule R ON R.ID = RT.Rule_ JOIN Orv$Class C ON C.ID = RT.Class_ JOIN Orv$Table TB ON "
        "TB.SyncID = C.SyncID JOIN Orv$RuleDatabaseTriggerType TT ON TT.ID = RT.Type_ FULL OUTER JOIN "
        "RDB$Triggers TR ON TR.RDB$Trigger_Name = RT.TriggerName WHERE TR.RDB$Trigger_Name IS NULL OR "
        "TR.RDB$Trigger_Name STARTING WITH '%s' ORDER BY RT.Rule_ NULLS FIRST, RT.ID",
        {std::string(derived ? "WhereClause_Derived" : "WhereClause"), std::string(kTriggerPrefix)}));
    bool dropped = false, written = false;
    for (; !q->Eof(); q->Next()) {
        const std::string name = Trim(q->FieldByName("TriggerName").AsString());
        // These statements end in ";" and must stand before SET TERM changes the terminator; the
        // sort order of the query sees to that.
        if (q->FieldByName("ID").IsNull()) {
            if (!dropped) aPicture.AddLine("// Drop business rule triggers");
            dropped = true;
            aPicture.AddLineFmt("DROP TRIGGER %s;", {name});
            continue;
        }
        const int32_t id = q->FieldByName("ID").AsInteger();
        const std::string body =
            TriggerBody(q->FieldByName("Rule_").AsInteger(), q->FieldByName("Condition").AsString());
        const std::string typeName = Trim(q->FieldByName("TypeName").AsString());
        // An existing trigger is left alone when its source and its type text both agree with the
        // row. Letter case is ignored for the type but not for the source.
        if (!name.empty() &&
            SameLineBreaks(q->FieldByName("TriggerSource").AsString()) == SameLineBreaks(body) &&
            LowerCase(TriggerTypeText(q->FieldByName("TriggerType").AsInteger())) == LowerCase(typeName))
            continue;
        // The header and the new terminator are written once, before the first trigger, and not at
        // all when everything is up to date.
        if (!written) {
            aPicture.AddLine("// Add business rule triggers");
            aPicture.AddLine("SET TERM !!;");
        }
        written = true;
        const std::string behavior = Trim(q->FieldByName("Behavior").AsString());
        // Triggers of one table and event fire in ascending position, so rules with behavior C run
        // before those with R, and the rest follow.
        const char* position = behavior == "C"   ? "POSITION 100"
                               : behavior == "R" ? "POSITION 200"
                                                 : "POSITION 300";
        aPicture.AddLineFmt("CREATE OR ALTER TRIGGER ORV$RULEDBTRIGGER_%d FOR %s %s %s",
                            {id, Text(*q, "TableIdentifier"), UpperCase(typeName), std::string(position)});
        TStringList lines;
        lines.SetText(body);
        // The body holds a ";" of its own, so the statement is closed by "!!" on its last line: "
        // END" becomes "   END!!".
        for (int k = 0; k < lines.Count(); ++k)
            aPicture.AddLine(k + 1 == lines.Count() ? lines[k] + "!!" : lines[k]);
        aPicture.AddLine("");
    }
    if (written) {
        // Restores the usual terminator, without which the statements added to the script later
        // would not be split.
        aPicture.AddLine("SET TERM ;!!");
        Exec("UPDATE Orv$Rule SET IsImplemented = 'Y' WHERE Type_ = 'R' AND IsImplemented = 'N'");
    }
}

} // namespace vor
