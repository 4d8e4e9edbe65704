// The refusals of the web application over the real HTTP host: a post that
// names an item of another user's session, and a post without the form
// token, change nothing; a post with both reaches the fields. The binding
// here is the test's own: the "APP" cookie picks one of two logged-in
// sessions, and the item named by the WI parameter gets the request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/metadata/metadataset.hpp"
#include "web/app/web_furniture.hpp"
#include "web/app/webapp_fixture.hpp"
#include "webserver/http_client.hpp" // the server tests' client
#include "webserver/web_server.hpp"

namespace vor::test {
namespace {

// Sends posts through a running server into one of two sessions and checks what each post changed.
// The fixture logs in two users, gives the binding raw pointers to their sessions and starts the
// server with that binding as document handler. For each request the binding picks the session by
// cookie, lets it dispatch to the item and copies the resulting status and the next screen's
// content into the response. The fixture owns the sessions, so they must outlive the server that
// reaches them through the binding.
class TTwoUsersBinding : public IcWebDocumentHandler {
public:
    TcBaseWebSession* A = nullptr;
    TcBaseWebSession* B = nullptr;
    void ProcessScriptFile(TcIndyWebConnection& aConnection, const std::string&,
                           const std::string&) override {
        const auto app = aConnection.CookieIn("APP");
        TcBaseWebSession* session = app == "a" ? A : app == "b" ? B : nullptr;
        if (!session) {
            aConnection.fStatusCode = 403;
            return;
        }
        // A request without WI is still dispatched, with an empty identifier, so the session
        // decides what becomes of it.
        const TcVariable* wi = aConnection.fParams.FindVariable("WI");
        const TcWebDispatchResult result =
            session->Dispatch(aConnection, wi ? wi->AsString() : std::string());
        aConnection.fStatusCode = static_cast<unsigned>(result.Status);
        aConnection.fContentType = "text/html; charset=utf-8";
        // Without a next screen, or with one of another class, the cast gives null and the
        // response carries only the status.
        if (auto* screen = dynamic_cast<TcwiScreen*>(result.Next))
            screen->GenerateContent(&aConnection, "Content", aConnection.fContent);
    }
    void ProcessScript(TcIndyWebConnection& aConnection, const std::string&, const std::string&) override {
        aConnection.fStatusCode = 404;
    }
};

class WebAppOverHttp : public WebAppFixture {
protected:
    void SetUp() override {
        WebAppFixture::SetUp();
        Root = Database().Folder() + "/site";
        std::filesystem::create_directories(Root);
        std::ofstream(Root + "/form.html") << "<#Content>";
        A = Login();
        B = Login();
        Binding.A = A.get();
        Binding.B = B.get();
        TcHostSite site;
        site.RootFolder = Root;
        TcWebHostSettings settings;
        // Port 0 lets the system choose a free port, so parallel test runs do not collide; Post
        // asks the server for the one it got.
        settings.Port = 0;
        settings.Threads = 2;
        Server = std::make_unique<TcWebVorServer>(std::vector<TcHostSite>{site}, settings);
        Server->SetDocumentHandler(&Binding);
        Server->Start();
    }
    void TearDown() override {
        // The server goes first, because its handler holds raw pointers to both sessions. The
        // sessions go before the base fixture that they were logged in on.
        Server.reset();
        A.reset();
        B.reset();
        WebAppFixture::TearDown();
    }
    std::optional<HttpResponse> Post(const std::string& aApp, const std::string& aItem,
                                     const std::string& aBody) {
        HttpClient client(Server->Port());
        // Content-Length is taken from the body itself, so the server knows where the post ends
        // whatever fields a test sends.
        client.Send("POST /form.html?WI=" + aItem + " HTTP/1.1\r\nHost: localhost\r\nCookie: APP=" + aApp +
                    "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(aBody.size()) + "\r\n\r\n" + aBody);
        return client.Read();
    }

    std::string Root;
    TTwoUsersBinding Binding;
    std::unique_ptr<TcBaseWebSession> A, B;
    std::unique_ptr<TcWebVorServer> Server;
};

TEST_F(WebAppOverHttp, AForeignItemOrAMissingTokenIsRefusedAndChangesNothing) {
    TcwiForm& form = OpenOrderForm(*A);
    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    // The record is in edit mode before the first post, and stays so through the refusals, so that
    // the last post finds it ready to take the new customer.
    orders.Edit();
    std::string close;
    for (TcWebItem* child : form.Children())
        if (auto* button = dynamic_cast<TcwiFormCloseButton*>(child)) close = button->WebIdentifier();
    const std::string id = form.WebIdentifier();
    const std::string change = "CUSTOMER=4&" + close + "=Close";

    // The token is the right one for session B, so only the item, which belongs to A, can be the
    // reason for the 404.
    auto foreign = Post("b", id, change + "&FT=" + B->FormToken());
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->Status, 404);
    auto tokenless = Post("a", id, change);
    ASSERT_TRUE(tokenless);
    EXPECT_EQ(tokenless->Status, 403);
    // Here the item is right and the token is real but belongs to the other session, so a check
    // for just any known token would not pass.
    auto otherToken = Post("a", id, change + "&FT=" + B->FormToken());
    ASSERT_TRUE(otherToken);
    EXPECT_EQ(otherToken->Status, 403);
    EXPECT_EQ(orders.FieldByName("CUSTOMER").AsString(), "1");
    EXPECT_EQ(A->GetWebItemByWebID(id), &form) << "still open";
    EXPECT_EQ(Rows("SELECT Customer FROM Orders WHERE ID = 1").front(), "1");

    // the user's own post with the token: refused text comes back on the form, escaped
    auto refused = Post("a", id, "CUSTOMER=%3Cb%3E&FT=" + A->FormToken());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 200);
    EXPECT_NE(refused->Body.find("&#34;&lt;b&gt;&#34; is not a valid number for field Customer."),
              std::string::npos)
        << refused->Body;
    // This is the body of the refused posts with A's own token, so the token alone makes the
    // difference: the field takes 4, the close button closes the form and the row is stored.
    auto own = Post("a", id, change + "&FT=" + A->FormToken());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Status, 200);
    EXPECT_EQ(A->GetWebItemByWebID(id), nullptr) << "closed";
    EXPECT_EQ(Rows("SELECT Customer FROM Orders WHERE ID = 1").front(), "4");
}

} // namespace
} // namespace vor::test
