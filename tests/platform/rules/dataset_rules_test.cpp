// The rules of a metadataset on the sample application in a real embedded
// database: the built-in rules and registered ones share the lists and run
// by priority; a handler that raises during a post or delete leaves nothing
// of the change behind in the session's transaction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {
namespace {

using DatasetRulesTest = MetadatasetFixture;

TEST_F(DatasetRulesTest, RegisteredRulesRunBetweenTheBuiltInOnesByPriority) {
    auto mds = Customers();
    std::vector<std::string> calls;
    TcDatasetRules& rules = mds->Rules();
    auto rule = [&](const char* aName) {
        return TcDatasetNotifyMethod([&calls, aName, &mds](TDataSet& aDataSet) {
            EXPECT_EQ(&aDataSet, mds->Dataset());
            calls.push_back(aName);
        });
    };
    rules.Add(drBeforePost, rpLow, rule("low"));
    rules.Add(drBeforePost, rpNormal, rule("normal 1"));
    // Runs before the built-in required check (rpMeta): it may fill a required field.
    rules.Add(drBeforePost, rpHighest, TcEmptyMethod([&] {
                  calls.push_back("highest");
                  if (mds->FieldByName("NAME").IsNull()) mds->FieldByName("NAME").SetAsString("Filled");
              }));
    rules.Add(drBeforePost, rpNormal, rule("normal 2"));
    rules.Activate();

    mds->OpenKey("1");
    mds->Edit();
    mds->FieldByName("NAME").Clear();
    mds->Post();
    EXPECT_EQ(calls, (std::vector<std::string>{"highest", "normal 1", "normal 2", "low"}));
    EXPECT_EQ(mds->FieldByNameAsString("NAME"), "Filled");

    // An rpNormal rule runs after the required check: too late to fill it.
    calls.clear();
    rules.Add(drBeforePost, rpNormal, TcEmptyMethod([&] { mds->FieldByName("CODE").SetAsString("late"); }));
    mds->Edit();
    mds->FieldByName("CODE").Clear();
    EXPECT_THROW(mds->Post(), EUser);
    EXPECT_EQ(calls, std::vector<std::string>{"highest"});
    mds->Cancel();
}

struct FailingChange {
    const char* Name;
    TRuleType RuleType;
    TRulePriority Priority;
    bool Insert;
};

// A handler of BeforePost or AfterPost raising, before or after the built-in
// rules queued the change-log item: no row, no Orv$Log row, nothing changed
// by the handlers through the transaction, the handler's own message, and
// the data set shows what the database holds.
TEST_F(DatasetRulesTest, ARaisingPostHandlerLeavesNoRowAndNoLogBehind) {
    const FailingChange cases[] = {
        {"insert, BeforePost", drBeforePost, rpNormal, true},
        {"insert, AfterPost", drAfterPost, rpNormal, true},
        {"insert, AfterPost after the log item", drAfterPost, rpLow, true},
        {"edit, BeforePost", drBeforePost, rpLow, false},
        {"edit, AfterPost after the log item", drAfterPost, rpLow, false},
    };
    for (const FailingChange& c : cases) {
        SCOPED_TRACE(c.Name);
        auto mds = Customers(Parts({}, "ID"));
        mds->LogChanges = true;
        mds->Rules().Add(c.RuleType, c.Priority, TcEmptyMethod([&] {
                             // What a handler does through the session's transaction is part of the change.
                             Session->CT().ExecSQL("UPDATE Customer SET City = 'Touched' WHERE ID = 5");
                             RaiseUserError("Refused by the handler.");
                         }));
        mds->Rules().Activate();
        mds->DefaultSQL();
        mds->Open();
        if (c.Insert) {
            mds->Insert();
            mds->FieldByName("ID").SetAsInteger(9);
            mds->FieldByName("CODE").SetAsString("C009");
            mds->FieldByName("NAME").SetAsString("Nine");
        } else {
            mds->LocateKey("2");
            mds->Edit();
            mds->FieldByName("CITY").SetAsString("Bonn");
        }
        try {
            mds->Post();
            FAIL() << "posted";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), "Refused by the handler.");
        }
        if (c.RuleType == drBeforePost) {
            // Not written: the data set stays in edit mode with the values typed.
            EXPECT_EQ(mds->State(), c.Insert ? dsInsert : dsEdit);
            mds->Cancel();
        } else {
            EXPECT_EQ(mds->State(), dsBrowse);
            EXPECT_EQ(mds->KeyValue(), c.Insert ? "1" : "2");
            EXPECT_FALSE(mds->NewRecord());
        }
        EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
        mds->LocateKey("2");
        EXPECT_EQ(mds->FieldByNameAsString("CITY"), "Köln");
        EXPECT_TRUE(Session->CT().Logs().empty());
        EXPECT_EQ(Session->CT().Actions().Count(), 0);
        Session->CT().Commit(true);
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer WHERE ID = 9 OR City IN ('Bonn', 'Touched')"),
                  std::vector<std::string>{"0"});
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Log"), std::vector<std::string>{"0"});
    }

    // The next change of the same dataset goes through and is logged.
    auto mds = Customers();
    mds->LogChanges = true;
    mds->OpenKey("3");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Gent");
    mds->Post();
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT Keyvalue, Action_ FROM Orv$Log"), std::vector<std::string>{"3|E"});
}

// An AfterPost handler that posts its own dataset again and then refuses:
// the inner post is part of the outer change and goes with it.
TEST_F(DatasetRulesTest, ARefusedPostKeepsNothingOfAPostItsHandlerMadeAgain) {
    auto mds = Customers(Parts({}, "ID"));
    mds->LogChanges = true;
    int depth = 0;
    mds->Rules().Add(drAfterPost, rpNormal, TcEmptyMethod([&] {
                         if (++depth > 1) return;
                         mds->Edit();
                         mds->FieldByName("NAME").SetAsString("Again");
                         mds->Post();
                         RaiseUserError("Refused after the second post.");
                     }));
    mds->Rules().Activate();
    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("2");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Bonn");
    EXPECT_THROW(mds->Post(), EUser);
    EXPECT_TRUE(Session->CT().Logs().empty());
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer WHERE City = 'Bonn' OR Name = 'Again'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Log"), std::vector<std::string>{"0"});

    // The dataset goes on working: a plain change is kept.
    depth = 5;
    mds->LocateKey("3");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Gent");
    mds->Post();
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT City FROM Customer WHERE ID = 3"), std::vector<std::string>{"Gent"});
}

TEST_F(DatasetRulesTest, ARaisingAfterDeleteHandlerBringsTheRowBack) {
    auto mds = Customers(Parts({}, "ID"));
    mds->LogChanges = true;
    mds->Rules().Add(drAfterDelete, rpLow, TcEmptyMethod([] { RaiseUserError("Kept."); }));
    mds->Rules().Activate();
    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("4");
    EXPECT_THROW(mds->Delete(), EUser);
    EXPECT_EQ(mds->KeyValue(), "4");
    EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(Session->CT().Logs().empty());
    EXPECT_EQ(Session->CT().Actions().Count(), 0);
    Session->CT().Commit(true);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Customer WHERE ID = 4"), std::vector<std::string>{"1"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Log"), std::vector<std::string>{"0"});
}

TEST_F(DatasetRulesTest, ActivatingTheRulesOfAnOpenDatasetRunsItsOpenRulesOnce) {
    auto mds = Customers();
    mds->DefaultSQL();
    mds->Open();
    std::vector<std::string> calls;
    auto rule = [&](const char* aName) { return TcEmptyMethod([&calls, aName] { calls.push_back(aName); }); };
    mds->Rules().Add(drAfterScroll, rpNormal, rule("AfterScroll"));
    mds->Rules().Add(drAfterOpen, rpNormal, rule("AfterOpen"));
    mds->Rules().Add(drBeforeOpen, rpNormal, rule("BeforeOpen"));
    mds->Rules().Activate();
    EXPECT_EQ(calls, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));
}

TEST_F(DatasetRulesTest, DelayedRulesQueueTheAfterScrollOnce) {
    auto mds = Customers(Parts({}, "ID"));
    int beforeScroll = 0, afterScroll = 0;
    mds->Rules().Add(drBeforeScroll, rpNormal, TcEmptyMethod([&] { ++beforeScroll; }));
    mds->Rules().Add(drAfterScroll, rpNormal, TcEmptyMethod([&] { ++afterScroll; }));
    mds->Rules().Activate();
    mds->DefaultSQL();
    mds->Open();
    beforeScroll = afterScroll = 0;

    mds->SetDelayRules(true);
    mds->Dataset()->DisableControls();
    for (int i = 0; i < 3; ++i)
        mds->Next();
    EXPECT_EQ(beforeScroll, 1);
    EXPECT_EQ(afterScroll, 0);
    EXPECT_TRUE(mds->Rules().DelayedEventHandlerInitialized());
    mds->Dataset()->EnableControls();
    mds->SetDelayRules(false);
    EXPECT_EQ(afterScroll, 1);
    EXPECT_EQ(mds->KeyValue(), "4");

    // Locate delays the rules itself.
    beforeScroll = afterScroll = 0;
    EXPECT_TRUE(mds->LocateKey("2"));
    EXPECT_EQ(beforeScroll, 1);
    EXPECT_EQ(afterScroll, 1);
    mds->Next();
    EXPECT_EQ(beforeScroll, 2);
    EXPECT_EQ(afterScroll, 2);
}

TEST_F(DatasetRulesTest, FieldFilterAndFormRulesOnADataset) {
    auto mds = Customers(Parts({}, "ID"));
    std::vector<std::string> changes;
    TcDatasetRules& rules = mds->Rules();
    rules.Add(crOnChange, "city", rpNormal,
              TcFieldNotifyMethod([&](TField& aField) { changes.push_back(aField.AsString()); }));
    rules.Add(crOnChange, "NO_SUCH_FIELD", rpNormal, TcFieldNotifyMethod([](TField&) { FAIL(); }));
    rules.Add(crOnGetText, "Code", rpNormal,
              TcFieldGetTextMethod([](TField& aField, std::string& aText, bool aDisplay) {
                  aText = aDisplay ? "<" + aField.AsString() + ">" : aField.AsString();
              }));
    rules.Add(drOnFilterRecord, rpNormal,
              TcFilterRecordMethod([&](bool& aAccept) { aAccept = mds->FieldByNameAsString("ID") != "3"; }));
    EXPECT_TRUE(mds->Dataset()->Filtered());
    rules.Activate();
    mds->DefaultSQL();
    mds->Open();
    EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"1", "2", "4", "5"}));
    mds->First();
    EXPECT_EQ(mds->FieldByName("CODE").DisplayText(), "<C001>");
    mds->Edit();
    mds->FieldByName("CITY").SetAsString("Bonn");
    EXPECT_EQ(changes, std::vector<std::string>{"Bonn"});
    mds->Cancel();

    const struct {
        TRuleType Type;
        bool AcceptedByDatasetRules;
    } types[] = {{drCustomDelete, true}, {drOnNewRecord, true}, {frOnClose, true},
                 {crOnChange, false},    {wrStep, false},       {rAction, false}};
    for (const auto& t : types) {
        bool accepted = true;
        try {
            rules.Add(t.Type, rpNormal, TcEmptyMethod([] {}));
        } catch (const EDeveloper& e) {
            EXPECT_EQ(e.Message(), "Invalid ruletype.");
            accepted = false;
        }
        EXPECT_EQ(accepted, t.AcceptedByDatasetRules) << RuleTypeName(t.Type);
    }
    // A form rule registered on a dataset's rules is refused once they are hooked.
    try {
        rules.Activate();
        FAIL() << "activated a form rule on a dataset";
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "Invalid ruletype.");
    }
}

// A write the database refuses undoes what the BeforePost handlers did in
// the transaction; the row stays in insert mode to be corrected.
TEST_F(DatasetRulesTest, ARefusedWriteUndoesTheHandlersChanges) {
    auto mds = Customers();
    mds->Rules().Add(drBeforePost, rpNormal, TcEmptyMethod([&] {
                         Session->CT().ExecSQL("UPDATE Customer SET City = 'Touched' WHERE ID = 5");
                     }));
    mds->Rules().Activate();
    mds->OpenEmpty();
    mds->Insert();
    mds->FieldByName("ID").SetAsInteger(9);
    mds->FieldByName("CODE").SetAsString("C001"); // taken
    mds->FieldByName("NAME").SetAsString("Nine");
    EXPECT_THROW(mds->Post(), Exception);
    EXPECT_EQ(mds->State(), dsInsert);
    EXPECT_EQ(Session->CT().GetDBStr("SELECT City FROM Customer WHERE ID = 5"), "Delft");
    mds->FieldByName("CODE").SetAsString("C009");
    mds->Post();
    EXPECT_EQ(Session->CT().GetDBStr("SELECT City FROM Customer WHERE ID = 5"), "Touched");
    EXPECT_EQ(Session->CT().GetDBStr("SELECT Code FROM Customer WHERE ID = 9"), "C009");
}

// A custom rule replaces the data set's own delete, edit or insert, between
// the Before and After rules; inside it the operation is the data set's own.
TEST_F(DatasetRulesTest, CustomRulesReplaceDeleteEditAndInsert) {
    auto mds = Customers(Parts({}, "ID"));
    std::vector<std::string> calls;
    TcDatasetRules& rules = mds->Rules();
    auto rule = [&](const char* aName) { return TcEmptyMethod([&calls, aName] { calls.push_back(aName); }); };
    for (const auto& [type, name] :
         std::vector<std::pair<TRuleType, const char*>>{{drBeforeDelete, "BeforeDelete"},
                                                        {drAfterDelete, "AfterDelete"},
                                                        {drBeforeEdit, "BeforeEdit"},
                                                        {drAfterEdit, "AfterEdit"},
                                                        {drBeforeInsert, "BeforeInsert"},
                                                        {drAfterInsert, "AfterInsert"},
                                                        {drCustomEdit, "CustomEdit"},
                                                        {drCustomInsert, "CustomInsert"}})
        rules.Add(type, rpNormal, rule(name));
    EXPECT_FALSE(mds->HasOverrideDeleteHandler());
    rules.Add(drOverrideDelete, rpNormal, TcEmptyMethod([&] {
                  calls.push_back("OverrideDelete");
                  mds->Delete(); // the data set's own delete
              }));
    EXPECT_TRUE(mds->HasOverrideDeleteHandler());
    rules.Activate();
    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("5");
    mds->Edit();
    EXPECT_EQ(mds->State(), dsBrowse);
    mds->Insert();
    EXPECT_EQ(mds->State(), dsBrowse);
    EXPECT_EQ(calls, (std::vector<std::string>{"BeforeEdit", "CustomEdit", "AfterEdit", "BeforeInsert",
                                               "CustomInsert", "AfterInsert"}));
    calls.clear();
    mds->Delete();
    // The data set's own delete inside the override runs its own Before and After rules.
    EXPECT_EQ(calls, (std::vector<std::string>{"BeforeDelete", "OverrideDelete", "BeforeDelete",
                                               "AfterDelete", "AfterDelete"}));
    EXPECT_EQ(Keys(*mds), (std::vector<std::string>{"1", "2", "3", "4"}));
}

} // namespace
} // namespace vor::test
