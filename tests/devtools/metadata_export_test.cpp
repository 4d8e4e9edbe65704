// The metadata XML: exact output for a fixture of every kind, read back by
// the XML parser with its texts intact (markup characters, quotes,
// characters outside the ANSI code page), and the compressed ".dat" form.
#include "devtools/metadata_export.hpp"

#include <zlib.h>

#include "core/streams.hpp"
#include "core/xml_node.hpp"
#include "devtools_fixture.hpp"

namespace vor::test {

namespace {

// Fills the database with views and config items whose texts are hard to write as XML, then logs
// in. The tests pick rows by the fixed IDs given here or by caption, and compare the written text
// character by character, so a change to a row needs the same change in the expected text.
class MetadataExportTest : public DevtoolsTest {
protected:
    void SetUp() override {
        DevtoolsTest::SetUp();
        Exec("INSERT INTO Orv$ViewCategory (ID, Identifier, Expand, IsSystem) VALUES (901, 'SALES', 'N', "
             "'N')");
        // ORDERS lies below SALES, which gives view 951 the category path SALES/ORDERS.
        Exec("INSERT INTO Orv$ViewCategory (ID, Identifier, Orv$ViewCategory, Expand, IsSystem) VALUES (902, "
             "'ORDERS', 901, 'N', 'N')");
        // The name mixes quotes, an ampersand, an e acute that has an ANSI byte and an omega that
        // has none. The code script contains the mark that ends a CDATA section, so it cannot be
        // written as one.
        Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, Orv$ViewCategory, IsSystem, "
             "IsGenerated, "
             "IsHidden, ViewScript, CodeScript) VALUES (951, 'R&D', 'R&D \"Lab\" caf\xC3\xA9 \xCE\xA9', "
             "'FORM', "
             "902, 'N', 'N', 'N', 'Form\r\n  Caption = <R&D>\r\nEnd', 'x := 1 ]]> 2;')");
        Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden) "
             "VALUES "
             "(952, 'TOP', 'Top', 'LIBR', 'N', 'N', 'N')");
        Exec("INSERT INTO Orv$Config (ID, Identifier, DataType, Data) VALUES (961, 'NOTE', 'TXT', 'line "
             "one\r\nline "
             "two')");
        // The three bytes P, N, G (50 4E 47 in hex) are binary data to the exporter and come out
        // in base64 as UE5H.
        Exec("INSERT INTO Orv$Config (ID, Identifier, DataType, Application, Data) VALUES (962, 'LOGO', "
             "'PNG', "
             "'APP', 'PNG')");
        // The line break alone would call for CDATA, as in NOTE, but the omega needs a character
        // reference, and references are not read inside CDATA. The text is therefore escaped, line
        // break included.
        Exec("INSERT INTO Orv$Config (ID, Identifier, DataType, Data) VALUES (963, 'WIDE', 'TXT', 'a\r\n"
             "\xCE\xA9')");
        LoginFirstUser("Development");
    }
};

TEST_F(MetadataExportTest, ViewsAndConfigItemsInTheExactLayout) {
    TcMetadataExport exporter(Session->CT(), false);
    TcExportCandidates views = exporter.ViewCandidates();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].Caption, "FORM - R&D");
    EXPECT_EQ(views[1].Caption, "LIBR - TOP");
    TcMetaXMLElement root("Data");
    // The IDs are passed against the order of the candidates, and the expected text has TOP (952)
    // ahead of R&D (951).
    exporter.AddViews(root, {952, 951});
    TcExportCandidates configs = exporter.ConfigCandidates();
    std::vector<int32_t> configIDs;
    // Picking by caption keeps other config items of the database out of the exact comparison.
    // LOGO comes out before NOTE although its ID is the higher one.
    for (const auto& c : configs)
        if (c.Caption == "NOTE" || c.Caption == "LOGO" || c.Caption == "WIDE") configIDs.push_back(c.ID);
    exporter.AddConfigs(root, configIDs);
    const std::string expected =
        "<Data>\r\n"
        "  <Component Identifier=\"TOP\" Name=\"Top\" Type=\"LIBR\" Category=\"\"></Component>\r\n"
        "  <Component Identifier=\"R&amp;D\" Name=\"R&amp;D &quot;Lab&quot; caf\xC3\xA9 &#937;\" "
        "Type=\"FORM\" "
        "Category=\"SALES/ORDERS\">\r\n"
        "    <ViewScript><![CDATA[Form\r\n  Caption = <R&D>\r\nEnd]]></ViewScript>\r\n"
        "    <CodeScript>x := 1 ]]&gt; 2;</CodeScript>\r\n"
        "  </Component>\r\n"
        "  <Config Identifier=\"LOGO\" DataType=\"PNG\" Application=\"APP\">\r\n"
        "    <Data>UE5H</Data>\r\n"
        "  </Config>\r\n"
        "  <Config Identifier=\"NOTE\" DataType=\"TXT\">\r\n"
        "    <Data><![CDATA[line one\r\nline two]]></Data>\r\n"
        "  </Config>\r\n"
        "  <Config Identifier=\"WIDE\" DataType=\"TXT\">\r\n"
        "    <Data>a&#13;&#10;&#937;</Data>\r\n"
        "  </Config>\r\n"
        "</Data>\r\n";
    EXPECT_EQ(WriteMetaXML(root), expected);

    // the file is ANSI; read back, every text is what was stored
    const std::string file = Database->Folder() + "/meta.xml";
    SaveMetaXML(root, file);
    // In the file the e acute is the single byte E9, while the omega stays a reference: 937 is 3A9
    // in hex, its code point.
    EXPECT_NE(LoadFileToString(file).find("caf\xE9 &#937;"), std::string::npos);
    std::unique_ptr<TcXMLNode> document = LoadXMLFromFile(file, xrmNoSimplify);
    TcXMLNode* data = document->FindNodeByName("Data");
    ASSERT_TRUE(data);
    // Two views and three config items make five nodes; index 1 is R&D and index 4 is WIDE.
    ASSERT_EQ(data->NodeCount(), 5);
    TcXMLNode* component = data->GetNode(1);
    EXPECT_EQ(component->Values().Values("Name"), "R&D \"Lab\" caf\xC3\xA9 \xCE\xA9");
    // a reader of XML gets the line breaks of a CDATA section as LF
    EXPECT_EQ(component->FindNodeByName("ViewScript")->Text(), "Form\n  Caption = <R&D>\nEnd");
    EXPECT_EQ(component->FindNodeByName("CodeScript")->Text(), "x := 1 ]]> 2;");
    // Here the CR survives, because it was written as a reference; an XML reader turns a literal
    // CR LF into a single LF.
    EXPECT_EQ(data->GetNode(4)->FindNodeByName("Data")->Text(), "a\r\n\xCE\xA9");
}

TEST_F(MetadataExportTest, TheDatFormIsAZlibStreamOfTheSameText) {
    TcMetadataExport exporter(Session->CT(), false);
    TcMetaXMLElement root("Data");
    exporter.AddViews(root, {952});
    // The capital extension shows that the compressed form is chosen without regard to case.
    const std::string file = Database->Folder() + "/meta.DAT";
    SaveMetaXML(root, file);
    const std::string packed = LoadFileToString(file);
    // uncompress needs room for the whole result up front and fails if the text is longer than the
    // buffer. It sets size to the real length, and the string is cut to that before comparing.
    std::string text(4096, '\0');
    uLongf size = uLongf(text.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                         reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
              Z_OK);
    text.resize(size);
    EXPECT_EQ(text, WriteMetaXML(root));
}

TEST(MetadataXML, Base64OfTheMimeAlphabet) {
    EXPECT_EQ(EncodeBase64(""), "");
    EXPECT_EQ(EncodeBase64("f"), "Zg==");
    EXPECT_EQ(EncodeBase64("fo"), "Zm8=");
    EXPECT_EQ(EncodeBase64("foo"), "Zm9v");
    // The length is given because the data ends in a zero byte, which a plain literal would lose.
    // FF FE 00 splits into the six-bit values 63, 63, 56 and 0, giving the characters /, /, 4 and
    // A.
    EXPECT_EQ(EncodeBase64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

} // namespace

} // namespace vor::test
