// Stored rich text made safe for the page: what an editor writes passes,
// script in any of its disguises does not, and a fragment cannot leave its
// place in the page.
#include <gtest/gtest.h>

#include <string>

#include "web/app/html_sanitizer.hpp"

namespace vor {
namespace {

// Compares the sanitizer's output, character by character, with the HTML expected for each stored
// fragment. The first test runs a table of independent cases, from ordinary editor text to script
// in many spellings and broken markup. The second one covers nesting too deep to keep. Since whole
// strings are compared, the expectations also fix how kept markup is rewritten, such as quotes
// added around attribute values.
TEST(HtmlSanitizer, OnlyTheAllowedElementsAndAttributesPass) {
    struct TCase {
        const char* Stored;
        const char* Shown;
    };
    // Dropping a tag and dropping its content are separate matters: form and input lose their tags
    // while the text after them stays, but script, style and textarea take their content along.
    // Entities in text stay as written, whereas in an address they count as the characters they
    // stand for, so "java&#x09;script:" is refused. A refused address costs the attribute, not the
    // element. The rule depends on the attribute too: mailto passes in a link but not as an image
    // source. A tag cut off by the end of the text vanishes.
    const TCase cases[] = {
        // what the editor writes
        {"<p>Dear <strong>customer</strong>, <em>thanks</em></p>",
         "<p>Dear <strong>customer</strong>, <em>thanks</em></p>"},
        {"<ul><li>one</li><li>two<br></li></ul>", "<ul><li>one</li><li>two<br></li></ul>"},
        {"<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"x\">link</a>",
         "<a href=\"https://example.org/a?b=1&amp;c=2\" title=\"x\">link</a>"},
        {"<a href=\"page.html#top\">relative</a>", "<a href=\"page.html#top\">relative</a>"},
        {"<a href=mailto:info@example.org>mail</a>", "<a href=\"mailto:info@example.org\">mail</a>"},
        {"caf&eacute; &amp; 5 &lt; 6 &#233;", "caf&eacute; &amp; 5 &lt; 6 &#233;"},
        {"Tom & Jerry > 3", "Tom &amp; Jerry &gt; 3"},
        // script elements go with their content
        {"a<script>alert(1)</script>b", "ab"},
        {"a<SCRIPT type=text/javascript>alert('</b>')</SCRIPT >b", "ab"},
        {"<style>body{display:none}</style>text", "text"},
        {"<iframe src=\"https://evil.example\"></iframe>x", "x"},
        {"<svg><script>alert(1)</script></svg>after", "after"},
        {"<script>never closed", ""},
        // event attributes and styles are dropped, the element stays
        {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
        {"<img src=\"x\"onerror=\"alert(1)\">", "<img src=\"x\">"},
        {"<p onclick=\"alert(1)\" style=\"background:url(javascript:alert(1))\">p</p>", "<p>p</p>"},
        {"<b/onmouseover=alert(1)>bold</b>", "<b>bold</b>"},
        // script addresses in every spelling
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"java&#x09;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;alert(1)\">x</a>",
         "<a>x</a>"},
        {"<a href=\"javascript&colon;alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"javascript&unknown;:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"vbscript:msgbox(1)\">x</a>", "<a>x</a>"},
        {"<img src=\"data:text/html;base64,PHNjcmlwdD4=\">", "<img>"},
        {"<img src=\"mailto:x@example.org\">", "<img>"},
        // other markup
        {"<form action=x><input name=a value=b></form>text", "text"},
        {"<!-- <script>alert(1)</script> -->c", "c"},
        {"<!DOCTYPE html><?xml x?>d", "d"},
        {"<div>open<b>bold", "<div>open<b>bold</b></div>"},
        {"</div></td></table>stray<p>x</i></p>", "stray<p>x</p>"},
        {"<p>a<b>b</p>c", "<p>a<b>b</b></p>c"},
        {"1 < 2 <3", "1 &lt; 2 &lt;3"},
        {"<a title='say \"hi\"'>q</a>", "<a title=\"say &#34;hi&#34;\">q</a>"},
        {"<img src=\"x\" alt=\"a", ""},
        {"<textarea></textarea><script>alert(1)</script>", ""},
    };
    // The stored text is added to the message, as the line number is the same for each case.
    for (const TCase& c : cases)
        EXPECT_EQ(SanitizeHTML(c.Stored), c.Shown) << c.Stored;
}

TEST(HtmlSanitizer, DeepNestingIsCutAndClosed) {
    std::string deep, expected;
    // None of these elements is closed in the input, so every end tag in the result has to come
    // from the sanitizer.
    for (int i = 0; i < 5000; ++i)
        deep += "<div>";
    // Of the 5000 levels the outer 100 are kept.
    for (int i = 0; i < 100; ++i)
        expected += "<div>";
    expected += "x";
    for (int i = 0; i < 100; ++i)
        expected += "</div>";
    // The text stands below the cut and must still appear, inside the innermost element kept.
    EXPECT_EQ(SanitizeHTML(deep + "x"), expected);
}

} // namespace
} // namespace vor
