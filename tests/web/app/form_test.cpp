// Generated forms as web screens on a real embedded database: the page of
// a master with its detail grid, posted values flowing into the fields,
// refused values as field errors with nothing written, the refusals of
// posts that name a foreign item or lack the form token, and escaping of
// outside text in every control kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/exceptions.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/webapp_fixture.hpp"

namespace vor::test {
namespace {

// Gives each test a logged-in session and three ways in: Post sends what a browser would, Orders
// reads the row held by the form, and Committed reads the database. Comparing the last two shows
// whether a value has only reached the form or has been written.
class WebFormTest : public WebAppFixture {
protected:
    void SetUp() override {
        WebAppFixture::SetUp();
        Session = Login();
    }
    void TearDown() override {
        // The session is released before the fixture takes down the database it works on.
        Session.reset();
        WebAppFixture::TearDown();
    }
    static TcMetadataset& Orders(TcwiForm& aForm) { return *aForm.Handler().DatasetByIdentifier("Orders"); }
    // Looks among the form's direct children and passes over the cancel button, which has the same
    // type.
    static TcwiFormCloseButton& CloseButton(TcwiForm& aForm) {
        for (TcWebItem* child : aForm.Children())
            if (auto* button = dynamic_cast<TcwiFormCloseButton*>(child); button && !button->IsCancel())
                return *button;
        throw Exception("no such button");
    }
    //! A post of the fields to the form, with the token unless told otherwise.
    TcWebDispatchResult Post(TcwiForm& aForm, std::vector<std::pair<std::string, std::string>> aFields,
                             bool aWithToken = true) {
        // The token is that of Session, so this helper suits only forms opened in that session.
        // Posts to another one are built by hand.
        if (aWithToken) aFields.emplace_back(TcBaseWebSession::kFormTokenField, Session->FormToken());
        TRequest request(aFields);
        return Session->Dispatch(request.Connection, aForm.WebIdentifier());
    }
    std::string Committed(const std::string& aSQL) {
        const auto rows = Rows(aSQL);
        return rows.empty() ? "<none>" : rows.front();
    }

    std::unique_ptr<TcBaseWebSession> Session;
};

// Compares the title and the form's content, first as shown and then in edit mode, with a stored
// page, so an unintended change anywhere in the markup is noticed.
TEST_F(WebFormTest, AFormRendersAsItsGoldenPage) {
    TcwiForm& form = OpenOrderForm(*Session);
    EXPECT_EQ(form.GetURL(), "form.html?WI=" + form.WebIdentifier());
    std::string page;
    form.GenerateContent(nullptr, "Title", page);
    page += "\n";
    page += Content(form); // as shown
    Orders(form).Edit();
    page += Content(form); // in edit mode
    // The web identifiers differ from run to run, so they are masked before the page is stored or
    // compared.
    const std::string masked = MaskIdentifiers(page);
    const std::string goldenPath = std::string(VOR_WEBAPP_GOLDEN_DIR) + "/order_form.html";
    // With VOR_UPDATE_GOLDEN set, the page is written instead of compared. The test is then
    // skipped, not passed, because nothing was checked.
    if (std::getenv("VOR_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath, std::ios::binary) << masked;
        GTEST_SKIP() << "golden page written";
    }
    // Read as binary, just as it is written, so line breaks are compared byte for byte on each
    // platform.
    std::ifstream golden(goldenPath, std::ios::binary);
    ASSERT_TRUE(golden) << "no golden page " << goldenPath;
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(masked, expected.str());
}

TEST_F(WebFormTest, PostedTextReachesTheFieldsAndCloseCommitsIt) {
    TcwiForm& form = OpenOrderForm(*Session);
    Orders(form).Edit();
    // This post names no button, so the values go into the row being edited and the form stays
    // open.
    ASSERT_EQ(Post(form, {{"CUSTOMER", "3"}, {"REMARK", "Ring twice\r\nthen wait"}, {"STATUS", "S"}}).Status,
              200);
    EXPECT_EQ(Orders(form).FieldByName("CUSTOMER").AsString(), "3");
    EXPECT_EQ(Orders(form).FieldByName("REMARK").AsString(), "Ring twice\r\nthen wait");
    EXPECT_EQ(Committed("SELECT Remark FROM Orders WHERE ID = 1"), "<null>")
        << "nothing is written before close";
    // The close carries no field values. What gets written is what the earlier post left in the
    // row. The form must not be used after this.
    const TcWebDispatchResult closed = Post(form, {{CloseButton(form).WebIdentifier(), "Close"}});
    EXPECT_EQ(closed.Status, 200);
    EXPECT_EQ(Committed("SELECT Customer, Status, Remark FROM Orders WHERE ID = 1"),
              "3|S|Ring twice\r\nthen wait");
}

TEST_F(WebFormTest, RefusedValuesComeBackAsFieldErrorsAndNothingIsPosted) {
    TcwiForm& form = OpenOrderForm(*Session);
    Orders(form).Edit();
    // The same button id serves both posts, since the form survives the first one.
    const std::string close = CloseButton(form).WebIdentifier();
    // a required field left empty, "abc" in a number, an overlong status, and a good remark
    const TcWebDispatchResult result = Post(
        form,
        {{"ORDERDATE", ""}, {"CUSTOMER", "abc"}, {"STATUS", "XY"}, {"REMARK", "kept?"}, {close, "Close"}});
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Next, &form) << "the form stays";
    EXPECT_EQ(Session->GetWebItemByWebID(form.WebIdentifier()), &form);
    // The row still holds the old customer. The good remark was held back as well: one refused
    // value keeps the whole post out of the row.
    EXPECT_EQ(Orders(form).FieldByName("CUSTOMER").AsString(), "1");
    EXPECT_EQ(Orders(form).FieldByName("REMARK").IsNull(), true) << "no field of the row changes";
    EXPECT_EQ(Committed("SELECT Customer, OrderDate, Status, Remark FROM Orders WHERE ID = 1"),
              "1|05-01-2026|S|<null>");
    // The errors are kept with the form and appear at the next rendering, in which each refused
    // text is escaped.
    const std::string html = Content(form);
    EXPECT_NE(html.find("<li>A value has to be entered for field Order date.</li>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("<li>&#34;abc&#34; is not a valid number for field Customer.</li>"),
              std::string::npos);
    EXPECT_NE(html.find("<li>The value for field Status is longer than 1 characters.</li>"),
              std::string::npos);
    EXPECT_NE(html.find("class=\"edit error datatype_INT\""), std::string::npos);
    EXPECT_NE(html.find("class=\"edit error datatype_DAT\""), std::string::npos);
    // ORDERDATE came first in the post, yet CUSTOMER gets the focus, so the order of the post does
    // not decide which field counts as first.
    std::string body;
    form.GenerateContent(nullptr, "BodyTag", body);
    EXPECT_EQ(body, "onload=\"document.forms.form.CUSTOMER.focus();\"")
        << "the first refused field has the focus";
    // mended, the same post goes through
    const std::string id = form.WebIdentifier();
    // ORDERDATE is left out this time and the close succeeds, so the earlier refusal of that field
    // does not hold the form back.
    ASSERT_EQ(Post(form, {{"CUSTOMER", "2"}, {"STATUS", "C"}, {"REMARK", "kept"}, {close, "Close"}}).Status,
              200);
    EXPECT_EQ(Session->GetWebItemByWebID(id), nullptr) << "closed and freed";
    EXPECT_EQ(Committed("SELECT Customer, Status, Remark FROM Orders WHERE ID = 1"), "2|C|kept");
}

TEST_F(WebFormTest, OnlyALaterRequestOfThePageReadsTheDataAgain) {
    TcwiForm& form = OpenOrderForm(*Session);
    // A plain request without post, as when the page is loaded or reloaded.
    auto show = [&] {
        TRequest request({}, false);
        return Session->Dispatch(request.Connection, form.WebIdentifier());
    };
    // The change is made on a separate connection and committed, so the form can learn of it only
    // by reading again.
    auto db = Database().Connect();
    db->ExecSQL("UPDATE Orders SET Status = 'C' WHERE ID = 1");
    db->Transaction().Commit();
    // Had the data been read again here, the status would already be C. The form was filled when
    // it was opened, so its first showing uses that data.
    EXPECT_EQ(show().Next, &form);
    EXPECT_EQ(Orders(form).FieldByName("STATUS").AsString(), "S")
        << "the first request shows the form as made";
    EXPECT_EQ(show().Next, &form);
    EXPECT_EQ(Orders(form).FieldByName("STATUS").AsString(), "C");
}

// A refusal of the database is no user error: it travels on to the page
// engine's error page and the log, and the form stays as it was.
TEST_F(WebFormTest, AWriteTheDatabaseRefusesTravelsOnAndKeepsTheForm) {
    TcwiForm& form = OpenOrderForm(*Session);
    Orders(form).Edit();
    const std::string id = form.WebIdentifier();
    // the status fits the column but not the table's check
    EXPECT_ANY_THROW(Post(form, {{"STATUS", "X"}, {CloseButton(form).WebIdentifier(), "Close"}}));
    // The exception left Dispatch, but the form must still be found under its id. Otherwise the
    // user would lose the edit along with the error.
    ASSERT_EQ(Session->GetWebItemByWebID(id), &form);
    ASSERT_FALSE(Session->ErrorLog().empty());
    // Searching backwards from position 0 finds the text only at the very start, so this checks
    // how the entry begins.
    EXPECT_EQ(Session->ErrorLog().back().rfind("Exception: ", 0), 0u);
    EXPECT_EQ(Committed("SELECT Status FROM Orders WHERE ID = 1"), "S");
    // the user mends the value and closes
    ASSERT_EQ(Post(form, {{"STATUS", "C"}, {CloseButton(form).WebIdentifier(), "Close"}}).Status, 200);
    // The second close works on the same form and the same edit, so the refused write left neither
    // of them unusable.
    EXPECT_EQ(Session->GetWebItemByWebID(id), nullptr);
    EXPECT_EQ(Committed("SELECT Status FROM Orders WHERE ID = 1"), "C");
}

// Runs once with an error meant for the user, whose text is shown, and once with an internal one,
// of which the page says only "Internal error". In both cases the failure comes after the data was
// committed, so the form can no longer be taken back, only left.
TEST_F(WebFormTest, AFormWhoseCloseFailsToFinishSaysWhyAndItsNextCloseLeaves) {
    // The remarks differ, so the row written by the first case cannot satisfy the check of the
    // second.
    const struct {
        bool User;
        const char* Remark;
        std::string Shown;
    } cases[] = {{true, "Kept", "<li>The order book is closed.</li>"},
                 {false, "Kept too", "<li>Internal error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Remark);
        TcwiForm& form = OpenOrderForm(*Session);
        const std::string id = form.WebIdentifier();
        // The rule holds its own copy of the shared pointer, so the counter stays valid for as
        // long as either side needs it.
        auto finishing = std::make_shared<int>(0); // the rule may outlive the test body
        // the last step of the close refuses, as a rule of the form's script may
        dynamic_cast<TcFormRules&>(form.Handler().Rules())
            .Add(frOnFinalize, rpNormal, [finishing, user = c.User](TcRules&) {
                // Counted before anything is raised, so a failed attempt counts as well.
                ++*finishing;
                if (user) RaiseUserError("The order book is closed.");
                // Reached only when User is false, since RaiseUserError leaves by an exception.
                RaiseDeveloperError("The order book is missing.");
            });
        Orders(form).Edit();
        ASSERT_EQ(Post(form, {{"REMARK", c.Remark}, {CloseButton(form).WebIdentifier(), "Close"}}).Next,
                  &form);
        ASSERT_EQ(Session->GetWebItemByWebID(id), &form) << "the form stays to say why";
        EXPECT_NE(Content(form).find(c.Shown), std::string::npos) << Content(form);
        EXPECT_EQ(Committed("SELECT Remark FROM Orders WHERE ID = 1"), c.Remark)
            << "what the close wrote stays written";
        // The rule is still in place and would raise again if it ran. The close succeeds because
        // the finish is not repeated, which the counter confirms below.
        const TcWebDispatchResult left = Post(form, {{CloseButton(form).WebIdentifier(), "Close"}});
        EXPECT_EQ(left.Status, 200);
        EXPECT_NE(left.Next, &form);
        EXPECT_EQ(Session->GetWebItemByWebID(id), nullptr) << "the next close leaves the ended form";
        EXPECT_EQ(*finishing, 1) << "the failed finish is not tried again behind the user's back";
    }
}

TEST_F(WebFormTest, AGridRowBeingEditedIsWrittenWithoutLeavingIt) {
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& lines = *form.Handler().DatasetByIdentifier("OrderLine");
    ASSERT_TRUE(lines.LocateKey("2"));
    lines.Edit();
    lines.FieldByName("QUANTITY").SetAsString("7");
    const std::string html = Content(form);
    EXPECT_NE(
        html.find("<td class=\"cell editcell\"><input type=\"text\" class=\"edit required datatype_INT\" "
                  "style=\"width: 5.4em;\" name=\"QUANTITY\" value=\"7\"></td>"),
        std::string::npos)
        << "the row being edited shows its controls\n"
        << html;
    // A click on another row would load a new page and drop what was typed, so the rows carry no
    // link while one of them is being edited.
    EXPECT_EQ(html.find("onclick=\"document.location.href='?WI="), std::string::npos)
        << "no row of a grid being edited can be clicked";
    EXPECT_TRUE(lines.InEditMode());
    EXPECT_EQ(lines.KeyValue(), "2");
    EXPECT_EQ(Committed("SELECT Quantity FROM OrderLine WHERE ID = 2"), "100");
}

TEST_F(WebFormTest, ListedErrorsStopAPostUntilACancelEmptiesThem) {
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& orders = Orders(form);
    orders.Edit();
    // The refused text is not put into the row; it leaves exactly one entry in the error list.
    Post(form, {{"CUSTOMER", "abc"}});
    ASSERT_EQ(form.WebMDS(orders).Errors().size(), 1u);
    // The row itself is still valid, as the old customer is in it. Only the listed error stops the
    // post, so the user's wrong input cannot be passed over.
    EXPECT_THROW(orders.Post(), EInternal) << "a script's post is refused too";
    EXPECT_EQ(Committed("SELECT Customer FROM Orders WHERE ID = 1"), "1");
    // Cancel gives up the input that the errors were about, so the list must go with it and the
    // page shows no error block.
    orders.Cancel();
    EXPECT_TRUE(form.WebMDS(orders).Errors().empty());
    EXPECT_EQ(Content(form).find("<div class=\"errors\">"), std::string::npos);
}

TEST_F(WebFormTest, AnEmptiedRequiredFieldIsRefusedAtClose) {
    TcwiForm& form = OpenOrderForm(*Session);
    Orders(form).Edit();
    // Emptied in the row itself and not by posted text, so the check of the incoming values never
    // sees it. The close has to look at the required fields again.
    Orders(form).FieldByName("CUSTOMER").Clear(); // as a script might
    Post(form, {{CloseButton(form).WebIdentifier(), "Close"}});
    EXPECT_EQ(Session->GetWebItemByWebID(form.WebIdentifier()), &form);
    EXPECT_NE(Content(form).find("A value has to be entered for field Customer."), std::string::npos);
    EXPECT_EQ(Committed("SELECT Customer FROM Orders WHERE ID = 1"), "1");
}

// Each case tries to set the customer to 4 and to close the form. Afterwards neither session's row
// may have changed, and the form must still be open.
TEST_F(WebFormTest, PostsNamingAForeignItemOrWithoutTheTokenChangeNothing) {
    auto other = Login();
    TcwiForm& form = OpenOrderForm(*Session);
    TcwiForm& otherForm = OpenOrderForm(*other);
    Orders(form).Edit();
    Orders(otherForm).Edit();
    // Belongs to the form of Session. It serves as a posted field in each case and as the
    // addressed item in the last one.
    const std::string close = CloseButton(form).WebIdentifier();
    struct TCase {
        const char* Name;
        TcBaseWebSession* To;
        std::string Item;
        bool Token;
        bool Post;
        int Status;
    };
    // A form of another session is answered with 404, just like an item that does not exist, so
    // the answer does not tell that it exists elsewhere. The last case gets 200, because the item
    // is found, but the close does not happen while the row is edited.
    const TCase cases[] = {
        {"another session's form", other.get(), form.WebIdentifier(), true, true, 404},
        {"a gone item", Session.get(), std::string(32, 'a'), true, true, 404},
        {"no token", Session.get(), form.WebIdentifier(), false, true, 403},
        // the close link is only written while nothing is being edited
        {"close by a link while editing", Session.get(), close, false, false, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::pair<std::string, std::string>> fields = {{"CUSTOMER", "4"}, {close, "Close"}};
        // The token is the one of the session addressed, so in the first two cases only the item
        // can be the reason for the refusal.
        if (c.Token) fields.emplace_back(TcBaseWebSession::kFormTokenField, c.To->FormToken());
        TRequest request(fields, c.Post);
        EXPECT_EQ(c.To->Dispatch(request.Connection, c.Item).Status, c.Status);
        EXPECT_EQ(Orders(form).FieldByName("CUSTOMER").AsString(), "1");
        EXPECT_EQ(Orders(otherForm).FieldByName("CUSTOMER").AsString(), "1");
        EXPECT_EQ(Session->GetWebItemByWebID(form.WebIdentifier()), &form);
    }
    // a wrong token is no token
    TRequest wrong({{"CUSTOMER", "4"}, {TcBaseWebSession::kFormTokenField, other->FormToken()}});
    // The token is genuine but belongs to the other session, so a token is good only for the
    // session that gave it out.
    EXPECT_EQ(Session->Dispatch(wrong.Connection, form.WebIdentifier()).Status, 403);
    EXPECT_EQ(Committed("SELECT Customer FROM Orders WHERE ID = 1"), "1");
}

// Outside text in every control kind, shown and edited, and in the labels,
// the grid, the title and the error list.
TEST_F(WebFormTest, OutsideTextIsEscapedInEveryControlKind) {
    // Holds each character that matters in HTML text and attributes: angle brackets, the ampersand
    // and both kinds of quotes.
    const std::string evil = "<script>alert(\"x\")</script> & 'y'";
    const std::string escaped = "&lt;script&gt;alert(&#34;x&#34;)&lt;/script&gt; &amp; &#39;y&#39;";
    {
        auto db = Database().Connect();
        auto q = db->Transaction().CreateQry("UPDATE Orders SET Remark = :R WHERE ID = 1");
        q->ParamByName("R").SetAsString(evil);
        q->Execute();
        // The changed names show up as the label in the form and as the heading in the grid, which
        // are written by different controls.
        auto c = db->Transaction().CreateQry("UPDATE Orv$Column SET Name = :N WHERE ID IN (8019, 8053)");
        c->ParamByName("N").SetAsString("St<a>tus \"&\"");
        c->Execute();
        db->Transaction().Commit();
    }
    Session = Login(); // the changed names reach the cache
    TcwiForm& form = OpenOrderForm(*Session);
    TcMetadataset& orders = Orders(form);
    struct TCase {
        const char* Kind;
        bool Edit;
        std::string Expected;
    };
    // Each case looks for its own piece of the page. The checks after it, for a raw script or a
    // raw tag, cover the whole page each time.
    const TCase cases[] = {
        {"memo shown", false,
         "<div class=\"field datatype_MEM\" style=\"width: 13.5em; height: 3em; overflow: auto;\">" +
             escaped + "</div>"},
        {"memo edited", true, "name=\"REMARK\">" + escaped + "</textarea>"},
        {"label", false, "St&lt;a&gt;tus &#34;&amp;&#34;:</div>"},
        {"grid heading", false, "<div class=\"label\">St&lt;a&gt;tus &#34;&amp;&#34;:</div>\n"},
        {"title", false, "Orders &amp; more"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Edit mode is entered for one case only and left again at the end of the loop, so the
        // next case sees the row as shown.
        if (c.Edit) orders.Edit();
        std::string html;
        form.GenerateContent(nullptr, "Title", html);
        html += Content(form);
        EXPECT_NE(html.find(c.Expected), std::string::npos) << html;
        EXPECT_EQ(html.find("<script>"), std::string::npos);
        EXPECT_EQ(html.find("<a>"), std::string::npos);
        if (c.Edit) orders.Cancel();
    }
    // a one-line edit and a date edit hold the text as a value attribute
    orders.Edit();
    // A single quote mark fits the one-character status and is enough to end the value attribute
    // if it is not escaped.
    orders.FieldByName("STATUS").SetAsString("\"");
    std::string html = Content(form);
    EXPECT_NE(html.find("name=\"STATUS\" value=\"&#34;\""), std::string::npos) << html;
    // a refused date keeps its text out of the page except escaped in the error
    Post(form, {{"ORDERDATE", evil}});
    html = Content(form);
    // The message puts its own quotes around the refused text, and these are escaped as well,
    // hence the extra &#34; on both sides.
    EXPECT_NE(html.find("<li>&#34;" + escaped + "&#34; is not a valid date for field Order date.</li>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
}

TEST_F(WebFormTest, StyleGuideSizesAreInEm) {
    TcStyleGuideWeb& sg = Session->WebSG();
    // The width does not simply grow with the first argument: 20 gives 9.0, which is 0.45 each,
    // while 5 gives 2.5875, which is 0.5175 each.
    EXPECT_DOUBLE_EQ(sg.EditWidthEm(20, 0, 1.0F), 9.0);
    // Compared with a tolerance, since the result is computed in floating point and need not match
    // the decimal exactly.
    EXPECT_NEAR(sg.EditWidthEm(5, 0, 1.0F), 2.5875, 1e-9);
    EXPECT_NEAR(sg.EditWidthEm(10, 1, 1.0F), 6.3, 1e-9);
    EXPECT_EQ(sg.HTMLCSSText(), "");
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// Two users edit one order; the first one's change is committed before the
// second posts: the second post is refused with a message and keeps its
// edit, so neither change is lost without a word.
TEST_F(WebFormTest, APostOverAChangeOfAnotherUserIsRefusedAndKeepsTheEdit) {
    // A second login gives a session of its own, so each form holds its own copy of the row. Both
    // begin editing while the status is still S.
    auto other = Login();
    TcwiForm& mine = OpenOrderForm(*Session);
    TcwiForm& theirs = OpenOrderForm(*other);
    Orders(mine).Edit();
    Orders(theirs).Edit();
    Orders(theirs).FieldByName("STATUS").SetAsString("C");
    Orders(theirs).Post();
    // Without the commit, the other session would not yet see the change as done.
    theirs.Handler().CT().Commit(true);
    EXPECT_EQ(Committed("SELECT Status FROM Orders WHERE ID = 1"), "C");
    // The two users change different fields. The post is refused all the same, so it is the row
    // that is compared, not the single field.
    Orders(mine).FieldByName("REMARK").SetAsString("mine");
    try {
        Orders(mine).Post();
        // Reached only if the post did not throw. Without this line a post that went through would
        // pass unnoticed.
        ADD_FAILURE() << "the post went through";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(),
                  "This Order was changed by another user since you began editing it. Cancel and "
                  "edit it again.");
    }
    EXPECT_TRUE(Orders(mine).InEditMode()) << "the edit stays";
    EXPECT_EQ(Orders(mine).FieldByName("REMARK").AsString(), "mine");
    // The first user's change stands, and nothing of the refused post was written.
    EXPECT_EQ(Committed("SELECT Status, Remark FROM Orders WHERE ID = 1"), "C|<null>");
    // edited again from the committed row, the post goes through
    Orders(mine).Cancel();
    // Reads the order again, so that the new edit starts from status C.
    mine.GetHandler().RefreshContent();
    Orders(mine).Edit();
    Orders(mine).FieldByName("REMARK").SetAsString("mine");
    Orders(mine).Post();
    mine.Handler().CT().Commit(true);
    // Both changes are now in the row: C from the other user and the remark from this one.
    EXPECT_EQ(Committed("SELECT Status, Remark FROM Orders WHERE ID = 1"), "C|mine");
}

} // namespace
} // namespace vor::test
