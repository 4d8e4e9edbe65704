// The frame kinds on a real embedded database: which navigator actions a
// default frame offers and when they are enabled, a single choice that
// must be made before Next, text-frame links and submits reaching the
// script as separate items, the image frame's column checks and a
// document's pages.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/handlers_fixture.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor::test {
namespace {

// Runs the frame kinds against views written as text: a test stores a view with SetView, opens it
// through the fixture's Open and casts the frame handler to its concrete class to question it. The
// script goes in as the last argument of SetView, and what it does is read back through the form's
// variables. Datasets are shared between the frames of a view, so moving, editing or reopening one
// changes what its frames answer. The expected keys and texts rest on the rows of the fixture's
// database, and on rows a test inserts itself before opening its view.
class FrameKindsTest : public HandlersFixture {};

TEST_F(FrameKindsTest, DefaultFramesOfferTheirNavigatorActions) {
    // The frames differ in one respect from Main: Orders sits on a dataset tied to Customer by a
    // relation, Plain sets Navigator = N, and Fixed uses a read-only dataset. A difference in the
    // offered actions can thus be traced to that one setting.
    SetView(
        "ORDERFORM",
        "Version = 5\nForm\n"
        "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, Name, City FROM Customer\n"
        "    OrderBy = ID\n    FullTableScan = Y\n  End\n"
        "  Dataset\n    Identifier = Orders\n    SQL = SELECT ID, Customer, Remark FROM Orders\n"
        "    OrderBy = ID\n    Relation = FK_Orders_Customer\n  End\n"
        "  Dataset\n    Identifier = Fixed\n    Table = Customer\n    SQL = SELECT ID, Code FROM Customer\n"
        "    ReadOnly = Y\n  End\n"
        "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Location = 1\n  End\n"
        "  Frame\n    Identifier = Orders\n    Dataset = Orders\n    Location = 2\n  End\n"
        "  Frame\n    Identifier = Plain\n    Dataset = Customer\n    Location = 1\n    Navigator = N\n  "
        "End\n"
        "  Frame\n    Identifier = Fixed\n    Dataset = Fixed\n    Location = 1\n  End\n"
        "End\n",
        "");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    // Casting to a reference makes a frame of another kind throw std::bad_cast here, so the test
    // stops instead of going on with a null pointer.
    auto frame = [&](const char* aIdentifier) -> TcDefaultFrameHandler& {
        return dynamic_cast<TcDefaultFrameHandler&>(form.FrameByIdentifier(aIdentifier));
    };
    // Builds one character per action in the order of the enum, so the strings below depend on
    // dfaSearch to dfaNext being contiguous and keeping their order. "0110000000", for example,
    // has its ones in the second and third place: grid and record. An action inserted in the range
    // shifts every later column.
    auto offered = [](const TcDefaultFrameHandler& aFrame) {
        std::string actions;
        for (int a = dfaSearch; a <= dfaNext; ++a)
            actions += aFrame.ActionOffered(static_cast<TDefaultFrameAction>(a)) ? '1' : '0';
        return actions;
    };
    //         search grid record edit post cancel add delete prior next
    EXPECT_EQ(offered(frame("Main")), "1111111111");
    EXPECT_EQ(offered(frame("Orders")), "0111111111"); // a detail has no search
    EXPECT_EQ(offered(frame("Plain")), "0110000000");
    EXPECT_EQ(offered(frame("Fixed")), "1110000011"); // read-only
    // The navigator of a detail frame knows the dataset it depends on; a frame on the master
    // itself has none and answers null.
    EXPECT_EQ(frame("Orders").NavigatorMaster(), form.DatasetByIdentifier("Customer"));
    EXPECT_EQ(frame("Main").NavigatorMaster(), nullptr);

    TcDefaultFrameHandler& main = frame("Main");
    TcMetadataset& customer = *form.DatasetByIdentifier("Customer");
    // The enabled state depends on the row: on the first one Prior is off and Next is on, and Post
    // stays off while nothing is being edited.
    customer.First();
    EXPECT_FALSE(main.ActionEnabled(dfaPost));
    EXPECT_TRUE(main.ActionEnabled(dfaEdit));
    EXPECT_FALSE(main.ActionEnabled(dfaPrior));
    EXPECT_TRUE(main.ActionEnabled(dfaNext));
    // customer 1 has orders: no delete
    EXPECT_FALSE(main.ActionEnabled(dfaDelete));
    // A number that is no action is answered with false, not with an exception.
    EXPECT_FALSE(main.ActionEnabled(42));
    // Editing swaps what is possible: Post comes on and Add goes off. The state of the master
    // reaches the detail's frame too, although the Orders dataset itself is not being edited;
    // Cancel lifts that again.
    customer.Edit();
    EXPECT_TRUE(main.ActionEnabled(dfaPost));
    EXPECT_FALSE(main.ActionEnabled(dfaAdd));
    EXPECT_FALSE(frame("Orders").ActionEnabled(dfaAdd)); // its master is editing
    customer.Cancel();
    EXPECT_TRUE(frame("Orders").ActionEnabled(dfaAdd));
}

TEST_F(FrameKindsTest, ASingleChoiceMustBeMadeBeforeNext) {
    // Both Option lines name Mode and differ in the value, A or B, so the page asks one question
    // with two answers and MultipleChoice() is false.
    SetView("NEWORDER",
            "Version = 5\nWizard\n"
            "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code FROM Customer\n  End\n"
            "  Page\n    Identifier = Pick\n    Type = CHOICE\n    Dataset = Customer\n    NextPage = Done\n"
            "    Option = Mode, A, , Mode A, First\n    Option = Mode, B, , Mode B, Second\n  End\n"
            "  Page\n    Identifier = Done\n    Dataset = Customer\n    BackPage = Pick\n  End\n"
            "End\n",
            "");
    auto& wizard = dynamic_cast<TcWizardHandler&>(Open("WIZA", "NEWORDER"));
    auto& pick = dynamic_cast<TcChoiceFrameHandler&>(*wizard.CurrentFrameHandler());
    EXPECT_FALSE(pick.MultipleChoice());
    // ADD_FAILURE is reached when nothing is thrown; an exception of another type is not caught
    // here and fails the test as well.
    try {
        wizard.ExecuteNext();
        ADD_FAILURE() << "moved on without a choice";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "Please make a choice.");
    }
    // A refused Next must leave the wizard on the same handler, which is why the address is
    // compared and `pick` can still be used below.
    EXPECT_EQ(wizard.CurrentFrameHandler(), &pick);
    pick.SelectOption("Mode", "B", true);
    wizard.ExecuteNext();
    // The view spells the page "Done"; identifiers come back in upper case. The value chosen for
    // Mode is found in the wizard's variables after the move.
    EXPECT_EQ(wizard.CurrentFrameHandler()->Identifier(), "DONE");
    EXPECT_EQ(wizard.Variables().ByName("Mode").AsString(), "B");
}

TEST_F(FrameKindsTest, SelectionPagesTakeTheCurrentRowOrRequireASelection) {
    // Two selection pages share one dataset. Single takes whatever row is current, while Many has
    // to be given its rows explicitly because of RequireSelection.
    SetView(
        "NEWORDER",
        "Version = 5\nWizard\n"
        "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, Name FROM Customer\n"
        "    OrderBy = ID\n    AutoOpen = Y\n  End\n"
        "  Page\n    Identifier = Single\n    Type = SELECTION\n    Dataset = Customer\n    NextPage = Many\n"
        "  End\n"
        "  Page\n    Identifier = Many\n    Type = SELECTION\n    Dataset = Customer\n    MultiSelect = Y\n"
        "    RequireSelection = Y\n    NextPage = Done\n    BackPage = Single\n  End\n"
        "  Page\n    Identifier = Done\n    Dataset = Customer\n  End\n"
        "End\n",
        "");
    auto& wizard = dynamic_cast<TcWizardHandler&>(Open("WIZA", "NEWORDER"));
    auto& single = dynamic_cast<TcSelectionFrameHandler&>(*wizard.CurrentFrameHandler());
    TcMetadataset& customer = *wizard.DatasetByIdentifier("Customer");
    // Row 2 is not the first in the ID order, so finding "2" below shows that the current row was
    // taken and not simply the first one.
    customer.LocateKey("2");
    wizard.ExecuteNext(); // a single selection takes the current row
    // Read after the wizard has moved on: the handler of a page that was left must stay alive and
    // keep its selection.
    EXPECT_EQ(single.SelectedRecords().CommaText(), "2");
    auto& many = dynamic_cast<TcSelectionFrameHandler&>(*wizard.CurrentFrameHandler());
    try {
        // The dataset still has a current row here, but with RequireSelection that does not count
        // as a selection.
        wizard.ExecuteNext();
        ADD_FAILURE() << "moved on without a selection";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "You did not select a Customer.");
    }
    EXPECT_EQ(wizard.CurrentFrameHandler(), &many);
    customer.LocateKey("1");
    many.SelectCurrentRecord();
    customer.LocateKey("3");
    // Toggling a row that is not selected adds it. The result is "1,3" without the 2 of the first
    // page, as the two pages keep separate selections on the same dataset.
    many.ToggleCurrentRecordSelection();
    EXPECT_EQ(many.SelectedRecords().CommaText(), "1,3");
    wizard.ExecuteNext();
    EXPECT_EQ(wizard.CurrentFrameHandler()->Identifier(), "DONE");
    // reopening the data set empties the selections
    customer.Close();
    customer.Open(false);
    // Many is no longer the current page at this point, so the clearing also reaches a page the
    // wizard has left.
    EXPECT_EQ(many.SelectedRecords().Count(), 0);
}

TEST_F(FrameKindsTest, LogFramesMakeTheActionsTheViewDefinesAndKnowTheirNotes) {
    // LogTypeNote lists codes to be found in the field that LogFieldNameType names. Its entries
    // carry loose blanks and mixed case, and both must still find their row for customers 1 and 2
    // to have editable notes while customer 3 has not.
    SetView("ORDERFORM",
            "Version = 5\nForm\n"
            "  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, Name FROM Customer\n"
            "    OrderBy = ID\n    FullTableScan = Y\n  End\n"
            "  Frame\n    Identifier = Log\n    Type = LOG\n    Dataset = Customer\n    Location = 1\n"
            "    LogNewAction = NewAction\n    LogFieldNameType = Code\n"
            "    LogTypeNote = c001 , C002 \n  End\n"
            "End\n",
            R"(procedure RegisterHandlers;
begin
  RegisterHandler(rAction, 'NewAction', 'NEWACTION');
end;

procedure NewAction;
begin
end;
)");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    auto& log = dynamic_cast<TcLogFrameHandler&>(*form.Frames().at(0));
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(log.ActionDef(TcBaseFrameDef::idxLogNewAction), nullptr);
    EXPECT_EQ(log.ActionDef(TcBaseFrameDef::idxLogNewAction)->Identifier(), "NEWACTION");
    EXPECT_EQ(log.ActionDef(TcBaseFrameDef::idxLogNewAction + 1), nullptr); // LogEditAction names none
    TcMetadataset& customer = log.Metadataset();
    const std::vector<std::pair<const char*, bool>> notes{{"1", true}, {"2", true}, {"3", false}};
    for (const auto& [key, editable] : notes) {
        customer.LocateKey(key);
        EXPECT_EQ(log.CanEditNote(), editable) << key;
    }
}

TEST_F(FrameKindsTest, TextFrameLinksAndSubmitsReachTheScriptAsSeparateItems) {
    // The script stores the number of items in front of the comma text. The count tells separate
    // items apart from a single string that merely looks the same when joined.
    SetView("ORDERFORM",
            "Version = 5\nForm\n"
            "  Frame\n    Identifier = Info\n    Type = TEXT\n    Location = 1\n"
            "    OnLinkEvent = Linked\n    OnSubmitEvent = Submitted\n  End\n"
            "End\n",
            R"(procedure RegisterHandlers;
begin
  RegisterHandler(frOnLinkEvent, 'Linked', 'LINKED');
  RegisterHandler(frOnSubmitEvent, 'Submitted', 'SUBMITTED');
end;

procedure Linked(aParams: TStringList);
begin
  Variables.AddOrUpdate('Link', IntToStr(aParams.Count) + ':' + aParams.CommaText);
end;

procedure Submitted(aParams: TStringList);
begin
  Variables.AddOrUpdate('Submit', IntToStr(aParams.Count) + ':' + aParams.CommaText);
end;
)");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    auto& text = dynamic_cast<TcTextFrameHandler&>(*form.Frames().at(0));
    EXPECT_TRUE(text.FrameDisplaysDescription());
    // The link text is split at the ampersand: "a=1&b=2" arrives as two items.
    text.OnLinkEvent("a=1&b=2");
    EXPECT_EQ(form.Variables().ByName("Link").AsString(), "2:a=1,b=2");
    TStringList submitted;
    submitted.Add("name=x");
    // A submitted item may itself hold several parameters. It is split as well, so the two items
    // added here reach the script as three.
    submitted.Add("x=1&y=2");
    text.OnSubmitEvent(submitted);
    EXPECT_EQ(form.Variables().ByName("Submit").AsString(), "3:name=x,x=1,y=2");
    TStringList params;
    // The way back, from items to link text: an item is HTML-escaped first and percent-encoded
    // after that, and the results are joined by a bare ampersand. "q=a&b<c" becomes
    // "q=a&amp;b&lt;c" and then "q%3Da%26amp%3Bb%26lt%3Bc". In the reverse order no & or < would
    // be left to escape.
    params.Add("q=a&b<c");
    params.Add("z=1");
    EXPECT_EQ(TcTextFrameHandler::GetLinkParams(params), "q%3Da%26amp%3Bb%26lt%3Bc&z%3D1");
}

TEST_F(FrameKindsTest, ImageFramesCheckTheirColumnsAndDocumentsClampTheirPages) {
    // "Code" fails on the number of columns; "Code, Name" has two and gets past that check, then
    // fails because Code is not a blob.
    struct TCase {
        const char* Fields;
        const char* Error;
    } cases[] = {
        {"Code", "Default Image must have a Image field and a Datatype field."},
        {"Code, Name", "First field must be a blobfield."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fields);
        SetView(
            "ORDERFORM",
            std::string("Version = 5\nForm\n  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code, "
                        "Name FROM Customer\n  End\n  Frame\n    Identifier = Picture\n    Type = IMAGE\n"
                        "    Dataset = Customer\n    Location = 1\n    Fields = ") +
                c.Fields + "\n  End\nEnd\n",
            "");
        try {
            // The columns are checked while the view opens, so the error comes out of Open itself
            // and there is no handler to look at.
            Open("FORM", "ORDERFORM");
            ADD_FAILURE() << "the image frame opened";
        } catch (const EDeveloper& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }

    // A transferred document of three pages (stream version 2).
    TMemoryStream stream;
    // The fields carry no names in the stream, so they must be written in exactly the order
    // LoadFromStream reads them. The third of the texts comes back as fDocumentTypeDescription,
    // and the last text of a page as its fFileName.
    stream.WriteInt32(2);
    stream.WriteInt32(31);
    for (const char* text : {"Invoice", "INV", "Invoices"})
        WriteStringToStream(stream, text);
    stream.WriteInt32(3);
    for (int i = 1; i <= 3; ++i) {
        stream.WriteInt32(100 + i);
        // Page 3 is a PDF although its file name also ends in .tif: whether a page holds an image
        // must follow from the data type, not from the extension.
        WriteStringToStream(stream, i == 3 ? "PDF" : "TIF");
        stream.WriteInt32(i);
        stream.WriteInt32(1);
        WriteStringToStream(stream, "page " + std::to_string(i));
        WriteStringToStream(stream, "p" + std::to_string(i) + ".tif");
    }
    // Writing leaves the position at the end; without going back to the start there would be
    // nothing to load.
    stream.SetPosition(0);
    auto document = std::make_unique<TcDocument>();
    document->LoadFromStream(stream);
    ASSERT_EQ(document->fPages.size(), 3u);
    EXPECT_EQ(document->fDocumentTypeDescription, "Invoices");
    EXPECT_EQ(document->fPages[2]->fFileName, "p3.tif");

    SetView(
        "ORDERFORM",
        "Version = 5\nForm\n  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code FROM Customer\n"
        "  End\n  Frame\n    Identifier = Scan\n    Type = DOCUMENT\n    Dataset = Customer\n    Fields = "
        "ID\n"
        "    Location = 1\n  End\nEnd\n",
        "");
    auto& scan = dynamic_cast<TcDocumentFrameHandler&>(*Open("FORM", "ORDERFORM").Frames().at(0));
    // The frame takes over ownership and `document` is empty from here on, which is why its
    // contents are checked before this line.
    scan.SetDocument(std::move(document));
    EXPECT_EQ(scan.ActivePageNr(), 0);
    EXPECT_FALSE(scan.HasPriorPage());
    EXPECT_TRUE(scan.CurrentPageContainsImage());
    // Page numbers count from 0, so three pages allow 0 to 2. A number outside is moved to the
    // nearest end without an error: 5 becomes 2, and -2 becomes 0.
    scan.SetActivePageNr(5);
    EXPECT_EQ(scan.ActivePageNr(), 2);
    EXPECT_FALSE(scan.HasNextPage());
    EXPECT_FALSE(scan.CurrentPageContainsImage()); // a PDF page
    scan.SetActivePageNr(-2);
    EXPECT_EQ(scan.ActivePageNr(), 0);
    scan.ClearDocument();
    EXPECT_EQ(scan.Document(), nullptr);
}

TEST_F(FrameKindsTest, ADocumentFrameWithDirectAccessReadsThePagesOfTheRecordsDocument) {
    {
        auto db = Database->Connect();
        // The page with SeqNr 2 is inserted before the one with SeqNr 1, so the order checked
        // below has to come from SeqNr and not from the order of insertion.
        for (const char* sql : {
                 "INSERT INTO Orv$PageLocation (ID, PageLocationType, Name) VALUES (11, 'D', 'Database')",
                 "INSERT INTO Orv$Document (ID, Description) VALUES (1, 'Scan of one')",
                 "INSERT INTO Orv$Page (Orv$Document, SeqNr, Orv$PageLocation, DataType, Data) VALUES (1, 2, "
                 "11, "
                 "'PDF', 'second')",
                 "INSERT INTO Orv$Page (Orv$Document, SeqNr, Orv$PageLocation, DataType, Data, Filename) "
                 "VALUES "
                 "(1, 1, 11, 'TIF', 'first', 'c:\\scan.tif')",
             })
            db->ExecSQL(sql);
        // The form reads on a connection of its own and would not see these rows uncommitted.
        db->Transaction().Commit();
    }
    // Fields = ID makes the customer's ID the number of the document, so customer 1 leads to
    // document 1.
    SetView(
        "ORDERFORM",
        "Version = 5\nForm\n  Dataset\n    Identifier = Customer\n    SQL = SELECT ID, Code FROM Customer\n"
        "    OrderBy = ID\n    FullTableScan = Y\n  End\n  Frame\n    Identifier = Scan\n    Type = "
        "DOCUMENT\n"
        "    Dataset = Customer\n    Fields = ID\n    DirectImageAccess = Y\n    Location = 1\n  End\nEnd\n",
        "");
    TcBaseHandler& form = Open("FORM", "ORDERFORM");
    auto& scan = dynamic_cast<TcDocumentFrameHandler&>(*form.Frames().at(0));
    EXPECT_TRUE(scan.DirectDatabaseImageAccess());
    // Nothing calls SetDocument in this test: with direct access the frame fetches the document
    // itself, on opening and again when the dataset moves.
    ASSERT_NE(scan.Document(), nullptr) << "customer 1's document on opening";
    EXPECT_EQ(scan.Document()->fDescription, "Scan of one");
    ASSERT_EQ(scan.Document()->fPages.size(), 2u);
    EXPECT_EQ(scan.ActivePage()->fData, "first");
    EXPECT_EQ(scan.ActivePage()->fFileName, "c:\\scan.tif");
    // Index 1 is the second page, the one stored with SeqNr 2.
    scan.SetActivePageNr(1);
    EXPECT_EQ(scan.ActivePage()->fDataType, "PDF");
    // customer 2 has no document: an empty one
    form.DatasetByIdentifier("Customer")->Next();
    ASSERT_NE(scan.Document(), nullptr);
    // Unlike after ClearDocument, there is a document object here, numbered after the row but
    // without pages. A caller therefore has to test ActivePage() for null even when Document() is
    // not.
    EXPECT_EQ(scan.Document()->fID, 2);
    EXPECT_EQ(scan.ActivePage(), nullptr);
}

} // namespace
} // namespace vor::test
