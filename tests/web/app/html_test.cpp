// The HTML helpers: one escape per context, numbers, access keys, the
// indentation cache and the style attribute of a table object.
#include <gtest/gtest.h>

#include <set>

#include "web/app/edit_controls.hpp"
#include "web/app/html.hpp"
#include "web/app/web_item.hpp"

namespace vor {
namespace {

// Runs the HTML helpers on fixed input and compares the whole output, so one changed character
// fails a test. The escape and caption tests walk tables of cases, where a trace names the failing
// row. The indentation and table tests share TcSpaces: the generator is built on one and writes
// its objects out in GetHTML. The identifier test checks made identifiers against the function
// that recognises them.
TEST(WebHtml, EachContextHasItsEscape) {
    struct TCase {
        const char* Text;
        const char* Element;
        const char* Attribute;
        const char* Url;
        const char* Script;
    };
    // Line breaks show best why one escape cannot serve all: "\r\n" becomes a single <br> in
    // element text, but two character references in an attribute, where both characters are kept.
    const TCase cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
         "&lt;script&gt;alert(1)&lt;/script&gt;", "%3Cscript%3Ealert%281%29%3C%2Fscript%3E",
         "\\x3Cscript\\x3Ealert(1)\\x3C/script\\x3E"},
        {"a \"b\" 'c'", "a &#34;b&#34; &#39;c&#39;", "a &#34;b&#34; &#39;c&#39;", "a%20%22b%22%20%27c%27",
         "a \\x22b\\x22 \\'c\\'"},
        {"Tom & Jerry", "Tom &amp; Jerry", "Tom &amp; Jerry", "Tom%20%26%20Jerry", "Tom \\x26 Jerry"},
        {"one\r\ntwo\nthree", "one<br>two<br>three", "one&#13;&#10;two&#10;three", "one%0D%0Atwo%0Athree",
         "one\\r\\ntwo\\nthree"},
        {"back\\slash", "back\\slash", "back\\slash", "back%5Cslash", "back\\\\slash"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(HTMLEscape(c.Text), c.Element);
        EXPECT_EQ(HTMLAttributeEscape(c.Text), c.Attribute);
        EXPECT_EQ(URLEncode(c.Text), c.Url);
        EXPECT_EQ(ScriptStringEscape(c.Text), c.Script);
    }
}

TEST(WebHtml, NumbersUseAPointAndRoundHalvesToEven) {
    EXPECT_EQ(FormatNumberHTML(1, 12.345), "12.3");
    EXPECT_EQ(FormatNumberHTML(0, 7.6), "8");
    // 12.25 is exact in binary, so it is a true tie and goes to the even digit, 12.2. 2.5875 lies
    // above the tie at 2.55 and gives 2.6. A zero decimal is dropped, so 9.0 gives "9".
    EXPECT_EQ(FormatNumberHTML(1, 12.25), "12.2");
    EXPECT_EQ(FormatNumberHTML(1, 9.0), "9");
    EXPECT_EQ(FormatNumberHTML(1, 2.5875), "2.6");
}

TEST(WebHtml, CaptionsGiveTheirAccessKey) {
    struct TCase {
        const char* Caption;
        bool Underline;
        const char* Html;
        const char* Key;
    };
    const TCase cases[] = {
        {"C&ancel", true, "C<u>a</u>ncel", " accesskey=\"a\""},
        {"C&ancel", false, "Cancel", " accesskey=\"a\""},
        {"Save && close", true, "Save &amp; close", ""},
        {"<b>&Go", false, "&lt;b&gt;Go", " accesskey=\"G\""},
        {"End&", true, "End&amp;", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        // CaptionToHTML rewrites the caption in place and returns the key attribute through its
        // second argument, so each row starts with its own copy and an empty key.
        std::string caption = c.Caption, key;
        CaptionToHTML(caption, key, c.Underline);
        EXPECT_EQ(caption, c.Html);
        EXPECT_EQ(key, c.Key);
    }
    EXPECT_EQ(StripHotkey("&Close && go"), "Close & go");
}

TEST(WebHtml, SpacesIndentByTwoAndNeverBelowZero) {
    TcSpaces spaces;
    // TextInc returns the current indentation and then steps in, while DecText steps out first and
    // then returns. The level goes 0, 2, 4, 2, 0, so an opening and its closing line get the same
    // indentation.
    EXPECT_EQ(spaces.TextInc(), "");
    EXPECT_EQ(spaces.TextInc(), "  ");
    EXPECT_EQ(spaces.DecText(), "  ");
    EXPECT_EQ(spaces.DecText(), "");
    spaces.Dec();
    EXPECT_EQ(spaces.NrOfSpaces(), 0);
    EXPECT_EQ(spaces.Text(5), "     ");
}

TEST(WebHtml, TableObjectsWriteTheirClassAndStyle) {
    TcSpaces spaces;
    TcTableGenerator tc(spaces);
    auto& sized = tc.Make<TctoText>("cell", "a<b");
    sized.SetWidth(12.25);
    sized.SetHeight(3);
    tc.Make<TcTableObject>(); // no class, no link: nothing
    std::string html;
    tc.GetHTML(html);
    EXPECT_EQ(html,
              "<div class=\"cell\" style=\"width: 12.2em; height: 3em; overflow: auto;\">a&lt;b</div>\n");
}

TEST(WebHtml, IdentifiersAreRandomHexadecimal) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = NewRandomIdentifier();
        ASSERT_TRUE(IsWebIdentifier(id)) << id;
        // insert reports false for a value already in the set, so a repeated identifier fails
        // here.
        EXPECT_TRUE(seen.insert(id).second);
    }
    EXPECT_FALSE(IsWebIdentifier("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(IsWebIdentifier("0123"));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    // Equal leading characters are not enough: a shorter text that is a prefix of the other must
    // compare as different.
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
}

} // namespace
} // namespace vor
