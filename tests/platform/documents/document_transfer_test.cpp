// The stream forms of transferred documents and of report print-outs: the
// bytes a reader expects, round trips byte for byte, streams that end
// early or hold texts past their limits, and print-outs stored in
// Orv$ReportPrintOut on a real embedded database.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/documents/document_transfer.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/report_print_out.hpp"
#include "platform/scripts/script_test_support.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_fixture.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {
namespace {

using test::MessageOf;

// Checks the stream forms against bytes put together by hand: little-endian 32-bit numbers from
// Int32 and length-prefixed texts from Text. The document tests fill a TcDocument, take its bytes
// through Saved, compare them with the hand-made ones, load them back and then feed in shortened
// or oversized variants. The print-out tests do the same with TcBaseReportPrintOut, but need a
// logged-in session whose cache holds the templates, which the fixture sets up before each test.
// They work through the session's transaction CT(), so a row stored by a print-out or by a script
// can be queried there without a commit.
std::string Int32(int32_t aValue) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = char((uint32_t(aValue) >> (8 * i)) & 0xFF);
    return bytes;
}
// The prefix counts bytes, not characters, and nothing is converted here, so callers pass the text
// as it is encoded in the stream. Text("INV") gives 03 00 00 00 49 4E 56.
std::string Text(const std::string& aBytes) {
    return Int32(int32_t(aBytes.size())) + aBytes;
}

//! Three pages: a picture whose bytes look like a byte-order mark and
//! Windows-1252 text, an empty page and a file; texts in and out of Windows-1252.
TcDocument SampleDocument() {
    TcDocument document;
    document.fID = 31;
    document.fDescription = "Invoice Zo\xC3\xAB";
    document.fDocumentType = "INV";
    document.fDocumentTypeDescription = "\xE6\x9D\xB1\xE4\xBA\xAC invoices";
    // The first picture needs its explicit length of 8: it holds a zero byte, and a string made
    // from the bare literal would end after five bytes.
    const std::string pictures[] = {std::string("\xEF\xBB\xBF\xFF\xD8\x00\x80\x9D", 8), "", "%PDF-1.4\n"};
    const char* types[] = {"JPG", "TIF", "PDF"};
    for (int i = 0; i < 3; ++i) {
        // Create adds the page to the document's fPages and returns a reference to it, so the
        // fields set below change the page in the document.
        TcPage& page = TcPage::Create(document);
        page.fID = 101 + i;
        page.fDataType = types[i];
        page.fSeqNr = i + 1;
        page.fPageVersion = 7;
        page.fData = pictures[i];
        page.fFileName = i == 2 ? "C:\\scans\\f\xC3\xBCr.pdf" : "";
    }
    return document;
}

// Without a version the current stream form is written; passing 1 gives the older form without
// file names.
std::string Saved(const TcDocument& aDocument, int32_t aVersion = TcDocument::kStreamVersion) {
    TMemoryStream stream;
    aDocument.SaveToStream(stream, aVersion);
    return stream.ToString();
}

TEST(DocumentTransfer, TheStreamHoldsWhatAReaderExpectsAndComesBackByteForByte) {
    const TcDocument document = SampleDocument();
    // Windows-1252 where every character has a byte there, else UTF-8 behind its mark.
    std::string expected = Int32(2) + Int32(31) + Text("Invoice Zo\xEB") + Text("INV") +
                           Text("\xEF\xBB\xBF\xE6\x9D\xB1\xE4\xBA\xAC invoices") + Int32(3);
    // A page is its ID, data type, sequence number, version, data and file name. The data is
    // written as it stands: its leading EF BB BF is part of the picture and must not be taken for
    // a text's byte-order mark.
    expected += Int32(101) + Text("JPG") + Int32(1) + Int32(7) +
                Text(std::string("\xEF\xBB\xBF\xFF\xD8\x00\x80\x9D", 8)) + Text("");
    // An empty page still writes its data size, as a plain 0, and the empty file name follows
    // directly.
    expected += Int32(102) + Text("TIF") + Int32(2) + Int32(7) + Int32(0) + Text("");
    expected +=
        Int32(103) + Text("PDF") + Int32(3) + Int32(7) + Text("%PDF-1.4\n") + Text("C:\\scans\\f\xFCr.pdf");
    const std::string bytes = Saved(document);
    ASSERT_EQ(bytes, expected);

    TMemoryStream stream(bytes);
    TcDocument loaded;
    loaded.LoadFromStream(stream);
    // The reader must use up exactly what the writer wrote; bytes left over would mean that the
    // two disagree about the layout.
    EXPECT_EQ(stream.Remaining(), 0);
    EXPECT_EQ(loaded.fDescription, document.fDescription);
    EXPECT_EQ(loaded.fDocumentTypeDescription, document.fDocumentTypeDescription);
    ASSERT_EQ(loaded.fPages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.fPages[i]->fData, document.fPages[i]->fData) << "page " << i + 1;
        EXPECT_EQ(loaded.fPages[i]->fFileName, document.fPages[i]->fFileName);
        EXPECT_EQ(loaded.fPages[i]->fSeqNr, int32_t(i + 1));
    }
    // Saving the loaded document covers the fields not compared one by one above, such as the IDs,
    // the data types and the page versions.
    EXPECT_EQ(Saved(loaded), bytes);

    // Version 1 has no file names: they read back empty.
    const std::string first = Saved(document, 1);
    // Three pages lose a 4-byte length prefix each, and the third also loses the 16 bytes of its
    // name, in which the u-umlaut takes one byte: 28 bytes less in all.
    EXPECT_EQ(first.size(), bytes.size() - 3 * 4 - 16);
    TMemoryStream old(first);
    // The same object is loaded a second time on purpose: its three pages must be replaced, not
    // added to, and the file name from the first load must be gone.
    loaded.LoadFromStream(old);
    ASSERT_EQ(loaded.fPages.size(), 3u);
    EXPECT_EQ(loaded.fPages[2]->fFileName, "");
    EXPECT_EQ(loaded.fPages[0]->fData, document.fPages[0]->fData);
    EXPECT_EQ(Saved(loaded, 1), first);
}

TEST(DocumentTransfer, ABrokenStreamIsRefused) {
    const std::string bytes = Saved(SampleDocument());
    // Every cut ends inside a value.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // A cut of 0 is an empty stream. The full length is left out of the loop because that
        // stream loads.
        TMemoryStream stream(bytes.substr(0, cut));
        TcDocument document;
        EXPECT_EQ(MessageOf([&] { document.LoadFromStream(stream); }), "EUser: Error reading stream.")
            << "cut at " << cut;
    }
    // A valid start up to the page count: version 2, ID 1 and three empty texts, 20 bytes in all.
    // Each case appends what follows, so a failure comes from the part it adds.
    const std::string head = Int32(2) + Int32(1) + Text("") + Text("") + Text("");
    // Just the ID that opens a page; the cases write the rest of its fields themselves.
    const std::string page = Int32(1);
    // Message is the exception's class name and text, as MessageOf returns them.
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Message;
    };
    // Two kinds of refusal are told apart. A text over its limit is an EDeveloper even though its
    // bytes are all there, while a count or size the stream cannot meet is an EUser. In the last
    // case 1000 bytes are announced and 7 follow: "abc" and the four bytes of an empty text.
    const TCase cases[] = {
        {"description of 1001 bytes", Int32(2) + Int32(1) + Text(std::string(1001, 'x')),
         "EDeveloper: String size overflow."},
        {"a page count the stream cannot hold", head + Int32(1000000), "EUser: Error reading stream."},
        {"a negative page count", head + Int32(-1), "EUser: Error reading stream."},
        {"data type of 101 bytes",
         head + Int32(1) + page + Text(std::string(101, 'T')) + Int32(1) + Int32(1) + Int32(0) + Text(""),
         "EDeveloper: String size overflow."},
        {"file name of 256 bytes",
         head + Int32(1) + page + Text("TIF") + Int32(1) + Int32(1) + Int32(0) + Text(std::string(256, 'f')),
         "EDeveloper: String size overflow."},
        {"data larger than the stream",
         head + Int32(1) + page + Text("TIF") + Int32(1) + Int32(1) + Int32(1000) + "abc" + Text(""),
         "EUser: Error reading stream."},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream(c.Bytes);
        TcDocument document;
        EXPECT_EQ(MessageOf([&] { document.LoadFromStream(stream); }), c.Message) << c.Name;
    }
    // Texts at their limits and a negative data size (an empty page) are read.
    TMemoryStream stream(head + Int32(1) + page + Text(std::string(100, 'T')) + Int32(1) + Int32(1) +
                         Int32(-5) + Text(std::string(255, 'f')));
    // The limits are inclusive: 100 and 255 bytes pass here, where 101 and 256 fail above. The
    // size of -5 takes up its own four bytes and no data, so the file name behind it is still read
    // whole.
    TcDocument document;
    document.LoadFromStream(stream);
    ASSERT_EQ(document.fPages.size(), 1u);
    EXPECT_EQ(document.fPages[0]->fData, "");
    EXPECT_EQ(document.fPages[0]->fFileName.size(), 255u);
}

//! Report and document templates in the cache database of a logged-in session.
class ReportPrintOutTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        RegisterPlatformScriptCompiler(); // the login builds the cache
        // The rows go in before the cache is built from them. Document template 5 has no layout of
        // its own but points to report template 1, the link the first test follows.
        for (const char* sql : {
                 "INSERT INTO Orv$ReportTemplate (ID, Identifier, Name) VALUES (1, 'INVOICE', 'Invoice')",
                 "INSERT INTO Orv$ReportTemplate (ID, Identifier, Name) VALUES (2, 'LONG', "
                 "'A report template with a rather long name')",
                 "INSERT INTO Orv$DocumentTemplate (ID, Identifier, Name, Orv$ReportTemplate) VALUES (5, "
                 "'REMINDER', 'Reminder', 1)",
             })
            Exec(sql);
        LoginFirstUser();
        // The cache as a login that finds none builds it.
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    // One transaction serves a whole test, so state left on it, such as ReportPrinted or the list
    // of actions, carries over from one print-out to the next.
    TcVorTransaction& CT() { return Session->CT(); }
};

TEST_F(ReportPrintOutTest, APrintOutComesBackFromItsStream) {
    TcBaseReportPrintOut printOut(CT());
    // The template is stored as REMINDER: the lookup ignores case, while TemplateIdentifier and
    // the stream keep the spelling passed in.
    printOut.Init("reminder");
    ASSERT_NE(printOut.DocumentTemplate(), nullptr);
    ASSERT_NE(printOut.BaseReportTemplate(), nullptr) << "the document template's report template";
    printOut.Params().Add("Customer=12");
    printOut.Params().Add("Title=Zo\xC3\xAB");
    // Each log document is made by the print-out, put into its list and then initialised there
    // with its type. The two different types show after loading that the order is kept.
    for (int32_t type : {3, 9}) {
        printOut.DocumentLogs().push_back(printOut.CreateLogDocument());
        printOut.DocumentLogs().back()->Init(type);
    }
    TMemoryStream stream;
    printOut.SaveToStream(stream);
    const std::string bytes = stream.ToString();
    // Four bytes of version, four of length and the eight letters of "reminder".
    EXPECT_EQ(bytes.substr(0, 4 + 4 + 8), Int32(2) + Text("reminder"));

    TcBaseReportPrintOut loaded(CT());
    // The stream just written is read again, so its position has to go back to the start first.
    stream.SetPosition(0);
    // The return value is the version number the stream starts with.
    EXPECT_EQ(loaded.LoadFromStream(stream), 2);
    EXPECT_EQ(loaded.TemplateIdentifier(), "reminder");
    EXPECT_EQ(loaded.DateTimeCreation(), printOut.DateTimeCreation());
    EXPECT_EQ(loaded.Params().Text(), printOut.Params().Text());
    ASSERT_EQ(loaded.DocumentLogs().size(), 2u);
    EXPECT_EQ(loaded.DocumentLogs()[1]->fLogType, 9);
    // Both print-outs must arrive at the same template object, although the stream was checked to
    // start with an identifier and not with a template.
    EXPECT_EQ(loaded.BaseReportTemplate(), printOut.BaseReportTemplate());
    TMemoryStream again;
    loaded.SaveToStream(again);
    EXPECT_EQ(again.ToString(), bytes);

    // The cuts fall inside the version number, after two letters of the identifier (4 + 4 + 2 =
    // 10) and two bytes before the end.
    for (size_t cut : {size_t(3), size_t(10), bytes.size() - 2}) {
        TMemoryStream shortStream(bytes.substr(0, cut));
        TcBaseReportPrintOut broken(CT());
        EXPECT_EQ(MessageOf([&] { broken.LoadFromStream(shortStream); }), "EUser: Error reading stream.");
    }
}

// A count of zero or less gives an empty string. The count is of repeats, so 16 repeats of a
// two-byte character make 32 bytes.
std::string Repeat(const std::string& aText, int aCount) {
    std::string result;
    while (aCount-- > 0)
        result += aText;
    return result;
}

TEST_F(ReportPrintOutTest, AStoredPrintOutIsARowOfItsUserNamedAfterItsTemplate) {
    // The stored rows must carry this user's ID, although no test line hands it to the print-out.
    const int32_t user = CT().GetDBInt("SELECT ID FROM Orv$User WHERE LoginName = 'VORTEST'");
    struct TCase {
        const char* Template;
        std::string Name;
        bool Deferred;
        std::string Stored;
    };
    // The long template name has 41 characters and the separator 3, which leaves 16 of the 60 for
    // the name: "for the customer" in the second case, 16 of the 20 accented letters in the third,
    // where the result is 76 bytes long.
    const TCase cases[] = {
        {"INVOICE", "March", false, "Invoice - March"},
        // Template name, separator and name cut together at 60 characters.
        {"long", "for the customers of the northern region \xC3\xA9t\xC3\xA9", true,
         "A report template with a rather long name - for the customer"},
        // Characters, not bytes: 44 + 16 two-byte ones.
        {"LONG", Repeat("\xC3\xA9", 20), false,
         "A report template with a rather long name - " + Repeat("\xC3\xA9", 16)},
    };
    for (const TCase& c : cases) {
        TcBaseReportPrintOut printOut(CT());
        printOut.Init(c.Template);
        printOut.SetDeferredPrint(c.Deferred);
        printOut.Params().Add("Month=3");
        // Reset in each round, because the flag sits on the shared transaction and would still be
        // true from the round before.
        CT().ReportPrinted = false;
        printOut.StoreInDatabase(c.Name);
        EXPECT_TRUE(CT().ReportPrinted);
        // The action is listed under the name as stored, already cut to 60 characters.
        EXPECT_GE(CT().Actions().IndexOf("Printing report " + c.Stored), 0) << CT().Actions().Text();

        // The query runs on the print-out's own transaction and therefore finds the uncommitted
        // row.
        auto row = CT().CreateQry(
            "SELECT Orv$User, Name, DeferredPrint, Data FROM Orv$ReportPrintOut WHERE Name = :Name");
        row->ParamByName("Name").SetAsString(c.Stored);
        row->Open();
        ASSERT_FALSE(row->Eof()) << c.Stored;
        EXPECT_EQ(row->GetFields(0).AsInteger(), user);
        EXPECT_EQ(row->GetFields(2).AsString(), c.Deferred ? "Y" : "N");
        TMemoryStream data;
        row->GetFields(3).SaveToStream(data);
        TMemoryStream expected;
        // The Data column holds the same bytes as SaveToStream, so saving once more after the
        // store must not change anything, the creation time included.
        printOut.SaveToStream(expected);
        EXPECT_EQ(data.ToString(), expected.ToString());
    }
    // Nothing is committed by the print-out.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$ReportPrintOut"), std::vector<std::string>{"0"});

    TcBaseReportPrintOut missing(CT());
    // Init accepts an unknown identifier without an error; the refusal comes when the print-out is
    // stored.
    missing.Init("NOSUCH");
    EXPECT_EQ(MessageOf([&] { missing.StoreInDatabase("x"); }),
              "EDeveloper: ReportTemplate NOSUCH not found.");
}

TEST_F(ReportPrintOutTest, AScriptStoresAPrintOut) {
    auto compiler = std::make_unique<TVorlaneScriptCompiler>();
    compiler->SetIdentifier("TEST");
    compiler->Init(Session.get(), 5, "LIBR", nullptr);
    // Store returns True when Execute succeeds and DeferredPrint reads back as set; Load returns
    // the version number, a space and the parameters. Both free their print-out in a finally
    // block, so it is released after an error too.
    compiler->Compile(R"(
function Store(aName: String): Boolean;
var
  P: TcBaseReportPrintOut;
begin
  P := TcBaseReportPrintOut.Create(CT);
  try
    P.Init('INVOICE');
    P.Params.Add('Customer=12');
    P.DeferredPrint := True;
    Result := P.Execute and P.DeferredPrint;
    P.StoreInDatabase(aName);
  finally
    P.Free;
  end;
end;

function Load(aStream: TStream): String;
var
  P: TcBaseReportPrintOut;
begin
  P := TcBaseReportPrintOut.Create(CT);
  try
    Result := IntToStr(P.LoadFromStream(aStream)) + ' ' + P.Params.Text;
  finally
    P.Free;
  end;
end;
)",
                      "LIBR");
    // Arguments go in by position as a vector, and the result comes back through a separate Arg.
    std::vector<pascal::Arg> store{Variant(std::string("April"))};
    pascal::Arg stored;
    compiler->RunProcedure("Store", &store, &stored);
    EXPECT_TRUE(stored.value.AsBoolean());
    auto row =
        CT().CreateQry("SELECT DeferredPrint, Data FROM Orv$ReportPrintOut WHERE Name = 'Invoice - April'");
    row->Open();
    ASSERT_FALSE(row->Eof());
    EXPECT_EQ(row->GetFields(0).AsString(), "Y");
    TMemoryStream data;
    row->GetFields(1).SaveToStream(data);
    // Load reads from the current position, so the stream filled from the column is put back to
    // its start.
    data.SetPosition(0);
    // The script gets a pointer to the local stream, which must therefore outlive the call; Load
    // frees its print-out but not the stream. The cast gives the base class that the script's
    // parameter names.
    std::vector<pascal::Arg> load{pascal::Arg::Object(static_cast<TStream*>(&data), "TMemoryStream")};
    pascal::Arg loaded;
    compiler->RunProcedure("Load", &load, &loaded);
    // Params.Text ends each line with CR LF, the last one included.
    EXPECT_EQ(loaded.value.AsString(), "2 Customer=12\r\n");
}

} // namespace
} // namespace vor
