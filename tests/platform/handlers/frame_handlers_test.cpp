// Frame handlers on a real embedded database: the frame bar's SQL for
// filters and sorting (every value a parameter), the renumbering of an
// ordered frame, and the limit states of a status view.
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "db/dataset/fields.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/handlers_fixture.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"

namespace vor::test {
namespace {

class FrameHandlersTest : public HandlersFixture {
protected:
    // Orders.Customer is an integer column.
    std::vector<std::string> ExtraRows() const override {
        return {
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'INT_', 'Integer', 'INT')",
            "UPDATE Orv$Column SET Orv$Domain = 8044 WHERE ID = 8017"};
    }
    void Exec(std::initializer_list<const char*> aStatements) {
        auto db = Database->Connect();
        for (const char* sql : aStatements) {
            db->ExecSQL(sql);
            db->Transaction().Commit();
        }
    }
    //! The ORDERED frame of a form over Orders with a sequence column SeqNr
    //! numbered by aNumbers (SQL on the row), ordered by aOrderBy and
    //! numbered per aMaster when given.
    TcUpDownFrameHandler& OrderedFrame(const std::string& aNumbers, const std::string& aOrderBy,
                                       const std::string& aMaster) {
        Exec({"ALTER TABLE Orders ADD SeqNr INTEGER",
              "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8053, "
              "8002, "
              "5, 'SEQNR', 'Nr', 8044)",
              ("UPDATE Orders SET SeqNr = " + aNumbers).c_str()});
        SetView("ORDERFORM",
                "Version = 5\nForm\n  AutoCommit = N\n"
                "  Dataset\n    Identifier = Lines\n    Table = Orders\n"
                "    SQL = SELECT ID, Customer, OrderDate, Remark, SeqNr FROM Orders\n"
                "    OrderBy = " +
                    aOrderBy +
                    "\n    FullTableScan = Y\n  End\n"
                    "  Frame\n    Identifier = Lines\n    Type = ORDERED\n    Dataset = Lines\n"
                    "    SequenceField = SeqNr\n" +
                    (aMaster.empty() ? std::string() : "    SequenceMasterField = " + aMaster + "\n") +
                    "    Location = 1\n  End\n"
                    "End\n",
                "");
        TcBaseHandler& form = Open("FORM", "ORDERFORM");
        return dynamic_cast<TcUpDownFrameHandler&>(*form.Frames().at(0));
    }
    static std::vector<std::string> Column(TcMetadataset& aDataset, const char* aField) {
        std::vector<std::string> values;
        for (aDataset.First(); !aDataset.Eof(); aDataset.Next())
            values.push_back(aDataset.FieldByNameAsString(aField));
        return values;
    }
};

constexpr const char* kFrameBarForm =
    "Version = 5\n"
    "Form\n"
    "  Dataset\n"
    "    Identifier = Orders\n"
    "    SQL = SELECT O.ID, O.Customer, O.OrderDate, O.Remark FROM Orders O\n"
    "    OrderBy = O.ID\n"
    "  End\n"
    "  Frame\n"
    "    Identifier = Orders\n"
    "    Dataset = Orders\n"
    "    Location = 1\n"
    "    FrameBar\n"
    "      OrderBy = Newest = O.ID DESC\n"
    "      FilterFields = [\n        Remark,\n        Customer,\n        OrderDate\n"
    "      ]\n"
    "      FilterField\n        Name = Kind\n"
    "        Option = Open, O.Status = 'O'\n        Option = Closed, O.Status = 'C'\n"
    "      End\n"
    "    End\n"
    "  End\n"
    "End\n";

TEST_F(FrameHandlersTest, TheFrameBarFiltersAndSortsThroughParameters) {
    SetView("ORDERFORM", kFrameBarForm, "");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    TcBaseFrameHandler& frame = *form.Frames().at(0);
    TcBaseFrameFrameBar& bar = *frame.FrameBar();
    TcMetadataset& orders = frame.Metadataset();
    auto& filters = bar.Def().FilterFieldDefs();
    ASSERT_EQ(filters.size(), 4u);
    // No value, no master, no full table scan: the rows stay unread.
    orders.Close();
    bar.UpdateMDS();
    EXPECT_FALSE(orders.Active());

    filters[0]->fValue = "x' OR 1=1 --";
    filters[1]->fValue = "1";
    filters[2]->fValue = "46027"; // 2026-01-05
    filters[3]->fValue = "Closed";
    bar.UpdateMDS();
    EXPECT_EQ(orders.SQL(),
              "SELECT O.ID, O.Customer, O.OrderDate, O.Remark FROM Orders O \r\n"
              "WHERE (UPPER(O.REMARK) LIKE Upper(:FrameBarFilter_REMARK ||'%') AND O.CUSTOMER = "
              ":FrameBarFilter_CUSTOMER AND (O.ORDERDATE >= :FrameBarFilter_ORDERDATE AND "
              "O.ORDERDATE < :FrameBarFilter_ORDERDATE +1) AND  (O.Status = 'C'))\r\n"
              "ORDER BY\r\n"
              "   O.ID");
    EXPECT_TRUE(orders.Active());
    EXPECT_TRUE(bar.FilterInUse());
    EXPECT_EQ(orders.ParamByName("FrameBarFilter_REMARK").AsString(), "x' OR 1=1 --");
    EXPECT_TRUE(Column(orders, "ID").empty()); // the quote and the dashes are text to match, nothing else
    // A text filter is a prefix match ignoring case; a date filter takes the whole day.
    filters[0]->fValue = "deliver";
    filters[3]->fValue.clear();
    filters[2]->fValue.clear();
    bar.UpdateMDS();
    EXPECT_EQ(Column(orders, "ID"), (std::vector<std::string>{"2"}));
    filters[0]->fValue.clear();
    filters[1]->fValue.clear();
    filters[2]->fValue = "46027";
    bar.UpdateMDS();
    EXPECT_EQ(Column(orders, "ID"), (std::vector<std::string>{"1"}));
    // Orders 2 and 3 lie on two days in a row: the first day's filter does not take the second.
    filters[2]->fValue = "46063"; // 2026-02-10
    bar.UpdateMDS();
    EXPECT_EQ(Column(orders, "ID"), (std::vector<std::string>{"2"}));

    // Without a full table scan and without a master, sorting is left alone.
    frame.OrderByFieldName(false, false, "REMARK");
    EXPECT_EQ(orders.BaseOrderBy(), "O.ID");
    try {
        frame.OrderByFieldName(false, false, "NOTHING");
        ADD_FAILURE() << "an unknown column was ordered by";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Invalid FieldName NOTHING"), std::string::npos) << e.Message();
    }
    // Opening through another route clears the filter values.
    orders.OpenKey("3");
    EXPECT_TRUE(filters[1]->fValue.empty());
}

TEST_F(FrameHandlersTest, AnOrderedFrameKeepsItsNumbersDense) {
    auto& lines = OrderedFrame("CASE ID WHEN 4 THEN 7 ELSE ID END", "SeqNr", "");
    TcMetadataset& mds = lines.Metadataset();
    ASSERT_TRUE(lines.IsOrderedBySequence());
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "3", "7"}));

    // Inserting on the second row: the new row takes 3, the run after it moves up, the gap stays.
    mds.LocateKey("2");
    lines.ExecuteInsert();
    mds.FieldByName("CUSTOMER").SetAsInteger(1);
    mds.FieldByName("ORDERDATE").SetAsDateTime(EncodeDate(2026, 4, 1));
    mds.FieldByName("REMARK").SetAsString("inserted");
    mds.Post();
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"1", "2", "5", "3", "4"}));
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "3", "4", "7"}));

    // The first row cannot move towards the top, the last not towards the bottom.
    mds.First();
    EXPECT_FALSE(lines.UpActionEnabled());
    EXPECT_TRUE(lines.DownActionEnabled());
    mds.Last();
    EXPECT_FALSE(lines.DownActionEnabled());
    // Moving the first, the middle and the last row one place.
    mds.First();
    lines.MoveItem(TUpDownDirection::dUp);
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"2", "1", "5", "3", "4"}));
    mds.LocateKey("5");
    lines.MoveItem(TUpDownDirection::dDown);
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"2", "5", "1", "3", "4"}));
    // the last row carries 7: no row has 6, so it just takes 6
    mds.LocateKey("4");
    lines.MoveItem(TUpDownDirection::dDown);
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "3", "4", "6"}));
    // Moving to a number swaps one place at a time.
    mds.LocateKey("3");
    lines.MoveItemTo(1);
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"3", "2", "5", "1", "4"}));
    // A delete in between renumbers the rest densely.
    mds.LocateKey("5");
    mds.Delete();
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"3", "2", "1", "4"}));
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "3", "4"}));
    // An insert in the middle that is cancelled closes the gap it opened.
    mds.LocateKey("2");
    lines.ExecuteInsert();
    EXPECT_EQ(mds.FieldByNameAsString("SEQNR"), "3");
    mds.Cancel();
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(mds, "ID"), (std::vector<std::string>{"3", "2", "1", "4"}));
    // Sorting by a column; twice the same reverses it, with append the term follows.
    lines.OrderByFieldName(false, false, "REMARK");
    EXPECT_EQ(mds.BaseOrderBy(), "REMARK");
    lines.OrderByFieldName(false, false, "REMARK");
    EXPECT_EQ(mds.BaseOrderBy(), "REMARK DESC");
    lines.OrderByFieldName(true, true, "ID");
    EXPECT_EQ(mds.BaseOrderBy(), "REMARK DESC,ID DESC");
    EXPECT_NE(mds.SQL().find("ORDER BY\r\n   REMARK DESC,ID DESC"), std::string::npos) << mds.SQL();
    // Another sort order refuses moves to a number.
    EXPECT_FALSE(lines.IsOrderedBySequence());
    EXPECT_THROW(lines.MoveItemTo(2), EUser);
}

// Numbered per customer, an integer column: a new row has no customer yet
// and starts at 1; choosing its customer numbers it after that customer's rows.
TEST_F(FrameHandlersTest, AnOrderedFrameNumbersPerNumericMasterColumn) {
    auto& lines = OrderedFrame("CASE ID WHEN 2 THEN 2 ELSE 1 END", "Customer, SeqNr", "Customer");
    TcMetadataset& mds = lines.Metadataset();
    ASSERT_TRUE(lines.IsOrderedBySequence());
    mds.Last();
    lines.ExecuteInsert();
    EXPECT_EQ(mds.FieldByNameAsString("SEQNR"), "1");
    mds.FieldByName("CUSTOMER").SetAsInteger(1);
    EXPECT_EQ(mds.FieldByNameAsString("SEQNR"), "3");
    mds.FieldByName("ORDERDATE").SetAsDateTime(EncodeDate(2026, 4, 1));
    mds.FieldByName("REMARK").SetAsString("added");
    mds.Post();
    // appended at the end, it stays there until the data set is opened again
    EXPECT_EQ(Column(mds, "CUSTOMER"), (std::vector<std::string>{"1", "1", "2", "3", "1"}));
    EXPECT_EQ(Column(mds, "SEQNR"), (std::vector<std::string>{"1", "2", "1", "1", "3"}));
}

TEST_F(FrameHandlersTest, StatusViewLimitStatesBelowAtAndOverEachLimit) {
    Exec({"INSERT INTO Customer (ID, Code, Name) VALUES (6, 'C006', 'Six')",
          "INSERT INTO Customer (ID, Code, Name) VALUES (7, 'C007', 'Seven')",
          "INSERT INTO Customer (ID, Code, Name) VALUES (8, 'C008', 'Eight')"});
    // now: 2026-06-15 12:00; deadlines by customer
    const char* sql =
        "SELECT C.ID, C.Code, 0 AS Days_Action, CAST(CASE C.ID WHEN 1 THEN '2026-06-20 00:00' "
        "WHEN 2 THEN '2026-06-15 12:00' WHEN 3 THEN '2026-06-14 00:00' END AS TIMESTAMP) AS "
        "Deadline_Action, 0 AS Days_Stage, CAST(CASE C.ID WHEN 1 THEN '2026-06-20 00:00' WHEN 2 "
        "THEN '2026-06-10 00:00' WHEN 3 THEN '2026-06-01 00:00' WHEN 5 THEN '2026-06-01 00:00' "
        "WHEN 6 THEN '2026-06-01 00:00' END AS TIMESTAMP) AS Deadline_Stage1, CAST(CASE C.ID WHEN "
        "1 THEN '2026-06-30 00:00' WHEN 2 THEN '2026-06-20 00:00' WHEN 3 THEN '2026-06-15 12:00' "
        "WHEN 4 THEN '2026-06-14 00:00' WHEN 6 THEN '2026-06-10 00:00' WHEN 7 THEN '2026-06-16 "
        "00:00' END AS TIMESTAMP) AS Deadline_Stage2 FROM Customer C";
    SetView(
        "DASHBOARD",
        std::string("Version = 5\nStatusview\n  Dataset\n    Identifier = Work\n    Table = Customer\n"
                    "    SQL = ") +
            sql +
            "\n    OrderBy = C.ID\n    FullTableScan = Y\n  End\n"
            "  Frame\n    Identifier = Work\n    Type = STATUSVIEW\n    Dataset = Work\n    Location = 1\n"
            "    PriorityField = Code\n    PriorityFieldValue = C003\n  End\n"
            "End\n",
        "");
    auto def = Actions->LoadView("STAT", "DASHBOARD", nullptr);
    ASSERT_TRUE(def);
    TcBaseHandler& view =
        Presenter->Present("STATUSVIEW", std::move(def), nullptr, {}, TcVariables(), nullptr);
    auto& frame = dynamic_cast<TcStatusViewFrameHandler&>(*view.Frames().at(0));
    frame.SetClock([] { return EncodeDateTime(2026, 6, 15, 12, 0, 0, 0); });
    ASSERT_TRUE(frame.HasActionLimit());
    ASSERT_TRUE(frame.HasStageLimit());
    EXPECT_DOUBLE_EQ(frame.ActivateRefreshDelay(), 5 / 1440.0);
    TcMetadataset& mds = frame.Metadataset();
    const struct {
        const char* Key;
        int Action, Stage;
        const char* Why;
    } cases[] = {
        {"1", lsOK, lsOK, "both deadlines ahead"},
        {"2", lsOK, lsWarning, "action deadline now; past the first stage deadline"},
        {"3", lsWrong, lsWarning, "action late; at the second stage deadline"},
        {"4", lsUndetermined, lsWrong, "no action deadline; only the second stage deadline, past"},
        {"5", lsUndetermined, lsUndetermined, "the first stage deadline without a second"},
        {"6", lsUndetermined, lsWrong, "both stage deadlines past"},
        {"7", lsUndetermined, lsOK, "only the second stage deadline, ahead"},
        {"8", lsUndetermined, lsUndetermined, "no deadlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        ASSERT_TRUE(mds.LocateKey(c.Key));
        EXPECT_EQ(frame.ActionLimit(), c.Action);
        EXPECT_EQ(frame.StageLimit(), c.Stage);
        std::string name;
        TColor brush = 0;
        frame.SetColorForField(mds.FieldByName("DAYS_STAGE"), false, name, nullptr, &brush);
        EXPECT_EQ(name, c.Stage == lsUndetermined ? "" : TcStatusViewFrameHandler::LimitColorName(c.Stage));
        if (c.Stage != lsUndetermined) {
            EXPECT_EQ(brush, frame.Colors().State[c.Stage]);
        }
        name.clear();
        frame.SetColorForField(mds.FieldByName("CODE"), true, name, &brush, nullptr);
        EXPECT_EQ(name, std::string(c.Key) == "3" ? "PRIORITY" : "");
    }
    // Activating again within the delay keeps the data; reopening empties the caches and stays on the row.
    mds.LocateKey("6");
    TcBaseFrameHandler* target = &frame;
    frame.ActivateFrame(target);
    EXPECT_EQ(mds.KeyValue(), "6");
    mds.Close();
    mds.Open(false);
    EXPECT_EQ(mds.KeyValue(), "6");
}

} // namespace
} // namespace vor::test
