// Document pages on a real embedded platform database with a logged-in
// session: TIFF frames stored as Orv$Page rows, a document's pages written
// as a PDF file and read back, and both routines called from a script.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "db/query.hpp"
#include "fixtures/platform_database.hpp"
#include "pdf_reader.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/documents/tiff_image.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_test_support.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_fixture.hpp"
#include "platform/session/vor_transaction.hpp"
#include "test_tiff.hpp"

namespace vor {
namespace {

using test::MessageOf;
using test::TPdfReader;

//! Documents 1 to 4, a page location (11) and a page version (31), and a
//! session of the first user; Maintainer is that user's ID.
class DocumentPagesTest : public test::SessionTest {
protected:
    // The rows are inserted in the order of their references, the page type before the version
    // that names it, and all before the login, as the session's transaction has to see them.
    void SetUp() override {
        SessionTest::SetUp();
        for (const char* sql : {
                 "INSERT INTO Orv$Document (ID, Description) VALUES (1, 'One')",
                 "INSERT INTO Orv$Document (ID, Description) VALUES (2, 'Two')",
                 "INSERT INTO Orv$Document (ID, Description) VALUES (3, 'Three')",
                 "INSERT INTO Orv$Document (ID, Description) VALUES (4, 'Four')",
                 "INSERT INTO Orv$PageLocation (ID, PageLocationType, Name) VALUES (11, 'D', 'Database')",
                 "INSERT INTO Orv$PageType (ID, Name) VALUES (21, 'Scan')",
                 "INSERT INTO Orv$PageVersion (ID, Orv$PageType, SeqNr) VALUES (31, 21, 1)",
             })
            Exec(sql);
        LoginFirstUser();
        Maintainer = Session->CT().GetDBInt("SELECT ID FROM Orv$User WHERE LoginName = 'VORTEST'");
    }

    TcVorTransaction& CT() { return Session->CT(); }
    //! The rows of a query in the session's transaction, fields joined by "|".
    std::vector<std::string> RowsInCT(const std::string& aSQL) {
        // Reads inside the session's transaction, so it shows pages that are stored but not
        // committed; Rows would not. A NULL is written as "<null>" to tell it from an empty text.
        std::vector<std::string> rows;
        auto query = CT().CreateQry(aSQL);
        for (query->Open(); !query->Eof(); query->Next()) {
            std::string row;
            for (int i = 0; i < query->FieldCount(); ++i)
                row += (i ? "|" : "") +
                       (query->GetFields(i).IsNull() ? "<null>" : query->GetFields(i).AsString());
            rows.push_back(row);
        }
        return rows;
    }
    // Stores at location 11 and version 31 for the logged-in user and leaves the rows uncommitted
    // in the session's transaction.
    void Store(int32_t aDocument, const std::string& aTiff, bool aAttention = false) {
        TMemoryStream stream(aTiff);
        StoreTiffImageInOrvPage(CT().TA(), stream, aDocument, 11, 31, Maintainer, aAttention);
    }
    // The texts cover the ways a PDF string can be written: plain, with brackets and a backslash
    // to escape, with letters outside ASCII, and empty. They are passed as creator, producer,
    // author, title and subject.
    void Export(int32_t aDocument, const std::string& aFileName) {
        // The title's literal is split after \x9C because "be" are hex digits too and would be
        // read as part of the escape.
        ExportDocumentToPDF(CT(), aDocument, aFileName, "Vorlane", "Tests (unit) \\ x", "Zo\xC3\xAB",
                            "Seite 1 \xE2\x80\x93 \xC3\x9C"
                            "bersicht",
                            "");
    }

    int32_t Maintainer = 0;
};

TEST_F(DocumentPagesTest, EveryFrameIsStoredAsAPageRowAndNothingIsCommitted) {
    // The widths are chosen with care: 101 pixels of one bit fill 12 bytes and 5 bits, so a row
    // ends within its 13th byte. Gray and colour frames follow, to cover one and three samples per
    // pixel.
    const std::vector<test::TTestFrame> frames = {
        test::BilevelFrame(101, 37, 200), test::ByteFrame(40, 21, false), test::ByteFrame(33, 18, true)};
    // The image is read from the stream's position on.
    TMemoryStream stream("JUNK" + test::MakeTiff(frames));
    // Skips the four bytes of "JUNK". Reading from the start of the stream would find no TIFF
    // header.
    stream.SetPosition(4);
    StoreTiffImageInOrvPage(CT().TA(), stream, 1, 11, 31, Maintainer, true);
    // A second document shows that page numbers start at 1 for each document and that the
    // attention flag follows the argument.
    Store(2, test::MakeTiff({test::BilevelFrame(16, 16, 300)}), false);

    const std::string rest = "|11|31|" + std::to_string(Maintainer);
    EXPECT_EQ(RowsInCT("SELECT Orv$Document, SeqNr, DataType, Orv$PageLocation, Orv$PageVersion, Maintainer, "
                       "NeedsUserAttention FROM Orv$Page ORDER BY Orv$Document, SeqNr"),
              (std::vector<std::string>{"1|1|TIF" + rest + "|Y", "1|2|TIF" + rest + "|Y",
                                        "1|3|TIF" + rest + "|Y", "2|1|TIF" + rest + "|N"}));
    // Each row holds its own frame as a TIFF of one frame.
    auto query = CT().CreateQry("SELECT Data FROM Orv$Page WHERE Orv$Document = 1 ORDER BY SeqNr");
    // Counts the rows along with the query, so that row n is compared with frame n; the check
    // after the loop catches a query that returned too few.
    size_t page = 0;
    for (query->Open(); !query->Eof(); query->Next(), ++page) {
        TMemoryStream data;
        // The blob is decoded again instead of compared byte by byte, because the stored TIFF is a
        // new file around the frame's pixels.
        query->GetFields(0).SaveToStream(data);
        ASSERT_EQ(SplitTiffFrames(data.ToString()).size(), 1u);
        const TcRasterImage image = DecodeTiff(data.ToString());
        EXPECT_EQ(image.Width, int32_t(frames[page].Width));
        // Compared inside EXPECT_TRUE so that a failure does not print the whole pixel data.
        EXPECT_TRUE(image.Samples == frames[page].Pixels) << "page " << page + 1;
    }
    EXPECT_EQ(page, 3u);
    // Another connection sees none of it.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Page"), std::vector<std::string>{"0"});
}

TEST_F(DocumentPagesTest, ADamagedTiffInsertsNoPage) {
    const std::string tiff = test::MakeTiff(
        {test::BilevelFrame(64, 64, 200), test::BilevelFrame(64, 64, 200), test::BilevelFrame(64, 64, 200)});
    // The frames' data lies before their directories: a cut keeps the first
    // frames readable and loses the later ones.
    for (const std::string& bytes : {tiff.substr(0, tiff.size() - 40), std::string("not an image")}) {
        const std::string message = MessageOf([&] { Store(1, bytes); });
        // rfind with position 0 tests for a prefix. The reason in the brackets differs between the
        // two inputs and is left open.
        EXPECT_EQ(message.rfind("EUser: Cannot read the TIFF image (", 0), 0u) << message;
    }
    // Counted in the session's own transaction, where a row of a readable first frame would show
    // up even without a commit.
    EXPECT_EQ(RowsInCT("SELECT COUNT(*) FROM Orv$Page"), std::vector<std::string>{"0"});
}

TEST_F(DocumentPagesTest, PagesMustBeNumberedOneToN) {
    const std::string tiff = test::MakeTiff(
        {test::BilevelFrame(8, 8, 0), test::BilevelFrame(8, 8, 0), test::BilevelFrame(8, 8, 0)});
    test::TempFolder folder("vor-pdf");
    struct TCase {
        int32_t Document;
        const char* Renumber;
        const char* Message;
    };
    // In the first case the pages are 1, 2 and 4, so three pages stand against a highest number of
    // 4.
    for (const TCase& c : {
             TCase{1, "UPDATE Orv$Page SET SeqNr = 4 WHERE Orv$Document = 1 AND SeqNr = 3",
                   "EUser: Number of pages is not equal to the max page number."},
             // Count and maximum agree, page 1 is missing: 0, 2, 3.
             TCase{2, "UPDATE Orv$Page SET SeqNr = 0 WHERE Orv$Document = 2 AND SeqNr = 1",
                   "EUser: Cannot find page 1."},
         }) {
        SCOPED_TRACE(c.Message);
        Store(c.Document, tiff);
        // Runs in the session's transaction, since the pages just stored are not committed and no
        // other connection could change them.
        CT().ExecSQL(c.Renumber);
        const std::string file = folder.File(std::to_string(c.Document) + ".pdf");
        EXPECT_EQ(MessageOf([&] { Export(c.Document, file); }), c.Message);
        // Both cases use the same folder, so a file left by the first would also fail the second.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path())) << "no file, not even a temporary one";
    }
}

TEST_F(DocumentPagesTest, ThePagesBecomeAPdfInPageOrder) {
    const std::vector<test::TTestFrame> frames = {test::BilevelFrame(101, 37, 200),
                                                  test::ByteFrame(33, 18, true)};
    Store(1, test::MakeTiff(frames));
    test::TempFolder folder("vor-pdf");
    const std::string file = folder.File("document.pdf");
    Export(1, file);

    // The reader takes the file apart on its own, and the checks then follow the references as a
    // viewer does: trailer, catalog, page tree, pages, and from each page its contents and image.
    TPdfReader pdf(test::ReadFileBytes(file));
    ASSERT_TRUE(pdf.Ok) << pdf.Problem;
    EXPECT_EQ(pdf.Bytes().rfind("%PDF-1.4\n", 0), 0u);
    const std::string catalog = pdf.Referenced(pdf.Trailer(), "Root");
    EXPECT_EQ(TPdfReader::Value(catalog, "Type"), "/Catalog");
    const std::string pages = pdf.Referenced(catalog, "Pages");
    EXPECT_EQ(TPdfReader::Value(pages, "Count"), "2");
    const std::vector<int> kids = TPdfReader::Refs(TPdfReader::Value(pages, "Kids"));
    // Stops the test on a wrong count, since kids is indexed below.
    ASSERT_EQ(kids.size(), 2u);

    const std::string info = pdf.Referenced(pdf.Trailer(), "Info");
    EXPECT_EQ(TPdfReader::Value(info, "Creator"), "(Vorlane)");
    // ASCII text becomes a literal string in brackets, so brackets and backslashes inside it need
    // a backslash in front.
    EXPECT_EQ(TPdfReader::Value(info, "Producer"), "(Tests \\(unit\\) \\\\ x)");
    // Text outside ASCII is written as hex digits of UTF-16 with the byte order mark FEFF first: Z
    // is 005A, o is 006F and ë is 00EB.
    EXPECT_EQ(TPdfReader::Value(info, "Author"), "<FEFF005A006F00EB>");
    EXPECT_EQ(TPdfReader::Value(info, "Title"),
              "<FEFF005300650069007400650020003100202013002000DC00620065007200730069006300680074>");
    EXPECT_EQ(TPdfReader::Value(info, "Subject"), "()");

    // Page 1 is the bilevel frame at 200 dpi, page 2 the RGB one at 72 dpi.
    struct TPage {
        const char* MediaBox;
        const char* Content;
        const char* Space;
        const char* Bits;
        const char* Decode;
    };
    // A page has the size of its image in points of 1/72 inch: 101 pixels at 200 dpi are 101 * 72
    // / 200 = 36.36, and 37 give 13.32. At 72 dpi a pixel is one point, hence 33 by 18.
    const TPage expected[] = {
        {"[0 0 36.36 13.32]", "q 36.36 0 0 13.32 0 0 cm /Im1 Do Q", "/DeviceGray", "1", "[1 0]"},
        {"[0 0 33 18]", "q 33 0 0 18 0 0 cm /Im1 Do Q", "/DeviceRGB", "8", ""},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string page = pdf.Object(kids[i]);
        EXPECT_EQ(TPdfReader::Value(page, "Type"), "/Page");
        // Each page must point back to the page tree that lists it.
        EXPECT_EQ(TPdfReader::RefNumber(page, "Parent"), TPdfReader::RefNumber(catalog, "Pages"));
        EXPECT_EQ(TPdfReader::Value(page, "MediaBox"), expected[i].MediaBox);
        // An image fills a square of one by one unit, so the matrix before cm has to stretch it to
        // the page's width and height.
        EXPECT_EQ(TPdfReader::Stream(pdf.Referenced(page, "Contents")), expected[i].Content);
        const std::string image = pdf.Referenced(page, "Im1");
        EXPECT_EQ(TPdfReader::Value(image, "Subtype"), "/Image");
        EXPECT_EQ(TPdfReader::Value(image, "Width"), std::to_string(frames[i].Width));
        EXPECT_EQ(TPdfReader::Value(image, "Height"), std::to_string(frames[i].Height));
        EXPECT_EQ(TPdfReader::Value(image, "ColorSpace"), expected[i].Space);
        EXPECT_EQ(TPdfReader::Value(image, "BitsPerComponent"), expected[i].Bits);
        // In the bilevel frame a 0 bit is white, while DeviceGray takes 0 as black. The Decode
        // entry [1 0] turns this round without touching the samples; the colour image needs no
        // such entry.
        EXPECT_EQ(TPdfReader::Value(image, "Decode"), expected[i].Decode);
        EXPECT_TRUE(TPdfReader::Stream(image) ==
                    std::string(frames[i].Pixels.begin(), frames[i].Pixels.end()));
    }
}

//! What a program wrote to its standard output; the test fails when it
//! cannot be run or ends with an error.
std::string RunProgram(const std::string& aCommand) {
    std::string output;
    // Error output is joined to the standard output, so the program's complaint appears in the
    // failure message below.
    FILE* pipe = popen((aCommand + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << aCommand;
        return output;
    }
    char buffer[4096];
    // fread may return fewer bytes than asked for, so just n bytes are appended and the loop runs
    // until nothing more comes.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // The status is 0 when the program ended normally with exit code 0. The pipe must be closed
    // before this is known.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << aCommand << ":\n" << output;
    return output;
}

//! The samples of a binary PGM (P5) or PPM (P6) file, rows from the top.
struct TNetpbm {
    // '5' for gray or '6' for colour; stays 0 when the header was not understood.
    char Kind = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Samples;
};
// Reads the text header, then takes the rest of the bytes as samples. A header of another kind or
// a wrong number of bytes leaves Samples empty rather than partly filled.
TNetpbm ReadNetpbm(const std::string& aBytes) {
    TNetpbm image;
    std::istringstream in(aBytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.Width >> image.Height >> maxValue;
    // Takes a single character and does not skip blanks, because the first sample may itself have
    // the value of a blank or a line end.
    in.get(); // the one blank before the samples
    // With a maximum of 255 each sample is one byte, which the size calculation below relies on.
    if ((magic != "P5" && magic != "P6") || maxValue != 255 || !in) return image;
    image.Kind = magic[1];
    // A colour page of 256 x 192 pixels needs 256 * 192 * 3 = 147,456 bytes.
    const size_t size = size_t(image.Width) * image.Height * (image.Kind == '6' ? 3 : 1);
    const std::string rest = aBytes.substr(size_t(in.tellg()));
    if (rest.size() == size) image.Samples.assign(rest.begin(), rest.end());
    return image;
}

TEST_F(DocumentPagesTest, PopplerReadsThePdfAsTheTiffFrames) {
    // A scanned page at 200 dpi, a gray one at 100 dpi and a colour photo at 72 dpi.
    test::TTestFrame gray = test::ByteFrame(90, 70, false);
    // The third resolution, so that the pages differ in scale as well as in their kind of samples.
    gray.Resolution = 100;
    const std::vector<test::TTestFrame> frames = {test::BilevelFrame(331, 207, 200), gray,
                                                  test::ByteFrame(64, 48, true)};
    Store(1, test::MakeTiff(frames));
    test::TempFolder folder("vor-pdf");
    // The blank in the name is intended; it is why the commands below put file names in quotes.
    const std::string file = folder.File("three pages.pdf");
    Export(1, file);

    const std::string info = RunProgram("pdfinfo '" + file + "'");
    EXPECT_NE(info.find("\nPages:           3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Vorlane\n"), std::string::npos) << info;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        // Each page rendered at four times its image's size, where poppler
        // repeats pixels instead of smoothing them, as gray for gray frames
        // and as colour for the colour one; the centre of each 4 x 4 block
        // is the image's pixel.
        const test::TTestFrame& frame = frames[i];
        const std::string page = std::to_string(i + 1);
        const std::string out = folder.File("page" + page);
        // -singlefile keeps the page number out of the output name, so the result is exactly the
        // given name with .pgm or .ppm. Smoothing is switched off because the samples are compared
        // for equality.
        RunProgram("pdftoppm -f " + page + " -l " + page + " -singlefile -aa no -aaVector no -scale-to-x " +
                   std::to_string(4 * frame.Width) + " -scale-to-y " + std::to_string(4 * frame.Height) +
                   (frame.Samples == 1 ? " -gray '" : " '") + file + "' '" + out + "'");
        const TNetpbm rendered =
            ReadNetpbm(test::ReadFileBytes(out + (frame.Samples == 1 ? ".pgm" : ".ppm")));
        // The step of 4 below fits just a rendering of exactly this size.
        ASSERT_EQ(rendered.Width, int(4 * frame.Width));
        ASSERT_EQ(rendered.Height, int(4 * frame.Height));
        std::vector<uint8_t> shown;
        // Starting at 2 in steps of 4 hits the middle of each block: image column 5 covers
        // rendered columns 20 to 23 and is read at 22.
        for (int y = 2; y < rendered.Height; y += 4)
            for (int x = 2; x < rendered.Width; x += 4)
                for (int c = 0; c < int(frame.Samples); ++c)
                    shown.push_back(rendered.Samples[(size_t(y) * rendered.Width + x) * frame.Samples + c]);
        // The frame as the TIFF decoder gives it, widened to bytes where it is bilevel.
        TMemoryStream data;
        auto query = CT().CreateQry("SELECT Data FROM Orv$Page WHERE Orv$Document = 1 AND SeqNr = " + page);
        query->Open();
        query->GetFields(0).SaveToStream(data);
        const TcRasterImage decoded = DecodeTiff(data.ToString());
        std::vector<uint8_t> expected = decoded.Samples;
        // Gray and colour samples are bytes already and can be compared as they are; one-bit
        // samples have to become 0 or 255, as in the rendered file.
        if (decoded.BitsPerComponent == 1) {
            expected.clear();
            for (int32_t y = 0; y < decoded.Height; ++y)
                for (int32_t x = 0; x < decoded.Width; ++x) {
                    // The leftmost pixel is in the highest bit: x = 10 lies in byte 1 of its row,
                    // under the mask 0x80 >> 2 = 0x20. Rows start at a multiple of RowBytes.
                    const bool set = decoded.Samples[y * decoded.RowBytes() + x / 8] & (0x80 >> (x % 8));
                    // Black is a set bit when the smallest value means white, and a clear bit
                    // otherwise; in both cases set equals MinIsWhite.
                    expected.push_back(set == decoded.MinIsWhite ? 0 : 255);
                }
        }
        ASSERT_EQ(shown.size(), expected.size());
        size_t differ = 0, first = 0;
        // Runs from the end to the start, so that first is left at the lowest sample that differs.
        for (size_t s = expected.size(); s-- > 0;)
            if (shown[s] != expected[s]) ++differ, first = s;
        EXPECT_EQ(differ, 0u) << "first at sample " << first << ": " << int(shown[first]) << " instead of "
                              << int(expected[first]);
    }
}

// Document 3 has no page rows. The check of the numbering must accept a count of zero, and the
// file must still be a valid PDF.
TEST_F(DocumentPagesTest, ADocumentWithoutPagesGivesAnEmptyPdf) {
    test::TempFolder folder("vor-pdf");
    const std::string file = folder.File("empty.pdf");
    Export(3, file);
    TPdfReader pdf(test::ReadFileBytes(file));
    ASSERT_TRUE(pdf.Ok) << pdf.Problem;
    const std::string pages = pdf.Referenced(pdf.Referenced(pdf.Trailer(), "Root"), "Pages");
    EXPECT_EQ(TPdfReader::Value(pages, "Count"), "0");
    EXPECT_EQ(TPdfReader::Value(pages, "Kids"), "[]");
    // Size is one more than the highest object number: the catalog, the page tree and the info
    // make three objects, and number 0 is reserved.
    EXPECT_EQ(TPdfReader::Value(pdf.Trailer(), "Size"), "4");
}

TEST_F(DocumentPagesTest, AFailedExportLeavesTheOldFileAndNoOther) {
    // Page 1 is written before page 2 fails.
    Store(4, test::MakeTiff({test::BilevelFrame(8, 8, 0)}));
    // The numbering 1, 2 is right, so the export gets past that check and fails at the format of
    // the second page.
    CT().ExecSQL("INSERT INTO Orv$Page (Orv$Document, SeqNr, DataType, Data) VALUES (4, 2, 'PNG', 'x')");
    test::TempFolder folder("vor-pdf");
    const std::string file = folder.File("old.pdf");
    // The temporary stream closes the file at the end of the statement, so the old content is on
    // disk before the export starts.
    std::ofstream(file, std::ios::binary) << "old";
    EXPECT_EQ(MessageOf([&] { Export(4, file); }),
              "EUser: Graphic files of PNG format are not supported or not registered");
    EXPECT_EQ(test::ReadFileBytes(file), "old");
    // The one entry is old.pdf itself; a half-written temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

    // Uses the document without pages, so the missing folder is the one thing that can fail.
    const std::string missing = folder.File("missing/new.pdf");
    EXPECT_EQ(MessageOf([&] { Export(3, missing); }),
              "EUser: Cannot write " + missing + " (No such file or directory).");
}

TEST_F(DocumentPagesTest, BothRoutinesAreCalledFromAScript) {
    auto compiler = std::make_unique<TVorlaneScriptCompiler>();
    compiler->SetIdentifier("TEST");
    compiler->Init(Session.get(), 5, "LIBR", nullptr);
    // The script's procedures take what the host has to pass in and get the transaction from the
    // name CT, which the compiler provides from the session given to Init.
    compiler->Compile(R"(
procedure Store(aStream: TStream; aMaintainer: Integer);
begin
  StoreTiffImageInOrvPage(CT.TA, aStream, 1, 11, 31, aMaintainer, True);
end;

procedure Export(aDocument: Integer; aFileName: String);
begin
  ExportDocumentToPDF(CT, aDocument, aFileName, 'Creator', 'Producer', 'Author', 'Title', 'Subject');
end;
)",
                      "LIBR");
    TMemoryStream stream(test::MakeTiff({test::BilevelFrame(20, 10, 0), test::BilevelFrame(30, 10, 0)}));
    // The object is passed as a pointer to TStream, the type the script declares, together with
    // the name of its real class. It stays a local of the test and must outlive the call.
    std::vector<pascal::Arg> store{pascal::Arg::Object(static_cast<TStream*>(&stream), "TMemoryStream"),
                                   Variant(Maintainer)};
    compiler->RunProcedure("Store", &store);
    // True in the script must arrive as the attention flag Y on both pages.
    EXPECT_EQ(
        RowsInCT("SELECT SeqNr, NeedsUserAttention FROM Orv$Page WHERE Orv$Document = 1 ORDER BY SeqNr"),
        (std::vector<std::string>{"1|Y", "2|Y"}));

    test::TempFolder folder("vor-pdf");
    // The document number is made an int32_t explicitly, to match the script's Integer parameter.
    // The same arguments serve the failing call at the end.
    std::vector<pascal::Arg> exportArgs{Variant(int32_t(1)), Variant(folder.File("script.pdf"))};
    compiler->RunProcedure("Export", &exportArgs);
    TPdfReader pdf(test::ReadFileBytes(folder.File("script.pdf")));
    ASSERT_TRUE(pdf.Ok) << pdf.Problem;
    EXPECT_EQ(TPdfReader::Value(pdf.Referenced(pdf.Trailer(), "Info"), "Title"), "(Title)");
    EXPECT_EQ(TPdfReader::Value(pdf.Referenced(pdf.Referenced(pdf.Trailer(), "Root"), "Pages"), "Count"),
              "2");

    // The script's user error reaches the host as such.
    CT().ExecSQL("UPDATE Orv$Page SET SeqNr = 5 WHERE Orv$Document = 1 AND SeqNr = 2");
    // Pages 1 and 5 are a count of 2 against a highest number of 5. The message must come out with
    // its class EUser, not wrapped in an error of the script.
    EXPECT_EQ(MessageOf([&] { compiler->RunProcedure("Export", &exportArgs); }),
              "EUser: Number of pages is not equal to the max page number.");
}

} // namespace
} // namespace vor

namespace vor {
namespace {

// A page shown again is taken from the cache, in any session; the cache
// keeps only the pages shown last.
TEST(PageImagePng, PagesShownAgainAreNotDecodedAgainAndTheCacheIsBounded) {
    std::vector<std::string> pages;
    // Makes one page more than the cache holds. The widths 16, 17, 18 and so on give each page
    // different bytes.
    for (uint32_t i = 0; i <= kPngCachePages; ++i)
        pages.push_back(test::MakeTiff({test::BilevelFrame(16 + i, 16, 200)}));
    const std::shared_ptr<const std::string> first = PageImagePng("TIF", pages[0]);
    // A PNG file starts with one byte that is not text, followed by the letters PNG.
    EXPECT_EQ(first->substr(1, 3), "PNG");
    // Compares the pointers, not the images: the same object means that nothing was decoded again.
    // The type is matched without regard to blanks and case.
    EXPECT_EQ(PageImagePng(" tif ", pages[0]), first);
    // Page 0 is shown first and then kPngCachePages others, which fill the cache and push it out.
    for (const std::string& page : pages)
        PageImagePng("TIF", page);
    // The test still holds the old image, so its memory is not reused and a different pointer
    // proves a new decoding.
    EXPECT_NE(PageImagePng("TIF", pages[0]), first); // the oldest went when the last came
    // Decoding the page again must give the same bytes.
    EXPECT_EQ(*PageImagePng("TIF", pages[0]), *first);
    // a page that cannot be read raises every time and is not kept
    EXPECT_THROW(PageImagePng("TIF", "II*"), EUser);
    // The second call shows that the failure did not leave an entry, such as an empty image, that
    // would be returned instead of the error.
    EXPECT_THROW(PageImagePng("TIF", "II*"), EUser);
}

} // namespace
} // namespace vor
