// The DOCUMENT and HTMLEDIT web frames over a real embedded database: the
// editor's set-up in the page header, a file page as a link named after the
// document (escaped), the page sent as an attachment under a name safe for
// the header, and stored HTML shown only through the allow-list.
#include <gtest/gtest.h>

#include <string>

#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "web/app/web_document_frames.hpp"
#include "web/app/webapp_fixture.hpp"

namespace vor::test {
namespace {

// The Scan frame finds its document through the field ID, so order 1 shows document 1. The Note
// frame edits REMARK, the field that SetUp fills with HTML.
const char* kDocumentForm =
    "Version = 5\nForm\n  AutoCommit = N\n"
    "  Dataset\n    Identifier = Orders\n    SQL = SELECT ID, Customer, OrderDate, Status, Remark FROM "
    "Orders\n"
    "    OrderBy = ID\n    FullTableScan = Y\n  End\n"
    "  Frame\n    Identifier = Main\n    Dataset = Orders\n    Location = 1\n    InitialLayout = R\n  End\n"
    "  Frame\n    Identifier = Scan\n    Type = DOCUMENT\n    Dataset = Orders\n    Fields = ID\n"
    "    DirectImageAccess = Y\n    Location = 2\n  End\n"
    "  Frame\n    Identifier = Note\n    Type = HTMLEDIT\n    Dataset = Orders\n    Fields = REMARK\n"
    "    Location = 2\n  End\n"
    "End\n";

// Adds one document with a single PDF page, unclean HTML in order 1 and the form DOCFORM to the
// fixture's database, then logs in. The tests share these rows and the one session.
class WebDocumentFramesTest : public WebAppFixture {
protected:
    void SetUp() override {
        WebAppFixture::SetUp();
        auto db = Database().Connect();
        // The texts are chosen to do harm if written out raw: a description with tags, a file name
        // with a path, a quote and a semicolon, and a remark with a script and an event handler.
        for (const char* sql : {
                 "INSERT INTO Orv$PageLocation (ID, PageLocationType, Name) VALUES (11, 'D', 'Database')",
                 "INSERT INTO Orv$Document (ID, Description) VALUES (1, '<b>Terms</b> & conditions')",
                 "INSERT INTO Orv$Page (Orv$Document, SeqNr, Orv$PageLocation, DataType, Data, Filename) "
                 "VALUES "
                 "(1, 1, 11, 'PDF', '%PDF-1.4', 'C:\\scans\\a\"b;c.pdf')",
                 "UPDATE Orders SET Remark = '<p>Call <b>first</b></p><script>alert(1)</script>"
                 "<img src=x onerror=alert(2)>' WHERE ID = 1",
                 "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript) VALUES "
                 "(8590, "
                 "'FORM', 'DOCFORM', 'DOCFORM', '' , '')",
             })
            db->ExecSQL(sql);
        // The script is bound as a parameter, since the insert above left it empty.
        auto view = db->Transaction().CreateQry("UPDATE Orv$View SET ViewScript = :S WHERE ID = 8590");
        view->ParamByName("S").SetAsString(kDocumentForm);
        view->Execute();
        // The rows must be committed before the login for the session to see them.
        db->Transaction().Commit();
        Session = Login();
    }
    void TearDown() override {
        // The session goes first, while the database and the rest of the fixture still exist.
        Session.reset();
        WebAppFixture::TearDown();
    }
    // Gives the first frame of the wanted type. It throws when there is none, so a test stops here
    // with a reason and never works on a null frame.
    template <class T> T& FrameOf(TcwiForm& aForm) {
        for (TcwiBaseFrame* frame : aForm.Frames())
            if (auto* found = dynamic_cast<T*>(frame)) return *found;
        throw Exception("no such frame");
    }
    static std::string MainHTML(TcwiBaseFrame& aFrame) {
        std::string html;
        aFrame.TGMainHTML(html);
        return html;
    }

    std::unique_ptr<TcBaseWebSession> Session;
};

TEST_F(WebDocumentFramesTest, TheEditorIsSetUpInThePageHeader) {
    TcwiForm& form = OpenOrderForm(*Session, "1", "DOCFORM");
    // The selector names the id that the edit frame gives its textarea; if one changes without the
    // other, the editor no longer attaches. The readonly line is there because the row is not
    // being edited yet.
    const std::string expected =
        "<script type=\"text/javascript\" src=\"/tinymce/js/tinymce/tinymce.min.js\"></script>\n"
        "<script type=\"text/javascript\">\n"
        "   tinymce.init({\n"
        "    selector: \"textarea#htmledit\",\n"
        "    theme: \"modern\",\n"
        "    height: 230,\n"
        "    toolbar:  \"undo redo | bold italic | bullist numlist | link\",\n"
        "    menu: [],\n"
        "    style_formats: [],\n"
        "    readonly: 1,\n"
        " });\n"
        "</script>\n";
    EXPECT_EQ(form.GetHeaderHTML(), expected);
    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    orders.Edit();
    std::string editing = expected;
    // The line is 17 characters with its four blanks and the line break. Everything else must stay
    // equal, so edit mode changes the set-up in this one line only.
    editing.erase(editing.find("    readonly: 1,\n"), 17);
    EXPECT_EQ(form.GetHeaderHTML(), editing);
    orders.Cancel();
}

TEST_F(WebDocumentFramesTest, StoredHTMLIsShownOnlyThroughTheAllowList) {
    TcwiForm& form = OpenOrderForm(*Session, "1", "DOCFORM");
    auto& note = FrameOf<TcwiHTMLEditFrame>(form);
    const std::string shown = MainHTML(note);
    // The script element goes together with its content, the image loses its onerror but stays,
    // and the unquoted src=x comes back quoted.
    EXPECT_NE(shown.find("<p>Call <b>first</b></p><img src=\"x\">"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("script"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("onerror"), std::string::npos) << shown;

    TcMetadataset& orders = *form.Handler().DatasetByIdentifier("Orders");
    orders.Edit();
    const std::string editing = MainHTML(note);
    EXPECT_NE(editing.find("<textarea id=\"htmledit\" style=\"width:100%;\""), std::string::npos) << editing;
    // In edit mode the text is filtered first and escaped afterwards: the script is gone here too,
    // and the remaining tags are written as text so that they cannot end the textarea.
    EXPECT_NE(editing.find(
                  ">&lt;p&gt;Call &lt;b&gt;first&lt;/b&gt;&lt;/p&gt;&lt;img src=&#34;x&#34;&gt;</textarea>"),
              std::string::npos)
        << editing;
    // the field keeps what was stored
    EXPECT_NE(orders.FieldByName("REMARK").AsString().find("<script>"), std::string::npos);
    // Only the display is filtered. Showing the form must not rewrite the row, so the edit ends
    // without a change.
    orders.Cancel();
}

TEST_F(WebDocumentFramesTest, AFilePageIsALinkAndComesAsAnAttachment) {
    TcwiForm& form = OpenOrderForm(*Session, "1", "DOCFORM");
    auto& scan = FrameOf<TcwiDocumentFrame>(form);
    const std::string html = MainHTML(scan);
    EXPECT_NE(
        html.find("target=\"_blank\">here</a> to open &lt;b&gt;Terms&lt;/b&gt; &amp; conditions.</div>"),
        std::string::npos)
        << html;
    // The document has one page, so there is nothing to go back or forward to and both buttons are
    // disabled.
    EXPECT_NE(html.find("<img id=\"prior\" disabled=\"disabled\""), std::string::npos) << html;
    EXPECT_NE(html.find("<img id=\"next\" disabled=\"disabled\""), std::string::npos) << html;
    EXPECT_NE(html.find("<input id=\"zoomout\""), std::string::npos) << html;

    TRequest request({}, false);
    scan.Image()->GenerateDownload(&request.Connection);
    EXPECT_EQ(request.Connection.fStatusCode, 200u);
    EXPECT_EQ(request.Connection.fContent, "%PDF-1.4");
    // The stored name is C:\scans\a"b;c.pdf. The path is cut off, and the quote and the semicolon
    // become underscores, since either could break the header's file name. The page goes as an
    // attachment although its type is one that SafeDownloadContentType lets go inline.
    EXPECT_EQ(request.Connection.fContentDisposition, "attachment; filename=\"a_b_c.pdf\"");
    EXPECT_EQ(request.Connection.fContentType, "application/pdf");
    EXPECT_GT(request.Connection.fExpires, 0);

    // without document there is no page; the download is empty then
    scan.GetHandler().ClearDocument();
    // The same frame is rendered again, so the missing document must be noticed at each rendering.
    EXPECT_NE(MainHTML(scan).find("<div class=\"text\">No page selected.</div>"), std::string::npos);
    TRequest empty({}, false);
    scan.Image()->GenerateDownload(&empty.Connection);
    // An empty answer is still a success, not an error status.
    EXPECT_EQ(empty.Connection.fStatusCode, 200u);
    EXPECT_EQ(empty.Connection.fContent, "");
}

} // namespace
} // namespace vor::test
