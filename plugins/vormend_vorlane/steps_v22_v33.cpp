// Steps 22 to 33: the SQL rule engine and what followed it.
#include "step_files.hpp"
#include "vorlane_steps.hpp"

namespace vor::vorlane {

namespace {

// --- the procedures of the rule engine, in the forms the steps install -----

constexpr const char* kStrPos = R"(
CREATE OR ALTER PROCEDURE Orv$StrPos (SubText VARCHAR(8000), FullText VARCHAR(8000))
RETURNS (Pos INTEGER)
AS
BEGIN
  IF (SubText IS NULL OR FullText IS NULL) THEN
    Pos = NULL;
  ELSE
    Pos = POSITION(SubText IN FullText);
END^
)";

// version 22: the filter is appended
constexpr const char* kAddSQLWhere22 = R"(
CREATE OR ALTER PROCEDURE Orv$AddSQLWhere (SQLText VARCHAR(8000), Condition VARCHAR(8000))
RETURNS (Result VARCHAR(8000))
AS
DECLARE MarkerPos INTEGER;
BEGIN
  Result = SQLText || ' ' || Condition;
END^
)";

// version 26: the marker <<WHERE>> takes the filter
constexpr const char* kAddSQLWhere26 = R"(
CREATE OR ALTER PROCEDURE Orv$AddSQLWhere (SQLText VARCHAR(8000), Condition VARCHAR(8000))
RETURNS (Result VARCHAR(8000))
AS
DECLARE MarkerPos INTEGER;
BEGIN
  EXECUTE PROCEDURE Orv$StrPos('<<WHERE>>', SQLText) RETURNING_VALUES :MarkerPos;
  IF (MarkerPos > 0) THEN
    Result = SUBSTRING(SQLText FROM 1 FOR MarkerPos - 1) || Condition || ' ' ||
             SUBSTRING(SQLText FROM MarkerPos + 9);
  ELSE
    Result = SQLText || ' ' || Condition;
END^
)";

// version 27: a missing filter becomes 1=1
constexpr const char* kAddSQLWhere27 = R"(
CREATE OR ALTER PROCEDURE Orv$AddSQLWhere (SQLText VARCHAR(8000), Condition VARCHAR(8000))
RETURNS (Result VARCHAR(8000))
AS
DECLARE MarkerPos INTEGER;
BEGIN
  IF (Condition IS NULL) THEN
    Condition = '1=1';
  EXECUTE PROCEDURE Orv$StrPos('<<WHERE>>', SQLText) RETURNING_VALUES :MarkerPos;
  IF (MarkerPos > 0) THEN
    Result = SUBSTRING(SQLText FROM 1 FOR MarkerPos - 1) || Condition || ' ' ||
             SUBSTRING(SQLText FROM MarkerPos + 9);
  ELSE
    Result = SQLText || ' ' || Condition;
END^
)";

// Orv$RuleExecuteSQL as the new-project DDL creates it: the form of step 25
// and, with what later steps added taken out again, of steps 22 and 24.
std::string ReplacedOnce(std::string aText, const std::string& aFrom, const std::string& aTo) {
    // Changes only the first occurrence. A missing passage is an error, because returning the text
    // unchanged would install a newer form of the procedure under an older step.
    const size_t at = aText.find(aFrom);
    if (at == std::string::npos)
        throw EUpdateError("Orv$RuleExecuteSQL of the new-project DDL lacks: " + aFrom, VMD_OTHER_ERROR);
    return aText.replace(at, aFrom.size(), aTo);
}

// Cuts the procedure out of the new-project DDL, so that its body is kept in one place. The head
// is exchanged for CREATE OR ALTER because the same text has to serve where the procedure is new
// and where an earlier step has already installed it.
std::string RuleExecuteSQL25() {
    const char* ddl = StepFileText("Vorlane DDL.sql");
    if (ddl == nullptr) throw EUpdateError("The new-project DDL is missing.", VMD_OTHER_ERROR);
    const std::string text(ddl);
    const std::string head = "CREATE PROCEDURE Orv$RuleExecuteSQL ";
    const size_t start = text.find(head);
    // A head that was not found is passed on as npos, so the one test below covers both misses.
    // The line feed before END^ makes sure that only an END at the start of a line ends the cut;
    // the indented ones inside the body do not.
    const size_t end = start == std::string::npos ? start : text.find("\nEND^", start);
    if (end == std::string::npos)
        throw EUpdateError("The new-project DDL has no Orv$RuleExecuteSQL.", VMD_OTHER_ERROR);
    // The 5 is the length of "\nEND^", so the "^" that Procedures relies on is included. With
    // start 1000, end 1500 and a head of 36 characters, 469 characters are taken from position
    // 1036.
    return "CREATE OR ALTER PROCEDURE Orv$RuleExecuteSQL " +
           text.substr(start + head.size(), end + 5 - start - head.size()) + "\n";
}

// version 24: the log in the caller's transaction, no guard cleared on error
std::string RuleExecuteSQL24() {
    // Works backwards from the newer form. The passages searched for must match the DDL down to
    // each blank and line break: reformatting the procedure there makes ReplacedOnce throw here.
    // With the plain INSERT, log rows vanish when the caller's transaction is rolled back.
    std::string text = ReplacedOnce(RuleExecuteSQL25(), R"(  BEGIN
    IN AUTONOMOUS TRANSACTION DO
      INSERT INTO Orv$RuleEnforcementLog (Rule_, SQL, DateTime_)
      VALUES (:RuleID, :SQLText, CURRENT_TIMESTAMP);
  END
)",
                                    R"(    INSERT INTO Orv$RuleEnforcementLog (Rule_, SQL, DateTime_)
    VALUES (:RuleID, :SQLText, CURRENT_TIMESTAMP);
)");
    // The replacement keeps its six blanks of indentation because RuleExecuteSQL22 searches for
    // the result of this step, including that line.
    return ReplacedOnce(text, R"(      BEGIN
        EXECUTE STATEMENT SQLText;
        WHEN ANY DO
        BEGIN
          Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', NULL);
          EXCEPTION;
        END
      END
)",
                        "      EXECUTE STATEMENT SQLText;\n");
}

// version 22: a calculation runs without a guard against re-entry
std::string RuleExecuteSQL22() {
    // Has to start from the form of step 24, since its search text contains the simplified line
    // made there. What it takes out is a mark in the transaction's context that makes a nested
    // calculation skip itself.
    return ReplacedOnce(RuleExecuteSQL24(),
                        R"(    IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL') IS NULL) THEN
    BEGIN
      Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', 'Y');
      EXECUTE STATEMENT SQLText;
      Dummy = RDB$SET_CONTEXT('USER_TRANSACTION', 'RuleExecuteSQL', NULL);
    END
)",
                        "    EXECUTE STATEMENT SQLText;\n");
}

// Builds the procedure that runs one rule. aSQLColumn is pasted into the text as it stands, so it
// must be the name of a column of Orv$Rule. If the rule is not found, or is filtered out by
// aOnlyImplemented, SQLText stays null and nothing runs. A rule with Enforce 'C' is tried at once;
// only if it reports a violation is its SQL queued in Orv$RuleToEnforce, to be tried again at
// commit. Other errors, and violations of other rules, reach the caller immediately.
std::string RuleExecute(const char* aSQLColumn, bool aOnlyImplemented) {
    return std::string(R"(
CREATE OR ALTER PROCEDURE Orv$RuleExecute (RuleID INTEGER, Condition VARCHAR(8000))
AS
DECLARE SQLText VARCHAR(8000);
DECLARE RuleEnforce CHAR(1);
BEGIN
  SELECT R.)") +
           aSQLColumn +
           R"(, R.Enforce FROM Orv$Rule R
  WHERE R.ID = :RuleID)" +
           (aOnlyImplemented ? " AND R.IsImplemented = 'Y'" : "") + R"(
  INTO :SQLText, :RuleEnforce;
  IF (SQLText IS NOT NULL AND TRIM(SQLText) <> '') THEN
  BEGIN
    EXECUTE PROCEDURE Orv$AddSQLWhere(SQLText, Condition) RETURNING_VALUES :SQLText;
    IF (RuleEnforce = 'C') THEN
    BEGIN
      EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
      WHEN EXCEPTION Orv$RuleViolation DO
        INSERT INTO Orv$RuleToEnforce (Rule_, SQL) VALUES (:RuleID, :SQLText);
    END
    ELSE
      EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
  END
END^
)";
}

// Tries the queued rules again, now that the transaction has made all its changes. DISTINCT runs a
// rule once even if many rows queued the same SQL. A violation is not caught here: it leaves the
// procedure before the DELETE and makes the commit fail.
constexpr const char* kRuleEnforce = R"(
CREATE OR ALTER PROCEDURE Orv$RuleEnforce
AS
DECLARE RuleID INTEGER;
DECLARE SQLText VARCHAR(8000);
BEGIN
  FOR SELECT DISTINCT Rule_, SQL FROM Orv$RuleToEnforce INTO :RuleID, :SQLText DO
    EXECUTE PROCEDURE Orv$RuleExecuteSQL(RuleID, SQLText);
  DELETE FROM Orv$RuleToEnforce;
END^
)";

// The bodies contain semicolons of their own, so "^" ends a statement while they are read. Each
// body must therefore close with END^; afterwards the semicolon is restored for whatever follows.
std::string Procedures(const std::string& aBodies) {
    return "SET TERM ^ ;\n" + aBodies + "\nSET TERM ; ^\n";
}

// --- step 22: the SQL rule engine -------------------------------------------

class TcUpdateV22 final : public TcBaseUpdate {
public:
    // Installs the rule engine in stages, each committed before the next one uses its objects:
    // tables, then constraints and basic procedures, then the procedures that call those, then the
    // commit trigger, and finally codes and grants.
    TcUpdateV22() : TcBaseUpdate(22) {}

protected:
    // Global temporary tables and triggers on transaction commit, both used by this step, exist
    // only from Firebird 2.1 on.
    void DoCheck() override { CheckODS(Transaction(), 22); }

    void DoExecute() override {
        // Orv$RuleToEnforce is temporary with ON COMMIT DELETE ROWS, so each transaction sees only
        // its own queue and leaves nothing behind for the next one.
        ExecuteScript(R"(
CREATE EXCEPTION Orv$RuleViolation 'Business rule violated.';
CREATE GENERATOR gOrv$RuleDatabaseTrigger;
CREATE GENERATOR gOrv$RuleEnforcementLog;
CREATE TABLE Orv$RuleDatabaseTrigger (
  ID                  Orv$ID NOT NULL,
  Rule_               Orv$ID NOT NULL,
  Class_              Orv$ID NOT NULL,
  Type_               SMALLINT NOT NULL,
  WhereClause         VARCHAR(1000),
  CONSTRAINT PK_ORV$RULEDATABASETRIGGER PRIMARY KEY (ID)
);
CREATE TABLE Orv$RuleDatabaseTriggerType (
  ID   SMALLINT NOT NULL,
  Name VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULEDATABASETRIGGERTYPE PRIMARY KEY (ID)
);
CREATE TABLE Orv$RuleEnforcement (
  Code        CHAR(1) NOT NULL,
  Description VARCHAR(40) NOT NULL,
  CONSTRAINT PK_ORV$RULEENFORCEMENT PRIMARY KEY (Code)
);
CREATE TABLE Orv$RuleEnforcementLog (
  ID        Orv$ID NOT NULL,
  Rule_     INTEGER NOT NULL,
  SQL       Orv$Memo,
  DateTime_ Orv$DateTime DEFAULT CURRENT_TIMESTAMP,
  CONSTRAINT PK_ORV$RULEENFORCEMENTLOG PRIMARY KEY (ID)
);
CREATE GLOBAL TEMPORARY TABLE Orv$RuleToEnforce (
  Rule_ INTEGER NOT NULL,
  SQL   VARCHAR(8000)
) ON COMMIT DELETE ROWS;
ALTER TABLE Orv$Rule ADD SQL Orv$Memo, ADD Enforce CHAR(1);
)");
        // The tables and the new columns of Orv$Rule must be committed before foreign keys,
        // triggers and procedures can build on them.
        Transaction().Commit(true);
        // The foreign key on Enforce can be added while Orv$RuleEnforcement is still empty,
        // because the new column is null in existing rules. The triggers draw an ID only when none
        // is given, so rows with fixed IDs keep them. Orv$StrPos is installed already, although
        // the form of Orv$AddSQLWhere used here does not call it; that of step 26 does.
        ExecuteScript(R"(
ALTER TABLE Orv$Rule ADD CONSTRAINT FK6_ORV$RULE FOREIGN KEY (Enforce) REFERENCES Orv$RuleEnforcement (Code);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK1_ORV$RULEDATABASETRIGGER FOREIGN KEY (Rule_) REFERENCES Orv$Rule (ID);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK2_ORV$RULEDATABASETRIGGER FOREIGN KEY (Class_) REFERENCES Orv$Class (ID);
ALTER TABLE Orv$RuleDatabaseTrigger ADD CONSTRAINT FK3_ORV$RULEDATABASETRIGGER FOREIGN KEY (Type_) REFERENCES Orv$RuleDatabaseTriggerType (ID);
SET TERM ^ ;
CREATE TRIGGER TGOrv$RuleDatabaseTrigger FOR Orv$RuleDatabaseTrigger ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleDatabaseTrigger, 1);
END^
CREATE TRIGGER TGOrv$RuleEnforcementLog FOR Orv$RuleEnforcementLog ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$RuleEnforcementLog, 1);
END^
SET TERM ; ^
)" + Procedures(std::string(kStrPos) + kAddSQLWhere22 + RuleExecuteSQL22()));
        Transaction().Commit(true);
        // Orv$RuleExecute and Orv$RuleEnforce call the procedures committed just before, so they
        // form a stage of their own.
        ExecuteScript(Procedures(RuleExecute("SQL", false) + kRuleEnforce));
        Transaction().Commit(true);
        // The trigger comes after all the procedures: once active, it calls Orv$RuleEnforce
        // whenever a transaction commits, and that needs the complete chain below it.
        ExecuteScript(R"(
SET TERM ^ ;
CREATE TRIGGER Orv$RuleOnCommit ACTIVE ON TRANSACTION COMMIT POSITION 0 AS
BEGIN
  EXECUTE PROCEDURE Orv$RuleEnforce;
END^
SET TERM ; ^
)");
        // The rows and grants that follow name the tables, procedures and trigger created above,
        // so these are committed first. Among the codes, 'C' is the one Orv$RuleExecute tests for.
        Transaction().Commit(true);
        // the procedure that runs SQL handed to it is for the platform's
        // roles only: no other login may run statements through it
        ExecuteScript(R"(
INSERT INTO Orv$RuleType (Code, Description) VALUES ('R', 'SQL Rule Engine');
INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('D', 'Direct');
INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('C', 'On commit');
INSERT INTO Orv$RuleEnforcement (Code, Description) VALUES ('B', 'Batch (manual)');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (1, 'After insert');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (2, 'After update');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (3, 'After delete');
INSERT INTO Orv$RuleDatabaseTriggerType (ID, Name) VALUES (4, 'After update or insert');
GRANT ALL ON Orv$RuleDatabaseTrigger TO Development;
GRANT ALL ON Orv$RuleDatabaseTriggerType TO Development;
GRANT ALL ON Orv$RuleEnforcement TO Development;
GRANT ALL ON Orv$RuleEnforcementLog TO Development;
GRANT ALL ON Orv$RuleToEnforce TO Development;
GRANT SELECT ON Orv$RuleDatabaseTrigger TO Application;
GRANT SELECT ON Orv$RuleDatabaseTriggerType TO Application;
GRANT SELECT ON Orv$RuleEnforcement TO Application;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orv$RuleEnforcementLog TO Application;
GRANT SELECT, INSERT, UPDATE, DELETE ON Orv$RuleToEnforce TO Application;
GRANT USAGE ON GENERATOR gOrv$RuleDatabaseTrigger TO Development, Application;
GRANT USAGE ON GENERATOR gOrv$RuleEnforcementLog TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$StrPos TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$AddSQLWhere TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$RuleExecuteSQL TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$RuleExecute TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$RuleEnforce TO Development, Application;
GRANT EXECUTE ON PROCEDURE Orv$StrPos TO PROCEDURE Orv$AddSQLWhere;
GRANT SELECT ON Orv$Rule TO PROCEDURE Orv$RuleExecuteSQL;
GRANT INSERT ON Orv$RuleEnforcementLog TO PROCEDURE Orv$RuleExecuteSQL;
GRANT USAGE ON GENERATOR gOrv$RuleEnforcementLog TO PROCEDURE Orv$RuleExecuteSQL;
GRANT SELECT ON Orv$Rule TO PROCEDURE Orv$RuleExecute;
GRANT INSERT ON Orv$RuleToEnforce TO PROCEDURE Orv$RuleExecute;
GRANT EXECUTE ON PROCEDURE Orv$AddSQLWhere TO PROCEDURE Orv$RuleExecute;
GRANT EXECUTE ON PROCEDURE Orv$RuleExecuteSQL TO PROCEDURE Orv$RuleExecute;
GRANT SELECT, DELETE ON Orv$RuleToEnforce TO PROCEDURE Orv$RuleEnforce;
GRANT EXECUTE ON PROCEDURE Orv$RuleExecuteSQL TO PROCEDURE Orv$RuleEnforce;
GRANT EXECUTE ON PROCEDURE Orv$RuleEnforce TO TRIGGER Orv$RuleOnCommit;
GRANT USAGE ON EXCEPTION Orv$RuleViolation TO PROCEDURE Orv$RuleExecuteSQL;
GRANT USAGE ON EXCEPTION Orv$RuleViolation TO PROCEDURE Orv$RuleExecute;
)");
        Transaction().Commit(true);
    }
};

// Replaces Orv$RuleExecuteSQL with the full form from the new-project DDL. Its log entry is
// written in an autonomous transaction and so survives a rollback of the caller, and the mark
// against re-entry is cleared when a calculation fails.
class TcUpdateV25 final : public TcScriptedUpdate {
public:
    TcUpdateV25() : TcScriptedUpdate(25, {Procedures(RuleExecuteSQL25())}) {}

protected:
    // IN AUTONOMOUS TRANSACTION is understood only from Firebird 2.5 on, hence a stricter check
    // than in step 22.
    void DoCheck() override { CheckODS(Transaction(), 25); }
};

// Moves rule execution from the column SQL to SQL_Derived and teaches Orv$AddSQLWhere the marker.
// The new column is null in existing rules, and Orv$RuleExecute skips a null text, so a rule takes
// effect again only once its SQL_Derived is filled.
class TcUpdateV26 final : public TcBaseUpdate {
public:
    TcUpdateV26() : TcBaseUpdate(26) {}

protected:
    void DoExecute() override {
        ExecuteScript("ALTER TABLE Orv$Rule ADD SQL_Derived Orv$Memo;\n"
                      "ALTER TABLE Orv$RuleDatabaseTrigger ADD WhereClause_Derived VARCHAR(1000);\n");
        // Orv$RuleExecute below selects SQL_Derived, so the column has to be committed before the
        // procedure is compiled.
        Transaction().Commit(true);
        // The 9 in Orv$AddSQLWhere is the length of the marker. In "UPDATE T SET A = 1 WHERE
        // <<WHERE>>" it stands at 26: the first 25 characters are kept, the condition and a blank
        // follow, and the text goes on from 35. Only the first marker is replaced; without one the
        // condition is appended as before.
        ExecuteScript(Procedures(std::string(kAddSQLWhere26) + RuleExecute("SQL_Derived", true)));
        Transaction().Commit(true);
    }
};

//! Grants select on the stored view-definition tables to Application.
class TcUpdateV28 final : public TcBaseUpdate {
public:
    TcUpdateV28() : TcBaseUpdate(28) {}

protected:
    void DoExecute() override {
        std::string script;
        // The tables are looked up because their number differs between databases. STARTING WITH
        // takes the underscore literally, whereas LIKE would treat it as a wildcard.
        for (const auto& row : Transaction().Query(
                 "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ORV$VD' OR "
                 "RDB$RELATION_NAME STARTING WITH 'ORV$VD_' ORDER BY 1")) {
            // The name is quoted because it comes from the system tables exactly as stored, for
            // example GRANT SELECT ON "ORV$VD" TO Application.
            script += "GRANT SELECT ON \"" + row.at(0).value_or("") + "\" TO Application;\n";
        }
        // A database without such tables has no script to run; the commit takes place either way.
        if (!script.empty()) ExecuteScript(script);
        Transaction().Commit(true);
    }
};

//! Drops the fax tables with their domains and generators.
class TcUpdateV31 final : public TcBaseUpdate {
public:
    TcUpdateV31() : TcBaseUpdate(31) {}

protected:
    void DoExecute() override {
        // Firebird stores unquoted identifiers in upper case, so the names are compared in that
        // form. Tables that are not there simply do not appear in the result.
        DropTableFamily(Transaction(), Context(),
                        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN "
                        "('ORV$FAXLOG', 'ORV$FAXRECEIVE', 'ORV$FAXSEND', 'ORV$FAXSENDSTATUS')",
                        "ORV$FAX", "GORV$FAX");
        Transaction().Commit(true);
    }
};

//! Drops the stored view-definition tables with their domains and generators.
class TcUpdateV32 final : public TcBaseUpdate {
public:
    TcUpdateV32() : TcBaseUpdate(32) {}

protected:
    void DoExecute() override {
        // The condition is the same as in step 28, so the tables granted there are the ones
        // dropped here. Keep the two alike.
        DropTableFamily(
            Transaction(), Context(),
            "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ORV$VD' OR "
            "RDB$RELATION_NAME STARTING WITH 'ORV$VD_'",
            "ORV$VD", "GORV$VD");
        Transaction().Commit(true);
    }
};

} // namespace

// Registers steps 22 to 33 in ascending order. The procedure texts of steps 24 and 25 are built
// right here, so a missing or altered new-project DDL throws during registration, before the list
// is complete, whereas step 22 builds its text only when it runs.
void AddRuleEngineSteps(TcUpdates& aUpdates) {
    aUpdates.Add(std::make_unique<TcUpdateV22>());
    // The default gives the rows already in the table a value, which the NOT NULL column needs.
    aUpdates.Add(std::make_unique<TcScriptedUpdate>(
        23, std::vector<std::string>{
                "ALTER TABLE Orv$CachedQuery ADD Restricted Orv$YesNo DEFAULT 'Y' NOT NULL;\n"}));
    // From this step on Orv$RuleExecute runs only rules with IsImplemented = 'Y'; it still reads
    // the column SQL until step 26.
    aUpdates.Add(std::make_unique<TcScriptedUpdate>(
        24, std::vector<std::string>{Procedures(RuleExecuteSQL24() + RuleExecute("SQL", true))}));
    aUpdates.Add(std::make_unique<TcUpdateV25>());
    aUpdates.Add(std::make_unique<TcUpdateV26>());
    // In SQL, joining a text with null gives null, so a missing condition would wipe out the whole
    // statement. With 1=1 in its place, "WHERE <<WHERE>>" becomes "WHERE 1=1" and applies to every
    // row.
    aUpdates.Add(
        std::make_unique<TcScriptedUpdate>(27, std::vector<std::string>{Procedures(kAddSQLWhere27)}));
    aUpdates.Add(std::make_unique<TcUpdateV28>());
    // Two scripts, since the constraint, trigger and grants of the second need the table and
    // generator of the first. The unique constraint allows each Identifier once.
    aUpdates.Add(std::make_unique<TcScriptedUpdate>(29, std::vector<std::string>{R"(
CREATE GENERATOR gOrv$TrafoIgnoreRelation;
CREATE TABLE Orv$TrafoIgnoreRelation (
  ID         Orv$ID NOT NULL,
  Identifier Orv$Identifier NOT NULL,
  CONSTRAINT PK_ORV$TRAFOIGNORERELATION PRIMARY KEY (ID)
);
)",
                                                                                 R"(
ALTER TABLE Orv$TrafoIgnoreRelation ADD CONSTRAINT UC1_ORV$TRAFOIGNORERELATION UNIQUE (Identifier);
SET TERM ^ ;
CREATE TRIGGER TGOrv$TrafoIgnoreRelation FOR Orv$TrafoIgnoreRelation ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gOrv$TrafoIgnoreRelation, 1);
END^
SET TERM ; ^
GRANT ALL ON Orv$TrafoIgnoreRelation TO Development;
GRANT SELECT ON Orv$TrafoIgnoreRelation TO Application;
GRANT USAGE ON GENERATOR gOrv$TrafoIgnoreRelation TO Development, Application;
)"}));
    // No script belongs to this version or to 33; they are registered so that the sequence of
    // versions has no gap.
    aUpdates.Add(std::make_unique<TcVersionOnlyUpdate>(30));
    aUpdates.Add(std::make_unique<TcUpdateV31>());
    aUpdates.Add(std::make_unique<TcUpdateV32>());
    aUpdates.Add(std::make_unique<TcVersionOnlyUpdate>(33));
}

} // namespace vor::vorlane
