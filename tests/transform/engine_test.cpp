// The transformation base and the engine core on a real database: log and
// indent, model checks, generator values, the developer log, the trafo log,
// names and reserved words, descriptions and the code mappings.
#include "core/exceptions.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

class EngineTest : public TransformFixture {};

// The indent is part of each logged line, so the test reads it from the text that reaches the
// listener.
TEST_F(EngineTest, LogIndentAndChecks) {
    auto db = Database->Connect();
    TcTransformations trafo(db->Transaction(), 33);
    trafo.AddToLog("nobody listens"); // no listener: nothing happens
    std::vector<std::string> log;
    trafo.OnAddToLog = [&](const std::string& aLine) { log.push_back(aLine); };
    trafo.IncIndent();
    trafo.AddToLogFmt("step %d", {1});
    trafo.AddToLogVerbose("hidden");
    trafo.VerboseLogging = true;
    trafo.AddToLogVerboseFmt("shown %s", {"x"});
    // The indent is two blanks after IncIndent and one after this call. DecIndent then finds less
    // than its two blanks and empties the indent, so "back" is logged without any.
    trafo.ChangeIndent(-1);
    trafo.DecIndent(); // fewer than two blanks left: empty
    trafo.AddToLog("back");
    EXPECT_EQ(log, (std::vector<std::string>{"  step 1", "  shown x", "back"}));

    // The first argument is the finding that information is missing: true throws EUser with the
    // text, false does nothing. SketchMode, set below, lets the same finding pass.
    EXPECT_THROW(trafo.CheckModelInformation(true, "Plural name of class X is unknown."), EUser);
    trafo.CheckModelInformation(false, "fine");
    trafo.SketchMode = true;
    trafo.CheckModelInformation(true, "tolerated");

    // What counts is the prefix up to and including the dollar sign, in any case. ORV lacks the
    // sign and ORVX$ has a letter before it, so neither is a system name.
    for (const char* system : {"ORV$TABLE", "orv$x", "Odb$Thing"})
        EXPECT_TRUE(TcBaseTransformation::IsSystemIdentifier(system)) << system;
    for (const char* other : {"ORV", "ORVX$", "CUSTOMER", ""})
        EXPECT_FALSE(TcBaseTransformation::IsSystemIdentifier(other)) << other;
    EXPECT_FALSE(trafo.CacheIsDirty());
    trafo.SetCacheDirty();
    EXPECT_TRUE(trafo.CacheIsDirty());
    trafo.TAM().Rollback();
}

// The engine gets a session here instead of a number. The flag is set on the session after the
// engine was built and still shows in CacheIsDirty, so the engine asks the session rather than a
// copy taken at the start. The session is declared first and outlives the engine.
TEST_F(EngineTest, CacheIsDirtyWhenTheSessionChangedItsCache) {
    RegisterFirebirdSession();
    std::unique_ptr<TcBaseSession> session = TcBaseSession::Create();
    auto db = Database->Connect();
    TcTransformations trafo(db->Transaction(), *session);
    EXPECT_EQ(trafo.Session(), session.get());
    EXPECT_FALSE(trafo.CacheIsDirty());
    session->CacheDBChanged = true;
    EXPECT_TRUE(trafo.CacheIsDirty());
    trafo.TAM().Rollback();
}

TEST_F(EngineTest, GeneratorsDeveloperLogAndTrafoLog) {
    {
        auto db = Database->Connect();
        TcTransformations trafo(db->Transaction(), 33);
        int32_t counted = 0;
        trafo.OnUpdateQueryCounter = [&](int32_t aCounter) { counted = aCounter; };
        // The generator's start value is not fixed, so just the step of one is checked. Both calls
        // reach the query counter, which gives the two expected below.
        const int32_t first = trafo.NewID("gOrv$Rule");
        EXPECT_EQ(trafo.NewID("gOrv$Rule"), first + 1);
        EXPECT_EQ(counted, 2);
        // NewID takes the name of a generator and throws on text that is more than a name.
        EXPECT_THROW(trafo.NewID("gOrv$Rule, 1) FROM RDB$Database; --"), Exception);
        trafo.AddToDeveloperLog("PSM to Database", "line 1\r\nline 2");
        // The list holds names and values by turns, so an odd count throws EInternal. Nothing of
        // the call may stay behind: the join below shows just the three pairs of the two valid
        // calls, and the last count is zero.
        EXPECT_THROW(trafo.CreateTrafo("PIM2CSM", "GEN.SUPCOL", {"Column.ID", "5", "odd"}), EInternal);
        trafo.CreateTrafo("PIM2CSM", "GEN.SUPCOL", {"Column.ID", "5"});
        trafo.CreateTrafo("PIM2CSM", "GEN.ARTKEY", {"Table.SyncID", "7", "Domain.ID", "8"});
        trafo.TAM().Commit();
        db->Transaction().Commit();
    }
    EXPECT_EQ(Rows("SELECT Action_, Text_ FROM Orv$DeveloperLog"),
              std::vector<std::string>{"PSM to Database|line 1\r\nline 2"});
    EXPECT_EQ(
        Rows("SELECT A.ActionType, D.Name, D.Value_ FROM Orv$TrafoAction A JOIN Orv$TrafoActionData D ON "
             "D.Action_ = A.ID ORDER BY D.ID"),
        (std::vector<std::string>{"GEN.SUPCOL|Column.ID|5", "GEN.ARTKEY|Table.SyncID|7",
                                  "GEN.ARTKEY|Domain.ID|8"}));
    {
        auto db = Database->Connect();
        TcTransformations trafo(db->Transaction(), 33);
        // The actions are found through their data rows: 7 matches the value of Table.SyncID of
        // the GEN.ARTKEY action, and 5 the value of Column.ID of the GEN.SUPCOL action. With both
        // gone the count below is zero.
        trafo.DeleteTrafosOfTable(7);
        trafo.DeleteTrafosOfColumn(5);
        trafo.TAM().Commit();
        db->Transaction().Commit();
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$TrafoAction"), std::vector<std::string>{"0"});
}

// The three rule types act at different places: CAS gives a word its spelling, REP replaces a word
// in long and short names, and ABR shortens it in short names.
TEST_F(EngineTest, NamesReservedWordsAndDescriptions) {
    Exec(
        {"INSERT INTO Orv$NameGenerationRule (ID, Type_, OldText, NewText) VALUES (1, 'CAS', 'CUSTOMERID', "
         "'CustomerId')",
         "INSERT INTO Orv$NameGenerationRule (ID, Type_, OldText, NewText) VALUES (2, 'REP', 'NR', 'NUMBER')",
         "INSERT INTO Orv$NameGenerationRule (ID, Type_, OldText, NewText) VALUES (3, 'ABR', 'NUMBER', 'No')",
         "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (71, 'CUSTOMER', 'Customer')",
         "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (81, 71, 1, 'ID', 'Id')",
         "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (82, 71, 4, 'CODE', 'Code')",
         "INSERT INTO Orv$Index (ID, Identifier, Orv$Table) VALUES (91, 'IX_CUSTOMER', 71)",
         "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (101, 91, 82, 1)",
         "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (102, 91, 81, 2)"});
    auto db = Database->Connect();
    TcTransformations trafo(db->Transaction(), 33);
    // A domain name uses none of the replacement rules: the underscore becomes a blank and just
    // the first letter stays a capital. The column name of the same identifier turns NR into
    // NUMBER, and the short name goes one step further, from NR over NUMBER to No.
    EXPECT_EQ(trafo.DomainIdentifierToName("ORDER_NR"), "Order nr");
    EXPECT_EQ(trafo.ColumnIdentifierToName("ORDER_NR"), "ORDER NUMBER");
    EXPECT_EQ(trafo.ColumnIdentifierToShortName("ORDER_NR"), "ORDER No");
    EXPECT_EQ(trafo.TableIdentifierToName("CUSTOMERID"), "CustomerId");
    EXPECT_TRUE(trafo.IsReservedKeyword("select"));
    EXPECT_FALSE(trafo.IsReservedKeyword("CUSTOMER"));
    // The answer depends on the number given to the constructor: SELECT is reserved for an engine
    // made with 33 and not for one made with 6.
    TcTransformations old(db->Transaction(), 6);
    EXPECT_FALSE(old.IsReservedKeyword("SELECT"));
    // The columns come in the order of the index, not of the table: CODE is fourth in the table
    // but first in the index.
    EXPECT_EQ(trafo.DescribeIndex(91), "CUSTOMER (CODE,ID)");
    EXPECT_EQ(trafo.DescribeIndexByName(91), "Customer (Code,Id)");
    // An unknown ID gives a text with the number instead of an exception, so a log line can still
    // be written for a row that is gone.
    EXPECT_EQ(trafo.DescribeIndex(99), "Index 99");
    EXPECT_EQ(trafo.DescribeRule(99), "Rule 99");
    // The next number follows the highest one, not the count: numbers 1 and 4 give 5, where
    // counting would give 3. A table without columns starts at 1.
    EXPECT_EQ(trafo.GetNextColumnSeqNr(71), 5);
    EXPECT_EQ(trafo.GetNextColumnSeqNr(72), 1);
    old.TAM().Rollback();
    trafo.TAM().Rollback();
}

TEST_F(EngineTest, OutOfSyncIsAskedOncePerRun) {
    auto db = Database->Connect();
    TcTransformations trafo(db->Transaction(), 33);
    trafo.SourceModelName = "PIM";
    trafo.TargetModelName = "CSM";
    std::vector<std::string> questions;
    // The answer false means "do not cancel", so the run goes on to the second question and then
    // past the check.
    trafo.OnConfirm = [&](const std::string& aQuestion) {
        questions.push_back(aQuestion);
        return false;
    };
    trafo.ConfirmOutOfSync("domains");
    // The questions were settled by the call for the domains, so the tables bring no further ones
    // and the list stays at two.
    trafo.ConfirmOutOfSync("tables");
    EXPECT_EQ(questions,
              (std::vector<std::string>{
                  "The CSM contains domains that where not created from the PIM. Do you want to cancel?",
                  "All invalid domains will be deleted! Do you want to cancel?"}));
    // Setting the flag again makes the engine ask once more. This time the first answer is to
    // cancel, which ends the run with EAbort.
    trafo.ShowOutOfSyncWarning = true;
    trafo.OnConfirm = [](const std::string&) { return true; };
    EXPECT_THROW(trafo.ConfirmOutOfSync("columns"), EAbort);
    trafo.TAM().Rollback();
}

TEST(EngineMappings, CodesBetweenTheModels) {
    // With both flags at Y the first one wins and gives R; the second gives W when it stands
    // alone. The datatype passes through unchanged.
    EXPECT_EQ(TcTransformations::ConvertDomainToClassCodes("Y", "Y", "SIN").ORWIndicator, "R");
    EXPECT_EQ(TcTransformations::ConvertDomainToClassCodes("N", "Y", "SIN").ORWIndicator, "W");
    EXPECT_EQ(TcTransformations::ConvertDomainToClassCodes("N", "N", "DBL").Datatype, "DBL");
    EXPECT_EQ(TcTransformations::ConvertDomainToClassCodes("N", "N", "SIN").Datatype, "SIN");
    // A primary index is unique as well, so the first flag is tested before the second: Y and Y
    // give I, not U.
    EXPECT_EQ(TcTransformations::ConvertIndexToRuleType("Y", "Y"), "I");
    EXPECT_EQ(TcTransformations::ConvertIndexToRuleType("N", "Y"), "U");
    EXPECT_EQ(TcTransformations::ConvertIndexToRuleType("N", "N"), "S");
    EXPECT_EQ(TcTransformations::ConvertCachedQueryTypeToLookupruleType("F"), "V");
    EXPECT_EQ(TcTransformations::ConvertCachedQueryTypeToLookupruleType("C"), "D");
    // A code outside the known ones throws EInternal instead of falling back to a default.
    EXPECT_THROW(TcTransformations::ConvertCachedQueryTypeToLookupruleType("X"), EInternal);
    TcTransformations::TColumnToAttributeInput column;
    column.SimpleClassID = 4;
    column.ForeignKeyIdentifier = "FK1";
    column.Required = "Y";
    auto codes = TcTransformations::ConvertColumnToAttributeCodes(column);
    // Three fields are joined into one text to check them at once: S for the simple class, R for
    // required and FK1 for the key.
    EXPECT_EQ(codes.RefersToType + codes.ORWIndicator + codes.RefersToIdentifier, "SRFK1");
    EXPECT_EQ(codes.RefersTo, 4);
    // The linked complex class takes precedence over the simple class still set to 4: type C,
    // class 9 and key FK2. RequiredWarning also overrules Required, which is still Y, so the
    // indicator changes from R to W.
    column.LinkedComplexClassID = 9;
    column.LinkedForeignKeyIdentifier = "FK2";
    column.RequiredWarning = "Y";
    codes = TcTransformations::ConvertColumnToAttributeCodes(column);
    EXPECT_EQ(codes.RefersToType + codes.ORWIndicator + codes.RefersToIdentifier, "CWFK2");
    EXPECT_EQ(codes.RefersTo, 9);
}

} // namespace
} // namespace vor::test
