// What the upgrade tests share: the plug-ins built beside the tool, databases
// at an older meta version, and a dump of a database's catalogue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <algorithm>
#include <iterator>

#include "db/query.hpp"
#include "db/query_field.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "upgrade/plugin_library.hpp"
#include "upgrade/update_context.hpp"
#include "upgrade/upgrade_run.hpp"

namespace vor::test {

//! A platform database at meta version 1 made from nothing at aPath: the
//! version-1 schema, its rows, roles and grants, then the new-project users'
//! script with the fixtures' first user.
inline void CreateVersion1Database(const std::string& aPath) {
    // The database must exist before the script engine can connect to it, so this comes first.
    CreateEmptyDatabase(aPath);
    auto engine = ConnectScriptEngine(aPath, true);
    // The schema script has to run before the users' script, which works on what it creates.
    // VOR_UPGRADE_FIXTURES is a macro set outside this header; wrapping it in std::string makes
    // the + a string concatenation, since two literals cannot be added.
    RunScript(*engine, ReadTextFile(std::string(VOR_UPGRADE_FIXTURES) + "/version1.sql"), "version1.sql");
    // The placeholders are replaced in the text before the engine sees it, so the engine runs the
    // finished script with kFirstUserName already in place.
    RunScript(
        *engine,
        FillNewProjectPlaceholders(ReadTextFile(NewProjectFolder() + "/Vorlane Users.sql"), kFirstUserName),
        "Vorlane Users.sql");
    // Ends this connection before returning, so that callers such as RunSteps open their own on a
    // database this function no longer uses. If a script raises, this line is not reached and the
    // cleanup is left to the engine's destructor.
    engine->Disconnect();
}

//! Runs the delivered plug-in's steps aFrom to aTo on a database, each
//! through a context of its own as the tool does; the first failure raises.
inline void RunSteps(const std::string& aPath, int32_t aFrom, int32_t aTo) {
    // Declared first because the steps used below are reached through it: updates and step are
    // references, so plugins has to outlive the whole loop.
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    // Only the first loaded plug-in is used; steps of any other library in the folder would not be
    // run.
    TcUpdates& updates = *plugins.Updates().at(0)->Updates;
    // Steps run in the order Items gives them. Nothing is sorted here, so the collection itself
    // has to hold them in the order they must be applied.
    for (int32_t i = 0; i < updates.Count(); ++i) {
        TcBaseUpdate& step = updates.Items(i);
        // Both ends are included: with 2 and 21, steps of versions 2 and 21 run while 1 and 22 are
        // skipped. If aFrom is greater than aTo, no step runs and the database stays as it is.
        if (step.Version() < aFrom || step.Version() > aTo) continue;
        // A new connection for each step, so none carries over connection state from the one
        // before. It is declared before the context that is built on it, and so is destroyed after
        // it.
        auto connection = ConnectDatabase(aPath);
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        // Check comes before Execute, so a step whose check raises is never executed. The
        // exception leaves the loop, later steps do not run, and nothing here undoes the steps
        // already done.
        context.Check(&updates, step);
        context.Execute(&updates, step);
        connection->Disconnect();
    }
}

//! A platform database at meta version 21: one at version 1 brought there
//! by the delivered steps.
inline void CreateVersion21Database(const std::string& aPath) {
    CreateVersion1Database(aPath);
    // Starts at 2 because the database made above is already at version 1.
    RunSteps(aPath, 2, 21);
}

// Settings for an upgrade run on aPath with the fixtures' login. ProgramFolder is the folder
// RunSteps loads its plug-ins from, so both ways of upgrading work with the same delivered steps.
// Members not set here keep the defaults of TcUpgradeSettings.
inline TcUpgradeSettings SettingsFor(const std::string& aPath) {
    TcUpgradeSettings settings;
    settings.DatabaseName = aPath;
    settings.UserName = kFixtureLogin;
    settings.Password = kFixturePassword;
    settings.ProgramFolder = VOR_VORMEND_DIR;
    return settings;
}

//! The catalogue of a database as sorted lines, one per object or property:
//! tables and columns with their types, indexes with their columns,
//! constraints (NOT NULL ones by their columns), triggers, procedures with
//! their parameters, generators, exceptions, grants and the rows of the code
//! tables.
inline std::vector<std::string> CatalogueDump(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    std::vector<std::string> lines;
    // Runs one query and appends a line for each row, led by the kind. The prefix keeps equal rows
    // of different queries apart and groups them after sorting; a query without rows adds nothing.
    auto add = [&](const std::string& aKind, const std::string& aSQL) {
        for (const std::string& row : QueryRows(*db, aSQL))
            lines.push_back(aKind + " " + row);
    };
    // The subquery gives a column's rank, not its stored position: positions 0, 2 and 5 are dumped
    // as 0, 1 and 2. Gaps left by dropped columns therefore make no difference, while a changed
    // order does. Domains Firebird named itself (RDB$ and a number) become an empty string,
    // because those numbers depend on the order of creation.
    add("column",
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), (SELECT COUNT(*) FROM "
        "RDB$RELATION_FIELDS P WHERE "
        "P.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND P.RDB$FIELD_POSITION < RF.RDB$FIELD_POSITION), "
        "CASE WHEN RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$' THEN '' ELSE TRIM(RF.RDB$FIELD_SOURCE) END, "
        "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), F.RDB$FIELD_LENGTH, "
        "COALESCE(F.RDB$FIELD_SCALE, 0), "
        "COALESCE(RF.RDB$NULL_FLAG, 0), CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE, '') AS "
        "VARCHAR(200)), COALESCE(R.RDB$RELATION_TYPE, 0) "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0");
    add("domain",
        "SELECT TRIM(RDB$FIELD_NAME), RDB$FIELD_TYPE, RDB$FIELD_LENGTH, CAST(COALESCE(RDB$VALIDATION_SOURCE, "
        "'') "
        "AS VARCHAR(200)) FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND NOT (RDB$FIELD_NAME "
        "STARTING WITH 'RDB$')");
    // One line per indexed column, so a two-column index gives two lines. An index on an
    // expression has no segments and shows up only under index-more.
    add("index",
        "SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
        "TRIM(S.RDB$FIELD_NAME), S.RDB$FIELD_POSITION FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
        "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT "
        "(I.RDB$INDEX_NAME STARTING WITH 'RDB$')");
    // what the lines above leave out: character sets and collations, numeric
    // precision, a domain's NOT NULL and default, an index's direction, state
    // and expression, a foreign key's update rule, CHECK constraints by their
    // source, view sources and the kind of a procedure
    add("column-text",
        "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), COALESCE(F.RDB$CHARACTER_SET_ID, -1), "
        "COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, -1), COALESCE(F.RDB$FIELD_PRECISION, 0), "
        "COALESCE(F.RDB$CHARACTER_LENGTH, 0) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
        "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
        "RF.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0");
    add("domain-more",
        "SELECT TRIM(RDB$FIELD_NAME), COALESCE(RDB$FIELD_SUB_TYPE, 0), COALESCE(RDB$FIELD_SCALE, 0), "
        "COALESCE(RDB$FIELD_PRECISION, 0), COALESCE(RDB$NULL_FLAG, 0), CAST(COALESCE(RDB$DEFAULT_SOURCE, '') "
        "AS VARCHAR(200)), COALESCE(RDB$CHARACTER_SET_ID, -1), COALESCE(RDB$COLLATION_ID, -1) FROM "
        "RDB$FIELDS "
        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND NOT (RDB$FIELD_NAME STARTING WITH 'RDB$')");
    add("index-more",
        "SELECT TRIM(RDB$INDEX_NAME), COALESCE(RDB$INDEX_TYPE, 0), COALESCE(RDB$INDEX_INACTIVE, 0), "
        "TRIM(COALESCE(RDB$FOREIGN_KEY, '')), CAST(COALESCE(RDB$EXPRESSION_SOURCE, '') AS VARCHAR(500)) FROM "
        "RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND NOT (RDB$INDEX_NAME STARTING WITH 'RDB$')");
    add("foreign-key", "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$UPDATE_RULE), TRIM(RDB$MATCH_OPTION) FROM "
                       "RDB$REF_CONSTRAINTS");
    // Firebird keeps a CHECK constraint as two triggers with the same source, one before insert
    // and one before update. Type 1 is the insert one, so each constraint is listed once. Its name
    // is left out because it may be a generated one.
    add("check", "SELECT TRIM(C.RDB$RELATION_NAME), CAST(T.RDB$TRIGGER_SOURCE AS VARCHAR(2000)) FROM "
                 "RDB$RELATION_CONSTRAINTS C JOIN RDB$CHECK_CONSTRAINTS K ON K.RDB$CONSTRAINT_NAME = "
                 "C.RDB$CONSTRAINT_NAME JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = K.RDB$TRIGGER_NAME WHERE "
                 "C.RDB$CONSTRAINT_TYPE = 'CHECK' AND T.RDB$TRIGGER_TYPE = 1");
    add("view",
        "SELECT TRIM(RDB$RELATION_NAME), CAST(RDB$VIEW_SOURCE AS VARCHAR(4000)) FROM RDB$RELATIONS WHERE "
        "RDB$VIEW_BLR IS NOT NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    add("procedure-kind",
        "SELECT TRIM(RDB$PROCEDURE_NAME), COALESCE(RDB$PROCEDURE_TYPE, 0) FROM RDB$PROCEDURES WHERE "
        "COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // INTEG_ names are numbered by Firebird for constraints declared without a name, so they
    // differ between databases built in a different order. The left join keeps primary key and
    // unique constraints, which have no row in RDB$REF_CONSTRAINTS.
    add("constraint",
        "SELECT TRIM(C.RDB$CONSTRAINT_NAME), TRIM(C.RDB$RELATION_NAME), TRIM(C.RDB$CONSTRAINT_TYPE), "
        "TRIM(COALESCE(R.RDB$CONST_NAME_UQ, '')), TRIM(COALESCE(R.RDB$DELETE_RULE, '')) FROM "
        "RDB$RELATION_CONSTRAINTS C LEFT JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = "
        "C.RDB$CONSTRAINT_NAME WHERE NOT (C.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_') AND "
        "C.RDB$CONSTRAINT_TYPE "
        "<> 'NOT NULL'");
    // a NOT NULL constraint names its column itself: a rename does not follow it
    add("not-null",
        "SELECT TRIM(C.RDB$RELATION_NAME), TRIM(K.RDB$TRIGGER_NAME) FROM RDB$RELATION_CONSTRAINTS C "
        "JOIN RDB$CHECK_CONSTRAINTS K ON K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME JOIN "
        "RDB$RELATIONS R ON R.RDB$RELATION_NAME = C.RDB$RELATION_NAME WHERE C.RDB$CONSTRAINT_TYPE = "
        "'NOT NULL' AND COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0");
    // Database triggers belong to no table, hence the empty string for a missing relation name.
    add("trigger", "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(COALESCE(RDB$RELATION_NAME, '')), RDB$TRIGGER_TYPE, "
                   "RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0) FROM RDB$TRIGGERS WHERE "
                   "COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    add("parameter",
        "SELECT TRIM(P.RDB$PROCEDURE_NAME), TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, "
        "P.RDB$PARAMETER_NUMBER, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH FROM RDB$PROCEDURE_PARAMETERS P JOIN "
        "RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0");
    add("procedure",
        "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // bodies of procedures and triggers, blanks and line breaks folded into one blank
    for (const char* sql : {"SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0",
                            "SELECT TRIM(RDB$TRIGGER_NAME), RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                            "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"}) {
        // The source is read as a whole through the field instead of being cast to a VARCHAR, so
        // long bodies need no length limit.
        auto query = db->Transaction().CreateQry(sql);
        for (query->Open(); !query->Eof(); query->Next()) {
            std::string body;
            for (char c : query->Fields(1).AsString()) {
                const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
                // Blanks at the start are dropped and each later run becomes one blank: "BEGIN", a
                // line break, two spaces and "x = 1;" turn into "BEGIN x = 1;". Text inside string
                // literals is folded the same way, so a difference in blanks alone is not seen
                // there either.
                if (!blank)
                    body += c;
                else if (!body.empty() && body.back() != ' ')
                    body += ' ';
            }
            lines.push_back("source " + query->Fields(0).AsString() + "|" + body);
        }
        query->Close();
    }
    add("generator",
        "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    add("exception", "SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE "
                     "COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    // DISTINCT matters because the grantor is not selected: the same privilege granted by two
    // users would otherwise give two equal lines. The field name is filled only for grants on a
    // single column.
    add("grant",
        "SELECT DISTINCT TRIM(RDB$USER), RDB$USER_TYPE, TRIM(RDB$PRIVILEGE), TRIM(RDB$RELATION_NAME), "
        "RDB$OBJECT_TYPE, COALESCE(RDB$GRANT_OPTION, 0), TRIM(COALESCE(RDB$FIELD_NAME, '')) FROM "
        "RDB$USER_PRIVILEGES WHERE RDB$USER <> 'SYSDBA' AND NOT (RDB$RELATION_NAME STARTING WITH 'RDB$') AND "
        "NOT (RDB$RELATION_NAME STARTING WITH 'MON$') AND NOT (RDB$RELATION_NAME STARTING WITH 'SEC$')");
    // These tables are compared with all their columns, keys included, so their rows must have the
    // same keys in both databases. Each name must exist in the dumped database, as Firebird
    // refuses a SELECT on an unknown table.
    for (const char* table : {"Orv$RuleType",
                              "Orv$RuleEnforcement",
                              "Orv$RuleDatabaseTriggerType",
                              "Orv$RuleBehavior",
                              "Orv$FilterOperator",
                              "Orv$Keyword",
                              "Orv$Datatype",
                              "Orv$ViewType",
                              "Orv$CachedQueryType",
                              "Orv$DiagramType",
                              "Orv$Model",
                              "Orv$ClassType",
                              "Orv$ORW_Indicator",
                              "Orv$TrafoType",
                              "Orv$TrafoActionType",
                              "Orv$NameGenerationRuleType",
                              "Orv$RuleTriggerType",
                              "Orv$AC_NodeType",
                              "Orv$AC_NodeSubType",
                              "Orv$AC_InvolvementType",
                              "Orv$AC_DocumentAction",
                              "Orv$UC_Level",
                              "Orv$UC_ScenarioType",
                              "Orv$UC_ExtraTextType",
                              "Orv$ProcessQueryType",
                              "Orv$SyncTaskType",
                              "Orv$Language",
                              "Orv$Permission",
                              "Orv$RegistrySection"}) {
        add(std::string("row ") + table, std::string("SELECT * FROM ") + table);
    }
    // rows keyed by a generator, without their keys
    add("row Orv$ViewCategory",
        "SELECT Identifier, Expand, IsSystem, Orv$ViewCategory FROM Orv$ViewCategory");
    add("row Orv$CachedQuery",
        "SELECT Identifier, Orv$CachedQueryType, CAST(SQL AS VARCHAR(2000)), "
        "AddAllowed, LinkToMaster, IsGenerated, IsSystem, Restricted FROM Orv$CachedQuery");
    // The parent is shown by its Identifier, since its generated ID can differ between databases
    // that hold the same rows.
    add("row Orv$CachedQueryFixedRow",
        "SELECT Q.Identifier, R.KeyValue, R.DisplayValue FROM Orv$CachedQueryFixedRow R "
        "JOIN Orv$CachedQuery Q ON Q.ID = R.Orv$CachedQuery");
    add("row Orv$RegistryKey", "SELECT S.Name, K.Name, K.Value1, K.Value2 FROM Orv$RegistryKey K "
                               "JOIN Orv$RegistrySection S ON S.ID = K.Orv$RegistrySection");
    // Ends the transaction the source queries were created on before the connection is closed.
    db->Transaction().Commit(false);
    db->Disconnect();
    // The queries have no ORDER BY, so the server may return rows in any order. Sorting makes two
    // dumps comparable and meets the precondition of Missing.
    std::sort(lines.begin(), lines.end());
    return lines;
}

//! The lines of a that are not in b (both sorted).
inline std::vector<std::string> Missing(const std::vector<std::string>& a,
                                        const std::vector<std::string>& b) {
    // Works in one direction only: call it again with the arguments swapped to find lines that
    // only b has. A changed property shows up both ways, as its old line and its new one. Repeated
    // lines are counted, so one found three times in a and once in b is returned twice. Both
    // inputs must be sorted by the plain string order used in CatalogueDump, or the result is
    // undefined.
    std::vector<std::string> result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

} // namespace vor::test
