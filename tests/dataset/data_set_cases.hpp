// Cases shared by the tests of every data set: the expected event order of
// each operation and the row window of a data link over 1,000 rows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "db/dataset/data_source.hpp"

namespace vor::test {

// Holds test cases that can be run against any TDataSet: a table of operations with the events
// they must raise, and a check of the row window that a data link keeps. For a table entry, Setup
// brings the data set into the starting state, Operation is the step under test, and Expected
// names the events of that step alone, so events logged during Setup must be dropped before it
// runs. The window check instead drives one data set through moves, inserts and deletes, where
// each step builds on the position and rows left by the one before.
struct SequenceCase {
    const char* Name;
    // Starts from an open data set in browse state on its first row; the "open" case therefore
    // closes it first.
    std::function<void(TDataSet&)> Setup;
    std::function<void(TDataSet&)> Operation;
    // Event names in order, separated by spaces; an empty string means that no event may occur.
    const char* Expected;
};

// The data set needs the fields ID and NAME, a row with ID 3 and at least two rows. A move that
// cannot happen raises BeforeScroll without AfterScroll, as Next does on the last row. Delete
// during an insert only cancels it, and Close drops an open edit without the cancel events.
inline std::vector<SequenceCase> EventSequenceCases() {
    const auto none = [](TDataSet&) {};
    return {
        {"open", [](TDataSet& d) { d.Close(); }, [](TDataSet& d) { d.Open(); },
         "BeforeOpen AfterOpen AfterScroll"},
        {"close", none, [](TDataSet& d) { d.Close(); }, "BeforeClose AfterClose"},
        {"next", none, [](TDataSet& d) { d.Next(); }, "BeforeScroll AfterScroll"},
        {"next at end", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.Next(); }, "BeforeScroll"},
        {"prior at start", none, [](TDataSet& d) { d.Prior(); }, "BeforeScroll"},
        {"first", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.First(); }, "BeforeScroll AfterScroll"},
        {"last", none, [](TDataSet& d) { d.Last(); }, "BeforeScroll AfterScroll"},
        {"insert", none, [](TDataSet& d) { d.Insert(); },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
        {"append", none, [](TDataSet& d) { d.Append(); },
         "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll"},
        {"edit", none, [](TDataSet& d) { d.Edit(); }, "BeforeEdit AfterEdit"},
        {"edit twice", [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Edit(); }, ""},
        {"post edit",
         [](TDataSet& d) {
             d.Edit();
             d.FieldByName("NAME").SetAsString("x");
         },
         [](TDataSet& d) { d.Post(); }, "BeforePost AfterPost"},
        {"post insert",
         [](TDataSet& d) {
             d.Insert();
             d.FieldByName("ID").SetAsInteger(99);
         },
         [](TDataSet& d) { d.Post(); }, "BeforePost AfterPost"},
        {"post in browse", none, [](TDataSet& d) { d.Post(); }, ""},
        {"cancel edit", [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Cancel(); },
         "BeforeCancel AfterCancel"},
        {"cancel insert", [](TDataSet& d) { d.Insert(); }, [](TDataSet& d) { d.Cancel(); },
         "BeforeCancel AfterCancel"},
        {"delete", none, [](TDataSet& d) { d.Delete(); },
         "BeforeDelete BeforeScroll AfterDelete AfterScroll"},
        {"delete while inserting", [](TDataSet& d) { d.Insert(); }, [](TDataSet& d) { d.Delete(); },
         "BeforeCancel AfterCancel"},
        {"refresh", none, [](TDataSet& d) { d.Refresh(); }, "BeforeRefresh AfterRefresh"},
        {"scroll posts a modified edit",
         [](TDataSet& d) {
             d.Edit();
             // This write decides the outcome: Next posts a modified edit but cancels an untouched
             // one, as the following case shows.
             d.FieldByName("NAME").SetAsString("changed");
         },
         [](TDataSet& d) { d.Next(); }, "BeforePost AfterPost BeforeScroll AfterScroll"},
        {"scroll cancels an unmodified edit", [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Next(); },
         "BeforeCancel AfterCancel BeforeScroll AfterScroll"},
        {"locate", none, [](TDataSet& d) { d.Locate("ID", Variant(3)); }, "BeforeScroll AfterScroll"},
        {"close discards an edit", [](TDataSet& d) { d.Edit(); }, [](TDataSet& d) { d.Close(); },
         "BeforeClose AfterClose"},
    };
}

// A data link that records the notifications it gets, so that a test can see how often and how far
// its window moved.
class CountingLink : public TDataLink {
public:
    int Changes = 0;
    int Scrolls = 0;
    int EditingChanges = 0;
    // Signed number of rows the window moved, one entry per scroll; positive is towards the end.
    std::vector<int> Distances;

protected:
    void DataSetChanged() override { ++Changes; }
    void DataSetScrolled(int aDistance) override {
        ++Scrolls;
        Distances.push_back(aDistance);
    }
    void EditingChanged() override { ++EditingChanges; }
};

// A window of 10 rows over 1,000 rows follows scrolls, inserts and deletes.
//! aDataSet holds the rows ID 1..1000 in order, positioned on the first.
inline void CheckDataLinkWindow(TDataSet& aDataSet) {
    TDataSet* ds = &aDataSet;
    TDataSource source(ds);
    // Declared after the source, so it is destroyed first, while the source still exists.
    CountingLink link;
    link.SetDataSource(&source);
    link.SetBufferCount(10);

    // Reads the ID in the window's top row. The read row is then set to -1, which is no row of the
    // window, so that later field reads use the current record.
    auto firstId = [&] {
        link.SetActiveRecord(0);
        const int id = ds->FieldByName("ID").AsInteger();
        link.SetActiveRecord(link.ActiveRecord());
        ds->SetReadRow(-1);
        return id;
    };
    // Reads the ID in a given row, then puts the saved active row back; otherwise later field
    // reads would come from the wrong record.
    auto rowId = [&](int row) {
        const int saved = link.ActiveRecord();
        link.SetActiveRecord(row);
        const int id = ds->FieldByName("ID").AsInteger();
        link.SetActiveRecord(saved);
        return id;
    };
    EXPECT_EQ(link.RecordCount(), 10);
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_EQ(firstId(), 1);

    ds->MoveBy(9); // still inside the window
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(firstId(), 1);
    ds->Next(); // one past: the window moves by one
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(firstId(), 2);
    EXPECT_EQ(link.Distances.back(), 1);
    EXPECT_EQ(rowId(9), 11);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 11); // current record unchanged by row reads

    // From ID 11 to ID 8, which is still inside the window 2 to 11, so only the active row
    // changes.
    EXPECT_EQ(link.MoveBy(-3), -3);
    EXPECT_EQ(link.ActiveRecord(), 6);
    EXPECT_EQ(firstId(), 2);

    ds->Last();
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(firstId(), 991);
    // The top row went from ID 2 to ID 991.
    EXPECT_EQ(link.Distances.back(), 989);
    // ID 985 lies above the window, which moves just far enough to show it as its top row.
    ds->MoveBy(-15);
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_EQ(firstId(), 985);

    // Insert in the middle of the window: the new row takes the current place.
    ds->MoveBy(4); // ID 989, row 4
    ds->Insert();
    EXPECT_EQ(link.ActiveRecord(), 4);
    // The window keeps its size: the rows from 989 on shift down and the last one drops out.
    EXPECT_EQ(link.RecordCount(), 10);
    EXPECT_EQ(rowId(5), 989);
    // Rows keep the place where they were inserted, so 5000 stays between 988 and 989.
    ds->FieldByName("ID").SetAsInteger(5000);
    ds->Post();
    EXPECT_EQ(rowId(4), 5000);
    EXPECT_EQ(rowId(5), 989);
    EXPECT_EQ(ds->RecordCount(), 1001);

    // Append at the end: the window moves to show it as its last row.
    ds->Append();
    EXPECT_EQ(link.ActiveRecord(), 9);
    ds->FieldByName("ID").SetAsInteger(6000);
    ds->Post();
    EXPECT_EQ(rowId(9), 6000);
    EXPECT_EQ(rowId(8), 1000);

    // Delete the last rows: the window stays filled from above.
    ds->Delete();
    // No row follows the deleted one, so the row before it becomes current.
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 1000);
    EXPECT_EQ(link.ActiveRecord(), 9);
    EXPECT_EQ(rowId(0), 991);
    ds->First();
    ds->Delete();
    EXPECT_EQ(firstId(), 2);
    EXPECT_EQ(link.ActiveRecord(), 0);
    // Two rows were added and two deleted, which brings the count back to 1000.
    EXPECT_EQ(ds->RecordCount(), 1000);
}

} // namespace vor::test
