// vortrafo from the command line: csm2db prints the script, --execute runs
// it, and a second run has nothing to print; a failing statement is named.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "transform_fixture.hpp"

// Runs the vortrafo program as a child process on a temporary platform database and judges it by
// exit code, printed script and error text. The tests put model rows in through fixture
// connections that commit first, so the child, which opens the same database file itself, can see
// them. Afterwards they read the catalogue and the model tables back to learn what the run really
// changed. Several tests end with one more run that must print nothing, which shows that model and
// database agree. The cases build on state left by earlier steps of the same test, so the order of
// steps within a test matters.
extern char** environ;

namespace vor::test {
namespace {

// ExitCode stays -1 when no pipe or child could be made or when a signal ended the child, so it
// cannot be taken for the 0, 1 or 2 the tests expect.
struct TRun {
    int ExitCode = -1;
    std::string Out, Err;
};

//! Runs the program with its arguments (no shell), its output and errors collected.
TRun RunProgram(const std::vector<std::string>& aArgs, const std::string& aErrFile) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they are added: the pipe's write end
    // becomes its standard output, then it closes the read end, which only the parent uses.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Standard error goes to a file and not to a second pipe, so the parent has one pipe to drain
    // and the two cannot block each other. O_TRUNC removes the messages of the previous run.
    posix_spawn_file_actions_addopen(&actions, 2, aErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The pointers refer to the strings of aArgs, which must stay unchanged until the spawn. The
    // const_cast only satisfies the signature of posix_spawn.
    std::vector<char*> argv;
    for (const std::string& arg : aArgs)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    TRun run;
    // argv[0] is used as a path, as posix_spawn does not search PATH. An error comes back as the
    // return value, not through errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end before it reads. While one is open anywhere, read
    // never reports the end of the output and the loop below would hang.
    close(out[1]);
    char buffer[4096];
    // The output is drained before waitpid: a child that writes more than the pipe holds would
    // otherwise wait for a reader while the parent waits for it to exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        run.Out.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    // Without a child pid is still 0, and waitpid would then wait for any child of the process
    // group.
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Err = ReadTextFile(aErrFile);
    return run;
}

//! A table NOTE with one column TEXT on a domain D_TEXT.
const std::vector<std::string> kNoteModel = {
    "INSERT INTO Orv$Domain (ID, Identifier, SyncIdentifier, Datatype, Length_) VALUES (9001, 'D_TEXT', "
    "'D_TEXT', "
    "'STR', 20)",
    "INSERT INTO Orv$Table (ID, Identifier, SyncIdentifier, UseGenerator) VALUES (9101, 'NOTE', 'NOTE', 'N')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, Required) "
    "VALUES "
    "(9201, 9101, 1, 'TEXT', 'TEXT', 'TEXT', 9001, 'N')"};

class VortrafoTest : public TransformFixture {
protected:
    // The arguments are taken by value so that the program path can be put in front. The error
    // file lies in the folder of the test database and each run overwrites it.
    TRun Vortrafo(std::vector<std::string> aArgs) {
        aArgs.insert(aArgs.begin(), VOR_VORTRAFO);
        return RunProgram(aArgs, Database->Folder() + "/err.txt");
    }
};

// Four csm2db runs follow one table: nothing to do, script printed, script executed, nothing to do
// again. Only the two in the middle have a script, hence the two log rows at the end.
TEST_F(VortrafoTest, PrintsExecutesAndSettles) {
    EXPECT_EQ(Vortrafo({"--help"}).ExitCode, 0);
    // Exit code 2 stands for an incomplete command line, here a missing command and then a missing
    // database path; a run that starts and fails gives 1.
    EXPECT_EQ(Vortrafo({}).ExitCode, 2);
    EXPECT_EQ(Vortrafo({"csm2db"}).ExitCode, 2);
    // a fresh project: the system tables are left alone, nothing to do
    TRun run = Vortrafo({"csm2db", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");

    Exec(kNoteModel);
    run = Vortrafo({"csm2db", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("CREATE TABLE NOTE (\r\n   TEXT D_TEXT\r\n);"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("// Generated on "), std::string::npos);
    // Without --execute the script is only printed, so the catalogue must not know the table yet.
    EXPECT_TRUE(Rows("SELECT 1 FROM RDB$Relations WHERE RDB$Relation_Name = 'NOTE'").empty());

    run = Vortrafo({"csm2db", Database->Path(), "--execute"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM NOTE"), std::vector<std::string>{"0"});
    EXPECT_EQ(Vortrafo({"csm2db", Database->Path()}).Out, "");
    // each run that writes a script logs it
    EXPECT_EQ(Rows("SELECT Action_ FROM Orv$DeveloperLog"),
              (std::vector<std::string>{"PSM to Database", "PSM to Database"}));
}

TEST_F(VortrafoTest, AFailingStatementIsNamedAndNothingChanges) {
    // a new required column without a default on a table with a row
    Exec(kNoteModel);
    ASSERT_EQ(Vortrafo({"csm2db", Database->Path(), "--execute"}).ExitCode, 0);
    // The row already in NOTE is what makes MORE impossible, since it would have no value for a
    // required column. The changed Identifier adds a pending rename from TEXT to BODY, so the test
    // also sees whether any other change slips through.
    Exec({"INSERT INTO NOTE (TEXT) VALUES ('one')",
          "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Name, Identifier, SyncIdentifier, Orv$Domain, "
          "Required) "
          "VALUES (9202, 9101, 2, 'MORE', 'MORE', 'MORE', 9001, 'Y')",
          "UPDATE Orv$Column SET Identifier = 'BODY' WHERE ID = 9201"});
    const TRun run = Vortrafo({"csm2db", Database->Path(), "--execute"});
    EXPECT_EQ(run.ExitCode, 1);
    // the failed check of the new required column is named, and the check
    // that ends the checks section stops the script before its DDL
    EXPECT_NE(
        run.Err.find("Check failed.\nStatement: SELECT 1 FROM RDB$Database WHERE 1 = 0\nFailures passed "
                     "over before it:\nCHECK SELECT FIRST 1 * FROM NOTE WHERE NOT EXISTS"),
        std::string::npos)
        << run.Err;
    // SyncIdentifier of the first column is still TEXT although the model asks for BODY, because
    // the script stopped before the rename.
    EXPECT_EQ(Rows("SELECT SyncIdentifier FROM Orv$Column ORDER BY ID"),
              (std::vector<std::string>{"TEXT", "MORE"}));
    EXPECT_EQ(Rows("SELECT TRIM(RDB$Field_Name) FROM RDB$Relation_Fields WHERE RDB$Relation_Name = 'NOTE'"),
              std::vector<std::string>{"TEXT"});
}

// The forward command goes from the conceptual model to the database in one run and executes its
// script without an --execute flag; the inserts into PERSON depend on that.
TEST_F(VortrafoTest, ForwardRunsTheModelIntoTheDatabase) {
    Exec(NumberAndPersonModel());
    TRun run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The constraint name is put together from the number of the rule, 8201, and the identifier of
    // the class.
    EXPECT_NE(run.Out.find("ALTER TABLE PERSON ADD CONSTRAINT PK8201_PERSON PRIMARY KEY (PERSONNR);"),
              std::string::npos)
        << run.Out;
    // Progress messages go to standard error, so standard output holds the script alone and can be
    // compared with an empty string.
    EXPECT_NE(run.Err.find("Commit performed"), std::string::npos) << run.Err;
    Exec({"INSERT INTO PERSON (PERSONNR) VALUES (7)", "INSERT INTO PERSON (PERSONNR) VALUES (8)"});
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");

    // a class without identification stops the run unless artificial keys are accepted
    Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (8003, "
          "8003, 1, "
          "'C', 'Note', 'NOTE', 'Notes')"});
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("The class Note has no identification rule."), std::string::npos) << run.Err;
    // The refused run must not leave a half-finished physical table for the class behind.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Table WHERE Identifier = 'NOTE'"),
              std::vector<std::string>{"0"});
    run = Vortrafo({"forward", Database->Path(), "--accept-artificial-keys"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("CREATE GENERATOR GNOTE;"), std::string::npos) << run.Out;

    // two persons of one number: the new unique index fails, and that statement is named
    Exec({Attribute(8102, 8002, 2, "Group nr", "GROUPNR", 8001, "S", "O"),
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8202, 8202, 1, "
          "8002, "
          "'U', 1)",
          "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8212, 8202, 1, 8102)"});
    // The column is added by hand so that both persons can be given the same number before the
    // run. Each Exec commits by itself, because the new column can be used only after its DDL is
    // committed.
    Exec({"ALTER TABLE PERSON ADD GROUPNR NUMBER"});
    Exec({"UPDATE PERSON SET GROUPNR = 1"});
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Statement: ALTER TABLE PERSON ADD CONSTRAINT UC8202_PERSON UNIQUE (GROUPNR)"),
              std::string::npos)
        << run.Err;
}

// The failing script renames a column before it reaches the statement that fails. That rename
// stays in the database, so SyncIdentifier must follow it to TEAMNR while Identifier falls back to
// GROUPNR; otherwise the next run would look for a column that is gone.
TEST_F(VortrafoTest, AFailedScriptLeavesTheModelAsItWasButForTheRenamesThatRan) {
    Exec(NumberAndPersonModel());
    Exec({Attribute(8102, 8002, 2, "Group nr", "GROUPNR", 8001, "S", "O")});
    ASSERT_EQ(Vortrafo({"forward", Database->Path()}).ExitCode, 0);
    Exec({"INSERT INTO PERSON (PERSONNR, GROUPNR) VALUES (7, 1)",
          "INSERT INTO PERSON (PERSONNR, GROUPNR) VALUES (8, 1)"});
    // Counted after the successful run, so a difference later can only come from the failing one.
    const std::vector<std::string> logBefore = Rows("SELECT COUNT(*) FROM Orv$DeveloperLog");
    // the column is renamed, then a unique rule on it fails on the two equal numbers
    Exec({"UPDATE Orv$Attribute SET Identifier = 'TEAMNR' WHERE ID = 8102",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8202, 8202, 1, "
          "8002, 'U', 1)",
          "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8212, 8202, 1, 8102)"});
    TRun run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Statement: ALTER TABLE PERSON ADD CONSTRAINT UC8202_PERSON UNIQUE (TEAMNR)"),
              std::string::npos)
        << run.Err;
    // nothing of the run stays in the model ...
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Index WHERE Identifier = 'UC8202_PERSON'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$DeveloperLog"), logBefore);
    // ... but the name the database has now
    EXPECT_EQ(Rows("SELECT Identifier, SyncIdentifier FROM Orv$Column WHERE SyncID = 8102"),
              std::vector<std::string>{"GROUPNR|TEAMNR"});
    // Selecting TEAMNR works only if the rename really took place, and both rows must have kept
    // their values.
    EXPECT_EQ(Rows("SELECT PERSONNR, TEAMNR FROM PERSON ORDER BY 1"),
              (std::vector<std::string>{"7|1", "8|1"}));
    // with the numbers made unique the next run ends the work and keeps the data
    Exec({"UPDATE PERSON SET TEAMNR = 2 WHERE PERSONNR = 8"});
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Rows("SELECT PERSONNR, TEAMNR FROM PERSON ORDER BY 1"),
              (std::vector<std::string>{"7|1", "8|2"}));
    EXPECT_EQ(Vortrafo({"forward", Database->Path()}).Out, "");
}

TEST_F(VortrafoTest, AColumnLeftInItsTemporaryCopyTakesItsDataBack) {
    Exec(NumberAndPersonModel());
    Exec({Attribute(8102, 8002, 2, "Group nr", "GROUPNR", 8001, "S", "R")});
    ASSERT_EQ(Vortrafo({"forward", Database->Path()}).ExitCode, 0);
    Exec({"INSERT INTO PERSON (PERSONNR, GROUPNR) VALUES (7, 3)"});
    // where a script that rebuilds the column stopped: the data only in the copy
    Exec({"ALTER TABLE PERSON ADD TMP$GROUPNR NUMBER"});
    // The copy is filled and the original dropped in separate commits, which leaves 3 in
    // TMP$GROUPNR alone, while the model still asks for GROUPNR.
    Exec({"UPDATE PERSON SET TMP$GROUPNR = GROUPNR"});
    Exec({"ALTER TABLE PERSON DROP GROUPNR"});
    const TRun run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    EXPECT_EQ(Rows("SELECT PERSONNR, GROUPNR FROM PERSON"), std::vector<std::string>{"7|3"});
    // The attribute is required, so the restored column must be NOT NULL again, which fits the
    // existing row only once its 3 is back.
    EXPECT_EQ(Rows("SELECT RDB$Null_Flag FROM RDB$Relation_Fields WHERE RDB$Relation_Name = 'PERSON' AND "
                   "RDB$Field_Name = 'GROUPNR'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM RDB$Relation_Fields WHERE RDB$Relation_Name = 'PERSON' AND "
                   "RDB$Field_Name = 'TMP$GROUPNR'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Vortrafo({"forward", Database->Path()}).Out, "");
}

TEST_F(VortrafoTest, ReverseThenForwardKeepsTypesAndDigits) {
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(*engine, ReadTextFile(std::string(VOR_SCHEMA_FIXTURES_DIR) + "/numeric_types.sql"), "numeric");
    engine->Disconnect();
    // Firebird keeps the type of a column in the domain behind it, also for a type written inline,
    // hence the join from RDB$Relation_Fields to RDB$Fields.
    const std::string types =
        "SELECT TRIM(RF.RDB$Field_Name), F.RDB$Field_Type FROM RDB$Relation_Fields RF JOIN "
        "RDB$Fields F ON F.RDB$Field_Name = RF.RDB$Field_Source WHERE RF.RDB$Relation_Name "
        "= 'N_MEASURE' ORDER BY 1";
    const std::vector<std::string> before = Rows(types);
    TRun run = Vortrafo({"reverse", Database->Path(), "--application-only"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // An empty script after reverse means that the model read from the database describes the same
    // types as the database itself.
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Rows(types), before);
    // Seventeen significant digits show a loss in a DOUBLE that a shorter number would hide. The
    // count is 1 only if all three columns still match.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM N_MEASURE WHERE DOUBLE_INLINE = 1.2345678901234567 AND "
                   "DOUBLE_ON_DOMAIN = 1.2345678901234567 AND SMALL_INLINE = -32000"),
              std::vector<std::string>{"1"});

    // a new type for a column the database named the domain of: the column is
    // rebuilt with the type itself, its data kept, and the next run has nothing to do
    Exec({"UPDATE Orv$Class SET Datatype_ = 'INT' WHERE Identifier = (SELECT TRIM(RDB$Field_Source) FROM "
          "RDB$Relation_Fields WHERE RDB$Relation_Name = 'N_MEASURE' AND RDB$Field_Name = 'SMALL_INLINE')"});
    run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err << run.Out;
    // Domains with names beginning RDB$ are made by the database for inline types, so the script
    // must not create, alter or drop one by name.
    EXPECT_EQ(run.Out.find("DOMAIN RDB$"), std::string::npos) << run.Out;
    // Field type 8 is INTEGER in the Firebird catalogue, and -32000 is the value the column held
    // as a SMALLINT.
    EXPECT_EQ(
        Rows("SELECT F.RDB$Field_Type, N.SMALL_INLINE FROM RDB$Relation_Fields RF JOIN RDB$Fields F ON "
             "F.RDB$Field_Name = RF.RDB$Field_Source CROSS JOIN N_MEASURE N WHERE RF.RDB$Relation_Name = "
             "'N_MEASURE' AND RF.RDB$Field_Name = 'SMALL_INLINE'"),
        std::vector<std::string>{"8|-32000"});
    EXPECT_EQ(Vortrafo({"forward", Database->Path()}).Out, "");
}

TEST_F(VortrafoTest, AModelThatNeedsManualWorkIsNotExecuted) {
    Exec(NumberAndPersonModel());
    ASSERT_EQ(Vortrafo({"forward", Database->Path()}).ExitCode, 0);
    Exec({"INSERT INTO PERSON (PERSONNR) VALUES (7)"});
    auto engine = ConnectScriptEngine(Database->Path(), false);
    RunScript(*engine, "CREATE VIEW V_PERSON AS SELECT PERSONNR FROM PERSON;\nCOMMIT;\n", "view");
    engine->Disconnect();
    // the view stands in the way of rebuilding the renamed table
    Exec({"UPDATE Orv$Class SET Identifier = 'HUMAN' WHERE ID = 8002"});
    const TRun run = Vortrafo({"forward", Database->Path()});
    EXPECT_EQ(run.ExitCode, 1);
    // rfind with start position 0 can match only at the beginning, so the result 0 proves that the
    // warning is the first thing printed. The script is still printed for whoever does the manual
    // work.
    EXPECT_EQ(
        run.Out.rfind("** Warning **\r\n** This script cannot be executed automatically, manual intervention "
                      "is required. \r\n",
                      0),
        0u)
        << run.Out;
    EXPECT_NE(run.Out.find("** manual **"), std::string::npos);
    EXPECT_NE(run.Err.find("the script holds manual marks and is not executed"), std::string::npos)
        << run.Err;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM RDB$Relations WHERE RDB$Relation_Name = 'HUMAN'"),
              std::vector<std::string>{"0"});
}

} // namespace
} // namespace vor::test
