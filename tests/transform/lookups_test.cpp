// Lookups between the models: generated cached queries and lookup rules
// created, updated and deleted through the engine on a real database.
#include "core/exceptions.hpp"
#include "transform/lookups.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Each test works on one open transaction of its own connection. The checks read through the
// engine's own manager, so they see rows that are not committed yet, and each test ends with a
// rollback that leaves the model tables as they were.
class LookupsTest : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        db = Database->Connect();
        trafo = std::make_unique<TcTransformations>(db->Transaction(), 33);
    }
    void TearDown() override {
        // The engine was built on a transaction of db, so it has to go before the connection, and
        // both before the base fixture cleans up.
        trafo.reset();
        db.reset();
        TransformFixture::TearDown();
    }
    //! What the engine's own transaction sees.
    std::vector<std::string> Seen(const std::string& aSQL) {
        // A row becomes one string with its fields joined by "|". NULL is written as "<null>",
        // which keeps it apart from an empty string in the expected values.
        std::vector<std::string> rows;
        for (auto q = trafo->TAM().ExecQry(aSQL); !q->Eof(); q->Next()) {
            std::string row;
            for (int k = 0; k < q->FieldCount(); ++k)
                row += (k > 0 ? "|" : "") +
                       (q->Fields(k).IsNull() ? std::string("<null>") : q->Fields(k).AsString());
            rows.push_back(row);
        }
        return rows;
    }
    // The pairs come back in ID order, so the expected vectors also pin the order in which the
    // rows were numbered.
    std::vector<std::string> FixedRows(int32_t aID) {
        return Seen(
            "SELECT KeyValue || '=' || DisplayValue FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery = " +
            std::to_string(aID) + " ORDER BY ID");
    }
    std::unique_ptr<TcDatabase> db;
    std::unique_ptr<TcTransformations> trafo;
};

TEST_F(LookupsTest, ValueRuleOfADomain) {
    auto lookup =
        TcCachedQuery::CreateValueRuleInCSM(*trafo, "D_STATUS", "CHECK (VALUE IN ('B','A'))", false, 0);
    // The SyncID is given out during creation and is part of the identifier, so the expected name
    // can only be built afterwards.
    const std::string sync = std::to_string(lookup->SyncID());
    EXPECT_EQ(lookup->Identifier(), "ORV$VR" + sync + "_D_STATUS");
    EXPECT_EQ(Seen("SELECT Identifier, Orv$CachedQueryType, IsGenerated, SQL, DisplayLength FROM "
                   "Orv$CachedQuery WHERE "
                   "ID = " +
                   std::to_string(lookup->ID())),
              std::vector<std::string>{"ORV$VR" + sync + "_D_STATUS|F|Y|<null>|<null>"});
    // The check lists 'B' before 'A', but the rows come out sorted, and each value doubles as its
    // own display text.
    EXPECT_EQ(FixedRows(lookup->ID()), (std::vector<std::string>{"A=A", "B=B"}));
    EXPECT_TRUE(trafo->CacheIsDirty());

    // the same values in another order write nothing
    const int32_t counted = trafo->QueryCounter();
    // The leading "VALUE IS NULL OR" adds no row either. An unchanged query counter proves that
    // the comparison needed no statement at all.
    lookup->UpdateValueRuleInCSM("D_STATUS", "CHECK (VALUE IS NULL OR VALUE IN ('A', 'B'))");
    EXPECT_EQ(trafo->QueryCounter(), counted);
    // A new domain name changes only the tail of the identifier, as the SyncID part stays. Of the
    // rows, B goes and C comes.
    lookup->UpdateValueRuleInCSM("D_STATE", "CHECK (VALUE IN ('A','C'))");
    EXPECT_EQ(lookup->Identifier(), "ORV$VR" + sync + "_D_STATE");
    EXPECT_EQ(FixedRows(lookup->ID()), (std::vector<std::string>{"A=A", "C=C"}));

    // a check that is no value list gives a lookup without rows; long names are cut
    auto none = TcCachedQuery::CreateValueRuleInCSM(*trafo, "A_VERY_LONG_DOMAIN_IDENTIFIER_X",
                                                    "CHECK (VALUE > 0)", true, 0);
    // The domain name alone has 31 characters. The prefix, the SyncID and the underscore add at
    // least 8 more, so the end is cut to stay within 31.
    EXPECT_EQ(none->Identifier().size(), 31u);
    EXPECT_TRUE(FixedRows(none->ID()).empty());
    none->DeleteFromCSM();
    EXPECT_TRUE(Seen("SELECT ID FROM Orv$CachedQuery WHERE ID = " + std::to_string(none->ID())).empty());
    trafo->TAM().Rollback();
}

TEST_F(LookupsTest, DisplayRuleOfATable) {
    TStringList columns;
    // The display length of a column travels in the object slot of the string list, as an integer
    // cast to a pointer. The 30 put in here is the DisplayLength expected below.
    columns.AddObject("NAME", reinterpret_cast<void*>(intptr_t{30}));
    auto lookup = TcCachedQuery::CreateDisplayRuleInCSM(*trafo, "CUSTOMER", "ID", columns, false, false);
    EXPECT_EQ(lookup->Type(), "L");
    EXPECT_EQ(lookup->SQL(), "SELECT NAME\r\nFROM CUSTOMER\r\nWHERE ID=:KeyValue");
    EXPECT_EQ(lookup->DisplayLength(), 30);
    // The first engine has already created a lookup, so a second engine with its own dirty flag is
    // needed to show that an update with equal values leaves the flag alone.
    TcTransformations fresh(db->Transaction(), 33);
    TcCachedQuery same(fresh, lookup->ID(), lookup->SyncID(), lookup->Identifier(), lookup->Type(),
                       lookup->SQL(), lookup->DisplayLength());
    same.UpdateDisplayRuleInCSM("CUSTOMER", "ID", columns, false, false);
    EXPECT_FALSE(fresh.CacheIsDirty());
    // Both flags change together here. The type goes from L to D, while the length stays 30.
    lookup->UpdateDisplayRuleInCSM("CUSTOMER", "ID", columns, true, true);
    EXPECT_EQ(Seen("SELECT Orv$CachedQueryType, DisplayLength FROM Orv$CachedQuery WHERE ID = " +
                   std::to_string(lookup->ID())),
              std::vector<std::string>{"D|30"});
    fresh.TAM().Rollback();
    trafo->TAM().Rollback();
}

TEST_F(LookupsTest, LookupRulesInBothModels) {
    // Type "I" is refused in the constructor, whereas "V" and "D" are accepted below.
    EXPECT_THROW(TcLookupRule(*trafo, 1, 1, "X", "I", 0), EDeveloper);
    TcLookupRule values(*trafo, 501, 501, "NAMES", "V", 0);
    // A rule of type "V" takes its content from value pairs, so asking it to derive a type and SQL
    // is an internal error.
    EXPECT_THROW(values.DeriveTypeAndSQL(true, false, "T", "ID"), EInternal);
    values.AddValuePair("A", "Alpha");
    values.AddValuePair("B", "Beta");
    auto cached = values.CreateInCSM("D_NAME", false);
    EXPECT_EQ(cached->Identifier(), "ORV$VR501_D_NAME");
    EXPECT_EQ(FixedRows(cached->ID()), (std::vector<std::string>{"A=Alpha", "B=Beta"}));

    TcLookupRule display(*trafo, 502, 502, "SHOW", "D", 0);
    display.AddAttribute("NAME", 40);
    display.DeriveTypeAndSQL(false, false, "CUSTOMER", "ID");
    auto shown = display.CreateInCSM("CUSTOMER", false);
    EXPECT_EQ(shown->DisplayLength(), 20); // whatever its attributes
    // Creation left the length at 20 although NAME was added with 40. Deriving again and updating
    // the same cached query brings in the 40.
    display.DeriveTypeAndSQL(false, false, "CUSTOMER", "ID");
    display.UpdateInCSM(*shown, "CUSTOMER");
    EXPECT_EQ(shown->DisplayLength(), 40);

    // back into the conceptual model
    auto rule = TcLookupRule::CreateInPIM(*trafo, *cached, false);
    EXPECT_EQ(Seen("SELECT ID, SyncID, Model_, Type_, Identifier FROM Orv$Rule"),
              std::vector<std::string>{"501|501|1|V|ORV$VR501_D_NAME"});
    EXPECT_EQ(Seen("SELECT KeyValue || '=' || DisplayValue FROM Orv$RuleValue ORDER BY ID"),
              (std::vector<std::string>{"A=Alpha", "B=Beta"}));
    // A cached query of type "C" cannot become a rule, unlike the one above, which came from value
    // pairs and gave a rule of type "V".
    EXPECT_THROW(TcLookupRule::CreateInPIM(*trafo, TcCachedQuery(*trafo, 9, 9, "X", "C", "", 0), false),
                 EInternal);
    // The change is made on the cached query object first. UpdateInPIM then replaces the whole
    // value list: A and B disappear and only C remains.
    cached->ClearFixedRows();
    cached->AddFixedRow("C", "Gamma");
    rule->UpdateInPIM(*cached);
    EXPECT_EQ(Seen("SELECT KeyValue || '=' || DisplayValue FROM Orv$RuleValue"),
              std::vector<std::string>{"C=Gamma"});
    rule->DeleteFromPIM();
    EXPECT_TRUE(Seen("SELECT ID FROM Orv$Rule").empty());
    trafo->TAM().Rollback();
}

} // namespace
} // namespace vor::test
