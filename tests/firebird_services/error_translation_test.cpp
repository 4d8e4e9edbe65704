// Translation of server errors into the user's messages, on made-up
// metadata (every text form) and on a real database (the errors the server
// actually raises on posts, deletes and concurrent changes).
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "services_fixture.hpp"

namespace vor::test {
namespace {

// Exercises the step from a raw server error to the sentence a user reads. The fakes below stand
// in for the metadata and the data set, so Translate can run canned messages without a connection
// and hand back whatever text was raised. The tests on PeopleDatabase provoke the same errors for
// real: a post, a delete or a plain statement fails, the error reaches DB->HandleDatabaseError,
// and that raises either a translated EUser or an EDeveloper. The closing tests check how
// exceptions are classified, how scripts and SQL monitoring are hooked up, and which database
// class wins in a global registration that has to be put back afterwards.
class FakeMetadata : public IDatabaseErrorMetadata {
public:
    // Fills in the column ids in index order, so UQ_AB gives 1 and then 2. An unlisted name
    // returns false and leaves aColumnIDs untouched; the UQ_UNKNOWN case uses that to reach the
    // untranslated path.
    bool FindIndexColumns(const std::string& aIndexName, std::vector<int64_t>& aColumnIDs) override {
        static const std::map<std::string, std::vector<int64_t>> indexes = {
            {"UQ_A", {1}}, {"UQ_AB", {1, 2}}, {"UQ_XY", {3, 4}}, {"UQ_ABC", {1, 2, 5}}};
        auto it = indexes.find(aIndexName);
        if (it == indexes.end()) return false;
        aColumnIDs = it->second;
        return true;
    }
    bool FindForeignKey(const std::string& aName, TForeignKey& aKey) override {
        if (aName != "FK_ORD") return false;
        // The order is referencing table, referencing column, referenced table, referenced column.
        // Through the two name lookups below, 10, 6, 11, 7 reads as ORDERS.PERSON_ID to PEOPLE.ID.
        aKey = {10, 6, 11, 7};
        return true;
    }
    bool FindTableName(int64_t aID, std::string& aName) override {
        return Find({{10, "ORDERS"}, {11, "PEOPLE"}}, aID, aName);
    }
    // Ids 1 to 5 carry the same names as in FakeDataset. Ids 6 and 7 belong to the foreign key and
    // are known only here, so their names can come from nowhere else.
    bool FindColumnName(int64_t aID, std::string& aName) override {
        return Find(
            {{1, "Name"}, {2, "Company"}, {3, "X"}, {4, "Y"}, {5, "Code"}, {6, "PERSON_ID"}, {7, "ID"}}, aID,
            aName);
    }

private:
    // On a miss aName keeps its old value, so callers have to look at the result before using the
    // name.
    static bool Find(const std::map<int64_t, std::string>& aMap, int64_t aID, std::string& aName) {
        auto it = aMap.find(aID);
        if (it == aMap.end()) return false;
        aName = it->second;
        return true;
    }
};

// Stands in for the data set the user is editing. Only Name and Code are visible, and the unique
// key sentences hinge on that: visible columns become the subject, hidden ones move to the "for
// every" part, and if none is visible all are listed as a combination.
class FakeDataset : public IErrorDataset {
public:
    // Stays empty until FieldError runs, which lets a test tell "no column focused" from any
    // column id.
    std::optional<int64_t> Focused;
    std::string MainTableName() const override { return "Person"; }
    // Returns false for ids outside the list, such as the foreign key columns 6 and 7, and then
    // sets neither output.
    bool FindColumn(int64_t aID, std::string& aName, bool& aVisible) const override {
        static const std::map<int64_t, std::pair<std::string, bool>> columns = {{1, {"Name", true}},
                                                                                {2, {"Company", false}},
                                                                                {3, {"X", false}},
                                                                                {4, {"Y", false}},
                                                                                {5, {"Code", true}}};
        auto it = columns.find(aID);
        if (it == columns.end()) return false;
        aName = it->second.first;
        aVisible = it->second.second;
        return true;
    }
    void FieldError(int64_t aID, const std::string& aMessage) override {
        // Recorded before the raise, because nothing after RaiseUserError would run.
        Focused = aID;
        RaiseUserError(aMessage);
    }
};

//! The text raised, or "(not translated)" when the translation returned.
std::string Translate(const EDatabaseError& aError, TLanguage aLanguage, bool aWithMDS,
                      TDatabaseUpdateKind aKind, FakeDataset* aMDS = nullptr) {
    FakeMetadata metadata;
    FakeDataset own;
    // A caller passes its own data set when it wants to read Focused afterwards; otherwise a
    // throwaway one serves.
    FakeDataset* mds = aMDS ? aMDS : &own;
    try {
        // aWithMDS decides alone: when it is false the translation gets a null data set, even if
        // aMDS was given.
        if (!TranslateDatabaseError(aError, aLanguage, &metadata, aWithMDS ? mds : nullptr, aKind)) {
            return "(not translated)";
        }
        // A translation is expected to raise, not to return true. No expected text equals this
        // one, so a case that ends here fails its comparison.
        return "(returned true)";
    } catch (const EUser& e) {
        // Only EUser is turned into text. An exception of another type that is not derived from it
        // escapes and fails the test.
        return e.Message();
    }
}

// Gives every message the same two codes, so differences between the results come from the text,
// the language, the data set and the kind of update, not from the codes.
EIBInterBaseError ServerError(const std::string& aMessage) {
    return EIBInterBaseError(aMessage, -803, {335544665});
}

TEST(ErrorTranslation, TextsInBothLanguages) {
    // Both prefixes end in the opening quote. Each case adds the constraint name and the closing
    // quote, with or without the "on table" tail, so the name has to be found by its quotes and
    // not by the end of the text.
    const std::string unique = "violation of PRIMARY or UNIQUE KEY constraint \"";
    const std::string foreign = "violation of FOREIGN KEY constraint \"";
    // One message with the circumstances that shape its wording. UQ_AB with a data set gives "Name
    // must be unique for every Company", as Company is hidden there; without one it gives "The
    // combination of fields Name and Company". For FK_ORD the kind selects the sentence: a delete
    // says "cannot be removed", an insert or modify "cannot be submitted", and an unknown kind
    // only names both columns. The subject is Person from the data set, or PEOPLE from the
    // metadata without one.
    struct Case {
        TLanguage Language;
        std::string Message;
        bool WithMDS;
        TDatabaseUpdateKind Kind;
        std::string Expected;
    } cases[] = {
        {lEN, unique + "UQ_A\" on table \"P\"", true, dukInsert, "The field Name must be unique."},
        {lNL, unique + "UQ_A\" on table \"P\"", true, dukInsert, "Het veld Name moet uniek zijn."},
        {lEN, unique + "UQ_AB\" on table \"P\"", true, dukModify,
         "The field Name must be unique for every Company."},
        {lNL, unique + "UQ_AB\" on table \"P\"", true, dukModify,
         "Het veld Name moet uniek zijn voor iedere Company."},
        {lEN, unique + "UQ_XY\"", true, dukInsert, "The combination of fields X and Y must be unique."},
        {lNL, unique + "UQ_XY\"", true, dukInsert, "De combinatie van de velden X en Y moet uniek zijn."},
        {lEN, unique + "UQ_ABC\"", true, dukInsert,
         "The combination of fields Name and Code must be unique for every Company."},
        {lEN, unique + "UQ_AB\"", false, dukUnknown,
         "The combination of fields Name and Company must be unique."},
        {lEN, unique + "UQ_UNKNOWN\"", true, dukInsert, "(not translated)"},
        {lEN, "lock conflict on no wait transaction\r\n-deadlock", false, dukUnknown,
         "The data is currently edited by another user. Please try again later."},
        {lNL, "lock conflict on no wait transaction", false, dukUnknown,
         "De gegevens worden momenteel bewerkt door een van de gebruikers van het systeem, probeer het later "
         "nogmaals."},
        {lEN,
         "lock conflict on no wait transaction\r\n-deadlock\r\n-update conflicts\r\n-concurrent transaction "
         "7",
         true, dukModify,
         "This Person is currently edited by another user. Please try again later.\r\n-update "
         "conflicts\r\n-concurrent "
         "transaction 7."},
        {lEN, "deadlock\r\nupdate conflicts with concurrent update\r\nconcurrent transaction number is 9",
         false, dukModify,
         "The data is currently edited by another user. Please try again later.\r\nconcurrent "
         "transaction number is 9."},
        {lNL, "lock conflict on no wait transaction", true, dukModify,
         "Deze Person wordt momenteel bewerkt door een van de gebruikers van het systeem, probeer het later "
         "nogmaals."},
        {lEN, foreign + "FK_ORD\" on table \"ORDERS\"", true, dukDelete,
         "Person cannot be removed. The table ORDERS contains data referencing this Person. [Referencing "
         "field: "
         "PERSON_ID]."},
        {lNL, foreign + "FK_ORD\"", false, dukDelete,
         "PEOPLE kan niet verwijderd worden. De tabel ORDERS bevat nog gegevens die naar deze PEOPLE "
         "verwijzen. "
         "[Verwijzend veld: PERSON_ID]."},
        {lEN, foreign + "FK_ORD\"", true, dukInsert,
         "Person cannot be submitted. The reference from ORDERS to PEOPLE is incorrect. [Referencing field: "
         "PERSON_ID]."},
        {lNL, foreign + "FK_ORD\"", true, dukModify,
         "Person kan niet ingevoerd worden omdat de verwijzing van ORDERS naar PEOPLE niet klopt. "
         "[Verwijzend veld: "
         "PERSON_ID]."},
        {lEN, foreign + "FK_ORD\"", false, dukUnknown,
         "This action violates the reference from ORDERS.PERSON_ID to "
         "PEOPLE.ID."},
        {lNL, foreign + "FK_ORD\"", false, dukUnknown,
         "Deze actie schendt de verwijzing van ORDERS.PERSON_ID naar "
         "PEOPLE.ID."},
        {lEN, foreign + "FK_OTHER\"", true, dukDelete, "(not translated)"},
        {lEN, "exception 5\r\nE_NO_CREDIT\r\nThe customer has no credit\r\nAt procedure 'P'", false,
         dukUnknown, "The customer has no credit."},
        {lEN, "exception 5\r\nE_NO_CREDIT", false, dukUnknown, "exception 5\r\nE_NO_CREDIT."},
        {lEN, "arithmetic exception, numeric overflow", true, dukInsert, "(not translated)"},
    };
    // the engine could not write the database file: its own words
    const std::string full =
        "I/O error during \"write\" operation for file \"/db/x.fdb\"\r\nError while trying "
        "to write to file\r\nNo space left on device";
    // Built directly because ServerError would attach its own codes. All three lines come back
    // unchanged apart from the added period.
    EXPECT_EQ(Translate(EIBInterBaseError(full, -902, {335544344, 335544737}), lEN, true, dukInsert),
              full + ".");
    for (const auto& c : cases) {
        // The cases share one comparison line, so the trace is what tells which message failed.
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(Translate(ServerError(c.Message), c.Language, c.WithMDS, c.Kind), c.Expected);
    }
}

TEST(ErrorTranslation, FailedUpdateAndFocus) {
    // Here the client error code selects the sentence; the text "affected 0 rows" does not appear
    // in the result. The conversion error further down shows that another client code is left
    // alone.
    EXPECT_EQ(
        Translate(EIBClientError("affected 0 rows", ibxeUpdateFailed), lEN, false, dukModify),
        "The update could not be performed. Probably another user updated the data. Please refresh the data "
        "and try again.");
    EXPECT_EQ(
        Translate(EIBClientError("affected 0 rows", ibxeUpdateFailed), lNL, false, dukModify),
        "De wijziging kon niet doorgevoerd worden. Waarschijnlijk heeft een andere gebruiker de gegevens "
        "aangepast. Haal de gegevens opnieuw op en probeer nogmaals.");
    EXPECT_EQ(Translate(EIBClientError("conversion", ibxeConversion), lEN, false, dukModify),
              "(not translated)");
    // One shown column of the metadataset is focused.
    FakeDataset mds;
    // The returned text is ignored, since the table above already covers it. What counts is the
    // side effect: of columns 1 and 2 only 1 is visible, so FieldError receives 1.
    Translate(ServerError("violation of PRIMARY or UNIQUE KEY constraint \"UQ_AB\""), lEN, true, dukInsert,
              &mds);
    EXPECT_EQ(mds.Focused, 1);
    // A fresh data set is needed, as mds still holds 1 from the step before. UQ_XY covers columns
    // 3 and 4, both hidden, so there is nothing to focus.
    FakeDataset none;
    Translate(ServerError("violation of PRIMARY or UNIQUE KEY constraint \"UQ_XY\""), lEN, true, dukInsert,
              &none);
    EXPECT_FALSE(none.Focused.has_value());
}

using DatabaseErrors = PeopleDatabase;

// Follows one duplicate name through three outcomes: translated on a post, translated for a plain
// statement, and passed on as a developer error once metadata or session is gone. The order
// matters, because each later part removes something the earlier ones rely on.
TEST_F(DatabaseErrors, UniqueKeyOnPostInBothLanguages) {
    FillPeople(3);
    // Both languages run the same steps. The expected text says NAME, the column's name in the
    // database, because the handler passes no data set that could supply a caption.
    for (auto [language, expected] :
         {std::pair{lEN, "The field NAME must be unique."}, {lNL, "Het veld NAME moet uniek zijn."}}) {
        Session->Lang = language;
        auto ds = OpenPeople();
        int postErrors = 0;
        ds->OnPostError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
            ++postErrors;
            // Raises out of the handler and so out of Post, where the catch below receives it.
            DB->HandleDatabaseError(error, nullptr, dukInsert);
        };
        ds->Append();
        // Id 50 is not in use, so the name N2 is the only thing that can clash.
        ds->FieldByName("ID").SetAsInteger(50);
        ds->FieldByName("NAME").SetAsString("N2");
        try {
            ds->Post();
            FAIL() << "duplicate posted";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        // Guards against the handler being run twice for one failed post.
        EXPECT_EQ(postErrors, 1);
        EXPECT_EQ(ds->State(), dsInsert); // nothing lost: the row can be corrected
        ds->FieldByName("NAME").SetAsString("Unique");
        // Posts the same pending row with a new name, which proves that the failed attempt left it
        // usable.
        ds->Post();
        // Undoes the insert so that the second language can use id 50 and the same names again.
        DB->Transaction().Rollback();
    }
    // A plain statement goes through the one-argument translation.
    Session->Lang = lEN;
    try {
        // No data set and no OnPostError take part here; ExecSQL itself has to raise the
        // translated error.
        DB->ExecSQL("INSERT INTO PEOPLE (ID, NAME) VALUES (60, 'N1')");
        FAIL() << "duplicate inserted";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "The field NAME must be unique.");
    }
    // Without metadata nothing is translated and nothing swallowed.
    Session->WithMetadata = false;
    // The same kind of duplicate now surfaces as EDeveloper, and its message has to begin with the
    // server's own words.
    try {
        DB->ExecSQL("INSERT INTO PEOPLE (ID, NAME) VALUES (61, 'N1')");
        FAIL() << "duplicate inserted";
    } catch (const EDeveloper& e) {
        EXPECT_TRUE(
            StartsStr("violation of PRIMARY or UNIQUE KEY constraint \"UQ_PEOPLE_NAME\"", e.Message()))
            << e.Message();
    }
    // Without a session, the default developer error.
    DB->SessionFinalize();
    // Comes last because the steps above need the session that has just been finalized.
    EXPECT_THROW(DB->ExecSQL("INSERT INTO PEOPLE (ID, NAME) VALUES (62, 'N1')"), EDeveloper);
}

// An error the translation does not know is the application's fault: a
// developer error with the server's text, the row kept to be corrected.
TEST_F(DatabaseErrors, UnknownErrorOnPostIsADeveloperErrorWithTheRowKept) {
    FillPeople(1);
    DB->ExecSQL("ALTER TABLE PEOPLE ADD CONSTRAINT CK_PEOPLE_AMOUNT CHECK (AMOUNT >= 0)");
    // Firebird puts a schema change into effect at commit, so the constraint has to be committed
    // before a post can run into it.
    DB->Transaction().Commit();
    auto ds = OpenPeople();
    ds->OnPostError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
        DB->HandleDatabaseError(error, nullptr, dukInsert);
    };
    // A null Value means the column is cleared instead of set. The second case thereby wipes the
    // id 70 assigned a few lines earlier, and the post fails on an empty key.
    struct Case {
        const char* Column;
        const char* Value;
        const char* ServerText;
    } cases[] = {{"AMOUNT", "-1", "CK_PEOPLE_AMOUNT"}, {"ID", nullptr, "ID"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Column);
        ds->Append();
        ds->FieldByName("ID").SetAsInteger(70);
        ds->FieldByName("NAME").SetAsString("New");
        if (c.Value)
            ds->FieldByName(c.Column).SetAsString(c.Value);
        else
            ds->FieldByName(c.Column).Clear();
        try {
            ds->Post();
            FAIL() << "posted";
        } catch (const EDeveloper& e) {
            // Looks for a fragment only, because the rest of the server's wording is not what is
            // being tested.
            EXPECT_NE(e.Message().find(c.ServerText), std::string::npos) << e.Message();
        }
        // The state and the typed name are both checked: the row must still be in insertion with
        // its values intact.
        EXPECT_EQ(ds->State(), dsInsert);
        EXPECT_EQ(ds->FieldByName("NAME").AsString(), "New");
        // Drops the rejected row, so the next case starts with a new one and not with the bad
        // value of this one.
        ds->Cancel();
    }
}

// Two connections compete for the row with id 1. Post has to fail at once instead of waiting,
// because the lock is released further down by this same thread.
TEST_F(DatabaseErrors, LockConflictWhenAnotherTransactionHoldsTheRow) {
    FillPeople(3);
    auto ds = OpenPeople();
    auto other = Temp->Connect();
    other->ExecSQL("UPDATE PEOPLE SET NAME = 'Other' WHERE ID = 1"); // not committed
    ds->OnPostError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
        // A lock conflict is an everyday event between users, so it is classified as not worth
        // logging. The check sits in the handler because the real server error is at hand there.
        EXPECT_FALSE(DB->LogException(error));
        DB->HandleDatabaseError(error, nullptr, dukModify);
    };
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("Mine");
    try {
        ds->Post();
        FAIL() << "posted over a locked row";
    } catch (const EUser& e) {
        // Only the beginning is compared. The server may add lines such as the number of the
        // competing transaction, and these differ from run to run.
        EXPECT_TRUE(
            StartsStr("The data is currently edited by another user. Please try again later.", e.Message()))
            << e.Message();
    }
    EXPECT_EQ(ds->State(), dsEdit);
    other->Transaction().Rollback();
    // The data set is still in edit state with "Mine" in the field, so a plain second Post is
    // enough once the other transaction has let go.
    ds->Post(); // the lock is gone
    DB->Transaction().Commit(true);
    // Counting from a separate connection proves that the change was committed and is not just
    // visible to its own transaction.
    EXPECT_EQ(CountOnOtherConnection("NAME = 'Mine'"), 1);
}

TEST_F(DatabaseErrors, ChangedOrRemovedRowFailsTheUpdate) {
    FillPeople(3);
    auto ds = OpenPeople();
    ds->FetchAll(); // the rows as they were before the other connection's changes
    {
        // The block limits the life of the second connection, which is finished before the data
        // set tries its own changes.
        auto other = Temp->Connect();
        // The data set still knows this row as id 1. After the key has become 10, an update aimed
        // at id 1 finds no row, just like the delete aimed at id 2.
        other->ExecSQL("UPDATE PEOPLE SET ID = 10 WHERE ID = 1");
        other->ExecSQL("DELETE FROM PEOPLE WHERE ID = 2");
        other->Transaction().Commit();
    }
    ds->OnPostError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
        DB->HandleDatabaseError(error, nullptr, dukModify);
    };
    ds->OnDeleteError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
        DB->HandleDatabaseError(error, nullptr, dukDelete);
    };
    // Update and delete share this text: the sentence depends on no row having been affected, not
    // on the kind passed by the handlers.
    const std::string failed =
        "The update could not be performed. Probably another user updated the data. Please "
        "refresh the data and try again.";
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("Lost");
    try {
        ds->Post();
        FAIL() << "an update of a changed key reported success";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), failed);
    }
    // The failed edit has to be given up before moving on. Next then goes from the row with id 1
    // to the one with id 2, which the other connection deleted.
    ds->Cancel();
    ds->Next();
    try {
        ds->Delete();
        FAIL() << "a delete of a removed row reported success";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), failed);
    }
    EXPECT_EQ(ds->RecordCount(), 3); // the data set keeps the row it could not delete
}

TEST_F(DatabaseErrors, ForeignKeyOnDelete) {
    FillPeople(3);
    DB->ExecSQL(
        "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, PERSON_ID INTEGER CONSTRAINT FK_ORDERS_PERSON "
        "REFERENCES PEOPLE (ID))");
    // A new table can be used only after its creation is committed, so the insert below needs this
    // commit first.
    DB->Transaction().Commit(true);
    // Order 1 points at person 2, which makes the second row the one that cannot be deleted.
    DB->ExecSQL("INSERT INTO ORDERS VALUES (1, 2)");
    DB->Transaction().Commit(true);
    auto ds = OpenPeople();
    ds->OnDeleteError = [&](TDataSet&, EDatabaseError& error, TDataAction&) {
        DB->HandleDatabaseError(error, nullptr, dukDelete);
    };
    // Moves from person 1, whom no order refers to, to person 2.
    ds->Next();
    try {
        ds->Delete();
        FAIL() << "a referenced row was deleted";
    } catch (const EUser& e) {
        // The subject is the table name PEOPLE, as the handler passes null where a data set could
        // be given.
        EXPECT_EQ(e.Message(),
                  "PEOPLE cannot be removed. The table ORDERS contains data referencing this PEOPLE. "
                  "[Referencing field: PERSON_ID].");
    }
    try {
        // Person 99 does not exist. ExecSQL names no kind of update, so the neutral sentence with
        // both columns appears, unlike the one for the delete above.
        DB->ExecSQL("INSERT INTO ORDERS VALUES (2, 99)");
        FAIL() << "a dangling reference was inserted";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "This action violates the reference from ORDERS.PERSON_ID to PEOPLE.ID.");
    }
}

TEST_F(DatabaseErrors, ExceptionClassification) {
    // The whole list of codes counts, not the first alone: 335544336 together with 335544451 is
    // not logged, while 335544336 by itself is.
    EXPECT_FALSE(DB->LogException(EIBInterBaseError("lock conflict", -913, {335544345, 335544878})));
    EXPECT_FALSE(DB->LogException(EIBInterBaseError("update conflict", -913, {335544336, 335544451})));
    EXPECT_TRUE(DB->LogException(EIBInterBaseError("deadlock", -913, {335544336})));
    EXPECT_TRUE(DB->LogException(EIBInterBaseError("other", -901, {335544665})));
    EXPECT_TRUE(DB->LogException(EUser("x")));
    EXPECT_TRUE(DB->DatabaseConnectionLostException(EIBInterBaseError("lost", -902, {335544721})));
    EXPECT_TRUE(DB->DatabaseConnectionLostException(EIBInterBaseError("shutdown", -902, {335544741})));
    // Code 335544721 meant a lost connection with -902 two lines up. With -901 it does not, so
    // both numbers have to fit.
    EXPECT_FALSE(DB->DatabaseConnectionLostException(EIBInterBaseError("lost", -901, {335544721})));
    EXPECT_FALSE(DB->DatabaseConnectionLostException(EUser("x")));
    EXPECT_EQ(DB->DatasetConnectionName(), "TcIBXDatasetConnection");
    EXPECT_THROW(DB->ExecuteSQLScript("SELECT 1 FROM RDB$DATABASE;"), EDeveloper); // no script engine here
    // Records what it is given and runs nothing, so the test can check what is handed over without
    // a script engine.
    struct Runner : ISQLScriptRunner {
        std::string Name, Script;
        TcDatabase* Database = nullptr;
        void ExecuteScript(TcDatabase& aDatabase, const std::string& aName,
                           const std::string& aScript) override {
            Database = &aDatabase;
            Name = aName;
            Script = aScript;
        }
    } runner;
    SetSQLScriptRunner(&runner);
    DB->ExecuteSQLScript("UPDATE PEOPLE SET NAME = NAME;");
    // The runner is a local object registered by its address, so it has to be taken out before the
    // test returns.
    SetSQLScriptRunner(nullptr);
    EXPECT_EQ(runner.Database, DB.get());
    // No name was passed to ExecuteSQLScript; this is the one it supplies itself.
    EXPECT_EQ(runner.Name, "ExecuteScript");
    EXPECT_EQ(runner.Script, "UPDATE PEOPLE SET NAME = NAME;");

    // Disabling clears the event; enabling again without one keeps none.
    DB->SQLMonitoring(
        true, [](const std::string&, TDateTime) {}, true, false, true, false);
    EXPECT_TRUE(DB->HasSQLMonitorEvent());
    EXPECT_TRUE(DB->TraceFlags().Execute);
    DB->SQLMonitoring(false, nullptr, false, false, false, false);
    DB->SQLMonitoring(true, nullptr, false, true, false, true);
    // Monitoring is on again, but the callback from the first call must not come back with it.
    EXPECT_FALSE(DB->HasSQLMonitorEvent());
    // This time only the second and fourth switches are on, and three flags are expected from
    // them.
    EXPECT_TRUE(DB->TraceFlags().Fetch && DB->TraceFlags().Blob && DB->TraceFlags().Prepare);
}

// The platform's database class is installed by the start-up; a program's
// own subclass stays installed whichever is registered first.
TEST(DatabaseVorClass, TheMostDerivedInstalledClassWins) {
    // Plays the part of a program's own class, one level below the platform's. Make has the shape
    // the registration needs: a function returning the base pointer.
    struct ProgramDatabase : TcDatabase_IBX_Vor {
        static std::unique_ptr<TcDatabase> Make() { return CreateInstance<ProgramDatabase>(); }
    };
    // The registration is global and shared with the other tests in the process, so it is copied
    // here and restored at the end.
    const TcClassOverride<TcDatabase> saved = gDatabaseVorClass;
    gDatabaseVorClass = {};
    EXPECT_FALSE(gDatabaseVorClass.Assigned());
    // With nothing registered, Create returns null and does not throw.
    EXPECT_EQ(gDatabaseVorClass.Create(), nullptr);
    RegisterDatabaseVor();
    ASSERT_TRUE(gDatabaseVorClass.Assigned());
    std::unique_ptr<TcDatabase> db = gDatabaseVorClass.Create();
    EXPECT_NE(dynamic_cast<IDatabase_Vor*>(db.get()), nullptr);
    // Compares the exact type, as a cast would also accept a subclass.
    EXPECT_EQ(typeid(*db), typeid(TcDatabase_IBX_Vor));

    // With false the order is platform, program, platform; with true the program's class also goes
    // in first. In both runs the platform registers last, so a rule of "last one wins" would fail
    // here.
    for (const bool programFirst : {false, true}) {
        gDatabaseVorClass = {};
        if (programFirst) gDatabaseVorClass.ResolveClassOverride<ProgramDatabase>(&ProgramDatabase::Make);
        RegisterDatabaseVor();
        gDatabaseVorClass.ResolveClassOverride<ProgramDatabase>(&ProgramDatabase::Make);
        RegisterDatabaseVor();
        db = gDatabaseVorClass.Create();
        EXPECT_EQ(typeid(*db), typeid(ProgramDatabase)) << programFirst;
    }
    gDatabaseVorClass = saved;
}

} // namespace
} // namespace vor::test
