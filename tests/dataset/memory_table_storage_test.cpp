// The client data set held in a memory-database table: the same event order
// and row window as over the plain store, and values of every kind kept in
// the table's columns.
#include <gtest/gtest.h>

#include "data_set_cases.hpp"
#include "db/dataset/memory_table_storage.hpp"
#include "event_recorder.hpp"

namespace vor {
namespace {

// The same people as in the plain-store tests, but held in a table of a memory database. Database
// is declared before DataSet and so is destroyed after it, because the storage works on that
// database.
struct MemoryPeople {
    TcmDatabase Database;
    TcmTableStorage* Storage = nullptr;
    std::unique_ptr<TClientDataSet> DataSet;

    explicit MemoryPeople(int aRows) {
        auto storage = std::make_unique<TcmTableStorage>(Database, "PEOPLE");
        // The pointer is taken before ownership moves to the data set. It stays usable for as long
        // as DataSet lives.
        Storage = storage.get();
        DataSet = std::make_unique<TClientDataSet>(std::move(storage));
        DataSet->FieldDefs.Add("ID", ftInteger, 0, true);
        DataSet->FieldDefs.Add("NAME", ftString, 30);
        DataSet->FieldDefs.Add("AMOUNT", ftFloat);
        DataSet->CreateDataSet();
        for (int i = 1; i <= aRows; ++i) {
            DataSet->Append();
            DataSet->FieldByName("ID").SetAsInteger(i);
            DataSet->FieldByName("NAME").SetAsString("N" + std::to_string(i));
            DataSet->FieldByName("AMOUNT").SetAsFloat(i * 1.5);
            DataSet->Post();
        }
        DataSet->First();
    }
};

TEST(MemoryTableDataSet, EventsFireInDocumentedOrder) {
    for (const auto& c : test::EventSequenceCases()) {
        SCOPED_TRACE(c.Name);
        // Each case builds its own database, so the table name PEOPLE can be used again.
        MemoryPeople people(3);
        test::EventRecorder recorder;
        c.Setup(*people.DataSet);
        recorder.Attach(*people.DataSet);
        c.Operation(*people.DataSet);
        EXPECT_EQ(recorder.Take(), c.Expected);
    }
}

TEST(MemoryTableDataSet, DataLinkWindowOverThousandRows) {
    MemoryPeople people(1000);
    EXPECT_EQ(people.Storage->Table()->Count(), 1000);
    test::CheckDataLinkWindow(*people.DataSet);
    // The window checks insert and delete rows, and the table must end with as many as it began
    // with.
    EXPECT_EQ(people.Storage->Table()->Count(), 1000);
}

TEST(MemoryTableDataSet, ValuesOfEveryKindLiveInTheTable) {
    TcmDatabase database;
    TClientDataSet ds(std::make_unique<TcmTableStorage>(database, "VALUES"));
    ds.FieldDefs.Add("I", ftInteger);
    ds.FieldDefs.Add("L", ftLargeint);
    ds.FieldDefs.Add("F", ftFloat);
    ds.FieldDefs.Add("C", ftBCD);
    ds.FieldDefs.Add("D", ftDateTime);
    ds.FieldDefs.Add("B", ftBoolean);
    ds.FieldDefs.Add("S", ftString, 10);
    ds.FieldDefs.Add("M", ftMemo);
    ds.FieldDefs.Add("X", ftBlob);
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("I").SetAsInteger(-7);
    // This value does not fit in 32 bits, so a column that is too narrow would show up when it is
    // read back.
    ds.FieldByName("L").SetAsLargeInt(9000000000LL);
    ds.FieldByName("F").SetAsFloat(2.5);
    ds.FieldByName("C").SetAsCurrency(123456); // 12.3456
    ds.FieldByName("D").SetAsDateTime(46000.25);
    ds.FieldByName("B").SetAsBoolean(true);
    ds.FieldByName("S").SetAsString("text");
    ds.FieldByName("M").SetAsString(std::string(5000, 'm'));
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end.
    ds.FieldByName("X").SetAsVariant(Variant::FromBytes(std::string("\0\1\2", 3)));
    ds.Post();
    ds.Append();
    ds.FieldByName("I").SetAsInteger(1); // the other fields stay null
    ds.Post();
    ASSERT_EQ(database.TableByIdentifier("VALUES")->Count(), 2);

    // Closing and opening again makes the values come from the table's columns. Open lands on the
    // first row, so the checks need no call to First.
    ds.Close();
    ds.Open(); // read back from the table
    EXPECT_EQ(ds.FieldByName("I").AsInteger(), -7);
    EXPECT_EQ(ds.FieldByName("L").AsLargeInt(), 9000000000LL);
    EXPECT_DOUBLE_EQ(ds.FieldByName("F").AsFloat(), 2.5);
    EXPECT_EQ(ds.FieldByName("C").AsCurrency(), 123456);
    EXPECT_DOUBLE_EQ(ds.FieldByName("D").AsDateTime(), 46000.25);
    EXPECT_TRUE(ds.FieldByName("B").AsBoolean());
    EXPECT_EQ(ds.FieldByName("S").AsString(), "text");
    EXPECT_EQ(ds.FieldByName("M").AsString().size(), 5000u);
    EXPECT_EQ(ds.FieldByName("X").AsVariant().RawString(), std::string("\0\1\2", 3));
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("S").IsNull());
    EXPECT_TRUE(ds.FieldByName("D").IsNull());
    // Delete removes the current second row and EmptyDataSet the remaining one. Both must reach
    // the table, whose count is checked directly.
    ds.Delete();
    ds.EmptyDataSet();
    EXPECT_EQ(database.TableByIdentifier("VALUES")->Count(), 0);
    EXPECT_TRUE(ds.IsEmpty());
}

} // namespace
} // namespace vor
