// The delete cascades of both models as a table of cases on one set of
// fixture rows: what each operation removes and what it leaves.
#include <functional>

#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// The rows go in from parent to child: classes before their attributes and rules, tables before
// their columns. References that point back at later rows are set by an UPDATE once both ends
// exist, as with column 82 and its link to 85. IDs are numbered by table (1 to 3 classes, 11 to 13
// attributes, 81 to 85 columns), so a number in a failed comparison names one row. Table 71
// carries SyncID 1, the class CUSTOMER, and table 72 carries SyncID 3, the class ORDERS.
const std::vector<std::string> kModelRows = {
    // conceptual: CUSTOMER (complex), NAME (simple, with a value rule), ORDERS (complex, a subtype of
    // CUSTOMER)
    "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (1, 1, 1, 'C', 'Customer', "
    "'CUSTOMER')",
    "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_) VALUES (2, 2, 1, 'S', "
    "'Name', "
    "'NAME', 'STR')",
    "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier) VALUES (3, 3, 1, 'C', 'Order', "
    "'ORDERS')",
    "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, RefersToType) "
    "VALUES "
    "(11, 11, 1, 1, 1, 'Name', 'NAME', 2, 'S')",
    "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, RefersToType) "
    "VALUES "
    "(12, 12, 1, 3, 1, 'Customer', 'CUSTOMER', 1, 'C')",
    "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, LinkedAttribute) VALUES "
    "(13, 13, "
    "1, 3, 2, 'Customer name', 'CUST_NAME', 11)",
    "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Identifier) VALUES (21, 21, 1, 1, 'I', "
    "'PK_CUSTOMER')",
    "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (31, 21, 1, 11)",
    "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Identifier) VALUES (22, 22, 1, 2, 'V', "
    "'NAMES')",
    "INSERT INTO Orv$RuleValue (ID, Rule_, KeyValue) VALUES (41, 22, 'A')",
    "UPDATE Orv$Class SET ValueRule = 22 WHERE ID = 2",
    "INSERT INTO Orv$SubtypeRelation (ID, Subtype_, Supertype_) VALUES (51, 3, 1)",
    // physical: the tables of CUSTOMER and ORDERS, a domain and the artificial-key domain of CUSTOMER
    "INSERT INTO Orv$Domain (ID, Identifier, Datatype, Length_) VALUES (61, 'D_NAME', 'STR', 40)",
    "INSERT INTO Orv$CustomDomain (ID) VALUES (61)",
    "INSERT INTO Orv$Domain (ID, Identifier, Datatype) VALUES (62, 'D_CUSTOMER_ID', 'INT')",
    "INSERT INTO Orv$Table (ID, Identifier, Name, SyncID) VALUES (71, 'CUSTOMER', 'Customer', 1)",
    "INSERT INTO Orv$CustomTable (ID) VALUES (71)",
    "INSERT INTO Orv$Table (ID, Identifier, Name, SyncID) VALUES (72, 'ORDERS', 'Order', 3)",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (81, 71, 1, 'ID', "
    "'Id', 62)",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (82, 71, 2, 'NAME', "
    "'Name', 61)",
    "INSERT INTO Orv$CustomColumn (ID) VALUES (82)",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (83, 72, 1, 'ID', 'Id')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (84, 72, 2, 'CUSTOMER', "
    "'Customer')",
    "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, LinkedColumn) VALUES (85, 72, 3, "
    "'CUST_NAME', "
    "'Customer name', 82)",
    "UPDATE Orv$Column SET LinkedColumn = 85 WHERE ID = 82",
    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (91, 'PK_CUSTOMER', 71, "
    "'Y', 'Y')",
    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (101, 91, 81, 1)",
    "INSERT INTO Orv$Index (ID, Identifier, Orv$Table) VALUES (92, 'IX_CUSTOMER', 71)",
    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (102, 92, 81, 1)",
    "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (103, 92, 82, 2)",
    "UPDATE Orv$Column SET Orv$Index = 91 WHERE ID = 81",
    "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, Orv$RefColumn) "
    "VALUES "
    "(111, 'FK_ORDERS', 72, 84, 71, 81)",
    "UPDATE Orv$Column SET Orv$ForeignKey = 111 WHERE ID = 84",
    "INSERT INTO Orv$TrafoAction (ID, TrafoType, ActionType) VALUES (121, 'PIM2CSM', 'GEN.ARTKEY')",
    "INSERT INTO Orv$TrafoActionData (ID, Action_, Name, Value_) VALUES (131, 121, 'Table.SyncID', '1')",
    "INSERT INTO Orv$TrafoActionData (ID, Action_, Name, Value_) VALUES (132, 121, 'Domain.ID', '62')",
    "INSERT INTO Orv$TrafoActionData (ID, Action_, Name, Value_) VALUES (133, 121, 'Column.ID', '81')",
};

//! One line per table of the model: its IDs, joined.
const char* const kState =
    "SELECT 'class ' || LIST(ID) FROM (SELECT ID FROM Orv$Class ORDER BY ID) UNION ALL "
    "SELECT 'attribute ' || LIST(ID || ':' || COALESCE(RefersTo, '-') || ':' || COALESCE(LinkedAttribute, "
    "'-')) "
    "FROM (SELECT * FROM Orv$Attribute ORDER BY ID) UNION ALL "
    "SELECT 'rule ' || LIST(ID) FROM (SELECT ID FROM Orv$Rule ORDER BY ID) UNION ALL "
    "SELECT 'ruleattribute ' || LIST(ID) FROM Orv$RuleAttribute UNION ALL "
    "SELECT 'rulevalue ' || LIST(ID) FROM Orv$RuleValue UNION ALL "
    "SELECT 'subtype ' || LIST(ID) FROM Orv$SubtypeRelation UNION ALL "
    "SELECT 'domain ' || LIST(ID) FROM (SELECT ID FROM Orv$Domain ORDER BY ID) UNION ALL "
    "SELECT 'customdomain ' || LIST(ID) FROM Orv$CustomDomain UNION ALL "
    "SELECT 'table ' || LIST(ID) FROM (SELECT ID FROM Orv$Table ORDER BY ID) UNION ALL "
    "SELECT 'customtable ' || LIST(ID) FROM Orv$CustomTable UNION ALL "
    "SELECT 'column ' || LIST(ID || ':' || COALESCE(Orv$Domain, '-') || ':' || COALESCE(LinkedColumn, '-') "
    "|| ':' || "
    "COALESCE(Orv$Index, '-') || ':' || COALESCE(Orv$ForeignKey, '-')) FROM (SELECT * FROM Orv$Column ORDER "
    "BY ID) "
    "UNION ALL SELECT 'customcolumn ' || LIST(ID) FROM Orv$CustomColumn UNION ALL "
    "SELECT 'index ' || LIST(ID) FROM (SELECT ID FROM Orv$Index ORDER BY ID) UNION ALL "
    "SELECT 'indexcolumn ' || LIST(ID) FROM (SELECT ID FROM Orv$IndexColumn ORDER BY ID) UNION ALL "
    "SELECT 'foreignkey ' || LIST(ID) FROM Orv$ForeignKey UNION ALL "
    "SELECT 'trafo ' || LIST(ID) FROM Orv$TrafoAction UNION ALL "
    "SELECT 'trafodata ' || LIST(ID) FROM (SELECT ID FROM Orv$TrafoActionData ORDER BY ID)";

// A case pairs one delete call with the complete state expected after it. Because untouched tables
// are listed too, a cascade that removes too much fails just as one that removes too little.
struct CascadeCase {
    const char* Name;
    // The second argument is the test's list of column IDs. The DeleteColumn case hands it on,
    // while the other cases leave it unnamed and so expect it back unchanged.
    std::function<void(TcTransformations&, std::vector<int32_t>&)> Run;
    // Holds seventeen lines in the order of the SELECTs in kState, since the comparison goes by
    // position.
    std::vector<std::string> State;
    // The column IDs expected in the list after Run. It starts as 81, 82, 85; deleting column 82
    // also takes its linked copy 85, so 81 is left.
    std::vector<int32_t> Kept;
};

class DeleteCascadesTest : public TransformFixture {};

// The cases share no data: every round of the loop builds a new database, inserts the same rows
// and runs one delete. A case may therefore be added, moved or dropped without touching the
// others.
TEST_F(DeleteCascadesTest, EachCascadeRemovesWhatRefersToItsRow) {
    // An attribute prints as ID:RefersTo:LinkedAttribute and a column as ID:domain:linked
    // column:index:foreign key, with '-' for null. So 81:62:-:91:- is column 81 with domain 62 and
    // index 91. LIST over no rows is null, and text joined to null is null, which is why an
    // emptied table shows as <null> without its name.
    const std::vector<std::string> all = {
        "class 1,2,3",
        "attribute 11:2:-,12:1:-,13:-:11",
        "rule 21,22",
        "ruleattribute 31",
        "rulevalue 41",
        "subtype 51",
        "domain 61,62",
        "customdomain 61",
        "table 71,72",
        "customtable 71",
        "column 81:62:-:91:-,82:61:85:-:-,83:-:-:-:-,84:-:-:-:111,85:-:82:-:-",
        "customcolumn 82",
        "index 91,92",
        "indexcolumn 101,102,103",
        "foreignkey 111",
        "trafo 121",
        "trafodata 131,132,133"};
    // Copies the untouched state and replaces lines by their position in kState, so a case names
    // just what changes: {12, "index 91"} says that index 92 is gone. The index is not checked and
    // must stay below 17. A SELECT inserted into the middle of kState shifts the numbers in the
    // cases below.
    auto with = [&](std::vector<std::pair<size_t, std::string>> aChanges) {
        std::vector<std::string> state = all;
        for (auto& [index, line] : aChanges)
            state[index] = line;
        return state;
    };
    // In the table case foreign key 111 goes because it refers to table 71, though it belongs to
    // 72; column 84 stays and loses its pointer. Column 85 of table 72 goes as the linked copy of
    // 82. Domain 62 goes because trafo action 121 names it, while the ordinary domain 61 stays. In
    // the class case the physical lines stay as they were, even table 71 with its SyncID 1.
    const CascadeCase cases[] = {
        {"a column of a two-column index takes the whole index; its linked copy goes too",
         [](TcTransformations& t, std::vector<int32_t>& kept) {
             // Index 92 covers columns 81 and 82, so it goes as a whole with index columns 102 and
             // 103, although 102 belongs to the surviving column 81. Index 91 covers 81 alone and
             // stays. Columns 82 and 85 link to each other, so the cascade also has to end on a
             // circle. Each deleted column leaves the kept list.
             t.DeleteColumn(82, "CUSTOMER", &kept, "NAME");
         },
         with({{10, "column 81:62:-:91:-,83:-:-:-:-,84:-:-:-:111"},
               {11, "<null>"},
               {12, "index 91"},
               {13, "indexcolumn 101"}}),
         {81}},
        {"a table takes its columns, indexes, foreign keys, artificial-key domain and trafo actions",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteTable(71, 1, "CUSTOMER"); },
         with({{6, "domain 61"},
               {8, "table 72"},
               {9, "<null>"},
               {10, "column 83:-:-:-:-,84:-:-:-:-"},
               {11, "<null>"},
               {12, "<null>"},
               {13, "<null>"},
               {14, "<null>"},
               {15, "<null>"},
               {16, "<null>"}}),
         {81, 82, 85}},
        {"a domain leaves its columns without one",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteDomain(61, "D_NAME"); },
         with({{6, "domain 62"},
               {7, "<null>"},
               {10, "column 81:62:-:91:-,82:-:85:-:-,83:-:-:-:-,84:-:-:-:111,85:-:82:-:-"}}),
         {81, 82, 85}},
        {"an index takes its index columns and the columns' pointers",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteIndex(91); },
         with({{10, "column 81:62:-:-:-,82:61:85:-:-,83:-:-:-:-,84:-:-:-:111,85:-:82:-:-"},
               {12, "index 92"},
               {13, "indexcolumn 102,103"}}),
         {81, 82, 85}},
        {"a foreign key clears the columns that point at it",
         [](TcTransformations& t, std::vector<int32_t>&) {
             // Column 84 is the one that carries key 111. It stays in its table, and its last
             // field turns from 111 to '-'.
             t.DeleteForeignKey(111, "ORDERS", "CUSTOMER", "CUSTOMER", "ID");
         },
         with({{10, "column 81:62:-:91:-,82:61:85:-:-,83:-:-:-:-,84:-:-:-:-,85:-:82:-:-"}, {14, "<null>"}}),
         {81, 82, 85}},
        {"a class takes its attributes, rules, subtype relations and trafo actions",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteClass(1, 1, "Customer"); },
         with({{0, "class 2,3"},
               {1, "attribute 12:-:-,13:-:-"},
               {2, "rule 22"},
               {3, "<null>"},
               {5, "<null>"},
               {15, "<null>"},
               {16, "<null>"}}),
         {81, 82, 85}},
        {"an attribute type takes its rules and values; attributes of that type lose it",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteAttributeType(2, "Name"); },
         with({{0, "class 1,3"}, {1, "attribute 11:-:-,12:1:-,13:-:11"}, {2, "rule 21"}, {4, "<null>"}}),
         {81, 82, 85}},
        {"an attribute takes its rule attributes and links",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteAttribute(11, "Name"); },
         with({{1, "attribute 12:1:-,13:-:-"}, {3, "<null>"}}),
         {81, 82, 85}},
        {"a rule takes its rule attributes",
         [](TcTransformations& t, std::vector<int32_t>&) { t.DeleteRule(21); },
         with({{2, "rule 22"}, {3, "<null>"}}),
         {81, 82, 85}},
    };
    for (const CascadeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The new database replaces the one of the previous case, whose rows were deleted and
        // committed.
        Database = std::make_unique<PlatformDatabase>(false);
        Exec(kModelRows);
        // Checks the fixture before the delete, so that a wrong starting state is not blamed on
        // the cascade. ASSERT leaves the whole test, so the cases after it do not run either.
        ASSERT_EQ(Rows(kState), all);
        std::vector<int32_t> kept = {81, 82, 85};
        {
            // The block ends the engine and its connection before the state is read. The engine is
            // declared after db and is thus destroyed first, while the transaction it was built on
            // still exists.
            auto db = Database->Connect();
            TcTransformations trafo(db->Transaction(), 33);
            // Without this flag the lines given to AddToLogVerbose are dropped, and the check for
            // a log that is not empty could miss them.
            trafo.VerboseLogging = true;
            std::vector<std::string> log;
            trafo.OnAddToLog = [&](const std::string& aLine) { log.push_back(aLine); };
            c.Run(trafo, kept);
            EXPECT_FALSE(log.empty());
            EXPECT_GT(trafo.QueryCounter(), 0);
            // The engine's work is committed before the connection's own transaction; the other
            // tests that write keep the same order.
            trafo.TAM().Commit();
            db->Transaction().Commit();
        }
        // EXPECT rather than ASSERT: a failed case is reported under its traced name and the next
        // one still runs.
        EXPECT_EQ(Rows(kState), c.State);
        EXPECT_EQ(kept, c.Kept);
    }
}

} // namespace
} // namespace vor::test
