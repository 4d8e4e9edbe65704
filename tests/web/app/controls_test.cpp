// The web controls, dialogs and uploads on the order application: combos as
// a select or a data list, a question dialog's buttons and resume, the help
// page's links, the content type a download is sent with, the text fields of
// a multipart form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/dataset/fields.hpp"
#include "platform/handlers/base_handler.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_frame_kinds.hpp"
#include "web/app/web_frames.hpp"
#include "web/app/web_lookup_controls.hpp"
#include "web/app/web_metadataset.hpp"
#include "web/app/webapp_fixture.hpp"

namespace vor::test {
namespace {

using WebControlsTest = WebAppFixture;

// Compares the whole select first, so the order of attributes and items is fixed, then renders the
// same combo again with another choice. The text "One & only" has to come out as "One &amp; only".
TEST_F(WebControlsTest, AComboWithoutLookupIsASelectWithItsItemsAndTheChosenOneSelected) {
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session);
    TcWebMetaDataset& web = form.WebMDS(*form.Handler().Metadatasets().front());
    TcTableGenerator tg(session->RootWebItem().Spaces());
    auto& combo = tg.Make<TctoBaseCombo>(web, nullptr, nullptr, "edit choice", 0.0, 8.0);
    combo.fIdentifier = "Pick";
    combo.CustomItems().AddItem("1", "One & only", true);
    combo.CustomItems().AddItem("2", "Two", true);
    combo.CustomItems().AddItem("3", "Three", false);
    combo.SelectedKeyValue = "2";
    std::string html;
    combo.GetHTML(html);
    EXPECT_EQ(html, "<select class=\"edit choice\" name=\"Pick\" style=\"width: 9.2em;\">"
                    "<option value=\"1\">One &amp; only</option><option value=\"2\" selected>Two</option>"
                    "</select>")
        << "a disabled item is offered only as the current value";
    // Item 3 is disabled and was missing from the markup above, while key 2 was chosen. Chosen
    // itself, it must be written, or showing the form would silently lose the stored value. The
    // empty option appears only because of RequireNullValueOption.
    combo.RequireNullValueOption = true;
    combo.SelectedKeyValue = "3";
    // Emptied so that the finds below can only match the second rendering.
    html.clear();
    combo.GetHTML(html);
    EXPECT_NE(html.find("<option value=\"\"></option>"), std::string::npos);
    EXPECT_NE(html.find("<option value=\"3\" selected>Three</option>"), std::string::npos);
    // The key "2" comes back as it is, not turned into the item's text "Two".
    EXPECT_EQ(combo.ConvertValueToFieldValue("2"), "2") << "a closed list posts its key";
}

// Shows a dialog, reads its markup, then posts to it twice: once without the token, which must
// leave it waiting, and once with it, which must run the resume exactly once.
TEST_F(WebControlsTest, ADialogsButtonsCallTheResumeWithTheirIndexAndTheDialogGoes) {
    auto session = Login();
    std::vector<int> answers;
    TcwiDialog* dialog = nullptr;
    {
        TcWebSessionLock lock(*session, nullptr, &session->RootWebItem(), &session->RootWebItem());
        // The call returns -1 at once and does not wait for an answer. The answer arrives later
        // through the lambda, which runs inside a Dispatch and writes to answers by reference.
        EXPECT_EQ(session->ShowDialogWithResume("Title <b>", "Really?", {"&Yes", "No", "Later"},
                                                [&](int aButton) { answers.push_back(aButton); }),
                  -1);
        // The new dialog is handed over as the session's lock result, so it is fetched before the
        // block ends the lock.
        dialog = dynamic_cast<TcwiDialog*>(session->LockResultWebItem());
    }
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Buttons().size(), 3u);
    std::string title;
    dialog->GenerateContent(nullptr, "Title", title);
    EXPECT_EQ(title, "Title &lt;b&gt;");
    const std::string content = Content(*dialog);
    // The caption "&Yes" is split: the ampersand marks the letter after it as the access key and
    // is itself left out of the button's value.
    EXPECT_NE(content.find("value=\"Yes\" accesskey=\"Y\""), std::string::npos) << content;
    // Both ids are copied now because the accepted post frees the dialog. After that Dispatch the
    // dialog pointer must not be used, and only the copied id can show that the item is gone.
    const std::string id = dialog->WebIdentifier();
    const std::string third = dialog->Buttons()[2]->WebIdentifier();
    // a post without the form token changes nothing
    TRequest forged({{third, "Later"}});
    EXPECT_EQ(session->Dispatch(forged.Connection, id).Status, 403);
    // The refusal comes before the button is handled. The dialog also survives it, since the next
    // post to the same id is answered with 200.
    EXPECT_TRUE(answers.empty());
    TRequest press({{TcBaseWebSession::kFormTokenField, session->FormToken()}, {third, "Later"}});
    EXPECT_EQ(session->Dispatch(press.Connection, id).Status, 200);
    // The index counts from zero in the order the captions were given, so "Later", the third,
    // answers 2. Comparing the whole vector also rules out a second call.
    EXPECT_EQ(answers, std::vector<int>{2});
    EXPECT_EQ(session->GetWebItemByWebID(id), nullptr) << "the dialog is freed after the request";
}

TEST_F(WebControlsTest, HelpLinksComeBackToTheHelpPageWithTheirParameters) {
    // The item id goes in right after the question mark, and what followed it stays as written, so
    // the plain ampersand before index is not escaped again. The upper-case HREF is recognised too
    // and comes out in lower case, while the tag's own A keeps its case.
    EXPECT_EQ(LinksToPage("<a href=\"?type=FRAME&index=1\">x</a> <A HREF=\"?type=back\">", "abc"),
              "<a href=\"?WI=abc&amp;type=FRAME&index=1\">x</a> <A href=\"?WI=abc&amp;type=back\">");
    // Only a link that begins with the question mark leads back to the page. This one has a file
    // name before it, so it stays untouched although it has parameters.
    EXPECT_EQ(LinksToPage("<a href=\"other.html?x=1\">", "abc"), "<a href=\"other.html?x=1\">");
}

// HTML, SVG and script files can run code in the browser under the application's own origin, so
// they get the neutral type application/octet-stream. SVG is refused here although it is a
// picture. An unknown or missing extension falls to the same side, and "photo.PNG" shows that the
// case of the extension does not matter.
TEST_F(WebControlsTest, ADownloadGoesInlineOnlyForPicturesPlainTextAndPdf) {
    const struct {
        const char* Name;
        const char* Type;
        bool Inline;
    } cases[] = {
        {"photo.PNG", "image/png", true},
        {"scan.jpg", "image/jpeg", true},
        {"notes.txt", "text/plain", true},
        {"report.pdf", "application/pdf", true},
        {"page.html", "application/octet-stream", false},
        {"drawing.svg", "application/octet-stream", false},
        {"code.js", "application/octet-stream", false},
        {"data.bin", "application/octet-stream", false},
        {"no-extension", "application/octet-stream", false},
    };
    for (const auto& c : cases) {
        // Starts as true for each row, so a false result must have been set by the call and cannot
        // be left over.
        bool inlineType = true;
        EXPECT_EQ(SafeDownloadContentType(c.Name, inlineType), c.Type) << c.Name;
        EXPECT_EQ(inlineType, c.Inline) << c.Name;
    }
}

// The file part comes first and holds the boundary text in the middle of a line, so a parser that
// merely searches for "--XyZ" would cut the file short and misread the fields after it.
TEST_F(WebControlsTest, AMultipartFormGivesItsTextFieldsButNotItsFile) {
    TcWebConnection connection(nullptr, nullptr);
    connection.fFormSubmitted = true;
    // The boundary is given nowhere but in the body itself. The line break just before a boundary
    // line belongs to the boundary, so "0123" comes out without one, while the break inside "two"
    // and "lines" is part of the value.
    connection.fPostBody = "--XyZ\r\n"
                           "Content-Disposition: form-data; name=\"blob\"; filename=\"a.txt\"\r\n"
                           "Content-Type: text/plain\r\n\r\n"
                           "line one\r\nnot a --XyZ boundary\r\n"
                           "\r\n--XyZ\r\n"
                           "Content-Disposition: form-data; name=\"FT\"\r\n\r\n"
                           "0123\r\n"
                           "--XyZ\r\n"
                           "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
                           "two\r\nlines\r\n"
                           "--XyZ--\r\n";
    connection.DecodeMultipartFields();
    EXPECT_EQ(ParamText(connection.fParams, "FT"), "0123");
    EXPECT_EQ(ParamText(connection.fParams, "note"), "two\r\nlines");
    // The file is kept out of the parameters and is fetched by its field name with
    // SaveStreamFromRequest, which also gives the file name.
    EXPECT_FALSE(connection.fParams.HasVariable("blob"));
    TMemoryStream file;
    std::string name;
    connection.SaveStreamFromRequest("blob", file, name);
    EXPECT_EQ(name, "a.txt");
    // The file is 32 bytes: 8 + 2 for the first line and 20 + 2 for the second. Its own last line
    // break stays, and only the extra one before the boundary is dropped.
    EXPECT_EQ(file.Size(), static_cast<int64_t>(std::string("line one\r\nnot a --XyZ boundary\r\n").size()));
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// In the first Option line, Express and Y make up the box's id EXPRESS_Y, "E&xpress" is the
// caption with its access key, and Fast is the description. Gift has no last part, which gives the
// case without description.
constexpr const char* kKindsForm =
    "Version = 5\n"
    "Form\n"
    "  Dataset\n    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, OrderDate, Status, Remark FROM Orders\n"
    "    OrderBy = ID\n  End\n"
    "  Frame\n    Identifier = Note\n    Type = MEMO\n    Dataset = Orders\n"
    "    Location = 1\n    Fields = REMARK\n  End\n"
    "  Frame\n    Identifier = Info\n    Type = TEXT\n    Location = 1\n  End\n"
    "  Frame\n    Identifier = Boxes\n    Type = CHOICE\n    Dataset = Orders\n"
    "    Location = 1\n    Option = Express, Y, N, E&xpress, Fast\n"
    "    Option = Gift, G, N, Gift\n  End\n"
    "End\n";

TEST_F(WebControlsTest, MemoTextAndChoiceFramesShowAndTakeTheirPost) {
    {
        auto db = Database().Connect();
        auto view =
            db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                        "ViewScript, CodeScript) VALUES (8510, 'FORM', 'KINDS', 'Kinds', "
                                        ":S, '')");
        view->ParamByName("S").SetAsString(kKindsForm);
        view->Execute();
        // Committed before the login, so that the session can find the view KINDS when the form is
        // opened.
        db->Transaction().Commit();
    }
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session, "1", "KINDS");
    // Guards the indexes below: the frames come in the order of the script, memo, text, choice.
    ASSERT_EQ(form.Frames().size(), 3u);
    std::string memo, text, choice;
    form.Frames()[0]->TGMainHTML(memo);
    EXPECT_NE(memo.find("<div class=\"memoframe\">"), std::string::npos) << memo;
    form.Frames()[1]->TGMainHTML(text);
    EXPECT_NE(text.find("<div class=\"textframedescription\">"), std::string::npos) << text;
    EXPECT_EQ(form.Frames()[1]->FrameStyleAttribute(),
              " style=\"height: 432px; overflow: auto;width: 648px; overflow: auto;\"")
        << "a text frame without a size in a form";
    TcwiBaseFrame& boxes = *form.Frames()[2];
    boxes.TGMainHTML(choice);
    EXPECT_NE(choice.find("<input type=\"checkbox\" id=\"EXPRESS_Y\" name=\"EXPRESS\" accesskey=\"x\">"),
              std::string::npos)
        << choice;
    EXPECT_NE(choice.find("<label for=\"EXPRESS_Y\">E<u>x</u>press</label>"), std::string::npos) << choice;
    EXPECT_NE(choice.find("<div class=\"choicedescription\">Fast</div>"), std::string::npos);
    // The search starts at the Gift box, so that the description of Express, which stands before
    // it, is passed over.
    EXPECT_EQ(choice.find("choicedescription", choice.find("GIFT_G")), std::string::npos)
        << "an option without description writes no description";
    auto& handler = dynamic_cast<TcChoiceFrameHandler&>(boxes.Handler());
    // A browser sends a ticked box and leaves an unticked one out, so Gift is simply missing here.
    // StoreData is called directly, without Dispatch, and therefore needs no form token.
    TRequest ticked(std::vector<std::pair<std::string, std::string>>{{"Express", "on"}});
    boxes.StoreData(&ticked.Connection);
    EXPECT_TRUE(handler.OptionSelected("Express", "Y"));
    EXPECT_FALSE(handler.OptionSelected("Gift", "G"));
    TRequest none;
    boxes.StoreData(&none.Connection);
    EXPECT_FALSE(handler.OptionSelected("Express", "Y")) << "a box not posted clears its option";
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

TEST_F(WebControlsTest, TheMemoDialogTakesItsTextOnlyWithOkWhileTheRowIsEdited) {
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session);
    TcMetadataset& orders = *form.Handler().Metadatasets().front();
    TcColumnInfo* remark = orders.FindColumnByFieldName("REMARK");
    ASSERT_NE(remark, nullptr);
    const std::string before = orders.ColumnField(*remark)->AsString();
    // Makes a new dialog for each press and posts the text along with the button, where 0 is Ok
    // and 1 is Cancel. The text is sent with Cancel too, so it is the button that decides. The
    // ASSERT leaves only this lambda, not the test.
    auto press = [&](int aButton, const std::string& aText) {
        TcwiMemoDialog* dialog = nullptr;
        {
            TcWebSessionLock lock(*session, nullptr, &session->RootWebItem(), &form);
            dialog = NewWebItem<TcwiMemoDialog>(nullptr, &form, &session->RootWebItem(), form.WebMDS(orders),
                                                *remark, *session);
        }
        ASSERT_EQ(dialog->Buttons().size(), 2u);
        TRequest post({{TcBaseWebSession::kFormTokenField, session->FormToken()},
                       {"REMARK", aText},
                       {dialog->Buttons()[static_cast<size_t>(aButton)]->WebIdentifier(), "x"}});
        EXPECT_EQ(session->Dispatch(post.Connection, dialog->WebIdentifier()).Status, 200);
    };
    press(0, "not editing");
    EXPECT_EQ(orders.ColumnField(*remark)->AsString(), before)
        << "Ok while the row is not edited stores nothing";
    orders.Edit();
    press(1, "cancelled");
    EXPECT_EQ(orders.ColumnField(*remark)->AsString(), before) << "Cancel changes nothing";
    press(0, "taken");
    EXPECT_EQ(orders.ColumnField(*remark)->AsString(), "taken");
    // The text was taken into the edited row only. Cancelling the edit drops it, and nothing was
    // committed.
    orders.Cancel();
}

} // namespace
} // namespace vor::test
