#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "web/markup_converter.hpp"

namespace vor {
namespace {

TEST(Markup, ConvertsAsATableOfCases) {
    using L = TMarkupLayout;
    struct TCase {
        L Layout;
        const char* In;
        const char* Out;
    } cases[] = {
        // One line without markup comes back unchanged; two lines become paragraphs.
        {L::mlNew, "plain text", "plain text"},
        {L::mlNew, "one\ntwo", "<p>one</p>\r\n<p>two</p>\r\n"},
        // Nested list, then a plain line wrapped together with the closing tags.
        {L::mlNew, "* a\n * b\nafter",
         "<ul>\r\n  <li>a</li>\r\n  <ul>\r\n    <li>b</li>\r\n<p></ul>\r\n  </ul>\r\nafter</p>\r\n"},
        // Old layout: a question and an answer row in one table, line breaks as <br>.
        {L::mlOld, "[LQ]Why?\n[LA]Because.",
         "<table><tr><td width=\"20\" valign=\"baseline\"><center><b>?</b></center></td><td "
         "colspan=2>Why?</td></tr>"
         "<tr><td width=\"20\" valign=\"baseline\"><center>&#x279C</center></td><td colspan=2><font "
         "color=#FF0000>Because.</font></td></tr></table>"},
        // A bold tag without its close runs to the end of its line; the break stays.
        {L::mlOld, "a [b]bold\nnext", "a <strong>bold</strong><br>next"},
        // Inline inside a line, block form alone on a line after a break, inline at the very start.
        {L::mlNew, "x **y** z", "x <strong>y</strong> z"},
        {L::mlNew, "**y**\n**z**", "<p><strong>y</strong></p>\r\n<p><strong>z</strong></p>\r\n"},
        {L::mlOld, "first\r\n**z**", "first<br><strong>z</strong>"},
        // Pictures, divs and lines of hyphens.
        {L::mlNew, "[img width=100]pic.png[/img]", "<img width=\"100\" src=\"pic.png\">"},
        {L::mlNew, "[img]http://x.org/a_b.png[/img]", "<img src=\"http:&#47;&#47;x.org&#47;a&#95;b.png\">"},
        {L::mlNew, "[div class=box] inside[/div]", "<div class=\"box\">inside</div>"},
        {L::mlNew, "----", "<hr>"},
        {L::mlOld, "--mid--", "<center>mid</center>"},
        {L::mlNew, "--mid--", "<div class=\"center\">mid</div>"},
        {L::mlNew, "\\\\ not italics", "// not italics"},
        {L::mlNew, "== Title ==", "<h4>Title</h4>"},
        // Stored text cannot carry script or markup through attributes.
        {L::mlNew, "[a=javascript:alert(1)]x[/a]", "<a>x</a>"},
        {L::mlNew, "[a href=\"javascript:alert(1)\"]x[/a]", "<a>x</a>"},
        {L::mlNew, "[a href=\" JaVa\tScRiPt:alert(1)\"]x[/a]", "<a>x</a>"},
        {L::mlNew, "[a href=http://example.org/?a=1&b=2]x[/a]",
         "<a href=\"http:&#47;&#47;example.org&#47;?a&#61;1&amp;b&#61;2\">x</a>"},
        {L::mlNew, "[div class=\"a\" onmouseover=\"alert(1)\"]x[/div]", "<div class=\"a\">x</div>"},
        {L::mlNew, "[div title=\"a\"><script>x</script>\"]y[/div]", "<div title=\"a\">y</div>"},
        {L::mlNew, "[div title='a\"b<c']y[/div]", "<div title=\"a&quot;b&lt;c\">y</div>"},
        {L::mlNew, "[img]javascript:alert(1)[/img]", "<img>"},
        {L::mlNew, "[img onerror=alert(1)]x.png[/img]", "<img src=\"x.png\">"},
        // An attribute tag without its "]" leaves the text as it is.
        {L::mlNew, "[div class=x", "[div class=x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessDatabaseText(c.In, c.Layout), c.Out) << c.In;
}

TEST(Markup, ALongTextIsConvertedInLinearTime) {
    // a forum post of 896 KB with markup on every line
    const std::string line = "**bold** //italic// [b]x[/b] [link href=\"/a\"]a[/link] __u__ plain text\r\n";
    std::string text;
    while (text.size() < 896 * 1024)
        text += line;
    const auto start = std::chrono::steady_clock::now();
    const std::string html = ProcessDatabaseText(text, TMarkupLayout::mlOld);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    const std::string once =
        "<strong>bold</strong> <i>italic</i> <strong>x</strong> <a href=\"&#47;a\">a</a> "
        "<u>u</u> plain text<br>";
    EXPECT_EQ(html.substr(0, 2 * once.size()), once + once);
    EXPECT_EQ(html.find("**"), std::string::npos);
    // a poll that raises ends the conversion
    int polls = 0;
    EXPECT_THROW(ProcessDatabaseText(text, TMarkupLayout::mlNew,
                                     [&] {
                                         if (++polls == 100) throw std::runtime_error("stop");
                                     }),
                 std::runtime_error);
}

TEST(Markup, AbbreviatesToTheFirstWords) {
    std::string text = "one two three four";
    EXPECT_TRUE(AbbreviateText(text, 2));
    EXPECT_EQ(text, "one two");
    text = "one two three";
    EXPECT_FALSE(AbbreviateText(text, 2)); // exactly one piece more: the boundary answer
    EXPECT_EQ(text, "one two");
    text = "see [img]a.png[/img] here";
    AbbreviateText(text, 10);
    EXPECT_EQ(text, "see <a target=\"_blank\" href=\"a.png\">[Afbeelding]</a> here");
    text = "[img]javascript:x[/img]";
    AbbreviateText(text, 10);
    EXPECT_EQ(text, "[Afbeelding]");
}

} // namespace
} // namespace vor
