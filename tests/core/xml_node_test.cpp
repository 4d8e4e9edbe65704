// The XML node tree: reading modes, the writer's layout and escaping, round
// trips through files, streams and strings, and parse errors.
#include <gtest/gtest.h>

#include "core/test_helpers.hpp"
#include "core/test_support.hpp"
#include "core/xml_node.hpp"

using namespace vor;

namespace {

// Checks the XML tree from parsing to writing: the three reading modes, the layout and escaping of
// the writer, round trips through strings, files and streams, and errors on malformed input. This
// sample feeds several tests and mixes what the reader must handle: a comment, attributes out of
// order, entities, CDATA, character references and UTF-8 text. Loading returns a "#Document" node
// that holds the root element. An element's attributes and its text are both kept in its Values,
// the text under the name "#Text". Under xrmSimplifyAll an element with nothing but plain text
// becomes a value of its parent.
const char* kOrder = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!-- an order -->\n"
                     "<order zeta=\"z\" id=\"17\" Alpha=\"a &amp; b\">\n"
                     "  <customer>Jos &lt;&gt; M\xC3\xBCller</customer>\n"
                     "  <note><![CDATA[<b>bold</b> & raw]]></note>\n"
                     "  <line nr=\"1\">Caf\xC3\xA9 &#8364;</line>\n"
                     "  <line nr=\"2\">&#50;nd</line>\n"
                     "</order>\n";

// Gives the writer's output as one string; every line, the last included, ends in CR LF.
std::string Lines(const TcXMLNode& aNode, bool aEncode) {
    TStringList lines;
    aNode.SaveXMLNode(lines, "", aEncode);
    return lines.Text();
}

} // namespace

TEST(XMLNode, ReadsTheTreeInEachMode) {
    auto doc = LoadXMLFromString(kOrder, xrmNoSimplify);
    ASSERT_EQ(doc->Name(), "#Document");
    ASSERT_EQ(doc->NodeCount(), 1); // the comment vanished
    TcXMLNode* order = doc->GetNode(0);
    // Attribute names are found whatever their case, while FindNodeByName below tells "line" from
    // "Line".
    EXPECT_EQ(order->Values().GetValue("alpha"), "a & b");
    EXPECT_EQ(order->Values().GetValue("ID"), "17");
    // The line breaks and indentation between the elements do not count as nodes.
    ASSERT_EQ(order->NodeCount(), 4);
    EXPECT_EQ(order->GetNode(0)->Text(), "Jos <> M\xC3\xBCller");
    EXPECT_EQ(order->GetNode(1)->Text(), "<b>bold</b> & raw");
    // Reference 8364 is the euro sign, U+20AC, which is E2 82 AC in UTF-8.
    EXPECT_EQ(order->GetNode(2)->Text(), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(order->GetNode(2)->Values().GetValue("nr"), "1");
    EXPECT_EQ(order->GetNode(3)->Text(), "2nd");
    EXPECT_THROW(order->GetNode(4), EListError);
    EXPECT_EQ(doc->FindNodeByName("line"), order->GetNode(2)); // first in document order
    EXPECT_EQ(doc->FindNodeByName("Line"), nullptr);
    // The search starts with the node it is called on, not with its children.
    EXPECT_EQ(doc->FindNodeByName("#Document"), doc.get());

    auto all = LoadXMLFromString(kOrder, xrmSimplifyAll);
    TcXMLNode* simple = all->GetNode(0);
    // The customer element is now a value of the order, next to its attributes.
    EXPECT_EQ(simple->Values().GetValue("customer"), "Jos <> M\xC3\xBCller");
    ASSERT_EQ(simple->NodeCount(), 3); // note (CDATA) and the lines with attributes stay nodes
    EXPECT_EQ(simple->GetNode(0)->Name(), "note");

    // In this mode customer stays a node of its own, so its text is read from the node.
    auto text = LoadXMLFromString(kOrder, xrmSimplifyText);
    EXPECT_EQ(text->GetNode(0)->GetNode(0)->Text(), "Jos <> M\xC3\xBCller");
}

TEST(XMLNode, WriterLayoutAndEscaping) {
    TcXMLNode root("config");
    root.Add("zeta", "1");
    root.Add("Alpha", "x & \"y\" <z>'");
    // Differs from "Alpha" only in case, so it counts as the same name.
    root.Add("alpha", "ignored, the first value stays");
    auto* item = root.Add(std::make_unique<TcXMLNode>("item"));
    item->Add("#Text", "line 1\r\nline 2\tend \xC3\xA9");
    // Added after the item but written before it. Beside child nodes the text gets its own
    // indented line; in a node without children it stays between the tags.
    root.Add("#Text", "root text");
    root.Add(std::make_unique<TcXMLNode>("empty"));

    // Attributes come out sorted without regard to case, so Alpha precedes zeta. References are
    // decimal with at least three digits, and the pair CR LF becomes a single &#010;.
    EXPECT_EQ(Lines(root, true),
              "<config Alpha=\"x &#038; &#034;y&#034; &#060;z&#062;&#039;\" zeta=\"1\">\r\n"
              "  root text\r\n"
              "  <item>line 1&#010;line 2&#009;end &#233;</item>\r\n"
              "  <empty></empty>\r\n"
              "</config>\r\n");
    // Without encoding: CDATA for line breaks and angle brackets, else unchanged.
    EXPECT_EQ(EncodeXMLValue("a & b", false), "a & b");
    EXPECT_EQ(EncodeXMLValue("a < b", false), "<![CDATA[a < b]]>");
    EXPECT_EQ(EncodeXMLValue("\xE2\x82\xAC", true), "&#8364;");
    EXPECT_EQ(EncodeXMLValue("\x01", true), "&#001;");
}

TEST(XMLNode, RoundTrips) {
    auto doc = LoadXMLFromString(kOrder, xrmNoSimplify);
    const std::string text = SaveXMLToString(*doc);
    EXPECT_EQ(text.find("<?xml"), std::string::npos);
    EXPECT_NE(text.find("&#038;"), std::string::npos);
    // The cast matters: where char is signed, bytes from 0x80 up are negative and would pass the
    // check.
    for (char c : text)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "encoded text is ASCII";
    auto again = LoadXMLFromString(text, xrmNoSimplify);
    // Writing what was read back must give the same text, so nothing is lost or escaped twice.
    EXPECT_EQ(SaveXMLToString(*again), text);
    EXPECT_EQ(again->GetNode(0)->GetNode(0)->Text(), "Jos <> M\xC3\xBCller");
    EXPECT_EQ(again->GetNode(0)->GetNode(1)->Text(), "<b>bold</b> & raw");

    vor::test::TempFolder dir;
    SaveXMLToFile(*doc, dir / "order.xml");
    EXPECT_EQ(SaveXMLToString(*LoadXMLFromFile(dir / "order.xml", xrmNoSimplify)), text);

    // Unencoded, the file is ANSI without a declaration and still reads back
    // (a bare "&" would be written unchanged, so none is used here).
    auto plain = LoadXMLFromString("<r><n>M\xC3\xBCller</n><m a=\"\xE2\x82\xAC\"><![CDATA[<]]></m></r>",
                                   xrmNoSimplify);
    plain->SaveXMLToFile(dir / "ansi.xml", false);
    const std::string ansi = LoadFileToString(dir / "ansi.xml");
    // In the ANSI file ü is the single byte FC and the euro sign is 80. No declaration tells the
    // reader this, yet it must turn both back into UTF-8.
    EXPECT_EQ(ansi, "<r>\r\n  <n>M\xFCller</n>\r\n  <m a=\"\x80\"><![CDATA[<]]></m>\r\n</r>\r\n");
    auto fromAnsi = LoadXMLFromFile(dir / "ansi.xml", xrmNoSimplify);
    EXPECT_EQ(fromAnsi->GetNode(0)->GetNode(0)->Text(), "M\xC3\xBCller");
    EXPECT_EQ(fromAnsi->GetNode(0)->GetNode(1)->Values().GetValue("a"), "\xE2\x82\xAC");
    EXPECT_EQ(fromAnsi->GetNode(0)->GetNode(1)->Text(), "<");

    TMemoryStream stream;
    // Moves the position to 2 so that the save does not start at the beginning.
    stream.WriteBuffer("xx", 2);
    TcXMLNode small("a");
    small.Add("#Text", "1");
    small.SaveXMLToStream(stream, true);
    EXPECT_EQ(stream.ToString(), "xx<a>1</a>\r\n"); // appended at the position
    TMemoryStream declared("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>");
    // Even the root element is simplified here, so its text is a value of the document node.
    EXPECT_EQ(LoadXMLFromStream(declared, xrmSimplifyAll)->Values().GetValue("a"), "\xE2\x82\xAC");
    TMemoryStream latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>");
    EXPECT_EQ(LoadXMLFromStream(latin1, xrmSimplifyAll)->Values().GetValue("a"), "\xC3\xA9");
    static const char kUtf16[] = "\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0";
    // The text contains zero bytes, so its length must come from the array; the 1 taken off is the
    // literal's own terminator.
    TMemoryStream utf16(std::string_view(kUtf16, sizeof kUtf16 - 1));
    EXPECT_EQ(LoadXMLFromStream(utf16, xrmSimplifyAll)->Values().GetValue("a"), "\xC3\xA9");
}

TEST(XMLNode, ReadRules) {
    // Indentation text is dropped; a second text keeps the first; attributes
    // that are empty are dropped.
    auto doc = LoadXMLFromString("<a e=\"\" f=\"1\">first<!-- c -->second\n  <b/>\n</a>", xrmNoSimplify);
    TcXMLNode* a = doc->GetNode(0);
    EXPECT_EQ(a->Text(), "first");
    EXPECT_FALSE(a->Values().HasName("e"));
    // The two values are f and "#Text".
    EXPECT_EQ(a->Values().Count(), 2);
    // A repeated name under xrmSimplifyAll keeps the first value.
    auto all = LoadXMLFromString("<r><k>1</k><k>2</k></r>", xrmSimplifyAll);
    EXPECT_EQ(all->GetNode(0)->Values().GetValue("k"), "1");
    // Character references left in the text after parsing are decoded too.
    auto refs = LoadXMLFromString("<r>&amp;#65;</r>", xrmSimplifyAll);
    // The parser turns &amp;#65; into &#65;, and a second decoding step turns that into A.
    EXPECT_EQ(refs->Values().GetValue("r"), "A");

    // Only decimal references are decoded: &#; without digits gives a space, while hexadecimal,
    // named and unfinished ones stay as they are.
    EXPECT_EQ(DecodeXMLEntities("a&#65;b&#;c&#x41;&amp;&#"), "aAb c&#x41;&amp;&#");
}

TEST(XMLNode, MalformedXmlIsAClearError) {
    // Columns count from 1: the name in </a> begins at column 9.
    ExpectRaises<EXMLParseError>([] { LoadXMLFromString("<a><b></a>", xrmNoSimplify); },
                                 "mismatched tag (line 1, column 9)");
    ExpectRaises<EXMLParseError>([] { LoadXMLFromString("", xrmNoSimplify); },
                                 "no element found (line 1, column 1)");
    EXPECT_THROW(LoadXMLFromString("<a>&undefined;</a>", xrmNoSimplify), EXMLParseError);
    EXPECT_THROW(LoadXMLFromString(std::string(3000, '<'), xrmNoSimplify), EXMLParseError);
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    // The tags are never closed, so this is malformed at any depth; 5000 levels must still end in
    // this exception.
    EXPECT_THROW(LoadXMLFromString(deep, xrmNoSimplify), EXMLParseError);
    // Entity expansion bombs are refused by the parser.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'k'; ++c)
        bomb += std::string("<!ENTITY ") + c + " \"" + std::string(10, '&') + "\">";
    EXPECT_THROW(LoadXMLFromString(bomb + "]><l>&k;</l>", xrmNoSimplify), EXMLParseError);
    // A file that cannot be opened raises its own error, not a parse error.
    EXPECT_THROW(LoadXMLFromFile("/no/such/file.xml", xrmNoSimplify), EFOpenError);
}
