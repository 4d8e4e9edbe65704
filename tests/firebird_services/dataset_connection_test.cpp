// The dataset connection of SQL metadatasets on a real embedded database: the
// registry by name, the connection's own data set with the update statements
// built from the columns, virtual columns kept outside the database,
// generators, parameters and the row-existence check.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "firebird/services/ibx_dataset_connection.hpp"
#include "services_fixture.hpp"

namespace vor::test {
namespace {

//! A metadataset over PEOPLE (key ID) with the virtual column NOTE.
class PeopleMetadataset : public IcConnectionMetadataset {
public:
    // The transaction is borrowed, so the database behind it has to outlive the metadataset.
    explicit PeopleMetadataset(TcTransaction* aWrapper) : Wrapper(aWrapper) {}
    TcTransaction* TransactionWrapper() override { return Wrapper; }
    std::string KeyFieldName() const override { return "ID"; }
    // The comparison is exact, including case; other names count as columns of the database.
    bool IsVirtualColumnField(std::string_view aFieldName) const override { return aFieldName == "NOTE"; }
    TcVirtualColumnData& VirtualColumnData() override { return Data; }
    TcUpdateStatementSource UpdateStatementSource() const override {
        TcUpdateStatementSource source;
        source.MainTable = "PEOPLE";
        source.KeyIdentifier = source.KeyFieldName = "ID";
        source.OriginalBaseSQL = "SELECT ID, NAME FROM PEOPLE";
        // Both columns use the same name in all three places. The update expected in the tests
        // sets them in this order: ID first, then NAME.
        source.Columns = {{"ID", "ID", "ID"}, {"NAME", "NAME", "NAME"}};
        return source;
    }
    bool HasMainTable() const override { return true; }
    bool MainTableAllowsFullTableScan() const override { return true; }
    bool NeedsForcedRefresh() const override { return false; }
    void PopulateColumnInfo(const std::string& aSQL) override { Analyzed = aSQL; }
    // Counts its calls so that a test can tell whether the connection asked for the binding. A
    // statement without an ID parameter is left as it is.
    void BindParameters(TParams& aParams) override {
        ++Bindings;
        if (TParam* id = aParams.FindParam("ID")) id->SetAsInteger(2);
    }
    void ApplyFieldProperties(TDataSet&) override {}

    TcTransaction* Wrapper;
    // The virtual values live here and not in the connection, so a test can look them up by field
    // name and key.
    TcVirtualColumnData Data;
    std::string Analyzed;
    int Bindings = 0;
};

// Adds nothing to its base; it only needs a type of its own so that typeid can tell which class
// the registry chose.
struct DerivedConnection : TcIBXDatasetConnection {
    using TcIBXDatasetConnection::TcIBXDatasetConnection;
};

// The store of virtual values: per key and column; a null value removes one;
// the copy taken before an edit comes back on cancel, once.
TEST(VirtualColumnData, ValuesPerKeyAndRestoreAfterCancel) {
    // Values are addressed by column name and key text, so NOTE and SIZE of key 1 are separate
    // entries, and so is NOTE of key 2.
    TcVirtualColumnData data;
    data.SetFieldData("NOTE", "1", Variant("one"));
    data.SetFieldData("NOTE", "2", Variant("two"));
    data.SetFieldData("SIZE", "1", Variant(5));
    Variant value;
    ASSERT_TRUE(data.GetFieldData("NOTE", "1", &value));
    EXPECT_EQ(value.AsString(), "one");
    // A null target asks only whether a value exists.
    EXPECT_TRUE(data.GetFieldData("SIZE", "1", nullptr));
    EXPECT_FALSE(data.GetFieldData("SIZE", "2", nullptr));
    EXPECT_FALSE(data.GetFieldData("NOTE", "3", nullptr));

    // The copy covers the key's values in all columns: below, NOTE gets its old text back and
    // SIZE, removed by the null value, exists again. It has to be taken before the first change.
    data.CopyKeyValueBeforeEdit("1");
    data.SetFieldData("NOTE", "1", Variant("edited"));
    data.SetFieldData("SIZE", "1", Variant::Null());
    EXPECT_FALSE(data.GetFieldData("SIZE", "1", nullptr));
    data.RestoreKeyValueAfterCancel("1");
    ASSERT_TRUE(data.GetFieldData("NOTE", "1", &value));
    EXPECT_EQ(value.AsString(), "one");
    EXPECT_TRUE(data.GetFieldData("SIZE", "1", nullptr));

    // A cleared copy (the edit was posted) restores nothing.
    data.CopyKeyValueBeforeEdit("2");
    data.SetFieldData("NOTE", "2", Variant("posted"));
    // Without this call the restore that follows would bring back the text "two" over the posted
    // one.
    data.ClearKeyValueBeforeEdit();
    data.RestoreKeyValueAfterCancel("2");
    ASSERT_TRUE(data.GetFieldData("NOTE", "2", &value));
    EXPECT_EQ(value.AsString(), "posted");

    data.DeleteKeyValue("1");
    EXPECT_FALSE(data.GetFieldData("NOTE", "1", nullptr));
}

TEST_F(PeopleDatabase, ConnectionRegistryByNameMostDerivedWins) {
    // Create needs a metadataset to hand to the connection; no data set is opened in this test.
    PeopleMetadataset mds(&DB->Transaction());
    // The platform database registers its connection under its class name,
    // which "DEFAULT" (and no name) resolves to.
    for (const char* name : {"DEFAULT", "", "tcibxdatasetconnection"}) {
        // The lower-case class name has to resolve too, so the lookup ignores case.
        auto connection =
            GetDatasetConnectionManager().Create(name, DB->DatasetConnectionName(), mds, nullptr);
        // typeid of the dereferenced pointer gives the dynamic type, so a class derived from
        // TcIBXDatasetConnection would fail here.
        EXPECT_EQ(typeid(*connection), typeid(TcIBXDatasetConnection)) << name;
    }
    try {
        GetDatasetConnectionManager().GetClass("CE SQL", DB->DatasetConnectionName());
        FAIL() << "an unregistered name resolved";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Cannot find CE SQL."), std::string::npos) << e.Message();
    }
    // A registry of its own keeps these two entries out of the shared manager.
    TcDatasetConnectionManager registry;
    registry.AddClass<DerivedConnection>("SQL");
    // The base class comes second and under the same name in another case. It must not push out
    // the derived class, so the order of registration does not decide.
    registry.AddClass<TcIBXDatasetConnection>("sql");
    EXPECT_EQ(typeid(*registry.Create("SQL", "", mds, nullptr)), typeid(DerivedConnection));
}

TEST_F(PeopleDatabase, IbxConnectionBuildsStatementsAndKeepsVirtualColumns) {
    FillPeople(3);
    PeopleMetadataset mds(&DB->Transaction());
    // With no data set handed in, the connection makes its own.
    TcIBXDatasetConnection connection(mds, nullptr);
    connection.SetSQL("SELECT ID, NAME FROM PEOPLE ORDER BY ID");
    connection.PopulateColumnInfo();
    // The connection passes its statement on to the metadataset unchanged.
    EXPECT_EQ(mds.Analyzed, "SELECT ID, NAME FROM PEOPLE ORDER BY ID");

    // The real fields have to exist first: with ID and NAME at 0 and 1, the virtual column gets
    // index 2, which is written back into the definition.
    connection.CreateFields();
    TcDataset_IBX& ds = connection.DataSetIBX();
    ASSERT_EQ(ds.FieldCount(), 2);
    TcVirtualColumnDef note{"NOTE", ldVarChar, 20};
    connection.AddVirtualColumnDef(note);
    EXPECT_EQ(note.DataSetIndex, 2);
    struct Refused {
        TcVirtualColumnDef Column;
        std::string Text;
    };
    const Refused refused[] = {
        {{"NOTE", ldVarChar, 20}, "A field with the name of the virtual column NOTE already exists."},
        {{"NAME", ldInteger}, "A field with the name of the virtual column NAME already exists."},
        {{"PICTURE", ldBlob}, "Datatype not yet supported."},
        {{"PRICE", ldDecimal, 10, 2}, "Datatype not yet supported."},
    };
    // Copies each case, because AddVirtualColumnDef writes to the definition it is given and the
    // array is const.
    for (auto c : refused) {
        try {
            connection.AddVirtualColumnDef(c.Column);
            ADD_FAILURE() << "accepted " << c.Column.Identifier;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.Text), std::string::npos) << e.Message();
        }
    }

    // Two database columns plus NOTE; the refused definitions must not have added a field.
    ASSERT_EQ(ds.FieldCount(), 3);
    EXPECT_TRUE(ds.FieldByName("NOTE").Calculated());
    connection.Open();
    // The update statements are looked at after Open. NOTE must not occur in them, as the table
    // has no such column.
    ASSERT_NE(connection.UpdateSQL(), nullptr);
    EXPECT_EQ(connection.UpdateSQL()->Modify, "UPDATE PEOPLE SET ID=:ID, NAME=:NAME WHERE ID=:OLD_ID");

    // A virtual value belongs to its row's key, outside the database.
    ds.Edit();
    // One edit changes a virtual and a real column. Post has to split them: NOTE goes to the
    // metadataset's store under key 1, NAME goes to the table.
    ds.FieldByName("NOTE").SetAsString("first row");
    ds.FieldByName("NAME").SetAsString("One");
    ds.Post();
    Variant kept;
    EXPECT_TRUE(mds.Data.GetFieldData("NOTE", "1", &kept));
    EXPECT_EQ(kept.AsString(), "first row");
    // Moving away and back shows that the value follows the key and not the record on display: row
    // 2 has none, row 1 still has its text.
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("NOTE").IsNull());
    ds.First();
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), "first row");
    EXPECT_EQ(DB->Transaction().GetDBStr("SELECT NAME FROM PEOPLE WHERE ID = 1"), "One");

    // The key is passed as text. An empty key counts as existing, whereas 99 is looked for and not
    // found among the three rows.
    EXPECT_TRUE(connection.CheckCurrentRowExistence("2"));
    EXPECT_FALSE(connection.CheckCurrentRowExistence("99"));
    EXPECT_TRUE(connection.CheckCurrentRowExistence(""));
    DB->Transaction().Rollback();
}

TEST_F(PeopleDatabase, IbxConnectionGeneratorsAndParameters) {
    DB->ExecSQL("CREATE SEQUENCE G_PEOPLE");
    // The new sequence has to be committed before other statements can rely on it.
    DB->Transaction().Commit();
    FillPeople(3);
    PeopleMetadataset mds(&DB->Transaction());
    TcIBXDatasetConnection connection(mds, nullptr);
    connection.SetSQL("SELECT ID, NAME FROM PEOPLE WHERE ID >= :ID ORDER BY ID");
    EXPECT_EQ(connection.ParamCount(), 1);
    // The parameter is written :ID, so finding it as "id" shows that case does not matter. An
    // unknown name yields null, not an exception.
    EXPECT_NE(connection.FindParam("id"), nullptr);
    EXPECT_EQ(connection.FindParam("NOPE"), nullptr);
    connection.Open();
    // Checks for at least one call, so the connection is free to bind more than once while
    // opening.
    EXPECT_GE(mds.Bindings, 1);
    // The metadataset bound 2, so ID >= 2 leaves rows 2 and 3 and the first one is current.
    EXPECT_EQ(connection.DataSetIBX().FieldByName("ID").AsInteger(), 2) << "bound by the metadataset";

    TcDataset_IBX& ds = connection.DataSetIBX();
    ds.Insert();
    // The data set has to be in insert mode, since the drawn number is written straight into the
    // ID field. The first number from the new sequence is 1.
    connection.HandleGeneratorCall({"G_PEOPLE", "ID"});
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
    // The generator name has to be a plain name; one that carries further SQL text is refused with
    // an exception.
    EXPECT_THROW(connection.HandleGeneratorCall({"G_PEOPLE, 1) FROM PEOPLE --", "ID"}), EDeveloper);
    // Drops the unfinished row. It was never posted, so the ID 1 it took from the sequence cannot
    // collide with the existing row 1.
    ds.Cancel();

    // A handed-in data set is used as it is and not freed.
    auto own = std::make_unique<TcDataset_IBX>(static_cast<TcTransaction_IBX&>(DB->Transaction()));
    own->SetSQL("SELECT ID FROM PEOPLE");
    {
        // The inner block ends the connection's life while the data set is still there, which is
        // what the check after it needs.
        TcIBXDatasetConnection handed(mds, own.get());
        EXPECT_EQ(handed.GetSQL(), "SELECT ID FROM PEOPLE");
        EXPECT_EQ(&handed.DataSetIBX(), own.get());
        handed.Open();
        // No update statements are built for a data set that was handed in.
        EXPECT_EQ(handed.UpdateSQL(), nullptr);
    }
    EXPECT_TRUE(own->Active());
    // The data set works on this transaction, so it is freed before the rollback.
    own.reset();
    DB->Transaction().Rollback();
}

} // namespace
} // namespace vor::test
