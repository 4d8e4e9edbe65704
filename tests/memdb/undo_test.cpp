// Numbered undo transactions, relations and atomic mode.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "memdb/memdb_errors.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/radio_station.hpp"
#include "memdb_fixture.hpp"

namespace vor {
namespace {

class UndoTest : public ::testing::Test {
protected:
    // The three records are added before a transaction is started, so no rollback in these tests
    // can take them out: 1, 2, 3 is the state that undo must come back to.
    void SetUp() override {
        table = test::AddPersonTable(database);
        for (int id : {1, 2, 3})
            table->Add({std::to_string(id), "P" + std::to_string(id), "10"});
    }
    // Reads the second column in the order of the given index. With 0 the names come in order of
    // ID, with 1 in order of name, so a record misplaced in either index shows up.
    std::vector<std::string> Names(int aIndexNr = 0) {
        std::vector<std::string> names;
        for (int i = 0; i < table->Indexes(aIndexNr)->Count(); ++i)
            names.push_back(table->Indexes(aIndexNr)->Records(i)->GetAsString(1));
        return names;
    }
    TcmDatabase database;
    TcmTable* table = nullptr;
};

TEST_F(UndoTest, RollBackUndoesInsertsEditsAndDeletesAndRestoresTheIndexes) {
    EXPECT_EQ(database.StartTransaction("work"), 1);
    table->Add({"4", "A4", "1"});
    TcmRecord* two = table->Find(2);
    // Between Edit and Post the new values are only prepared. This edit changes the key of both
    // indexes, NAME to Z2 and ID from 2 to 9, so Post has to move the record in each.
    two->Edit();
    two->SetAsString(1, "Z2");
    two->SetAsNumeric(0, 9);
    two->Post();
    table->Kill(table->Find(1));
    // Record 4 was added, 2 became 9 and 1 was deleted, which leaves 3, 4, 9.
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{3, 4, 9}));
    database.RollBack();
    EXPECT_EQ(database.Transaction(), 0);
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Names(0), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(Names(1), (std::vector<std::string>{"P1", "P2", "P3"})); // the name index too
    // The undo log must be empty as well, or a later rollback would undo the same changes twice.
    EXPECT_EQ(table->RollBackList().Count(), 0);
    EXPECT_FALSE(database.ChangedSinceLastSave);
}

TEST_F(UndoTest, NestedTransactions) {
    database.StartTransaction("first");
    table->Add({"4", "A", ""});
    database.StartTransaction("second");
    table->Add({"5", "B", ""});
    EXPECT_EQ(database.TransactionMsgs(), (std::vector<std::string>{"first", "second"}));
    // Undoes only the innermost transaction: 5 goes, while 4 belongs to "first", which stays open.
    database.RollBack();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3, 4}));
    database.StartTransaction("third");
    table->Add({"6", "C", ""});
    // The given number is included: RollBackTo(1) undoes "third" and also transaction 1 itself, so
    // both 6 and 4 go and no transaction is left open.
    database.RollBackTo(1);
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(database.Transaction(), 0);

    database.StartTransaction("a");
    table->Add({"7", "", ""});
    database.StartTransaction("b");
    table->Add({"8", "", ""});
    // A single Commit ends all open transactions, "a" as well as "b", and not just the innermost
    // one.
    database.Commit();
    EXPECT_EQ(database.Transaction(), 0);
    database.RollBack(); // nothing left to undo
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3, 7, 8}));
}

TEST_F(UndoTest, AddThenDeleteInOneTransaction) {
    database.StartTransaction("t");
    table->Add({"4", "", ""});
    // Both changes concern the same record, and the undo has to cancel them together. Undoing the
    // delete alone would leave a record 4 that did not exist before the transaction.
    table->Kill(table->Find(4));
    database.RollBack();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3}));
}

TEST_F(UndoTest, RenumberMergesLaterTransactions) {
    for (int id : {4, 5, 6}) {
        database.StartTransaction("t" + std::to_string(id));
        table->Add({std::to_string(id), "", ""});
    }
    // Three transactions are open here. Numbers 2 and 3 are merged into 1, which keeps its own
    // message "t4", so the single RollBack below removes 4, 5 and 6 at once.
    database.RenumberTransactions(1);
    EXPECT_EQ(database.Transaction(), 1);
    EXPECT_EQ(database.TransactionMsgs(), (std::vector<std::string>{"t4"}));
    database.RollBack();
    EXPECT_EQ(test::KeysInOrder(*table), (std::vector<int>{1, 2, 3}));
}

TEST_F(UndoTest, DisabledRollBackLogsNothing) {
    database.SetRollBackEnabled(false);
    // With undo switched off no transaction is opened and the number stays 0. The RollBack that
    // follows has nothing to work on, so record 4 remains.
    EXPECT_EQ(database.StartTransaction("ignored"), 0);
    table->Add({"4", "", ""});
    database.RollBack();
    EXPECT_EQ(table->Count(), 4);
    database.SetRollBackEnabled(true);
    // The switch exists for a single table too. The database logs again, but this table does not,
    // so record 5 survives the rollback and the count becomes 5.
    table->SetDisableRollBack(true);
    database.StartTransaction("t");
    table->Add({"5", "", ""});
    database.RollBack();
    EXPECT_EQ(table->Count(), 5);
}

TEST_F(UndoTest, TransactionStateIsBroadcast) {
    std::vector<int> events;
    int key = 0;
    // The address of key identifies the listener and must be the same for RemoveRadio. The lambda
    // refers to the local events, so it has to be removed before the test returns.
    DatabaseRadioStation().AddRadio(&key,
                                    [&](TcmRadioStation*, int& aEvent, void*) { events.push_back(aEvent); });
    database.BroadcastDatabaseUp();
    database.StartTransaction("t");
    database.RenameLastTransaction("renamed");
    EXPECT_EQ(database.TransactionMsgs(), (std::vector<std::string>{"renamed"}));
    database.RollBack();
    database.BroadcastDatabaseDown();
    DatabaseRadioStation().RemoveRadio(&key);
    // The first event comes from BroadcastDatabaseUp and the last from BroadcastDatabaseDown. The
    // three equal ones between them belong to the start, renaming and rollback of the transaction.
    EXPECT_EQ(events, (std::vector<int>{1004, 1003, 1003, 1003, 1005}));
}

TEST(UndoCheck, CanPerformUndoNeedsUniqueMainIndexes) {
    TcmDatabase database;
    test::AddPersonTable(database);
    EXPECT_TRUE(database.CanPerformUndo());
    TcmTable* log = database.CreateTable("LOG");
    log->AddColumn(mdtNumeric, "N");
    // The only index of LOG, and so its main one, is not unique. One such table is enough to rule
    // out undo for the whole database, even while it is empty.
    log->AddIndex("BY_N", false, {0});
    EXPECT_FALSE(database.CanPerformUndo());
}

// ORDER (ID, CUSTOMER, REGION) -> CUSTOMER (ID, REGION) with a two-column key.
class RelationTest : public ::testing::Test {
protected:
    void SetUp() override {
        customer = database.CreateTable("CUSTOMER");
        customer->AddColumn(mdtNumeric, "ID");
        customer->AddColumn(mdtVarChar, "REGION", 10);
        customer->AddIndex("PK_CUSTOMER", true, {0, 1});
        order = database.CreateTable("ORDERS");
        order->AddColumn(mdtNumeric, "ID");
        order->AddColumn(mdtNumeric, "CUSTOMER");
        order->AddColumn(mdtVarChar, "REGION", 10);
        order->AddIndex("PK_ORDERS", true, {0});
        // Tables are given by number in order of creation, so 1 is ORDERS, which refers, and the 0
        // after it is CUSTOMER, which is referred to. Changing the order of the CreateTable calls
        // would turn the relation round.
        auto relation = std::make_unique<TcmTableRelation>(0, &database, true, "FK_ORDER_CUSTOMER", 1, 0, 0);
        // Each couple names the referring column first: ORDERS.CUSTOMER goes with CUSTOMER.ID, and
        // ORDERS.REGION with CUSTOMER.REGION.
        relation->AddColumnCouple(1, 0);
        relation->AddColumnCouple(2, 1);
        database.AddTableRelation(std::move(relation));
        customer->Add({"1", "NORTH"});
        customer->Add({"2", "SOUTH"});
    }
    TcmDatabase database;
    TcmTable* customer = nullptr;
    TcmTable* order = nullptr;
};

TEST_F(RelationTest, RefusesADanglingReference) {
    order->Add({"10", "1", "NORTH"});
    try {
        // Customer 1 exists and so does the region SOUTH, but not in one record. The two columns
        // must match together.
        order->Add({"11", "1", "SOUTH"});
        FAIL();
    } catch (const EMemDB_ReferenceViolation& e) {
        // The message gives the referenced table and the values looked for, while the exception's
        // Table is the referring one.
        EXPECT_STREQ(e.what(), "CUSTOMER (1, SOUTH) is unknown.");
        EXPECT_EQ(e.TableRelation, database.Relations(0));
        EXPECT_EQ(e.Table, order);
    }
    EXPECT_THROW(order->Add({"12", "", "SOUTH"}), EMemDB_ReferenceViolation); // one null: still checked
    order->Add({"13", "", ""});                                               // all null: skipped
    // Only orders 10 and 13 are stored; neither refused insert may leave a record.
    EXPECT_EQ(order->Count(), 2);
    // an edit to a dangling value is refused and the old values stay
    TcmRecord* ten = order->Find(10);
    ten->Edit();
    ten->SetAsNumeric(1, 3);
    // The check runs at Post. As it fails, the prepared value 3 is dropped and the record keeps
    // customer 1.
    EXPECT_THROW(ten->Post(), EMemDB_ReferenceViolation);
    EXPECT_EQ(order->Find(10)->GetAsNumeric(1), 1);
}

TEST_F(RelationTest, RefusesAnOrphaningDelete) {
    order->Add({"10", "1", "NORTH"});
    TcmRecord* north = customer->Find(0, std::vector<std::string>{"1", "NORTH"});
    ASSERT_NE(north, nullptr);
    EXPECT_THROW(customer->Kill(north), EMemDB_ReferenceViolation);
    // Customer 2 SOUTH has no orders and could go on its own, but KillAll removes all or nothing:
    // both customers are still there.
    EXPECT_THROW(customer->KillAll(), EMemDB_ReferenceViolation);
    EXPECT_EQ(customer->Count(), 2);
    // changing the referenced key is an orphaning delete as well
    north->Edit();
    north->SetAsString(1, "EAST");
    EXPECT_THROW(north->Post(), EMemDB_ReferenceViolation);
    // The record must still be found under its old key, and as the same object, so the refused
    // Post has not moved it in the index.
    EXPECT_EQ(customer->Find(0, std::vector<std::string>{"1", "NORTH"}), north);
    // a change that keeps the key is fine, and so is an unreferenced delete
    customer->Kill(customer->Find(0, std::vector<std::string>{"2", "SOUTH"}));
    // The order has to go first. With the last reference gone, the customer whose delete was
    // refused above can be deleted.
    order->Kill(order->Find(10));
    customer->Kill(north);
    EXPECT_EQ(customer->Count(), 0);
}

TEST_F(RelationTest, TheDeleteCheckUsesAnIndexOverTheForeignKey) {
    // The index covers both columns of the foreign key, in the order of the column couples, so the
    // delete check can search it.
    order->AddIndex("BY_CUSTOMER", false, {1, 2});
    order->Add({"10", "1", "NORTH"});
    order->Add({"11", "2", "SOUTH"});
    // The row without a customer refers to nobody and must not stand in the way of a delete.
    order->Add({"12", "", ""});
    EXPECT_THROW(customer->Kill(customer->Find(0, std::vector<std::string>{"2", "SOUTH"})),
                 EMemDB_ReferenceViolation);
    order->Kill(order->Find(11));
    customer->Kill(customer->Find(0, std::vector<std::string>{"2", "SOUTH"}));
    EXPECT_EQ(customer->Count(), 1);
    // emptying the whole database is no orphaning delete
    database.MakeEmpty();
    EXPECT_EQ(customer->Count(), 0);
    EXPECT_EQ(order->Count(), 0);
}

TEST_F(RelationTest, TheDeleteCheckWithoutAnIndexSeesEveryChangeOfTheReferencingTable) {
    // ORDERS has no index over its foreign key: the check keeps a map of it
    order->Add({"10", "1", "NORTH"});
    customer->Add({"3", "WEST"});
    customer->Add({"4", "EAST"});
    // Looks the customer up anew on each call, because customers are deleted and added again below
    // and a kept pointer would go stale.
    auto customerOf = [&](const char* aId, const char* aRegion) {
        return customer->Find(0, std::vector<std::string>{aId, aRegion});
    };
    EXPECT_THROW(customer->Kill(customerOf("1", "NORTH")), EMemDB_ReferenceViolation);
    struct TCase {
        const char* Label;
        std::function<void()> Change; // makes ORDERS point at customer 3 WEST
    };
    const TCase cases[] = {
        {"added",
         [&] {
             order->Add({"11", "3", "WEST"});
         }},
        {"posted",
         [&] {
             TcmRecord* ten = order->Find(10);
             ten->Edit();
             ten->SetAsNumeric(1, 3);
             ten->SetAsString(2, "WEST");
             ten->Post();
         }},
        {"written directly",
         [&] {
             // Written without Edit and Post, so the map must also notice changes that skip the
             // posting step.
             order->Find(10)->SetAsNumeric(1, 3);
             order->Find(10)->SetAsString(2, "WEST");
         }},
        {"one column null",
         [&] {
             // The order now refers to (3, null). The column that is filled is enough to hold
             // customer 3 WEST, just as an insert with one null is still checked.
             order->Find(10)->SetAsNumeric(1, 3);
             order->Find(10)->ClearField(2);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Goes back to a single order for customer 1, so that no reference to customer 3 is left
        // from the case before.
        order->KillAll();
        order->Add({"10", "1", "NORTH"});
        // This delete must come before the change. Without it the map would first be built with
        // the change already in it, and an outdated map would go unnoticed.
        customer->Kill(customerOf("4", "EAST")); // builds the map
        customer->Add({"4", "EAST"});
        c.Change();
        EXPECT_THROW(customer->Kill(customerOf("3", "WEST")), EMemDB_ReferenceViolation);
        EXPECT_NE(customerOf("3", "WEST"), nullptr);
    }
}

TEST_F(RelationTest, ManyDeletesUnderAForeignKeyWithoutAnIndexStayQuick) {
    // every order points at customer 0; deleting the others must not read
    // all orders once per delete
    constexpr int kRecords = 20000;
    // Possible because ORDERS is still empty and so nothing refers to the two customers of the
    // fixture.
    customer->KillAll();
    // Customer 0 is added before the first order, which the relation demands, as every order
    // refers to (0, R).
    for (int id = 0; id < kRecords; ++id) {
        customer->Add({std::to_string(id), "R"});
        order->Add({std::to_string(id), "0", "R"});
    }
    const auto start = std::chrono::steady_clock::now();
    // Deletes from the highest ID down and stops at customer 0, the only one with orders. Reading
    // 20000 orders for each of the 19999 deletes would come to about 400 million reads.
    while (customer->Count() > 1) {
        order->Find(customer->Count()); // a look-up in between changes nothing that the check keeps
        customer->KillAt(customer->Count() - 1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_THROW(customer->KillAt(0), EMemDB_ReferenceViolation);
    EXPECT_LT(seconds, 5.0); // a scan per delete takes minutes here
}

TEST_F(RelationTest, TheCopyKeptForRaisingAgainNamesNoTableRecordOrRelation) {
    TcmTable* person = test::AddPersonTable(database); // ID is required
    // The two raisers give different exceptions, a dangling reference and a missing required ID.
    // Both are caught as EMemDB_RecordValidation.
    const std::function<void()> raisers[] = {
        [&] {
            order->Add({"11", "1", "SOUTH"});
        },
        [&] {
            person->Add({"", "nameless", ""});
        },
    };
    for (const auto& raise : raisers) {
        std::string message;
        try {
            raise();
            FAIL();
        } catch (const EMemDB_RecordValidation& e) {
            // The original exception still names its table; only the kept copy is stripped.
            EXPECT_NE(e.Table, nullptr);
            message = e.what();
        }
        try {
            ReraiseLastException();
            FAIL();
        } catch (const EMemDB_RecordValidation& e) {
            EXPECT_EQ(e.what(), message);
            // The copy is raised when the failed call is long over, and a table or record it named
            // could be gone by then. Only the text is kept.
            EXPECT_EQ(e.Table, nullptr);
            EXPECT_EQ(e.Record, nullptr);
            // Only the first raiser yields a reference violation, so the relation is tested just
            // for that one.
            if (auto* reference = dynamic_cast<const EMemDB_ReferenceViolation*>(&e)) {
                EXPECT_EQ(reference->TableRelation, nullptr);
            }
        }
    }
}

TEST(SelfRelation, DeletesInATableThatPointsIntoItselfStayExactAndQuick) {
    // EMPLOYEE.MANAGER -> EMPLOYEE.ID, without an index over MANAGER
    TcmDatabase database;
    TcmTable* employee = database.CreateTable("EMPLOYEE");
    employee->AddColumn(mdtNumeric, "ID");
    employee->AddColumn(mdtNumeric, "MANAGER");
    employee->AddIndex("PK_EMPLOYEE", true, {0});
    auto relation = std::make_unique<TcmTableRelation>(0, &database, true, "FK_MANAGER", 0, 0, 0);
    relation->AddColumnCouple(1, 0);
    database.AddTableRelation(std::move(relation));
    constexpr int kRecords = 20000;
    // The first employee has no manager. The null skips the check, without which no first record
    // could be added to a table that refers to itself.
    employee->Add({"0", ""});
    for (int id = 1; id < kRecords; ++id)
        employee->Add({std::to_string(id), std::to_string(id - 1)}); // each manages the next
    // Employee 10000 is the manager of 10001, so a delete in the middle of the chain is refused.
    EXPECT_THROW(employee->Kill(employee->Find(kRecords / 2)), EMemDB_ReferenceViolation);
    const auto start = std::chrono::steady_clock::now();
    // from the last on, each delete frees the one before it
    for (int id = kRecords - 1; id >= 0; --id)
        employee->Kill(employee->Find(id));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Reaching 0 means that each deleted record also took its own reference along. A reference
    // left behind would have blocked the delete of its manager.
    EXPECT_EQ(employee->Count(), 0);
    EXPECT_LT(seconds, 5.0); // a scan per delete takes minutes here
}

TEST_F(RelationTest, UndoOfLinkedChangesIsNotRefused) {
    database.StartTransaction("t");
    customer->Add({"3", "WEST"});
    order->Add({"20", "3", "WEST"});
    // Taking back customer 3 while order 20 still refers to it would count as an orphaning delete.
    // The rollback must get through all the same and remove both.
    database.RollBack();
    EXPECT_EQ(customer->Count(), 2);
    EXPECT_EQ(order->Count(), 0);
}

TEST_F(RelationTest, AtomicModeSuspendsTheChecks) {
    database.StartAtomicMode();
    // No customer 9 exists, yet the insert is accepted: in atomic mode the check is put off until
    // the end.
    order->Add({"30", "9", "NOWHERE"});
    EXPECT_EQ(order->Count(), 1);
    // The postponed check finds the dangling order and throws. Atomic mode is over even so, and
    // the checks are not left suspended.
    EXPECT_THROW(database.EndAtomicMode(true), EMemDB_ReferenceViolation);
    EXPECT_FALSE(database.AtomicMode());
}

TEST_F(RelationTest, RelationSearches) {
    TcmSearchResult search;
    EXPECT_EQ(database.SearchFromTableRelation(search, 1), database.Relations(0));
    // The search object remembers where the previous call stopped. There is one relation from
    // table 1, so the second call returns null; after that the object can serve for a new search.
    EXPECT_EQ(database.SearchFromTableRelation(search, 1), nullptr);
    EXPECT_EQ(database.SearchToTableRelation(search, 0), database.Relations(0));
    // Column 2 is the second of the coupled columns, so any column of a foreign key counts and not
    // just the first. Column 0 is the order's own ID and belongs to no relation.
    EXPECT_EQ(database.IsFromColumn(*order, 2), database.Relations(0));
    EXPECT_EQ(database.IsFromColumn(*order, 0), nullptr);
    EXPECT_EQ(database.TableRelationIdentifiers(), (std::vector<std::string>{"FK_ORDER_CUSTOMER"}));
}

} // namespace
} // namespace vor
