// Search definitions in the cache database of a session on the fixture
// application: temporary ones built from column lists, the table's columns
// and filter values, found or made for a window's dataset, and removed again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/search/search.hpp"
#include "platform/search/window_fixture.hpp"

namespace vor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

//! A window whose frames show the given fields of a dataset.
class TFrames : public IcSearchFieldSource {
public:
    explicit TFrames(std::vector<std::vector<std::string>> aFrames) : fFrames(std::move(aFrames)) {}
    std::vector<std::vector<TcColumnInfo*>> FrameColumns(const TcMetadataset& aDataset) const override {
        std::vector<std::vector<TcColumnInfo*>> frames;
        for (const auto& fields : fFrames) {
            frames.emplace_back();
            for (const std::string& field : fields)
                frames.back().push_back(aDataset.FindColumnByFieldName(field));
        }
        return frames;
    }

private:
    std::vector<std::vector<std::string>> fFrames;
};

class FilterDefinitionsTest : public WindowFixture {
protected:
    void TearDown() override {
        fCustomers.reset();
        WindowFixture::TearDown();
    }
    //! Customer gains a memo column and a blob column; Orders has a search
    //! definition of its own (identifier = table identifier).
    std::vector<std::string> ExtraRows() const override {
        return {
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'NOTES_', 'Notes', 'MEM')",
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8045, 'PICTURE_', 'Picture', "
            "'BLB')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8051, 8001, "
            "7, "
            "'NOTES', 'Notes', 8044)",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8052, 8001, "
            "8, "
            "'PHOTO', 'Photo', 8045)",
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8401, 'ORDERS', "
            "'Orders', 'Y')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8402, 8401, 1, "
            "8002, 'A')",
        };
    }

    TcmDatabase& Cache() { return dynamic_cast<TcSessionCacheDB&>(*Session->CacheDB()).CacheDatabase(); }
    //! The rows of a filter table that belong to aFilterID, each as the
    //! values of aColumns joined by ":", in ID order.
    std::vector<std::string> RowsOf(const char* aTable, int32_t aFilterID,
                                    std::vector<const char*> aColumns) {
        TcmTable& table = *Cache().TableByIdentifier(aTable);
        const int filter = table.ColumnByIdentifier(SameText(aTable, "ORV$FILTER") ? "ID" : "ORV$FILTER");
        std::vector<std::string> rows;
        for (int32_t i = 0; i < table.Count(); ++i) {
            TcmRecord& row = *table.Records(i);
            if (row.Nvl(filter, -1) != aFilterID) continue;
            std::string text;
            for (const char* column : aColumns) {
                const std::string value = row.Nvl(table.ColumnByIdentifier(column), "");
                text += (text.empty() ? "" : ":") + Identifier(table, column, value);
            }
            rows.push_back(text);
        }
        return rows;
    }
    //! A column ID shown as the column's identifier.
    std::string Identifier(TcmTable& aTable, const char* aColumn, const std::string& aValue) {
        (void)aTable;
        if (!SameText(aColumn, "ORV$COLUMN") || aValue.empty()) return aValue;
        TcmTable& columns = *Cache().TableByIdentifier("ORV$COLUMN");
        TcmRecord* column = columns.Find(std::stoi(aValue));
        return column ? column->Nvl(columns.ColumnByIdentifier("IDENTIFIER"), "") : "?" + aValue;
    }
    std::vector<std::string> Conditions(int32_t aFilterID) {
        return RowsOf("ORV$FILTERFILTERCOLUMN", aFilterID, {"SEQNR", "ORV$COLUMN", "DEFAULTDISPLAY", "NAME"});
    }
    std::vector<std::string> Results(int32_t aFilterID) {
        return RowsOf("ORV$FILTERRESULTCOLUMN", aFilterID, {"SEQNR", "ORV$COLUMN", "VISIBLE"});
    }
    std::string WhereClause(int32_t aFilterID) {
        const std::vector<std::string> defs = RowsOf("ORV$FILTERDEF", aFilterID, {"WHERECLAUSE"});
        return defs.size() == 1 ? defs[0] : "<" + std::to_string(defs.size()) + " defs>";
    }
    //! All rows of the four filter tables, whichever definition they belong to.
    int32_t RowCount() {
        int32_t count = 0;
        for (const char* t :
             {"ORV$FILTER", "ORV$FILTERDEF", "ORV$FILTERFILTERCOLUMN", "ORV$FILTERRESULTCOLUMN"})
            count += Cache().TableByIdentifier(t)->Count();
        return count;
    }
    //! A column of Customer as the fixture's metadataset describes it.
    TcColumnInfo* CustomerColumn(const std::string& aField) {
        if (!fCustomers) fCustomers = Customers();
        return fCustomers->FindColumnByFieldName(aField);
    }
    //! A window with the one dataset definition of aDataset; its handler initialised.
    TcDatasetDef& Window(const std::string& aDataset) {
        return *View("Version = 5\nForm\n  Dataset\n" + aDataset + "  End\nEnd\n").DatasetDefs().front();
    }

    std::unique_ptr<TcMetadataset> fCustomers;
};

TEST_F(FilterDefinitionsTest, TemporaryDefinitionsTakeTheirColumnsFromTheListOrTheTable) {
    const struct {
        const char* Name;
        std::vector<std::string> List;
        std::vector<std::string> Conditions, Results;
    } cases[] = {
        // Memo and blob columns are no conditions but are results.
        {"no list",
         {},
         {"1:ID:Y:", "2:CODE:Y:", "3:NAME:Y:", "4:CITY:Y:", "5:EMAIL:Y:", "6:BLOCKED:Y:"},
         {"1:ID:Y", "2:CODE:Y", "3:NAME:Y", "4:CITY:Y", "5:EMAIL:Y", "6:BLOCKED:Y", "7:NOTES:Y",
          "8:PHOTO:Y"}},
        // Without the key the key is the first, hidden result; "-", blobs
        // (as conditions), columns of no such name and of another table are
        // left out.
        {"list without key",
         {"NAME", "-", "PHOTO", "NOTES", "NOSUCH", "JOINED"},
         {"1:NAME:Y:", "2:NOTES:Y:"},
         {"1:ID:N", "2:NAME:Y", "3:PHOTO:Y", "4:NOTES:Y"}},
        {"list with key", {"CITY", "ID"}, {"1:CITY:Y:", "2:ID:Y:"}, {"1:CITY:Y", "2:ID:Y"}},
    };
    // CODE of Orders, as a dataset on Orders joined with Customer would show it.
    TcTableInfo orders;
    orders.ID = 8002;
    TcColumnInfo joined;
    joined.Identifier = "CODE";
    joined.Table = &orders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TStringList list;
        for (const std::string& item : c.List)
            list.AddObject(item, item == "JOINED" ? &joined : nullptr);
        const int32_t id =
            CreateTempFilterDefinition(Session->CT(), "Customer", CustomerColumn("ID"), true, {}, &list);
        EXPECT_EQ(Conditions(id), c.Conditions);
        EXPECT_EQ(Results(id), c.Results);
        EXPECT_THAT(RowsOf("ORV$FILTER", id, {"IDENTIFIER", "NAME", "FULLTABLESCANALLOWED"}),
                    ElementsAre("TEMP." + std::to_string(id) + ".CUSTOMER:Customers:Y"));
        EXPECT_THAT(RowsOf("ORV$FILTERDEF", id, {"SEQNR", "ORV$TABLE", "ALIAS", "JOINEDALIAS"}),
                    ElementsAre("1:8001:A:"));
        EXPECT_TRUE(IsTempFilterDefinition(Session->CT(), id));
    }
}

TEST_F(FilterDefinitionsTest, FilterValuesAreLiteralsOnTheTablesOwnColumns) {
    const struct {
        const char* Name;
        std::vector<TcFilterValue> Values;
        std::string WhereClause;
        int Rows;
    } cases[] = {
        {"nothing after the equals sign", {{"CODE", ""}}, "", 5},
        {"two values, identifiers from the metadata",
         {{"code", "C005"}, {"City", "Delft"}, {"NAME", ""}},
         "(A.CODE='C005') AND (A.CITY='Delft')",
         1},
        {"a quote cannot widen the clause", {{"CODE", "x') OR (1=1"}}, "(A.CODE='x'') OR (1=1')", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t id =
            CreateTempFilterDefinition(Session->CT(), "CUSTOMER", nullptr, false, c.Values, nullptr);
        EXPECT_EQ(WhereClause(id), c.WhereClause);
        // The clause as a search would run it on the table.
        const std::string where = c.WhereClause.empty() ? "" : " WHERE " + c.WhereClause;
        EXPECT_EQ(Session->CT().TA().GetDBInt("SELECT COUNT(*) FROM Customer A" + where), c.Rows);
    }
    try {
        CreateTempFilterDefinition(Session->CT(), "CUSTOMER", nullptr, false, {{"CODE) OR (1", "1"}},
                                   nullptr);
        FAIL() << "a column of no such name was accepted";
    } catch (const EInternal& error) {
        EXPECT_THAT(error.what(), HasSubstr("Column CODE) OR (1 not found in CUSTOMER."));
    }
}

TEST_F(FilterDefinitionsTest, OnlyTemporaryDefinitionsAreDestroyedAndOnlyOnce) {
    const int32_t before = RowCount();
    const int32_t id = CreateTempFilterDefinition(Session->CT(), "Customer", CustomerColumn("ID"), false,
                                                  {{"CITY", "Delft"}}, nullptr);
    EXPECT_GT(RowCount(), before);
    // The same identifier again is the same definition.
    EXPECT_EQ(CreateFilterDefinition(Session->CT(), "temp." + std::to_string(id) + ".customer", "Customer",
                                     true, {}, nullptr, nullptr),
              id);
    DestroyFilterDefinition(Session->CT(), id);
    EXPECT_EQ(RowCount(), before);
    EXPECT_FALSE(IsTempFilterDefinition(Session->CT(), id));
    DestroyFilterDefinition(Session->CT(), id);
    EXPECT_EQ(RowCount(), before);

    const int32_t orders = FilterIDByIdentifier(Session->CT(), "orders");
    ASSERT_EQ(orders, 8401);
    EXPECT_FALSE(IsTempFilterDefinition(Session->CT(), orders));
    try {
        DestroyFilterDefinition(Session->CT(), orders);
        FAIL() << "a permanent definition was destroyed";
    } catch (const EInternal& error) {
        EXPECT_THAT(error.what(), HasSubstr("Cannot destroy a permanent filter definition."));
    }
    EXPECT_EQ(RowCount(), before);
    EXPECT_EQ(FilterIDByIdentifier(Session->CT(), "NOSUCH"), -1);
}

TEST_F(FilterDefinitionsTest, AWindowsDatasetGetsATemporaryDefinitionFromItsFrames) {
    TcDatasetDef& def = Window("    Identifier = Customer\n"
                               "    Table = Customer\n"
                               "    SQL = SELECT ID, Code, Name, City, Code || Name AS Label FROM Customer\n"
                               "    City.FilterValue = Delft\n"
                               "    Code.FilterValue =\n");
    TcMetadataset& mds = *def.Dataset();
    ASSERT_FALSE(def.CustomFilter());
    const int32_t before = RowCount();
    // Expressions are left out, each field comes once, in frame and field order.
    const TFrames frames({{"LABEL", "NAME", "CITY"}, {"CITY", "CODE"}});
    mds.InitFilter(&frames);
    ASSERT_TRUE(mds.FilterIsTempFilter());
    const int32_t first = mds.FilterID();
    EXPECT_EQ(def.FieldList(TcDatasetDef::idxSearchFields).Text(), "NAME\r\nCITY\r\nCODE\r\n");
    EXPECT_EQ(def.FieldList(TcDatasetDef::idxSearchResultFields).Text(), "NAME\r\nCITY\r\nCODE\r\n");
    EXPECT_EQ(WhereClause(first), "(A.CITY='Delft')");
    EXPECT_EQ(Results(first), (std::vector<std::string>{"1:ID:N", "2:NAME:Y", "3:CITY:Y", "4:CODE:Y"}));

    // Asked again, the dataset gives its definition back first.
    const int32_t withOne = RowCount();
    mds.InitFilter(&frames);
    EXPECT_TRUE(IsTempFilterDefinition(Session->CT(), mds.FilterID()));
    EXPECT_EQ(RowCount(), withOne);
    bool temporary = false;
    int32_t id = mds.FilterID();
    try {
        GetFilterOrCreateFilterForMDS(&frames, mds, nullptr, temporary, id);
        FAIL() << "a second definition was made";
    } catch (const EInternal& error) {
        EXPECT_THAT(error.what(), HasSubstr("Filter definition already created."));
    }
    // Freeing the window frees its dataset and with it the definition.
    fHandler.reset();
    fView.reset();
    EXPECT_EQ(RowCount(), before);
}

TEST_F(FilterDefinitionsTest, ASearchFramesFieldsGoBeforeTheWindowsFrames) {
    TcDatasetDef& def = Window("    Identifier = Customer\n"
                               "    Table = Customer\n"
                               "    SQL = SELECT ID, Code, Name, City FROM Customer\n");
    TStringList fields;
    fields.Add("City");
    const TFrames frames({{"NAME"}});
    bool temporary = false;
    int32_t id = -1;
    GetFilterOrCreateFilterForMDS(&frames, *def.Dataset(), &fields, temporary, id);
    ASSERT_TRUE(temporary);
    EXPECT_EQ(Conditions(id), (std::vector<std::string>{"1:CITY:Y:"}));
    EXPECT_EQ(Results(id), (std::vector<std::string>{"1:ID:N", "2:CITY:Y"}));
    DestroyFilterDefinition(Session->CT(), id);
}

TEST_F(FilterDefinitionsTest, ADatasetOnATableWithASearchDefinitionUsesIt) {
    TcDatasetDef& def = Window("    Identifier = Orders\n"
                               "    Table = Orders\n"
                               "    SQL = SELECT ID, Remark, Customer FROM Orders\n");
    const int32_t before = RowCount();
    def.Dataset()->InitFilter(nullptr);
    EXPECT_EQ(def.Dataset()->FilterID(), 8401);
    EXPECT_FALSE(def.Dataset()->FilterIsTempFilter());
    EXPECT_EQ(RowCount(), before);
}

//! The embedding side of a search page: its field list and the fields its
//! definition names.
class TSearchPage : public IcSearchFrame {
public:
    explicit TSearchPage(std::string aFields) : fFields(std::move(aFields)) {}
    std::vector<TcColumnInfo*>& SearchFieldList() override { return fList; }
    std::string DefinitionFieldList() const override { return fFields; }

private:
    std::string fFields;
    std::vector<TcColumnInfo*> fList;
};

// What a search page does with its dataset: a temporary definition from its
// field list, an embedded search over it, the definition removed with the
// page; the project database never sees any of it.
TEST_F(FilterDefinitionsTest, ASearchPageSearchesOverATemporaryDefinitionThatGoesWithIt) {
    TcDatasetDef& def = Window("    Identifier = Customer\n"
                               "    Table = Customer\n"
                               "    SQL = SELECT ID, Code, Name, City FROM Customer\n");
    const int32_t before = RowCount();
    const std::vector<std::string> stored = Rows("SELECT COUNT(*) FROM Orv$Filter");
    TStringList fields;
    fields.Add("Name");
    fields.Add("City");
    bool temporary = false;
    int32_t id = -1;
    GetFilterOrCreateFilterForMDS(nullptr, *def.Dataset(), &fields, temporary, id);
    ASSERT_TRUE(temporary);
    {
        TSearchPage page("City, Nosuch, Name");
        TcSearchArgs args;
        args.Handler = fHandler.get();
        args.ValidateSingleRecord = true;
        args.ActiveDataset = args.BaseDataset = def.Dataset();
        args.FilterID = id;
        args.Frame = &page;
        std::unique_ptr<TcSearch> search = SearchClasses().Search.Create(args);
        search->CreateSearchDialog();
        search->AssignEmbeddedFieldList();
        ASSERT_EQ(page.SearchFieldList().size(), 2U);
        EXPECT_EQ(page.SearchFieldList()[0]->Fieldname, "CITY");
        auto& city = dynamic_cast<TcSearchInfoText&>(*search->SearchInfo(1));
        city.SetOperator(13);
        city.SetValues("Dublin");
        EXPECT_EQ(search->ExecuteSearch(), sdrFound);
        EXPECT_EQ(search->KeyValues().Text(), "3\r\n");
    }
    DestroyFilterDefinition(Session->CT(), id);
    EXPECT_EQ(RowCount(), before);
    Session->CT().Commit();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Filter"), stored);
}

} // namespace
} // namespace vor::test
