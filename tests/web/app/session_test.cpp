// The web application session on a real embedded database: the login, the
// menu, messages as the next page's alert, exceptions, the item table and
// the end of the session.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exceptions.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/menu_defs.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/webapp_fixture.hpp"

namespace vor::test {
namespace {

using WebSessionTest = WebAppFixture;

// Walks one session from login to Finalize. The values checked come from the application that the
// fixture builds for each test, so nothing carries over from another test.
TEST_F(WebSessionTest, ALoginGivesAWebUserAMenuAndAFolderOfItsOwn) {
    auto session = Login();
    ASSERT_TRUE(session->LoggedIn());
    EXPECT_TRUE(session->User().HasPermission("WEBVOR"));
    EXPECT_GE(session->CompilerDefines.IndexOf("WEBVOR"), 0);
    EXPECT_TRUE(session->Config().AllowUnregisteredDeviceLogin);
    // no menu ORDERAPP or Application: the built-in one with its single Logoff entry
    ASSERT_NE(session->MenuDef(), nullptr);
    EXPECT_EQ(session->MenuDef()->Items().size(), 1u);
    // Kept as a copy, because the folder's name is still needed after Finalize, when the test
    // checks that the directory is gone.
    const std::string folder = session->GetCacheFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // the folder's path begins with the cache base that Login set.
    EXPECT_EQ(folder.rfind(Database().Folder() + "/cache/", 0), 0u);
    session->Finalize();
    EXPECT_FALSE(session->LoggedIn());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(WebSessionTest, MessagesAndQuestionsBecomeTheNextPagesAlert) {
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session);
    session->ShowMessage("First");
    // Both dialogs answer true at once instead of waiting for the user; their texts join the queue
    // behind "First".
    EXPECT_TRUE(session->MessageDialogConfirmation("Say \"yes\"?"));
    EXPECT_TRUE(session->MessageDialogWarning("It's </script> & more"));
    std::string body;
    form.GenerateContent(nullptr, "BodyTag", body);
    // Two escapings are stacked. The inner one is for the script string: both kinds of quote
    // become a backslash and an apostrophe, angle brackets and the ampersand become \x codes, and
    // the messages are joined by \r\n. The outer one is for the HTML attribute and turns each
    // apostrophe into its character reference.
    EXPECT_EQ(body,
              "onload=\"alert(&#39;First\\r\\nSay \\&#39;yes\\&#39;?\\r\\nIt\\&#39;s \\x3C/script\\x3E \\x26 "
              "more&#39;);\"");
    body.clear();
    form.GenerateContent(nullptr, "BodyTag", body);
    EXPECT_EQ(body, "") << "each message is shown once";
}

TEST_F(WebSessionTest, TheEndOfTheSessionCancelsItsOpenScreens) {
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session);
    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    orders.Edit();
    orders.FieldByName("REMARK").SetAsString("not kept");
    orders.Post(); // in the form's own transaction, not committed
    // The form and its data set belong to the session, so neither reference is used from here on;
    // the one item left is the root.
    session->Finalize();
    EXPECT_EQ(session->WebItemCount(), 1u);
    // Rows reads on a connection of its own and so sees committed work only. The form has
    // AutoCommit = N, so the posted remark must have gone with the form's transaction.
    EXPECT_EQ(Rows("SELECT Remark FROM Orders WHERE ID = 1").front(), "<null>");
}

TEST_F(WebSessionTest, KeyLocksAreRefused) {
    auto session = Login();
    int64_t id = 7;
    // Filled beforehand, so that the empty string below proves that the refused call resets the
    // holder.
    std::string holder = "someone";
    EXPECT_FALSE(session->RequestLock("ORDERS", "1", id, holder));
    EXPECT_EQ(holder, "");
}

TEST_F(WebSessionTest, ExceptionsOfActionsGoToTheFrameOrTravelOn) {
    auto session = Login();
    TcwiForm& form = OpenOrderForm(*session);
    TcBaseFrameHandler& frame = *form.Handler().Frames().front();
    struct TCase {
        std::function<void()> Raise;
        bool WithFrame;
        bool Handled;
        const char* FrameError; // "" for none
        bool Logged;
    };
    // With a frame, EUser shows its own text, while EInternal shows a general text and is logged.
    // EAbort counts as handled and leaves no trace, with or without a frame. Without a frame EUser
    // is not handled, and a plain standard exception is not handled even with one, but it is
    // logged.
    const TCase cases[] = {
        {[] { throw EUser("Not allowed."); }, true, true, "Not allowed.", false},
        {[] { throw EInternal("broken"); }, true, true,
         "Internal error. The error message has been logged for the administrator.", true},
        {[] { throw EAbort(); }, true, true, "", false},
        {[] { throw EUser("Not allowed."); }, false, false, "", false},
        {[] { throw std::runtime_error("plain"); }, true, false, "", true},
        {[] { throw EAbort(); }, false, true, "", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // All cases share this frame, so an error left by the previous case would be taken for
        // this one's. The log is not emptied, hence the comparison with its earlier size.
        frame.ClearErrors();
        const size_t logged = session->ErrorLog().size();
        try {
            cases[i].Raise();
        } catch (const std::exception& e) {
            EXPECT_EQ(session->HandleException(nullptr, e, cases[i].WithFrame ? &frame : nullptr),
                      cases[i].Handled);
        }
        // The count is asked first because a case without an error leaves no entry 0 to read.
        EXPECT_EQ(frame.Errors().Count() ? frame.Errors()[0] : std::string(), cases[i].FrameError);
        EXPECT_EQ(session->ErrorLog().size() > logged, cases[i].Logged);
    }
}

TEST_F(WebSessionTest, ItemsLiveInTheirSessionsTableOnly) {
    auto session = Login();
    auto other = Login();
    TcwiForm& form = OpenOrderForm(*session);
    // A copy again: the form that owns the identifier is freed by the close request, and the
    // lookup after it still needs the text.
    const std::string id = form.WebIdentifier();
    EXPECT_EQ(session->GetWebItemByWebID(id), &form);
    EXPECT_EQ(session->GetWebItemByWebID(UpperCase(id)), &form);
    EXPECT_EQ(other->GetWebItemByWebID(id), nullptr);
    const size_t count = session->WebItemCount();
    ASSERT_GT(count, 3u) << "the form, its frames and its button";
    // closing frees the form and every item below it
    {
        TRequest close({{TcBaseWebSession::kFormTokenField, session->FormToken()}});
        const TcwiFormCloseButton* button = nullptr;
        for (TcWebItem* child : form.Children())
            if (auto* b = dynamic_cast<TcwiFormCloseButton*>(child)) button = b;
        ASSERT_NE(button, nullptr);
        // A browser sends a pressed submit button as a field under the button's name, so the web
        // identifier serves as the field name here. After Dispatch both form and button are
        // dangling.
        close.Connection.fParams.AddOrUpdate(button->WebIdentifier(), "Close");
        EXPECT_EQ(session->Dispatch(close.Connection, id).Status, 200);
    }
    EXPECT_EQ(session->GetWebItemByWebID(id), nullptr);
    EXPECT_EQ(session->WebItemCount(), 1u) << "only the root is left";
}

} // namespace
} // namespace vor::test
