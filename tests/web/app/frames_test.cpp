// The web grid, the form furniture and the application menu on a real
// embedded database: where the page buttons of a grid stand for each page
// size, how far they move the current record, the target of a form button,
// the menu's shown sub-menus, spacers and pages, a menu link's key value,
// and the login password verifiers of the application binding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/exceptions.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/web_frame_bar.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/web_grid.hpp"
#include "web/app/web_menu.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/web_vor_binding.hpp"
#include "web/app/webapp_fixture.hpp"
#include "web/web_manager.hpp"

namespace vor::test {
namespace {

// Exercises grids, frame bars, form buttons and menus by sending requests to a logged-in session
// and then checking the datasets and HTML that result. A test adds the rows and views it needs on
// a connection of its own, commits them, and only then logs in and opens a form. Requests reach an
// item through its web identifier, so the session's dispatcher takes part in each move, filter or
// link. The session is shared fixture state, and forms, datasets and items obtained through it are
// held as plain references and pointers. The tests at the end, on view names, the debug log and
// passwords, use no fixture.
class WebFramesTest : public WebAppFixture {
protected:
    void TearDown() override {
        // The session has to go before the base class tears down. As a member it would otherwise
        // live until the fixture object is destroyed, which is after TearDown.
        Session.reset();
        WebAppFixture::TearDown();
    }
    //! 40 more lines for order 1 (sequence numbers 4...43).
    void AddOrderLines() {
        auto db = Database().Connect();
        auto q = db->Transaction().CreateQry(
            "INSERT INTO OrderLine (Orders, SeqNr, Product, Quantity, Price) VALUES (1, :S, 1, 1, 1)");
        // The paging test counts on the total: these 40 lines and the three already in order 1 put
        // the last record at 43.
        for (int i = 0; i < 40; ++i) {
            q->ParamByName("S").SetAsInteger(4 + i);
            q->Execute();
        }
        db->Transaction().Commit();
    }
    //! The kind of page button in each row of the grid's HTML ("" for none).
    static std::vector<std::string> ScrollButtons(const std::string& aHTML) {
        std::vector<std::string> rows;
        // Without any row end this is npos, the search below then fails at once, and the result is
        // an empty list.
        size_t at = aHTML.find("</tr>"); // after the header
        // A row's end tag does not match "<tr" because of its slash, so a search starting at that
        // end tag finds the next row.
        while ((at = aHTML.find("<tr", at)) != std::string::npos) {
            const size_t end = aHTML.find("</tr>", at);
            const std::string row = aHTML.substr(at, end - at);
            std::string kind;
            // A later name overwrites an earlier one, so a row holding several buttons would
            // report only the last of them in this order.
            for (const char* name : {"scrollfirst", "scrollup", "scrolldown", "scrolllast"})
                if (row.find(std::string("<div class=\"") + name + "\">") != std::string::npos) kind = name;
            // The mark is appended to the kind, so a bottom row with the last button reads
            // "scrolllast/bottom" and one without a button reads "/bottom".
            if (row.find("scrollbar scrollbarbottom") != std::string::npos) kind += "/bottom";
            rows.push_back(kind);
            // For a row that is never closed this is npos: the text up to the end was taken as the
            // row, and the loop stops.
            at = end;
        }
        return rows;
    }
    TcWebDispatchResult Link(TcWebItem& aItem,
                             std::vector<std::pair<std::string, std::string>> aParams = {}) {
        TRequest request(std::move(aParams), false);
        return Session->Dispatch(request.Connection, aItem.WebIdentifier());
    }

    // Null until a test assigns the result of Login(), so Link must not be called before that.
    std::unique_ptr<TcBaseWebSession> Session;
};

TEST_F(WebFramesTest, PageButtonsStandInTheirRowsForEveryPageSize) {
    Session = Login();
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& lines = *form.Handler().DatasetByIdentifier("OrderLine");
    // The grids below are built by hand, but with the columns of the form's own last frame.
    const std::vector<TcColumnInfo*> columns = form.Frames().back()->Handler().GridFieldList();
    // With 12 rows the buttons take rows 1, 2, 11 and 12. With three, the next button would need
    // row 2, which the prior button holds, so it is left out; with two the last button goes as
    // well, and a single row keeps just the first. The order has only three lines here, so the 12
    // expected entries also require the grid to fill its page with empty rows.
    const struct {
        int Rows;
        std::vector<std::string> Expected;
    } cases[] = {
        {12, {"scrollfirst", "scrollup", "", "", "", "", "", "", "", "", "scrolldown", "scrolllast/bottom"}},
        {3, {"scrollfirst", "scrollup", "scrolllast/bottom"}},
        {2, {"scrollfirst", "scrollup"}},
        {1, {"scrollfirst"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rows);
        // Each page size gets a new grid, so no row or button of the size before can turn up in
        // the result.
        TcWebGridDataLink grid(form, form.WebMDS(lines), nullptr);
        grid.InitFieldList(columns, c.Rows);
        std::string html;
        grid.GetHTML(html);
        EXPECT_EQ(ScrollButtons(html), c.Expected) << html;
    }
}

TEST_F(WebFramesTest, PageButtonsMoveAPageLessOneRowAndStopAtTheEnds) {
    // The lines must be there before the form opens and its dataset reads them.
    AddOrderLines(); // 43 lines
    Session = Login();
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& lines = *form.Handler().DatasetByIdentifier("OrderLine");
    TcWebGridDataLink grid(form, form.WebMDS(lines), nullptr);
    grid.InitFieldList(form.Frames().back()->Handler().GridFieldList(), 12);
    std::string html;
    grid.GetHTML(html);
    // made row by row: first, prior, next, last
    std::vector<TctoGridPageScroll*> buttons;
    // The grid's children are of several types, rows as well as buttons, hence the cast to pick
    // them out. It has to follow GetHTML, which makes them.
    for (TcWebItem* child : grid.GridItem()->Children())
        if (auto* button = dynamic_cast<TctoGridPageScroll*>(child)) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 4u);
    // The names rest on the order of the children alone: with 12 rows the buttons stand in rows 1,
    // 2, 11 and 12.
    TctoGridPageScroll *first = buttons[0], *prior = buttons[1], *next = buttons[2], *last = buttons[3];
    EXPECT_EQ(lines.RecNo(), 1);
    EXPECT_FALSE(first->Enabled()) << "at the beginning";
    EXPECT_EQ(Link(*next).Next, &form) << "the grid's screen comes next";
    // A page of 12 moves by 11, so that one row stays in view: 1 + 11 = 12, then 12 + 11 = 23, and
    // back 23 - 11 = 12.
    EXPECT_EQ(lines.RecNo(), 12);
    Link(*next);
    EXPECT_EQ(lines.RecNo(), 23);
    Link(*prior);
    EXPECT_EQ(lines.RecNo(), 12);
    Link(*last);
    EXPECT_EQ(lines.RecNo(), 43);
    EXPECT_FALSE(next->Enabled()) << "at the end";
    // The request goes to the button although it is disabled, so the limit has to hold in the move
    // itself and not just in the page: 43 + 11 would be 54.
    Link(*next);
    EXPECT_EQ(lines.RecNo(), 43) << "the end stops the move";
    Link(*first);
    EXPECT_EQ(lines.RecNo(), 1);
    Link(*prior);
    EXPECT_EQ(lines.RecNo(), 1);
    // a row's link makes it the current record; while editing no row moves it
    grid.GetHTML(html);
    std::vector<TctoGridRow*> rows;
    for (TcWebItem* child : grid.GridItem()->Children())
        if (auto* row = dynamic_cast<TctoGridRow*>(child)) rows.push_back(row);
    // The HTML has been generated twice by now. A count of 12 and not 24 means that the row items
    // of the first pass are no longer among the children.
    ASSERT_EQ(rows.size(), 12u);
    // The page was generated with record 1 current and at its top, so index 5 is record 6.
    Link(*rows[5]);
    EXPECT_EQ(lines.RecNo(), 6);
    lines.Edit();
    Link(*rows[2]);
    EXPECT_EQ(lines.RecNo(), 6) << "a row being edited is left through post or cancel only";
    lines.Cancel();
}

//! The orders in a grid with a frame bar: two sort orders, a field list, a
//! filter of options, and a typed filter on the status.
const char* kBarForm = "Version = 5\n"
                       "Form\n"
                       "  Dataset\n    Identifier = Orders\n"
                       "    SQL = SELECT ID, Customer, OrderDate, Status FROM Orders\n"
                       "    OrderBy = ID\n    FullTableScan = Y\n  End\n"
                       "  Frame\n    Identifier = Bar\n    Dataset = Orders\n    Location = 1\n"
                       "    InitialLayout = G\n    GridFields = ID, STATUS\n"
                       "    FrameBar\n"
                       "      OrderBy = Number = ID\n"
                       "      OrderBy = Newest = ORDERDATE DESC\n"
                       "      GridFields = Dates = ID, ORDERDATE\n"
                       "      FilterField\n        Name = State\n"
                       "        Option = Open, STATUS = 'O'\n        Option = Closed, STATUS <> 'O'\n"
                       "      End\n"
                       "      FilterFields = STATUS\n"
                       "    End\n  End\n"
                       "End\n";

TEST_F(WebFramesTest, TheFrameBarTakesOnlyWhatItsDefinitionsOffer) {
    {
        auto db = Database().Connect();
        auto view = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                                "ViewScript, CodeScript) VALUES (8509, 'FORM', 'BARFORM', "
                                                "'Bar', :S, '')");
        // The script contains quotes, as in STATUS = 'O', and goes in as a parameter so that they
        // need no escaping in the statement.
        view->ParamByName("S").SetAsString(kBarForm);
        view->Execute();
        db->Transaction().Commit();
    }
    Session = Login();
    TcwiForm* opened = nullptr;
    {
        TcVariables none;
        // ShowForm does not return the form. It is left as the lock's result and has to be fetched
        // while the lock is still in scope; the requests further down are dispatched after it has
        // ended.
        TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &Session->RootWebItem());
        Session->Actions().ShowForm("BARFORM", nullptr, {}, &none, nullptr);
        opened = dynamic_cast<TcwiForm*>(Session->LockResultWebItem());
    }
    ASSERT_NE(opened, nullptr);
    TcwiBaseFrame& frame = *opened->Frames().front();
    TcMetadataset& orders = *frame.Handler().MDS();
    ASSERT_TRUE(orders.Active());
    std::string html;
    frame.TGMainHTML(html);
    EXPECT_NE(html.find("<select class=\"edit\" name=\"FrameBar_OrderBy\""), std::string::npos) << html;
    // The option values are positions in the bar's list of OrderBy lines. The dataset starts with
    // OrderBy = ID, the clause of entry 0, which is why "Number" is selected.
    EXPECT_NE(html.find("<option value=\"0\" selected>Number</option><option value=\"1\">Newest</option>"),
              std::string::npos)
        << "the order of the dataset is the one selected";
    EXPECT_NE(html.find("<option value=\"Open\">Open</option>"), std::string::npos) << html;
    // The argument serves only to name the type, so a null pointer will do. The first child of
    // that type is returned as the common base, and a missing one throws instead of giving null.
    const auto item = [&](auto* aKind) {
        using T = std::remove_pointer_t<decltype(aKind)>;
        for (TcWebItem* child : frame.Children())
            if (auto* found = dynamic_cast<T*>(child)) return static_cast<TcWebItem*>(found);
        throw Exception("no such update item");
    };
    TcWebItem* order = item(static_cast<TctoComboUpdateItemFrameBarOrderBy*>(nullptr));
    TcWebItem* filter = item(static_cast<TctoComboUpdateItemFrameBarFilterField*>(nullptr));
    TcWebItem* fields = item(static_cast<TctoComboUpdateItemFrameBarFieldList*>(nullptr));
    // The form token goes along with each value. A refused value also answers with status 200, so
    // refusals are to be looked for in the dataset and in the handler's errors.
    const auto post = [&](TcWebItem& aItem, const std::string& aName, const std::string& aValue) {
        TRequest request({{TcBaseWebSession::kFormTokenField, Session->FormToken()}, {aName, aValue}});
        EXPECT_EQ(Session->Dispatch(request.Connection, aItem.WebIdentifier()).Status, 200);
    };
    const auto keys = [&] {
        std::vector<std::string> found;
        // Reading from the first record makes the result independent of the current one, but it
        // leaves the dataset at its end.
        for (orders.First(); !orders.Eof(); orders.Next())
            found.push_back(orders.KeyValue());
        return found;
    };
    const std::vector<std::string> all = keys();
    ASSERT_EQ(all.size(), 4u);
    post(*order, "FrameBar_OrderBy", "1");
    EXPECT_EQ(orders.BaseOrderBy(), "ORDERDATE DESC");
    // Reversing the ID order gives the expected list only as long as the order dates of the test
    // data rise with the IDs.
    EXPECT_EQ(keys(), std::vector<std::string>(all.rbegin(), all.rend())) << "newest first";
    // what the bar does not define changes nothing: a clause, an index past the end, words
    for (const char* bad : {"ID; DELETE FROM Orders", "2", "-1", "first"}) {
        SCOPED_TRACE(bad);
        post(*order, "FrameBar_OrderBy", bad);
        EXPECT_EQ(orders.BaseOrderBy(), "ORDERDATE DESC");
    }
    // an option is found by its name; any other text is no filter at all
    post(*filter, "FilterField_BAR_0", "Open");
    EXPECT_EQ(keys().size(), 2u) << "the two open orders";
    post(*filter, "FilterField_BAR_0", "Open' OR 1=1 --");
    // The count goes from two back to four: an unknown option lifts the filter that was set and
    // does not leave it standing.
    EXPECT_EQ(keys().size(), 4u);
    EXPECT_EQ(orders.SQL().find("1=1"), std::string::npos) << orders.SQL();
    // a typed value reaches the statement as a parameter only
    // (the typed filter posts, on Enter, to the item its input names)
    const size_t input = html.find("name=\"FilterField_BAR_1\"");
    ASSERT_NE(input, std::string::npos) << html;
    const size_t wi = html.find("?WI=", input);
    // The four characters of "?WI=" are skipped and the 32 after them taken as the identifier. The
    // HTML dates from before the posts, so the item must still be known under it.
    TcWebItem* typed = Session->GetWebItemByWebID(html.substr(wi + 4, 32));
    ASSERT_NE(typed, nullptr);
    post(*typed, "FilterField_BAR_1", "c' OR ''='");
    EXPECT_EQ(keys().size(), 4u) << "a text longer than the status is refused; the rows stay";
    EXPECT_GT(frame.Handler().Errors().Count(), 0);
    // Cleared so that the error expected during the edit further down cannot be this one.
    frame.Handler().ClearErrors();
    post(*typed, "FilterField_BAR_1", "c");
    EXPECT_EQ(keys().size(), 1u) << "the cancelled order";
    EXPECT_NE(orders.SQL().find(":FrameBarFilter_STATUS"), std::string::npos) << orders.SQL();
    post(*typed, "FilterField_BAR_1", "");
    // while a record is edited the bar leaves the dataset alone
    orders.First();
    orders.Edit();
    // Entry 0 would set the clause to ID, so an unchanged clause means that the request was turned
    // down.
    post(*order, "FrameBar_OrderBy", "0");
    EXPECT_EQ(orders.BaseOrderBy(), "ORDERDATE DESC");
    EXPECT_TRUE(orders.InEditMode());
    EXPECT_GT(frame.Handler().Errors().Count(), 0);
    orders.Cancel();
    frame.Handler().ClearErrors();
    // a field list switches the grid's columns
    post(*fields, "FrameBar_FieldLists", "1");
    ASSERT_EQ(frame.Handler().GridFieldList().size(), 2u);
    // The bar's only list answers to 1, not 0. The frame's own list, ID and STATUS, also has two
    // columns, so it is the name of the second that tells them apart.
    EXPECT_EQ(frame.Handler().GridFieldList()[1]->Fieldname, "ORDERDATE");
}

TEST_F(WebFramesTest, AFormButtonTargetsThePageOfTheScreenItWasOpenedFrom) {
    Session = Login();
    TcwiForm& first = OpenOrderForm(*Session);
    auto closeOf = [](TcwiForm& aForm) {
        for (TcWebItem* child : aForm.Children())
            if (auto* button = dynamic_cast<TcwiFormCloseButton*>(child)) return button;
        throw Exception("no close button");
    };
    std::string html;
    closeOf(first)->GetHTML(html);
    EXPECT_NE(html.find("onclick=\"document.location.href='webvorhandler.dat?WI=" +
                        closeOf(first)->WebIdentifier() + "'; return false;\""),
              std::string::npos)
        << html;
    TcwiForm* second = nullptr;
    {
        // The last argument is the first form and not the root item, which makes that form the
        // screen the second one is opened from. The second close button then leads to form.html,
        // where the first leads to webvorhandler.dat.
        TcWebSessionLock lock(*Session, nullptr, &Session->RootWebItem(), &first);
        TcVariables variables;
        variables.AddOrUpdate("KeyValue", "2");
        Session->Actions().ShowForm("ORDERFORM", nullptr, {}, &variables, nullptr);
        second = dynamic_cast<TcwiForm*>(Session->LockResultWebItem());
    }
    ASSERT_NE(second, nullptr);
    // Emptied so that the text of the first button cannot satisfy the search for the second.
    html.clear();
    closeOf(*second)->GetHTML(html);
    EXPECT_NE(html.find("document.location.href='form.html?WI=" + closeOf(*second)->WebIdentifier() + "'"),
              std::string::npos)
        << html;
    // while the form is being edited (no dataset posts itself) the button is disabled
    second->Handler().DatasetByIdentifier("Orders")->Edit();
    html.clear();
    closeOf(*second)->GetHTML(html);
    // The tag closes right after the value, so a disabled button must carry no onclick at all.
    EXPECT_NE(html.find("<input type=\"button\" disabled=\"disabled\" class=\"button\" value=\"Close\">"),
              std::string::npos)
        << html;
}

// Adds a stored menu view and a restricted wizard to the session fixture. All of it is committed
// before the login, and the menu item is created last because it needs the session.
class WebMenuTest : public WebFramesTest {
protected:
    void SetUp() override {
        WebFramesTest::SetUp();
        auto db = Database().Connect();
        auto view = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                                "ViewScript, CodeScript) VALUES (8599, 'MENU', 'ORDERAPP', "
                                                "'Order &application', :S, '')");
        // File holds an action only in its nested menu, Work has doubled separators at the start
        // and in the middle and one at the end, and Views mixes a visible action with a restricted
        // one.
        view->ParamByName("S").SetAsString("Version = 5\n"
                                           "Menu\n"
                                           "  Menu\n"
                                           "    Caption = File\n"
                                           "    Menu\n"
                                           "      Caption = Inner\n"
                                           "      Action = form, ORDERFORM, Nested orders\n"
                                           "    End\n"
                                           "  End\n"
                                           "  Menu\n"
                                           "    Caption = &Work\n"
                                           "    Action = separator\n"
                                           "    Action = separator\n"
                                           "    Action = form, ORDERFORM, &Orders\n"
                                           "    Action = separator\n"
                                           "    Action = separator\n"
                                           "    Action = form_modal, TABSFORM, Tabs\n"
                                           "    Action = separator\n"
                                           "  End\n"
                                           "  Menu\n"
                                           "    Caption = Views\n"
                                           "    Action = form, TABSFORM, Tabbed form\n"
                                           "    Action = wizard, NEWORDER, New order\n"
                                           "  End\n"
                                           "End\n");
        view->Execute();
        // the permission of a view decides whether its action shows
        db->ExecSQL("INSERT INTO Orv$Permission (ID, Identifier) VALUES (8701, 'SECRET_VIEWS')");
        // The permission is created but granted to nobody here, which is what hides the wizard.
        db->ExecSQL("UPDATE Orv$View SET Orv$Permission = 8701 WHERE Identifier = 'NEWORDER'");
        db->Transaction().Commit();
        Session = Login();
        Menu = NewWebItem<TcwiMenu>(nullptr, &Session->RootWebItem(), *Session);
        Session->SetMenuWebItem(Menu);
    }
    // Finds a link by its caption without the ampersand: "&Orders" in the script is "Orders" here.
    // The name hides the base class's Link, so a test that wants to send a request has to write
    // WebFramesTest::Link.
    TcwiActionMenu& Link(const std::string& aCaption) {
        for (TcWebItem* child : Menu->Children())
            if (auto* action = dynamic_cast<TcwiActionMenu*>(child); action && action->Caption() == aCaption)
                return *action;
        throw Exception("no link " + aCaption);
    }

    // Set in SetUp after the login; this fixture never deletes it, and it must not be used once
    // the session is gone.
    TcwiMenu* Menu = nullptr;
};

TEST_F(WebMenuTest, OnlySubMenusWithActionsOfTheirOwnShowAndSeparatorsGiveOneSpacer) {
    // the wizard needs a permission the user lacks: not shown
    std::string html;
    Menu->GenerateContent(nullptr, "Menu", html);
    // Identifiers differ between sessions, so they are replaced by numbers before the comparison.
    const std::string masked = MaskIdentifiers(html);
    // Each pair of separators gives one spacer, and the one at the end of Work gives none. File is
    // missing along with its inner menu, since it has no action directly below it.
    EXPECT_EQ(masked, "          <ul>\n"
                      "            <li>Work\n"
                      "              <ul>\n"
                      "                <li>&nbsp;</li>\n"
                      "                <li><a href=\"form.html?WI=#1\">Orders</a></li>\n"
                      "                <li>&nbsp;</li>\n"
                      "                <li><a href=\"form_modal.html?WI=#2\">Tabs</a></li>\n"
                      "              </ul>\n"
                      "            </li>\n"
                      "            <li>Views\n"
                      "              <ul>\n"
                      "                <li><a href=\"form.html?WI=#3\">Tabbed form</a></li>\n"
                      "              </ul>\n"
                      "            </li>\n"
                      "          </ul>\n");
    std::string title;
    Menu->GenerateContent(nullptr, "Title", title);
    // The title comes from the Name of the view, 'Order &application', and loses its ampersand as
    // the captions do.
    EXPECT_EQ(title, "Order application");
    EXPECT_EQ(Menu->GetURL(), "main.html?WI=" + Menu->WebIdentifier());
}

TEST_F(WebMenuTest, AMenuLinkOpensItsFormWithTheKeyValueGiven) {
    const TcWebDispatchResult result = WebFramesTest::Link(Link("Orders"), {{"KeyValue", "2"}});
    ASSERT_EQ(result.Status, 200);
    auto* form = dynamic_cast<TcwiForm*>(result.Next);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Handler().DatasetByIdentifier("Orders")->KeyValue(), "2");
    EXPECT_EQ(form->SpawnedFrom(), &Link("Orders"));
}

TEST(WebMenuNames, AViewNameLosesItsBracketedAndPercentDelimitedParts) {
    // Brackets may nest and are removed up to the matching one. Only the ends are trimmed: " Order
    // [a [b]] list %x%" keeps both spaces around the removed part and becomes "Order  list".
    const std::pair<const char*, const char*> cases[] = {
        {"Orders [web]", "Orders"},
        {"%draft% Customers", "Customers"},
        {" Order [a [b]] list %x%", "Order  list"},
        {"Plain", "Plain"},
        {"[all of it]", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(CleanViewNameForMenu(name), expected) << name;
}

TEST(WebDebugLog, AnApplicationSessionsLinesReachTheNotificationLogOfItsConnection) {
    TcWebManager manager(nullptr, false);
    std::vector<std::string> lines;
    manager.OnLog = [&](TWebLog aLog, const std::string& aLine) {
        if (aLog == TWebLog::wlNotification) lines.push_back(aLine);
    };
    TcWebConnection connection(&manager, nullptr);
    TcWebDebugLogWriter writer(&connection);
    // With level 2 a line of level 1 is written and one of level 3 is dropped.
    writer.SetLevel(2);
    writer.Write("posted order 7", 1);
    writer.Write("too detailed", 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("posted order 7"), std::string::npos) << lines[0];
}

TEST(WebLoginPasswords, OnlyTheUsersOwnPasswordMatchesItsVerifier) {
    // The process number keeps test runs going on at the same time from sharing a file.
    const std::string file =
        std::filesystem::temp_directory_path() / ("vor-login-passwords-" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, so the lines are written out before the checks read
        // the file.
        std::ofstream out(file);
        // Stands first on purpose of the checks below: an unreadable line has to be passed over,
        // not end the search for DEMO.
        out << "garbled line\n";
        out << MakeLoginPasswordVerifier("demo", "right one") << "\n";
        out << MakeLoginPasswordVerifier("OTHER", "second") << "\n";
        out << "WEAK:1:00:00\n";
    }
    EXPECT_TRUE(CheckLoginPassword(file, "DEMO", "right one"));
    EXPECT_TRUE(CheckLoginPassword(file, "demo", "right one")) << "user names in any case";
    EXPECT_FALSE(CheckLoginPassword(file, "DEMO", "Right one"));
    EXPECT_FALSE(CheckLoginPassword(file, "DEMO", "second")) << "another user's password";
    EXPECT_FALSE(CheckLoginPassword(file, "NOBODY", "right one"));
    EXPECT_FALSE(CheckLoginPassword(file, "WEAK", "")) << "a verifier of too few rounds counts for nothing";
    // A file that does not exist is a failed check, not an exception.
    EXPECT_FALSE(CheckLoginPassword(file + ".missing", "DEMO", "right one"));
    std::filesystem::remove(file);
}

} // namespace
} // namespace vor::test
