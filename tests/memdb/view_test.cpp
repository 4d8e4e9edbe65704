// Radio stations, table views and data links.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/table_view.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

//! Records what every station says, as "station:event".
class TListener {
public:
    // The listener's own address is the key on both stations, so it holds one entry on each and
    // the destructor can take both out again by the same key.
    TListener() {
        DirectRadioStation().AddRadio(this, Hear("direct"));
        ProcessedRadioStation().AddRadio(this, Hear("processed"));
    }
    // Both callbacks hold `this` and write into Heard. They have to come off the stations before
    // the listener goes, or the next broadcast would write into a destroyed vector.
    ~TListener() {
        DirectRadioStation().RemoveRadio(this);
        ProcessedRadioStation().RemoveRadio(this);
    }
    std::vector<std::string> Heard;

private:
    // The station name is captured by value because the callback lives on in the station after
    // this call has returned. An event 1001 heard on the direct station becomes the entry
    // "direct:1001".
    TcRadioStation_NotifyEvent Hear(std::string aName) {
        return [this, aName](TcmRadioStation*, int& aEvent, void*) {
            Heard.push_back(aName + ":" + std::to_string(aEvent));
        };
    }
};

// The event travels by reference, so a radio can change what the ones after it see. On event 7 the
// second radio writes -1, which ends the broadcast before the third: the calls are 1, 2, 3 for
// event 1 and then only 1, 2.
TEST(RadioStation, BroadcastsInOrderAndStopsAtMinusOne) {
    std::vector<int> calls;
    int a = 0, b = 0, c = 0;
    TcmRadioStation station; // says 0 to its radios when it goes, so it goes first
    station.AddRadio(&a, [&](TcmRadioStation*, int&, void*) { calls.push_back(1); });
    station.AddRadio(&b, [&](TcmRadioStation*, int& aEvent, void*) {
        calls.push_back(2);
        if (aEvent == 7) aEvent = -1;
    });
    station.AddRadio(&c, [&](TcmRadioStation*, int&, void*) { calls.push_back(3); });
    station.BroadCast(1, nullptr);
    station.BroadCast(7, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3, 1, 2}));
    calls.clear();
    // Switching notification off silences `a`, while `b` is taken out altogether. Of the three
    // radios only the third still answers.
    station.ChangeNotification(&a, false);
    station.RemoveRadio(&b);
    station.RemoveRadio(&station); // not registered: ignored
    station.BroadCast(1, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{3}));
}

// Removing the current radio changes the list the broadcast is walking through. The radio after it
// must still get its turn, so `b` is called even though `a` has just left.
TEST(RadioStation, ARadioMayRemoveItselfWhileCalled) {
    std::vector<int> calls;
    int a = 0, b = 0;
    TcmRadioStation station;
    station.AddRadio(&a, [&](TcmRadioStation* aSender, int&, void*) {
        calls.push_back(1);
        aSender->RemoveRadio(&a);
    });
    station.AddRadio(&b, [&](TcmRadioStation*, int&, void*) { calls.push_back(2); });
    station.BroadCast(1, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

// Each broadcast event reaches the direct station before the processed one, and one Add sends 1001
// and then 1002. The test checks this order with no processing open, inside a processing block and
// with suppression on.
TEST(Notification, TableChangesReachTheStationsInOrder) {
    TcmDatabase database;
    TcmTable* table = test::AddPersonTable(database);
    TListener listener;
    table->Add({"1", "", ""});
    EXPECT_TRUE(listener.Heard.empty()); // broadcasting is off until the database is up
    EXPECT_TRUE(database.ChangedSinceLastSave);
    database.BroadcastDatabaseUp();
    table->Add({"2", "", ""});
    EXPECT_EQ(listener.Heard,
              (std::vector<std::string>{"direct:1001", "processed:1001", "direct:1002", "processed:1002"}));

    listener.Heard.clear();
    // Inside the block the direct station hears 1001 at once for each Add, and the processed
    // station hears nothing. EndProcessing then sends it one 1001 and one 1002 for the two records
    // together, so repeated changes collapse into one pair.
    database.StartProcessing();
    table->Add({"3", "", ""});
    table->Add({"4", "", ""});
    EXPECT_EQ(listener.Heard, (std::vector<std::string>{"direct:1001", "direct:1001"}));
    database.EndProcessing();
    EXPECT_EQ(listener.Heard,
              (std::vector<std::string>{"direct:1001", "direct:1001", "processed:1001", "processed:1002"}));
    listener.Heard.clear();
    // Suppression belongs to the table: the database is still up and broadcasting, yet this Add
    // reaches neither station.
    table->SetSuppressNotification(true);
    table->Add({"5", "", ""});
    EXPECT_TRUE(listener.Heard.empty());
}

class ViewTest : public ::testing::Test {
protected:
    // The database is brought up before the test body runs because table changes are not broadcast
    // until then, and the views in these tests rely on hearing them.
    void SetUp() override {
        table = test::AddPersonTable(database);
        database.BroadcastDatabaseUp();
    }
    TcmDatabase database;
    TcmTable* table = nullptr;
};

// A view on an empty table has no position, so it is at its beginning and its end at once. The
// keys go in as 2, 1, 3 and come out as 1, 2, 3. Stepping past the last record gives null and sets
// the position back to -1.
TEST_F(ViewTest, EmptyViewAndCursorMoves) {
    TcmTableView view("V", table);
    EXPECT_EQ(view.First(), nullptr);
    EXPECT_EQ(view.CursorPos(), -1);
    EXPECT_TRUE(view.Bof());
    EXPECT_TRUE(view.Eof());
    for (const char* id : {"2", "1", "3"})
        table->Add({id, std::string("N") + id, ""});
    // the view heard the change and placed its cursor on the first record
    ASSERT_NE(view.Cursor(), nullptr);
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 1);
    EXPECT_EQ(view.Next()->GetAsNumeric(0), 2);
    EXPECT_EQ(view.Last()->GetAsNumeric(0), 3);
    EXPECT_EQ(view.Next(), nullptr);
    EXPECT_EQ(view.CursorPos(), -1);
}

// Index 0 orders by ID and index 1 by name. By name the records run a (2), b (3), c (1), so ID 3
// moves from position 2 to position 1 when the index changes while the cursor stays on it. Going
// back to the primary key keeps ID 2 in the same way.
TEST_F(ViewTest, IndexChoiceKeepsTheCursorRecord) {
    for (auto [id, name] : {std::pair{"1", "c"}, {"2", "a"}, {"3", "b"}})
        table->Add({id, name, ""});
    TcmTableView view("V", table);
    view.Last(); // ID 3, name b
    view.SetIndexNr(1);
    EXPECT_EQ(view.CursorPos(), 1);
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 3);
    EXPECT_EQ(view.First()->GetAsString(1), "a");
    view.SetIndexIdentifier("PK_PERSON");
    EXPECT_EQ(view.IndexNr(), 0);
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 2);
    EXPECT_THROW(view.SetIndexIdentifier("pk_person"), EMemDB_InternalError); // compared upper-cased
}

// A record from AddEmpty is counted by the view but is not in the table until Post. It sits behind
// the stored records, here at position 1, and CancelEdit drops it and leaves the view without a
// cursor.
TEST_F(ViewTest, AddEmptyPostAndCancel) {
    table->Add({"1", "one", ""});
    TcmTableView view("V", table);
    view.AddEmpty();
    EXPECT_EQ(view.Count(), 2);
    EXPECT_EQ(table->Count(), 1);
    EXPECT_EQ(view.CursorPos(), 1);
    EXPECT_TRUE(view.IsNewRecord());
    view.CancelEdit();
    EXPECT_EQ(view.Count(), 1);
    EXPECT_EQ(view.Cursor(), nullptr);

    // Key 0 sorts before the stored key 1, so Post returns the new record's position, 0.
    view.AddEmpty();
    view.Cursor()->SetAsString(0, "0");
    view.Cursor()->SetAsString(1, "zero");
    EXPECT_EQ(view.Post(), 0); // the new record is in the table and under the cursor
    EXPECT_EQ(table->Count(), 2);
    EXPECT_EQ(view.Cursor()->GetAsString(1), "zero");
    EXPECT_FALSE(view.InEditMode());

    // A refused Post must not lose the input: the record stays pending and in edit mode, so a
    // corrected key can be posted through the same cursor.
    view.AddEmpty();
    view.Cursor()->SetAsString(0, "1"); // a duplicate key
    EXPECT_THROW(view.Post(), EMemDB_IndexViolation);
    EXPECT_TRUE(view.IsNewRecord());
    EXPECT_TRUE(view.InEditMode());
    view.Cursor()->SetAsString(0, "5");
    view.Post();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{0, 1, 5}));
}

TEST_F(ViewTest, EditFollowsTheCursorAndKillCursorRemoves) {
    for (const char* id : {"1", "2", "3"})
        table->Add({id, "", ""});
    TcmTableView view("V", table);
    view.Edit();
    view.Cursor()->SetAsString(1, "edited");
    view.Next(); // moving posts and keeps editing on the new cursor
    EXPECT_EQ(table->Find(1)->GetAsString(1), "edited");
    EXPECT_TRUE(view.InEditMode());
    // Changing the key from 2 to 9 moves the record when it is posted. The order becomes 1, 3, 9
    // and the cursor follows its record to position 2.
    view.Cursor()->SetAsNumeric(0, 9);
    view.Post();
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 9);
    EXPECT_EQ(view.CursorPos(), 2);
    view.KillCursor();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 3}));
    // the killed record was the last: with no record at its position the cursor starts over
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 1);
    view.First();
    view.KillCursor();
    EXPECT_EQ(view.Cursor()->GetAsNumeric(0), 3); // the next record moved into the position
}

TEST_F(ViewTest, KillingTheRecordAViewEditsEndsTheEditWithoutPostingIt) {
    // the cursor record, with its key changed and not posted, goes in each of
    // these ways; the view must not post the freed record afterwards
    struct TCase {
        const char* Label;
        std::function<void(TcmTableView&)> Kill;
    };
    // The four ways cover a kill through the view, by record and by position, and a kill behind
    // the view's back, through the table. The last two capture `this` to reach the fixture's
    // table.
    const TCase cases[] = {
        {"view Kill", [](TcmTableView& aView) { aView.Kill(aView.Cursor()); }},
        {"view KillAt", [](TcmTableView& aView) { aView.KillAt(aView.CursorPos()); }},
        {"table Kill", [this](TcmTableView& aView) { table->Kill(aView.Cursor()); }},
        {"table KillAll", [this](TcmTableView&) { table->KillAll(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // The table belongs to the fixture and outlives each round, so it is emptied first;
        // otherwise the three Adds would meet the keys left by the round before.
        table->KillAll();
        for (const char* id : {"1", "2", "3"})
            table->Add({id, std::string("N") + id, ""});
        TcmTableView view("V", table);
        // Position 1 holds ID 2. Its key becomes 7 without a Post, so a wrongly posted edit would
        // show up as a record 7.
        view.SetCursorPos(1);
        view.Edit();
        view.Cursor()->SetAsNumeric(0, 7);
        view.Cursor()->SetAsString(1, "edited");
        database.StartTransaction("kill");
        c.Kill(view);
        // Moving the cursor posts an open edit. These two moves would therefore write the dead
        // record if the view still thought it was editing.
        view.ResetCursorPos();
        view.Next();
        EXPECT_FALSE(view.InEditMode());
        EXPECT_EQ(table->OldRecord(), nullptr);
        EXPECT_EQ(table->Find(7), nullptr);
        // the undo log holds the values the table stored, not the edit
        database.RollBack();
        ASSERT_NE(table->Find(2), nullptr);
        EXPECT_EQ(table->Find(2)->GetAsString(1), "N2");
        // The rollback has to restore the second index as well as the records, hence the count of
        // 3 there.
        EXPECT_EQ(table->Indexes(1)->Count(), 3);
    }
}

// RemoveCursor has two outcomes. A pending record was not yet in the table, so it is handed over
// as an owning pointer; a stored record leaves the table and the result is null. The test keeps
// the pointer from First because that is its only way to free the record afterwards.
TEST_F(ViewTest, RemoveCursorHandsBackAPendingRecord) {
    table->Add({"1", "", ""});
    TcmTableView view("V", table);
    view.AddEmpty();
    TcmRecordPtr pending = view.RemoveCursor();
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(view.IsNewRecord());
    EXPECT_EQ(view.Count(), 1);
    TcmRecord* existing = view.First();
    EXPECT_EQ(view.RemoveCursor(), nullptr);
    EXPECT_EQ(table->Count(), 0);
    existing->Free(); // a removed record is the caller's
}

TEST_F(ViewTest, DataLinksHearMovesAndPostsInOrder) {
    for (const char* id : {"1", "2"})
        table->Add({id, "", ""});
    // The view sits in a unique_ptr so that the test can destroy it halfway and still look at what
    // its links heard.
    auto view = std::make_unique<TcmTableView>("V", table);
    std::vector<std::string> heard;
    int first = 0, second = 0;
    view->AddDataLink(&first,
                      [&](TcmTableView*, int aEvent) { heard.push_back("1:" + std::to_string(aEvent)); });
    view->AddDataLink(&second, [&](TcmTableView* aView, int aEvent) {
        heard.push_back("2:" + std::to_string(aEvent));
        // The link writes into the cursor while the post is under way, and the value reaches the
        // table: links are told before the record is stored.
        if (aEvent == cDataLinkPost) aView->Cursor()->SetAsString(1, "from link");
    });
    view->Next();
    EXPECT_EQ(heard, (std::vector<std::string>{"1:1", "2:1"}));
    heard.clear();
    view->Edit();
    view->Post();
    // Over Edit and Post together each link hears 1, 2, 1, 1, and for each event the first link is
    // told before the second.
    EXPECT_EQ(heard, (std::vector<std::string>{"1:1", "2:1", "1:2", "2:2", "1:1", "2:1", "1:1", "2:1"}));
    EXPECT_EQ(table->Find(2)->GetAsString(1), "from link");
    heard.clear();
    // a table change re-reads the cursor and tells the links
    table->Add({"3", "", ""});
    EXPECT_EQ(heard, (std::vector<std::string>{"1:1", "2:1"}));
    heard.clear();
    view->RemoveDataLink(&first);
    // Destroying the view sends event 3 to the links still registered. The first was removed just
    // before, so only the second hears it.
    view.reset();
    EXPECT_EQ(heard, (std::vector<std::string>{"2:3"}));
}

// Like the station's radios, a link may take itself out during its own call without the next link
// being passed over.
TEST_F(ViewTest, ALinkThatRemovesItselfSkipsNoOther) {
    table->Add({"1", "", ""});
    std::vector<int> heard;
    int first = 0, second = 0;
    TcmTableView view("V", table); // tells its links when it goes, so it goes first
    view.AddDataLink(&first, [&](TcmTableView* aView, int) {
        heard.push_back(1);
        aView->RemoveDataLink(&first);
    });
    view.AddDataLink(&second, [&](TcmTableView*, int) { heard.push_back(2); });
    view.RefreshDatalinks();
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
}

TEST_F(ViewTest, ExpressionTypesRenderTheCursor) {
    table->Add({"1", "Ann", ""});
    TcmTableExpressionTypes& types = table->EnsureExpressionTypes();
    // The length 16 is given because the text contains zero bytes, at which a plain C string would
    // end. If the text changes, the length must change with it.
    types.Add(std::string("Person \xFF\x00\x01 (\xFF\x00\x02)", 16));
    TcmTableView view("V", table);
    types.Update(view);
    // The first marker is replaced by the name in the cursor's record, and the second comes out as
    // the text <SALARY>.
    EXPECT_EQ(types.fExpressions, (std::vector<std::string>{"Person Ann (<SALARY>)"}));
}

} // namespace
} // namespace vor
