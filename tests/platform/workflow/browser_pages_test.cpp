// The pages of the process and workflow browsers on the demo application's
// order approval, each compared with its golden file (golden/<page>.html;
// set VOR_UPDATE_GOLDEN=1 to write them), and the rules the pages share:
// line markers, name prefixes, escaping of users' texts, and the edge cases
// of a process page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "demo_database.hpp"
#include "platform/workflow/browser_pages.hpp"

namespace vor {
namespace {

// Renders browser pages from the database made by the demo scripts and checks them in two ways:
// whole pages byte for byte against stored files, and single fragments by searching the HTML. The
// tests on this fixture build TcBrowserPages on its transaction fTA, so the pages see rows a test
// has just updated or inserted, and the rollback in TearDown takes those out again. The rules for
// line markers and name prefixes are checked on free functions, without a database.
class BrowserPagesTest : public test::DemoDatabaseTest {
protected:
    //! Compares the page with golden/<name>.html (or writes it).
    static void ExpectGolden(const std::string& aName, const std::string& aPage) {
        const std::filesystem::path file =
            std::filesystem::path(VOR_BROWSER_PAGES_GOLDEN_DIR) / (aName + ".html");
        // Any value of the variable, even an empty one, switches to writing. The return then skips
        // the comparison, so a run in this mode checks nothing about the pages that go through
        // here.
        if (std::getenv("VOR_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(file, std::ios::binary) << aPage;
            return;
        }
        // A failing ASSERT leaves only this function, not the test that called it, so one missing
        // file does not keep the later pages from being compared.
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        std::ifstream in(file, std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as a function
        // declaration. Both streams are binary because the pages contain CR LF, which text mode
        // would change on some platforms.
        const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(aPage, golden) << aName;
    }
};

TEST_F(BrowserPagesTest, TheDemoWorkflowsPagesAreTheGoldenOnes) {
    // These pages are compared in both languages, each with its own file, for example
    // tasks_nl.html and tasks_en.html.
    for (bool dutch : {true, false}) {
        TcBrowserPages pages(*fTA, dutch, false);
        const std::string lang = dutch ? "_nl" : "_en";
        ExpectGolden("tasks" + lang, pages.TaskList());
        ExpectGolden("tasks_per_role" + lang, pages.TasksPerRole());
        ExpectGolden("document_types" + lang, pages.DocumentTypes());
        ExpectGolden("workflow_users" + lang, pages.WorkflowUsers());
        ExpectGolden("action_enter_order" + lang, pages.ActionPage(98502));
        ExpectGolden("action_confirm_order" + lang, pages.ActionPage(98504));
    }
    // The process pages are compared once, with the language flag false and the permission for the
    // remarks given.
    TcBrowserPages pages(*fTA, false, true);
    ExpectGolden("processes", pages.ProcessList());
    ExpectGolden("processes_per_role", pages.ProcessRoles());
    ExpectGolden("process_documents", pages.ProcessDocuments());
    ExpectGolden("process_users", pages.ProcessUsers());
    ExpectGolden("process_check", pages.ProcessCheck());
    ExpectGolden("process_take_orders", pages.ProcessPage(98550));
    ExpectGolden("process_approve_orders", pages.ProcessPage(98551));
    // the remarks only with the permission
    const std::string without = TcBrowserPages(*fTA, true, false).ProcessPage(98551);
    // The label is looked for in Dutch on both pages, also on the one from pages, whose language
    // flag is false.
    EXPECT_EQ(without.find("Overige opmerkingen:"), std::string::npos);
    EXPECT_NE(pages.ProcessPage(98551).find("Overige opmerkingen:"), std::string::npos);
}

// Users' texts are shown as text wherever they stand: a description, a
// name, a step and a condition with markup in them.
TEST_F(BrowserPagesTest, MarkupInUsersTextsIsShownAsText) {
    // The description mixes the two kinds of markup: the <LD> at the start of the line is a marker
    // that the page must obey, everything behind it is text. ASCII_CHAR(10) ends the first line,
    // so the description gives two table rows.
    fTA->ExecSQL(
        "UPDATE Orv$Process SET DescriptionActions = '<LD><script>alert(1)</script>' || ASCII_CHAR(10) || "
        "'<b>bold</b> & more', Name = '(1) <i>Take</i> orders' WHERE ID = 98550");
    fTA->ExecSQL("UPDATE Orv$UC_ScenarioStep SET Description = '<script>x()</script>' WHERE ID = 98542");
    fTA->ExecSQL("UPDATE Orv$AC_NodeCon SET Condition = '<img src=x onerror=y>' WHERE ID = 98513");
    TcBrowserPages pages(*fTA, false, false);
    const std::string process = pages.ProcessPage(98550);
    EXPECT_NE(process.find("&lt;script&gt;alert(1)&lt;/script&gt;</TD></TR>"), std::string::npos) << process;
    // The second line has no marker of its own, so it fills all three columns; the bullet of the
    // line before does not carry over.
    EXPECT_NE(process.find("<TR><TD Colspan=3>&lt;b&gt;bold&lt;/b&gt; &amp; more</TD></TR>"),
              std::string::npos);
    EXPECT_NE(process.find("&lt;i&gt;Take&lt;/i&gt; orders"), std::string::npos);
    // The two pages are joined, so the checks below hold whichever of them shows the step or the
    // condition.
    const std::string action = pages.ActionPage(98502) + pages.ActionPage(98503);
    EXPECT_NE(action.find("&lt;script&gt;x()&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(action.find("&lt;img src=x onerror=y&gt;"), std::string::npos);
    // The opening tags are searched without their closing bracket, so that a tag with attributes
    // would be found as well.
    for (const std::string& page : {process, action, pages.ProcessList()}) {
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("<img"), std::string::npos);
        EXPECT_EQ(page.find("<i>"), std::string::npos);
    }
}

// Each case is one line of text and the table row it must become. The markers count in upper,
// lower and mixed case, an unknown marker such as <LX> is escaped and shown, and a line of blanks
// still gets a row.
TEST(BrowserPageRules, LineMarkersAndNamePrefixes) {
    const struct {
        const char* Text;
        const char* Row;
    } lCases[] = {
        {"<ld>bullet", "<TR><TD Width=\"20\" VAlign=\"baseline\"><DIV Align=\"center\"><FONT "
                       "Face=\"Wingdings\">&sect;</FONT></DIV></TD><TD Colspan=2>bullet</TD></TR>"},
        {"<LS>dash", "<TR><TD Width=\"20\"></TD><TD Width=\"20\" VAlign=\"baseline\"><DIV "
                     "Align=\"center\">-</DIV></TD><TD>dash</TD></TR>"},
        {"<Lq>ask", "<TR><TD Width=\"20\" VAlign=\"baseline\"><DIV Align=\"center\"><B>?</B></DIV></TD><TD "
                    "Colspan=2>ask</TD></TR>"},
        {"<LA>warn",
         "<TR><TD Width=\"20\" VAlign=\"baseline\"><DIV Align=\"center\"><FONT Face=\"Wingdings\" "
         "Color=#FF0000>&eth;</FONT></DIV></TD><TD Colspan=2><FONT Color=#FF0000>warn</FONT></TD></TR>"},
        {"100% plain", "<TR><TD Colspan=3>100% plain</TD></TR>"},
        {"   ", "<TR><TD Colspan=3>&nbsp</TD></TR>"},
        {"<LX>unknown", "<TR><TD Colspan=3>&lt;LX&gt;unknown</TD></TR>"},
    };
    const std::string open = "<TABLE Width=\"100%\" Border=\"0\" Cellspacing=\"0\" Cellpadding=\"2\">\r\n";
    for (const auto& c : lCases)
        EXPECT_EQ(FormatLines(c.Text, "-"), open + c.Row + "\r\n</TABLE>") << c.Text;
    // The second argument is what an empty text returns, without a table round it. A text of
    // blanks is not empty and does not take this path.
    EXPECT_EQ(FormatLines("", "-"), "-");
    EXPECT_EQ(FormatLines("", ""), "");
    // CR LF, LF and CR each end a line
    EXPECT_EQ(FormatLines("a\r\nb\nc\rd", ""),
              open + "<TR><TD Colspan=3>a</TD></TR>\r\n<TR><TD Colspan=3>b</TD></TR>\r\n"
                     "<TR><TD Colspan=3>c</TD></TR>\r\n<TR><TD Colspan=3>d</TD></TR>\r\n"
                     "</TABLE>");
    // The prefix runs through the closing parenthesis, also when words stand before the opening
    // one: "Sales (north) team" leaves "team". Without an opening parenthesis, or with nothing
    // behind the closing one, the name stays whole.
    EXPECT_EQ(RemoveNamePrefix("(12) Sales"), "Sales");
    EXPECT_EQ(RemoveNamePrefix("Sales (north) team"), "team");
    EXPECT_EQ(RemoveNamePrefix("Sales) team"), "Sales) team");
    EXPECT_EQ(RemoveNamePrefix("(Sales)"), "(Sales)");
}

// A process without roles, descriptions, views, documents or measurements;
// a flow with a condition and neither next process nor description.
TEST_F(BrowserPagesTest, AnEmptyProcessAndAFlowToNowhere) {
    fTA->ExecSQL("INSERT INTO Orv$Process (ID, Name) VALUES (98557, 'Bare')");
    fTA->ExecSQL(
        "INSERT INTO Orv$ProcessFlow (ID, Orv$FromProcess, Condition) VALUES (98558, 98557, 'Lost')");
    const std::string page = TcBrowserPages(*fTA, true, false).ProcessPage(98557);
    // Returns the HTML of the value that belongs to a label: from behind the font tag that follows
    // the label up to the end of its table cell.
    auto row = [&](const std::string& aLabel) {
        const size_t at = page.find(aLabel + "</FONT><BR>\r\n    <FONT Size=2>");
        EXPECT_NE(at, std::string::npos) << aLabel;
        // 13 is the length of "<FONT Size=2>", so the value starts right behind the tag.
        const size_t from = page.find("<FONT Size=2>", at) + 13;
        return page.substr(from, page.find("</FONT>\r\n    </TD>", from) - from);
    };
    EXPECT_EQ(row("Uitvoering en verantwoordelijkheid:</B>"), "<B></B>");
    EXPECT_EQ(row("Wanneer:"), "<FONT Size=2>-</FONT><BR>");
    EXPECT_EQ(row("Omschrijving:"), "-");
    EXPECT_EQ(row("Ondersteuning automatisering:"), "-<br>");
    EXPECT_EQ(row("Documenten:"), "-<BR>\r\n");
    EXPECT_EQ(row("Metingen:"), "-<BR>\r\n");
    // The flow has a condition but no next process: the condition stands before the arrow, and a
    // red question mark takes the place of the process name.
    EXPECT_EQ(row("Vervolg:"), "Lost <FONT Face=\"Wingdings\">&eth;</FONT> <FONT Color=#FF0000>?</FONT>\r\n");
    EXPECT_NE(page.find("<FONT Size=2>Versie: </FONT>"), std::string::npos);
    // an ID that matches nothing is an empty page
    EXPECT_EQ(TcBrowserPages(*fTA, true, false).ProcessPage(1), "");
    EXPECT_EQ(TcBrowserPages(*fTA, true, false).ActionPage(1), "");
}

} // namespace
} // namespace vor
