// Virtual columns of a dataset definition on the fixture application: the
// column takes its properties from its block, its values live outside the
// database per key, and a cancelled edit gives the row its values back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"

namespace vor::test {
namespace {

//! The view session over the logged-in session's transaction.
class TTransactionViewSession : public TcSimpleViewSession {
public:
    // Only the address of the transaction is kept: it still belongs to the logged-in session, so
    // this object must not outlive that session.
    explicit TTransactionViewSession(TcBaseSession& aSession) { fTransaction = &aSession.CT().TA(); }
};

// Each test parses a form script into fDef and builds a metadataset from the dataset definition
// found inside it, on the fixture's own session and transaction.
class VirtualColumnsTest : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterFirebirdDataSetLayer();
    }
    // Gives null when parsing leaves no definition or the form has no such dataset, so a caller
    // asserts the result before using it. A definition that is no TcDBFormViewDef throws
    // std::bad_cast instead, because the cast is to a reference.
    std::unique_ptr<TcMetadataset> CustomersWithNote() {
        // Note is absent from the SELECT, so its values cannot come from the query. Identifier and
        // Name differ, as do the lengths 40 and 12, so a mix-up between two properties shows in
        // the checks.
        const std::string script = "Version = 5\n"
                                   "Form\n"
                                   "  Dataset\n"
                                   "    Identifier = Customer\n"
                                   "    Table = Customer\n"
                                   "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                   "    OrderBy = ID\n"
                                   "    VirtualColumn\n"
                                   "      Identifier = Note\n"
                                   "      Name = Remark\n"
                                   "      DataType = STR\n"
                                   "      Length = 40\n"
                                   "      DisplayLength = 12\n"
                                   "    End\n"
                                   "  End\n"
                                   "End\n";
        TTransactionViewSession viewSession(*Session);
        TcDatabaseViewCatalog catalog(Session->CT().TA());
        TViewType type;
        ParseViewScript(&viewSession, &catalog, script, fDef, false, false, type, true, "", "CUSTOMERS", 1);
        if (!fDef) return nullptr;
        // The script writes Customer and the lookup asks for CUSTOMER, so this also relies on
        // identifiers matching across case.
        TcDatasetDef* datasetDef = dynamic_cast<TcDBFormViewDef&>(*fDef).FindDatasetDef("CUSTOMER");
        if (!datasetDef) return nullptr;
        return TcMetadataset::CreateIn(Session->CT(), *datasetDef);
    }
    // Moves the dataset to the row of aKey and leaves it there; the test's later Edit calls depend
    // on that position.
    std::string NoteOf(TcMetadataset& aMDS, const std::string& aKey) {
        aMDS.LocateKey(aKey);
        // Null becomes a text of its own, so a failed comparison tells it apart from an empty
        // string.
        return aMDS.FieldByName("NOTE").IsNull() ? "<null>" : aMDS.FieldByName("NOTE").AsString();
    }

    // A test's dataset is a local of the test body and is therefore destroyed before this
    // definition.
    std::unique_ptr<TcViewDef> fDef;
};

TEST_F(VirtualColumnsTest, TheColumnTakesItsBlocksPropertiesAndKeepsItsValuesPerRow) {
    auto mds = CustomersWithNote();
    ASSERT_TRUE(mds);
    TcColumnInfo* note = mds->FindColumnByFieldName("NOTE");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Name, "Remark");
    EXPECT_EQ(note->Datatype, ldVarChar);
    EXPECT_EQ(note->Length, 40);
    EXPECT_EQ(note->DisplayLength(), 12);
    EXPECT_FALSE(note->Joined);
    EXPECT_TRUE(mds->IsVirtualColumnField("Note"));
    EXPECT_FALSE(mds->IsVirtualColumnField("CITY"));
    EXPECT_EQ(mds->KeyColumn()->Fieldname, "ID");

    mds->DefaultSQL();
    mds->Open();
    mds->LocateKey("2");
    mds->Edit();
    mds->FieldByName("NOTE").SetAsString("call back");
    mds->Post();
    // Reading row 3 first leaves row 2, so the next check shows that "call back" was kept under
    // its key and not just in the current row. It also puts the dataset back on row 2 for the edit
    // that follows.
    EXPECT_EQ(NoteOf(*mds, "3"), "<null>");
    EXPECT_EQ(NoteOf(*mds, "2"), "call back");

    // A cancelled edit restores the row's value; a posted one keeps the new one.
    mds->Edit();
    mds->FieldByName("NOTE").SetAsString("changed");
    mds->Cancel();
    EXPECT_EQ(NoteOf(*mds, "2"), "call back");
    // The check above located key 2, so this edits the same row again.
    mds->Edit();
    mds->FieldByName("NOTE").SetAsString("done");
    mds->Post();
    // Row 3 is still null after one cancelled and two posted edits of row 2.
    EXPECT_EQ(NoteOf(*mds, "3"), "<null>");
    EXPECT_EQ(NoteOf(*mds, "2"), "done");
}

} // namespace
} // namespace vor::test
