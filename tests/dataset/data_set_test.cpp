// The data-set layer over the plain row store: event order, fields, search,
// filters, bookmarks and the controls' notifications.
#include <gtest/gtest.h>

#include <functional>

#include "core/exceptions.hpp"
#include "data_set_cases.hpp"
#include "db/dataset/client_data_set.hpp"
#include "db/dataset/data_source.hpp"
#include "event_recorder.hpp"

namespace vor {
namespace {

// A client data set with ID, NAME, AMOUNT and rows 1..aRows ("N1", ...).
std::unique_ptr<TClientDataSet> MakePeople(int aRows) {
    auto ds = std::make_unique<TClientDataSet>();
    // The fourth argument makes ID required, which PostErrorActions uses to get a failing post.
    // NAME and AMOUNT may stay null.
    ds->FieldDefs.Add("ID", ftInteger, 0, true);
    ds->FieldDefs.Add("NAME", ftString, 30);
    ds->FieldDefs.Add("AMOUNT", ftFloat);
    ds->CreateDataSet();
    for (int i = 1; i <= aRows; ++i) {
        ds->Append();
        ds->FieldByName("ID").SetAsInteger(i);
        ds->FieldByName("NAME").SetAsString("N" + std::to_string(i));
        ds->FieldByName("AMOUNT").SetAsFloat(i * 1.5);
        ds->Post();
    }
    // Appending leaves the cursor on the newest row, so it is moved back to row 1, where the tests
    // expect to start. With aRows 0 the loop adds nothing and the data set is open but empty.
    ds->First();
    return ds;
}

// Each case gets a fresh data set of three rows, so no case depends on the state another one left
// behind.
TEST(DataSetEvents, OperationsFireInDocumentedOrder) {
    for (const auto& c : test::EventSequenceCases()) {
        SCOPED_TRACE(c.Name);
        auto ds = MakePeople(3);
        test::EventRecorder recorder;
        c.Setup(*ds);
        // The recorder is attached after Setup, so events raised while the case is being prepared
        // stay out of the compared text.
        recorder.Attach(*ds);
        c.Operation(*ds);
        EXPECT_EQ(recorder.Take(), c.Expected);
    }
}

// With no row to edit, Edit turns into an insert. The expected text is therefore the insert
// sequence, with neither BeforeEdit nor AfterEdit in it.
TEST(DataSetEvents, EditOnEmptyDataSetInserts) {
    auto ds = MakePeople(0);
    test::EventRecorder recorder;
    recorder.Attach(*ds);
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(recorder.Take(), "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll");
}

TEST(DataSetEvents, FieldEventsDuringNewRecordAndEdit) {
    auto ds = MakePeople(2);
    std::vector<std::string> events;
    TField& name = ds->FieldByName("NAME");
    name.OnValidate = [&](TField& f) { events.push_back("Validate:" + f.AsString()); };
    name.OnChange = [&](TField& f) { events.push_back("Change:" + f.AsString()); };
    // This handler writes a field while Append is still running, so the field's own events must
    // come after NewRecord, with validation before the change notice.
    ds->OnNewRecord = [&](TDataSet& d) {
        events.push_back("NewRecord");
        d.FieldByName("NAME").SetAsString("new");
    };
    ds->Append();
    EXPECT_EQ(events, (std::vector<std::string>{"NewRecord", "Validate:new", "Change:new"}));
    // Cancel drops the row that was never posted, which brings the count back to the two rows of
    // MakePeople.
    ds->Cancel();
    EXPECT_EQ(ds->RecordCount(), 2);
}

TEST(DataSetEvents, FailedValidationKeepsTheValue) {
    auto ds = MakePeople(1);
    TField& name = ds->FieldByName("NAME");
    bool changed = false;
    // While OnValidate runs, the field already reads as the new value. An exception thrown here
    // passes out through SetAsString and the field goes back to "N1".
    name.OnValidate = [](TField& f) {
        if (f.AsString() == "bad") RaiseUserError("Not allowed");
    };
    name.OnChange = [&](TField&) { changed = true; };
    ds->Edit();
    EXPECT_THROW(name.SetAsString("bad"), EUser);
    EXPECT_EQ(name.AsString(), "N1");
    EXPECT_FALSE(changed);
    // A refused value does not count as a modification, even though the data set is in edit state.
    EXPECT_FALSE(ds->Modified());
}

// One failing post is taken through the three answers a handler can give. daFail lets the database
// error through, daAbort turns it into EAbort and daRetry repeats the write. After the first two
// the data set is still in dsInsert, so the same row can be posted again.
TEST(DataSetEvents, PostErrorActions) {
    auto ds = MakePeople(1);
    ds->Insert(); // ID is required and stays null
    int calls = 0;
    ds->OnPostError = [&](TDataSet&, EDatabaseError& e, TDataAction& action) {
        ++calls;
        EXPECT_NE(e.Message().find("ID"), std::string::npos);
        action = daFail;
    };
    EXPECT_THROW(ds->Post(), EDatabaseError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds->State(), dsInsert);

    ds->OnPostError = [&](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), dsInsert);

    // Retry runs the write again: the handler repairs the row the first time.
    calls = 0;
    ds->OnPostError = [&](TDataSet& d, EDatabaseError&, TDataAction& action) {
        ++calls;
        // Filling in ID removes the cause of the error before the retry. The single call counted
        // below shows that the second write went through.
        d.FieldByName("ID").SetAsInteger(7);
        action = daRetry;
    };
    ds->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    // One row came from MakePeople and one is the repaired insert, so the two refused posts stored
    // nothing.
    EXPECT_EQ(ds->RecordCount(), 2);
}

TEST(DataSetFields, ValuesTextAndProperties) {
    auto ds = MakePeople(3);
    // Field names are found regardless of case: "amount" gives the field defined as AMOUNT. Until
    // a label is set, DisplayLabel falls back to the field's name as defined.
    TField& amount = ds->FieldByName("amount");
    EXPECT_EQ(amount.DisplayLabel(), "AMOUNT");
    amount.SetDisplayLabel("Amount");
    EXPECT_EQ(amount.DisplayLabel(), "Amount");
    EXPECT_EQ(amount.Alignment, taRightJustify);
    // The format shapes DisplayText only. Text, the form meant for editing, stays a plain number:
    // 1234567.5 shows as "1,234,567.50" but is edited as "1234567.5".
    amount.DisplayFormat = "#,##0.00";
    ds->Edit();
    amount.SetAsFloat(1234567.5);
    EXPECT_EQ(amount.DisplayText(), "1,234,567.50");
    EXPECT_EQ(amount.Text(), "1234567.5");
    // Empty text makes a float field null rather than zero, while text that is no number is
    // refused with an exception.
    amount.SetText("");
    EXPECT_TRUE(amount.IsNull());
    EXPECT_EQ(amount.DisplayText(), "");
    EXPECT_THROW(amount.SetText("abc"), EDatabaseError);

    TField& name = ds->FieldByName("NAME");
    // The display argument is true for DisplayText and false for Text, so the angle brackets
    // appear in the first only. AsString does not go through this handler.
    name.OnGetText = [](TField& f, std::string& text, bool display) {
        text = (display ? "<" : "") + f.AsString() + (display ? ">" : "");
    };
    // SetText hands the text to this handler, which stores the value itself: "abc" ends up as
    // "set:abc".
    name.OnSetText = [](TField& f, const std::string& text) { f.SetAsString("set:" + text); };
    name.SetText("abc");
    EXPECT_EQ(name.AsString(), "set:abc");
    EXPECT_EQ(name.DisplayText(), "<set:abc>");
    EXPECT_EQ(name.Text(), "set:abc");
    ds->Cancel();
    EXPECT_EQ(name.AsString(), "N1");

    // A read-only field refuses a write even when the data set is in edit state.
    name.ReadOnly = true;
    ds->Edit();
    EXPECT_THROW(name.SetAsString("x"), EDatabaseError);
    ds->Cancel();
    EXPECT_THROW(name.SetAsString("x"), EDatabaseError); // browse state
    // A missing name can be asked for in two ways: FieldByName throws, FindField answers with a
    // null pointer.
    EXPECT_THROW(ds->FieldByName("MISSING"), EDatabaseError);
    EXPECT_EQ(ds->FindField("MISSING"), nullptr);
}

TEST(DataSetFields, OldValueDuringEdit) {
    auto ds = MakePeople(2);
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("new");
    // While the row is being edited, OldValue still gives the value from before the edit, next to
    // the new one in the field.
    EXPECT_EQ(ds->FieldByName("NAME").OldValue().AsString(), "N1");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "new");
    // Leaving the row and coming back makes the field read the stored row again, so the value seen
    // is the posted one and not what was left from editing.
    ds->Last();
    ds->First();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "new");
}

TEST(DataSetFields, FormatFloatCases) {
    // A 0 in the format forces a digit and a # shows one only when there is something to show: 7
    // with "000" gives "007", 2 with "0.##" gives "2", and 0.5 with "#.00" gives ".50". A second
    // part after the semicolon is used for negative numbers and replaces the minus sign. -2.25
    // with one decimal becomes "(2.3)", so a half rounds away from zero. An empty format gives the
    // plain number.
    struct Case {
        const char* Format;
        double Value;
        const char* Expected;
    } cases[] = {
        {"0.00", 3.14159, "3.14"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0", -1234567, "-1,234,567"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2, "2"},
        {"#.00", 0.5, ".50"},
        {"000", 7, "007"},
        {"0.0;(0.0)", -2.25, "(2.3)"},
        {"\"EUR \"0.00", 5, "EUR 5.00"},
        {"0", 0.4, "0"},
        {"", 1.25, "1.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Expected) << c.Format << " " << c.Value;
    }
}

TEST(DataSetFields, CalculatedAndLookupFields) {
    // Declared before ds because the lookup field keeps a raw pointer to it. Locals are destroyed
    // in reverse order, so the cities outlive the data set that looks them up.
    auto cities = std::make_unique<TClientDataSet>();
    cities->FieldDefs.Add("CODE", ftInteger);
    cities->FieldDefs.Add("CITY", ftString, 20);
    cities->CreateDataSet();
    for (auto [code, city] : {std::pair{1, "Utrecht"}, {2, "Gouda"}}) {
        cities->Append();
        cities->FieldByName("CODE").SetAsInteger(code);
        cities->FieldByName("CITY").SetAsString(city);
        cities->Post();
    }

    TClientDataSet ds;
    // Only the two stored columns have field definitions. All four fields are created by hand,
    // because CITYNAME and LABEL are worked out from the row and have no column of their own.
    ds.FieldDefs.Add("ID", ftInteger);
    ds.FieldDefs.Add("CITYCODE", ftInteger);
    ds.CreateField("ID", ftInteger);
    ds.CreateField("CITYCODE", ftInteger);
    TField& city = ds.CreateField("CITYNAME", ftString, 20, fkLookup);
    city.LookupDataSet = cities.get();
    // The lookup takes CITYCODE of the current row, finds the row in cities whose CODE is equal,
    // and delivers its CITY. Code 2 gives "Gouda".
    city.KeyFields = "CITYCODE";
    city.LookupKeyFields = "CODE";
    city.LookupResultField = "CITY";
    TField& label = ds.CreateField("LABEL", ftString, 40, fkCalculated);
    int calcRuns = 0;
    // The handler reads CITYNAME, so lookup fields must have their value before OnCalcFields runs.
    // The state is dsCalcFields for the duration, which is what allows writing a calculated field
    // here.
    ds.OnCalcFields = [&](TDataSet& d) {
        ++calcRuns;
        EXPECT_EQ(d.State(), dsCalcFields);
        d.FieldByName("LABEL").SetAsString(d.FieldByName("ID").AsString() + "@" +
                                           d.FieldByName("CITYNAME").AsString());
    };
    ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(10);
    ds.FieldByName("CITYCODE").SetAsInteger(2);
    EXPECT_EQ(label.AsString(), "10@Gouda"); // recalculated while editing
    ds.Post();
    EXPECT_EQ(city.AsString(), "Gouda");
    EXPECT_EQ(label.AsString(), "10@Gouda");
    const int runs = calcRuns;
    EXPECT_EQ(label.AsString(), "10@Gouda");
    EXPECT_EQ(calcRuns, runs); // cached until the row changes
    ds.Edit();
    // No city has code 3, so the lookup gives null. Null reads as empty text, which leaves "10@"
    // as the label.
    ds.FieldByName("CITYCODE").SetAsInteger(3);
    EXPECT_TRUE(city.IsNull());
    EXPECT_EQ(label.AsString(), "10@");
    EXPECT_THROW(label.SetAsString("x"), EDatabaseError); // calculated: only in OnCalcFields
    ds.Cancel();
    // Cancel restores CITYCODE 2, and the calculated value has to follow it back.
    EXPECT_EQ(label.AsString(), "10@Gouda");
}

TEST(DataSetSearch, LocateLookupAndBookmarks) {
    auto ds = MakePeople(20);
    EXPECT_TRUE(ds->Locate("NAME", Variant("n15"), loCaseInsensitive));
    EXPECT_EQ(ds->RecNo(), 15);
    EXPECT_FALSE(ds->Locate("NAME", Variant("n15")));
    EXPECT_EQ(ds->RecNo(), 15); // a failed locate stays
    // Both "N2" and "N20" begin with the key. The cursor stands on row 15, yet row 2 is found, so
    // the search starts at the first row and not at the current one.
    EXPECT_TRUE(ds->Locate("NAME", Variant("N2"), loPartialKey));
    EXPECT_EQ(ds->RecNo(), 2);
    // Field names separated by semicolons are matched with the values by position, and the row
    // must agree on all of them.
    EXPECT_TRUE(ds->Locate("ID;NAME", {Variant(7), Variant("N7")}));
    EXPECT_EQ(ds->RecNo(), 7);
    EXPECT_TRUE(ds->Locate("ID", Variant("9"))); // text compares with the field's text
    EXPECT_EQ(ds->RecNo(), 9);
    EXPECT_EQ(ds->Lookup("ID", {Variant(4)}, "NAME").AsString(), "N4");
    EXPECT_TRUE(ds->Lookup("ID", {Variant(400)}, "NAME").IsNull());
    EXPECT_EQ(ds->RecNo(), 9); // lookup does not move

    // The bookmark marks the row with ID 9, not a position. Once that row is deleted the bookmark
    // is invalid, although another row now has its place.
    const TBookmark mark = ds->GetBookmark();
    ds->Last();
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 9);
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(mark));
    EXPECT_THROW(ds->GotoBookmark(mark), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 10); // the next row became current
}

TEST(DataSetSearch, FilterRecords) {
    auto ds = MakePeople(10);
    ds->OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName("ID").AsInteger() % 2 == 0; };
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 5);
    // MakePeople left the cursor on ID 1, which the filter hides, so the first visible row becomes
    // current.
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 2);
    ds->Last();
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 10);
    // A posted row that the filter refuses leaves the visible rows.
    ds->Append();
    // 11 is odd, so the row is stored but not shown: five rows are visible with the filter on, and
    // all 11 once it is off.
    ds->FieldByName("ID").SetAsInteger(11);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 11);
}

TEST(DataSetNavigation, MoveByAndRecNo) {
    auto ds = MakePeople(10);
    EXPECT_TRUE(ds->Bof());
    // MoveBy returns the signed number of rows really moved. From row 5 of 10, a move by 100 stops
    // after 5 rows, and from row 10 a move by -100 gives -9. Running past an end sets Eof or Bof.
    EXPECT_EQ(ds->MoveBy(4), 4);
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_EQ(ds->MoveBy(100), 5);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->MoveBy(-100), -9);
    EXPECT_TRUE(ds->Bof());
    ds->SetRecNo(6);
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 6);
    // A closed data set has no current row: RecNo answers 0, but moving is an error.
    ds->Close();
    EXPECT_EQ(ds->RecNo(), 0);
    EXPECT_THROW(ds->Next(), EDatabaseError);
}

TEST(DataSetNavigation, RefreshKeepsThePosition) {
    auto ds = MakePeople(5);
    // KeyFields names the column by which the current row is recognised after a refresh.
    ds->KeyFields = "ID";
    ds->SetRecNo(4);
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
    // The row is taken out of the storage directly, past the data set, so it is the next Refresh
    // that brings the two together. ID 4 stays current while its position moves up from 4 to 3.
    ds->Storage().Remove(ds->Storage().Rows().front()); // someone removed row 1
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("ID").AsInteger(), 4);
    EXPECT_EQ(ds->RecNo(), 3);
}

using test::CountingLink;

// Disabling nests. After two calls to DisableControls the first EnableControls sends nothing, and
// the second sends one change in place of the ten scrolls.
TEST(DataSetControls, DisableControlsSendsOneChange) {
    auto ds = MakePeople(50);
    TDataSource source(ds.get());
    CountingLink link;
    link.SetDataSource(&source);
    int dataChanges = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    // Connecting the link may already have counted changes, so the counter starts again from zero
    // here.
    link.Changes = 0;
    ds->DisableControls();
    ds->DisableControls();
    for (int i = 0; i < 10; ++i)
        ds->Next();
    ds->EnableControls();
    EXPECT_EQ(link.Scrolls + link.Changes, 0);
    ds->EnableControls();
    EXPECT_EQ(link.Scrolls, 0);
    EXPECT_EQ(link.Changes, 1);
    EXPECT_EQ(dataChanges, 1);
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST(DataSetControls, FieldDataLinkFollowsRecordAndWritesOnPost) {
    auto ds = MakePeople(3);
    TDataSource source(ds.get());
    TFieldDataLink link;
    std::string shown;
    std::string typed;
    // The data source is set before the field name, so this handler can run while the link has no
    // field yet.
    link.OnDataChange = [&] { shown = link.Field() ? link.Field()->Text() : ""; };
    link.OnUpdateData = [&] { link.Field()->SetText(typed); };
    link.SetDataSource(&source);
    link.SetFieldName("NAME");
    EXPECT_EQ(shown, "N1");
    ds->Next();
    EXPECT_EQ(shown, "N2");
    // The control's typing: edit through the link, value written on post.
    EXPECT_TRUE(link.Edit());
    // So far the text exists only in the control's variable. Modified marks it as pending, and
    // Post then asks for it through OnUpdateData before the row is written.
    typed = "typed";
    link.Modified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "typed");
    // Without AutoEdit the link may not start an edit by itself, so Edit answers false and the
    // data set stays in browse state.
    source.AutoEdit = false;
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
}

// A window of 10 rows over 1,000 rows follows scrolls, inserts and deletes.
TEST(DataLinkWindow, FollowsScrollInsertDelete) {
    auto ds = MakePeople(1000);
    // The memory-table tests run the same checks over the same number of rows, so both storages
    // are held to one behaviour.
    test::CheckDataLinkWindow(*ds);
}

TEST(DataLinkWindow, ShortData) {
    // Short data: the window holds what there is.
    auto small = MakePeople(3);
    TDataSource smallSource(small.get());
    CountingLink smallLink;
    smallLink.SetDataSource(&smallSource);
    smallLink.SetBufferCount(10);
    EXPECT_EQ(smallLink.RecordCount(), 3);
    small->Last();
    // ActiveRecord counts from 0 within the window, so the third row is 2.
    EXPECT_EQ(smallLink.ActiveRecord(), 2);
    small->Close();
    EXPECT_FALSE(smallLink.Active());
    EXPECT_EQ(smallLink.RecordCount(), 0);
}

// Entering and leaving edit state each send one notice, which makes two for the link and two for
// the data source.
TEST(DataLinkWindow, StateAndEditingNotices) {
    auto ds = MakePeople(2);
    TDataSource source(ds.get());
    CountingLink link;
    int stateChanges = 0;
    source.OnStateChange = [&](TDataSource&) { ++stateChanges; };
    link.SetDataSource(&source);
    ds->Edit();
    EXPECT_TRUE(link.Editing());
    ds->Cancel();
    EXPECT_FALSE(link.Editing());
    EXPECT_EQ(link.EditingChanges, 2);
    EXPECT_EQ(stateChanges, 2);
    // A disabled source looks inactive to its links even though the data set itself remains open.
    source.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(source.State(), dsInactive);

    // The data source tells of new data when the data set opens and with
    // every scroll and record change, not with each state change.
    source.SetEnabled(true);
    // The data set is closed before the counting handler is set, so the first notice counted is
    // the one from Open.
    ds->Close();
    int dataChanges = 0;
    source.OnDataChange = [&](TDataSource&, TField*) { ++dataChanges; };
    ds->Open();
    EXPECT_EQ(dataChanges, 1);
    ds->Next();
    EXPECT_EQ(dataChanges, 2);
    ds->Edit(); // the record-change notice of entering edit mode
    EXPECT_EQ(dataChanges, 3);
    // Writing a field is a record change too and sends its own notice.
    ds->FieldByName("NAME").SetAsString("x");
    EXPECT_EQ(dataChanges, 4);
}

} // namespace
} // namespace vor

#include "db/dataset/vor_fields.hpp"

namespace vor {
namespace {

// A calculated field of this class can be written by the user, and its value belongs to the row.
// It survives recalculation and Post, goes back on Cancel, and can be cleared to null.
TEST(MetadataFields, EditableCalculatedFieldsKeepTheirValue) {
    TClientDataSet ds;
    ds.FieldDefs.Add("ID", ftInteger);
    auto virtualColumn = std::make_unique<TcCalculatedIntegerField>();
    virtualColumn->FieldName = "EXTRA";
    virtualColumn->FieldKind = fkCalculated;
    // The data set takes ownership of the field, and the returned reference is used from here on.
    // CreateFields then supplies the field for ID, which the test looks up by name.
    TField& extra = ds.AddField(std::move(virtualColumn));
    ds.CreateFields();
    ds.CreateDataSet();
    int calcRuns = 0;
    // The handler leaves EXTRA alone, so any value found there later is the one that was written
    // and not a calculated one.
    ds.OnCalcFields = [&](TDataSet&) { ++calcRuns; };
    ds.Append();
    EXPECT_TRUE(extra.CanModify());
    ds.FieldByName("ID").SetAsInteger(1);
    extra.SetAsInteger(42);
    ds.FieldByName("ID").SetAsInteger(2); // a recalculation keeps it
    EXPECT_EQ(extra.AsInteger(), 42);
    ds.Post();
    EXPECT_EQ(extra.AsInteger(), 42);
    ds.Edit();
    extra.SetAsInteger(43);
    ds.Cancel();
    EXPECT_EQ(extra.AsInteger(), 42);
    ds.Edit();
    extra.Clear();
    ds.Post();
    EXPECT_TRUE(extra.IsNull());
    EXPECT_GT(calcRuns, 0);
    extra.ReadOnly = true;
    EXPECT_FALSE(extra.CanModify());
}

TEST(MetadataFields, MemoFieldClearsToEmptyTextAndValidatesPendingText) {
    TClientDataSet ds;
    ds.FieldDefs.Add("NOTES", ftMemo);
    auto memo = std::make_unique<TcVorMemoField>();
    memo->FieldName = "NOTES";
    TField& notes = ds.AddField(std::move(memo));
    ds.CreateDataSet();
    std::string seen;
    // Validation sees the text being written before it has been accepted.
    notes.OnValidate = [&](TField& f) { seen = f.AsString(); };
    ds.Append();
    EXPECT_TRUE(notes.AsVariant().IsNull());
    notes.SetAsString("pending text");
    EXPECT_EQ(seen, "pending text");
    // Clear stores empty text in this memo class, so the field is no longer null afterwards. A row
    // in which the memo was never written starts out as null.
    notes.Clear();
    EXPECT_FALSE(notes.IsNull());
    EXPECT_EQ(notes.AsString(), "");
    ds.Post();
}

} // namespace
} // namespace vor
