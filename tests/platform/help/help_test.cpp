// Help pages on the fixture application: the page of a form's frame, of
// wizard pages and of a search as golden HTML, in English and Dutch, with
// every definition text escaped; the column, action and work-instruction
// fragments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/help/frame_page_help.hpp"
#include "platform/help/help.hpp"
#include "platform/search/search.hpp"
#include "platform/search/window_fixture.hpp"

namespace vor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

//! The text with CR LF as LF, so that golden pages read as they print.
[[maybe_unused]] std::string Lines(std::string aText) {
    std::string text;
    // A CR is dropped only when an LF follows it; a lone CR stays, also as the last character,
    // where the length check prevents a look past the end. "a\r\nb\r" becomes "a\nb\r".
    for (size_t i = 0; i < aText.size(); ++i)
        if (!(aText[i] == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n')) text += aText[i];
    return text;
}

// Adds its own definition rows to the window fixture, some with markup in names and descriptions,
// so that missing escaping would show in the help text. The golden tests build a page, offer it to
// Dump and then compare it with the stored file; the other tests compare fragments with literals.
class HelpTest : public WindowFixture {
protected:
    //! A search over Customer whose NAME column describes itself with markup.
    std::vector<std::string> ExtraRows() const override {
        // The rows hang together by ID. Filter 8501 has definition 8502 on table 8001, and the
        // filter and result columns refer to both; PagesOfASearch opens this filter. Process 8701
        // is linked to view 8700 by row 8702, which Fragments relies on. Changing an ID here means
        // changing it in those tests too.
        return {
            "UPDATE Orv$Column SET Description = 'The <script>alert(1)</script> name of the %TableName%' "
            "WHERE ID = 8013",
            "UPDATE Orv$Column SET Description = '%TableName% code' WHERE ID = 8012",
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8501, 'CUSTOMERS', "
            "'Customers', 'Y')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8502, 8501, 1, "
            "8001, "
            "'A')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8504, 8501, 1, 8012, 8502, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8505, 8501, 2, 8013, 8502, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8506, 8501, 3, 8014, 8502, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8508, 8501, 1, 8011, 8502, 'N')",
            // View 8700 has one work instruction.
            "INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript) VALUES (8700, 'FORM', "
            "'HELPVIEW', 'Help view', 'Version = 5\nForm\nEnd\n')",
            "INSERT INTO Orv$Process (ID, Name) VALUES (8701, 'Take <orders>')",
            "INSERT INTO Orv$ProcessView (ID, Orv$Process, Orv$View) VALUES (8702, 8701, 8700)",
        };
    }
    //! Writes the page to $VOR_HELP_DUMP when set (to look at a page).
    static void Dump(const std::string& aName, const std::string& aHTML) {
        // The golden tests call this ahead of the comparison, so the new page is on disk even when
        // the test fails. An existing file of that name is overwritten, and a folder that cannot
        // be written to does not affect the test result.
        if (const char* folder = std::getenv("VOR_HELP_DUMP"))
            std::ofstream(std::string(folder) + "/" + aName) << aHTML;
    }
};

// Two frames on one dataset that differ in location, fields and navigator. Tests pick them by
// position, Main as 0 and Second as 1, so their order matters, and a third frame would make index
// 2 valid in TheHandlersFramesExplainThemselves.
constexpr const char* kFormScript = "Version = 5\n"
                                    "Form\n"
                                    "  Dataset\n"
                                    "    Identifier = Customer\n"
                                    "    Table = Customer\n"
                                    "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                    "  End\n"
                                    "  Frame\n"
                                    "    Identifier = Main\n"
                                    "    Dataset = Customer\n"
                                    "    Location = 1\n"
                                    "    Fields = Code, Name\n"
                                    "  End\n"
                                    "  Frame\n"
                                    "    Identifier = Second\n"
                                    "    Dataset = Customer\n"
                                    "    Location = 2\n"
                                    "    Navigator = N\n"
                                    "  End\n"
                                    "End\n";

// One page for each of the types Search, Choice, Selection, Memo and Text. Their order is the
// order of the sections in wizard.html, and the search page has to stay first because the Dutch
// check takes page 0.
constexpr const char* kWizardScript = "Version = 5\n"
                                      "Wizard\n"
                                      "  Dataset\n"
                                      "    Identifier = Customer\n"
                                      "    Table = Customer\n"
                                      "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = Find\n"
                                      "    Type = Search\n"
                                      "    Dataset = Customer\n"
                                      "    Fields = Code, Name, City\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = Pick\n"
                                      "    Type = Choice\n"
                                      "    Dataset = Customer\n"
                                      "    Option = CITY, Delft, , Delft, In Delft\n"
                                      "    Option = CITY, Gouda, , Gouda, In Gouda\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = Choose\n"
                                      "    Type = Selection\n"
                                      "    Dataset = Customer\n"
                                      "    MultiSelect = Y\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = Notes\n"
                                      "    Type = Memo\n"
                                      "    Dataset = Customer\n"
                                      "    Fields = Name\n"
                                      "  End\n"
                                      "  Page\n"
                                      "    Identifier = Intro\n"
                                      "    Type = Text\n"
                                      "  End\n"
                                      "End\n";

//! The golden page of that name (LF line ends).
std::string Golden(const std::string& aName) {
    // A file that cannot be opened reads as an empty string, so a missing golden page shows up as
    // a failed comparison with the whole page printed. The stream buffer iterators keep blanks and
    // line breaks, which formatted reading would skip.
    std::ifstream file(std::string(HELP_GOLDEN_DIR) + "/" + aName);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

//! Caption, a line break and the page, as the golden files hold them.
std::string Page(const TcBaseFrameDef& aFrame, const TcBaseSession& aSession) {
    // Caption and page share one context, so both are in the same language. It is made anew on
    // every call, which is why a SetLanguage on the session shows in the next page. The line break
    // added at the end matches the one that closes the golden files.
    const TcPageHelpContext context = PageHelpContextOf(aFrame, aSession);
    return Lines(PageHelpCaption(aFrame, context.Language) + "\n" + PageHelp(aFrame, context)) + "\n";
}

TEST_F(HelpTest, FramePagesOfAForm) {
    auto& form = dynamic_cast<TcFormDef&>(View(kFormScript));
    const TcFrameDef& main = *form.FrameDefs()[0];
    const TcFrameDef& second = *form.FrameDefs()[1];
    Dump("form_main.html", Page(main, *Session));
    EXPECT_EQ(Page(main, *Session), Golden("form_main.html"));
    // Navigator N: the two views with the colours, no other buttons; the
    // second location's keys with Ctrl.
    const std::string navigatorless = Page(second, *Session);
    Dump("form_second.html", navigatorless);
    EXPECT_EQ(navigatorless, Golden("form_second.html"));
    // The language stays set on the session, so the English pages have to be built before this
    // point.
    Session->SetLanguage(lNL);
    Dump("form_main_nl.html", Page(main, *Session));
    EXPECT_EQ(Page(main, *Session), Golden("form_main_nl.html"));
}

TEST_F(HelpTest, PagesOfAWizard) {
    auto& wizard = dynamic_cast<TcWizardDef&>(View(kWizardScript));
    std::string pages;
    // All pages go into one golden file; the "== " line with the identifier tells which page a
    // difference belongs to.
    for (const auto& page : wizard.PageDefs())
        pages += "== " + page->Identifier() + "\n" + Page(*page, *Session);
    TcHelp help(*Session);
    help.PrepareDefaultWizardHelp();
    pages += "== general\n" + Lines(help.Caption() + "\n" + help.HTML()) + "\n";
    Dump("wizard.html", pages);
    EXPECT_EQ(pages, Golden("wizard.html"));
    // Dutch throughout, with the Dutch hotkeys of the search page.
    Session->SetLanguage(lNL);
    const std::string search = Page(*wizard.PageDefs()[0], *Session);
    Dump("wizard_search_nl.html", search);
    EXPECT_EQ(search, Golden("wizard_search_nl.html"));
    // The same help object is prepared again after the switch and now answers in Dutch, so its
    // language is not fixed when it is constructed.
    help.PrepareDefaultWizardHelp();
    EXPECT_EQ(help.Caption(), "Algemene informatie over de bediening van wizards");
    EXPECT_THAT(help.HTML(), HasSubstr("Alt + A"));
}

TEST_F(HelpTest, PagesOfASearch) {
    TcSearchArgs args;
    args.CT = &Session->CT();
    args.FilterID = 8501;
    // The test owns the search and the help gets a plain pointer to it. Being declared before the
    // help, the search is also destroyed after it.
    std::unique_ptr<TcSearch> search = SearchClasses().Search.Create(args);
    search->CreateSearchDialog();
    TcHelp help(*Session);
    // Asked before a search has been handed over, the help gives a fixed message instead of
    // failing.
    help.PrepareDefaultSearch_Help();
    EXPECT_EQ(help.HTML(), "<p>Search context not set.</p>");
    // This call hands over the search, and the calls after it, which take no argument, work on the
    // same one. It therefore has to come before them: PrepareDefaultSearch_Help, which gave only
    // the message above, now gives a real page.
    help.PrepareDefaultSearchForm_Help(search.get());
    std::string pages = Lines(help.Caption() + "\n" + help.HTML()) + "\n";
    help.PrepareDefaultSearch_Help();
    pages += Lines(help.Caption() + "\n" + help.HTML()) + "\n";
    help.PrepareDefaultSearchResult_Help();
    pages += Lines(help.Caption() + "\n" + help.HTML()) + "\n";
    help.PrepareDefaultSearchOperators_Help();
    pages += Lines(help.Caption() + "\n" + help.HTML()) + "\n";
    Dump("search.html", pages);
    EXPECT_EQ(pages, Golden("search.html"));
    // Checked apart from the golden file, so that recording a new one cannot let raw markup
    // through. The description of the NAME column holds a script tag, which may appear only in
    // escaped form.
    EXPECT_THAT(pages, Not(HasSubstr("<script>")));
}

//! A handler whose frames are the pages of a form.
class TFrames : public IcFrameHelpSource {
public:
    // Keeps references only, so the form and the session must outlive this object.
    TFrames(TcFormDef& aForm, TcBaseSession& aSession) : fForm(aForm), fSession(aSession) {}
    int FrameHelpCount() const override { return static_cast<int>(fForm.FrameDefs().size()); }
    std::string GetPageHelpCaption(int aIndex) const override {
        // The index is not checked here; callers have to stay between 0 and FrameHelpCount() - 1.
        // The language is read from the session at each call, so a later switch is followed.
        return PageHelpCaption(*fForm.FrameDefs()[aIndex], fSession.Language());
    }
    std::string GetPageHelp(int aIndex) const override {
        // The context is derived from the same frame that is explained, since it depends on the
        // frame as well as on the session.
        return PageHelp(*fForm.FrameDefs()[aIndex], PageHelpContextOf(*fForm.FrameDefs()[aIndex], fSession));
    }

private:
    TcFormDef& fForm;
    TcBaseSession& fSession;
};

TEST_F(HelpTest, TheHandlersFramesExplainThemselves) {
    auto& form = dynamic_cast<TcFormDef&>(View(kFormScript));
    TcHelp help(*Session);
    // Without a handler there are no frames to explain, and the answer is false rather than a
    // crash.
    EXPECT_FALSE(help.PrepareBaseFrameHandler(0)) << "no handler";
    TFrames frames(form, *Session);
    help.SetHandler(&frames);
    // Index 1 is the frame at location 2, whose hotkeys carry Ctrl; "Ctrl + F8" below shows that
    // the right frame was explained.
    EXPECT_TRUE(help.PrepareBaseFrameHandler(1));
    EXPECT_EQ(help.Caption(), "Information about the operation of this section");
    EXPECT_THAT(help.HTML(), HasSubstr("Ctrl + F8"));
    // With two frames the valid indexes are 0 and 1, so 2 is the first one past the end and -1
    // lies below the range. Both are refused, which keeps them away from the unchecked access in
    // TFrames.
    EXPECT_FALSE(help.PrepareBaseFrameHandler(2));
    EXPECT_FALSE(help.PrepareBaseFrameHandler(-1));
}

TEST_F(HelpTest, Fragments) {
    // Both signs of a doubled ampersand go as well, which leaves the blanks on either side of it:
    // two spaces between the words.
    EXPECT_EQ(RemoveAccelerators("&Print && &send"), "Print  send");
    // Only a first letter that is the sole capital is lowered. "VAT rate" and "OrderLine" have
    // further capitals and stay as they are, so abbreviations and compound names are not spoiled.
    EXPECT_EQ(NameForSentence("Customer"), "customer");
    EXPECT_EQ(NameForSentence("VAT rate"), "VAT rate");
    EXPECT_EQ(NameForSentence("OrderLine"), "OrderLine");
    // The group line holds an identifier, a caption and a help text, the last two with markup.
    // Letter joins the group through Group = Mail; Print has neither a group nor a help text.
    auto& form = dynamic_cast<TcFormDef&>(View("Version = 5\nForm\n  Dataset\n    Identifier = Customer\n"
                                               "  End\n  Frame\n    Dataset = Customer\n"
                                               "    ActionGroup = Mail, &Mail <b>, Send <i>it</i>\n"
                                               "    Action\n      Type = Action\n      Identifier = Letter\n"
                                               "      Caption = &Letter\n      Group = Mail\n"
                                               "      HelpText = Writes a <letter>\n    End\n"
                                               "    Action\n      Type = Action\n      Identifier = Print\n"
                                               "      Caption = &Print\n    End\n"
                                               "  End\nEnd\n"));
    // Letter stands indented in the block of its group, and Print follows outside it with the
    // standard sentence for a missing help text. Accelerators are gone from the captions, and the
    // markup from the definition comes out escaped.
    EXPECT_EQ(FrameActionsHelpHTML(*Session, *form.FrameDefs()[0]),
              "<h3>Mail &lt;b&gt;:</h3><p>Send &lt;i&gt;it&lt;/i&gt;</p><div style=\"margin-left: 20px\">\r\n"
              "<h4>Letter:</h4><p>Writes a &lt;letter&gt;</p></div>\r\n"
              "<h4>Print:</h4><p>There is no information available about this button.</p>");
    // A view with exactly one work instruction and no workflow task.
    fView->SetID(8700);
    // The instruction is found by the view's ID alone: this view was built from another script and
    // merely given the ID 8700. The process ID ends up in the link, and its name, 'Take <orders>',
    // is escaped.
    EXPECT_EQ(ProcessHelpHTML(Session->CT(), *fView),
              "<h2>Bijbehorende werkinstructie:</h2><p><a href=\"?type=process&id=8701\">Take "
              "&lt;orders&gt;</a></p>\r\n<p>&nbsp</p>");
    EXPECT_EQ(WorkflowHelpHTML(Session->CT(), *fView), "");
    // No process is linked to -1, and the result is then wholly empty, without even the heading.
    fView->SetID(-1);
    EXPECT_EQ(ProcessHelpHTML(Session->CT(), *fView), "");
}

} // namespace
} // namespace vor::test
