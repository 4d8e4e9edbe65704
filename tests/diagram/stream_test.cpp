// The diagram stream: bytes worked out by hand from the format's tables,
// round trips of every element kind, streams of the older versions, and
// streams the loader must refuse without a crash.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "diagram/line_texts.hpp"
#include "diagram/style.hpp"
#include "diagram_fixture.hpp"

namespace vor::test {
namespace {

// version 8, "Default", ScaleMD 1/5, ScaleMD100 1/5, scroll 0 0, ScaleMDPrint 1/1
const char* kFrame = "08000000 07000000 44656661756C74 01000000 05000000 01000000 05000000 "
                     "00000000 00000000 01000000 01000000";

class Stream : public DiagramTest {};

TEST_F(Stream, EmptyDefaultDiagramIsTheFrameAndAZero) {
    TcdDiagram d(nullptr, "Default");
    d.Init();
    // With no elements, the frame is followed only by the int32 0 that ends the element list.
    // Passing the expected text through FromHex and Hex removes its blanks, so both sides have the
    // same form.
    EXPECT_EQ(Hex(Save(d)), Hex(FromHex(std::string(kFrame) + " 00000000")));
    EXPECT_EQ(d.Version(), 8);
    EXPECT_FALSE(d.Modified());
}

// A free text, a plane and two boxes joined by a three-part line, at 1/5.
std::unique_ptr<TcdSampleDiagram> GoldenDiagram() {
    auto d = std::make_unique<TcdSampleDiagram>(nullptr, "Default");
    d->Init();
    auto* text = new TcdText(d.get());
    text->SetText("Hi");
    d->Add(text, 40, 20, false);
    d->Add(new TcdPlane(d.get()), 100, 100, false);
    // At scale 1/5 one device pixel is 5 internal units, so the boxes land at (1000, 1000) and
    // (3000, 1000). Changing a position or the order of the Add calls changes the bytes expected
    // in kGoldenElements.
    TcdBox* a = d->AddBox(200, 200);
    TcdBox* b = d->AddBox(600, 200);
    d->Connect(a, b, lt3PLine);
    return d;
}

// Integers are int32, low byte first, negatives in two's complement: F4010000 is 0x01F4 = 500 and
// F0FFFFFF is -16. Strings are a length followed by their characters.
// BrokenStreamsAreRefusedWithAClearError finds fields by their offset here, so a change of layout
// must be carried over to it.
const char* kGoldenElements =
    // free text: "Hi", left 200, top 100, "ARIAL", height -16, no style bits
    "01000000 02000000 4869 C8000000 64000000 05000000 415249414C F0FFFFFF 00"
    // plane: left 500, top 500, 400 x 400, printable, colour $FCFCFF
    "02000000 F4010000 F4010000 90010000 90010000 01 FFFCFC00"
    // the boxes (code 100 of the derived diagram): 1000,1000 and 3000,1000, 500 x 250
    "64000000 E8030000 E8030000 F4010000 FA000000"
    "64000000 B80B0000 E8030000 F4010000 FA000000"
    "00000000"
    // the derived section: one line from box 0 to box 1
    "01000000 00000000 01000000"
    // line record: type 2 (three-part), style 0, two auto-positioned connectors.
    // The route meets box 0 at its right middle (1500, 1125) and box 1 at its
    // left middle (3000, 1125); each stub is 15 px = 75 units long, so the
    // connector centres are (1575, 1125) and (2925, 1125).
    "02 00 02000000 27060000 65040000 01 6D0B0000 65040000 01"
    // five empty texts, four unset bounds
    "00000000 00000000 00000000 00000000 00000000 FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF";

TEST_F(Stream, TextPlaneAndThreePartLineGiveTheBytesOfTheFormat) {
    auto d = GoldenDiagram();
    EXPECT_EQ(Hex(Save(*d)), Hex(FromHex(std::string(kFrame) + kGoldenElements)));
}

TEST_F(Stream, GoldenStreamLoadsIntoTheElementsItDescribes) {
    TcdSampleDiagram d(nullptr, "Default");
    d.Init();
    Load(d, FromHex(std::string(kFrame) + kGoldenElements));
    EXPECT_FALSE(d.Modified());
    ASSERT_EQ(d.Boxes().size(), 2u);
    ASSERT_EQ(d.Lines().size(), 1u);
    TcdLine* line = d.Lines()[0];
    EXPECT_EQ(line->LineType(), lt3PLine);
    ASSERT_EQ(line->Connectors().size(), 2u);
    EXPECT_TRUE(line->Connectors()[0]->AutoPosition());
    EXPECT_EQ(line->Connectors()[0]->CenterPosition(), QPoint(1575, 1125));
    EXPECT_EQ(line->Parts().size(), 3u);
    // The end points are not in the line record; they follow from the boxes. Box 0 starts at
    // (1000, 1000) and measures 500 x 250, so its right middle is (1500, 1125).
    EXPECT_EQ(line->FromPoint(), QPoint(1500, 1125));
    EXPECT_EQ(line->ToPoint(), QPoint(3000, 1125));
    EXPECT_EQ(Hex(Save(d)), Hex(FromHex(std::string(kFrame) + kGoldenElements)));
}

// Every element kind, saved, loaded and saved again, gives the same bytes.
TEST_F(Stream, SaveLoadSaveKeepsTheBytesOfEveryElementKind) {
    TcdSampleDiagram d(nullptr, "Default");
    d.Init();
    auto* text = new TcdText(&d);
    text->SetFont({"Courier", -20, clBlack, fsBold | fsItalic});
    text->SetText("Two words");
    d.Add(text, 10, 10, false);
    auto* plane = new TcdPlane(&d);
    plane->SetFillColor(0x00C0FFEE & 0xFFFFFF);
    plane->SetPrintable(false);
    d.Add(plane, 300, 300, false);
    TcdBox* a = d.AddBox(100, 100);
    TcdBox* b = d.AddBox(500, 300);
    TcdBox* c = d.AddBox(100, 500);
    TcdLine* straight = d.Connect(a, b, ltStraightLine, octArrow, octClaw);
    // Splitting the single part of a straight line gives it a bend, so the record has a connector
    // to store. The three-part line below has its middle part split and so goes from two
    // connectors to three.
    straight->SplitLinePart(straight->Parts()[0], 400, 120);
    straight->SetLineStyle(lsDashDot);
    straight->SetCommentStr("comment");
    straight->SetFromCommentStr("from");
    straight->SetToCommentStr("to");
    // The from box is the detail side and the to box the master side: 0 and -2 here come back as
    // the detail text "*", 1 and 1 on the next line as the master text "1".
    straight->SetCardinality(a, 0, -2);
    straight->SetCardinality(b, 1, 1);
    TcdLine* three = d.Connect(b, c, lt3PLine);
    three->SplitLinePart(three->Parts()[1], 300, 420);
    three->SetCardinality(c, -3, -2);
    const std::string first = Save(d);

    TcdSampleDiagram e(nullptr, "Default");
    e.Init();
    Load(e, first);
    // Equal bytes show only that both passes agree, so the checks below also look at loaded
    // values; a field that was neither saved nor loaded would otherwise go unnoticed.
    EXPECT_EQ(Hex(Save(e)), Hex(first));
    ASSERT_EQ(e.Lines().size(), 2u);
    TcdLine* loaded = e.Lines()[0];
    EXPECT_EQ(loaded->LineStyle(), lsDashDot);
    EXPECT_EQ(loaded->CommentStr(), "comment");
    EXPECT_EQ(loaded->DetailCardTextStr(), "*");
    EXPECT_EQ(loaded->MasterCardTextStr(), "1");
    EXPECT_EQ(e.Lines()[1]->Connectors().size(), 3u);
}

TEST_F(Stream, AStyleNameInAnotherCaseFindsTheStyleAndAnUnknownOneTheBaseStyle) {
    // The style list outlives a single test, so the style is registered only if it is not there
    // yet; this lets the test run repeatedly in one process.
    auto& other = DiagramStyles().GetStyle("Stream test style")
                      ? *DiagramStyles().GetStyle("Stream test style")
                      : DiagramStyles().Register_(std::make_unique<TcdStyle>("Stream test style"));
    // The length 11000000 is 0x11 = 17, the number of characters in the upper-case name that
    // follows as plain text.
    std::string bytes =
        FromHex("08000000 11000000") + "STREAM TEST STYLE" +
        FromHex("01000000 05000000 01000000 05000000 00000000 00000000 01000000 01000000 00000000");
    TcdDiagram d(nullptr, "Default");
    Load(d, bytes);
    EXPECT_EQ(&d.Style(), &other);
    TcdDiagram e(nullptr, "Default");
    // 414243 is "ABC", a name under which this test registers no style; the load succeeds and
    // falls back to the base style.
    Load(e, FromHex("08000000 03000000 414243 01000000 05000000 01000000 05000000 00000000 00000000 "
                    "01000000 01000000 00000000"));
    EXPECT_EQ(&e.Style(), &e.BaseStyle());
}

// Frames of the older versions, made by hand: each field only from its version on.
TEST_F(Stream, OlderFramesLoadWithTheDefaultsOfWhatTheyLack) {
    struct Case {
        const char* name;
        const char* hex;
        int32_t version;
        TMulDiv print;
    };
    const Case cases[] = {
        {"v1: version and the two screen scales", "01000000 01000000 02000000 01000000 02000000", 1, {3, 4}},
        {"v5: the style name too",
         "05000000 07000000 44656661756C74 01000000 02000000 01000000 02000000",
         5,
         {3, 4}},
        {"v6: the scroll positions",
         "06000000 07000000 44656661756C74 01000000 02000000 01000000 02000000 "
         "05000000 06000000",
         6,
         {3, 4}},
        {"v7: the print scale, no elements",
         "07000000 07000000 44656661756C74 01000000 02000000 01000000 02000000 "
         "05000000 06000000 02000000 03000000",
         7,
         {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base class is used on purpose: for versions below 8 TcdSampleDiagram would go on to
        // read a box count, which these streams do not hold.
        TcdDiagram d(nullptr, "Default");
        d.Init();
        // A print scale set beforehand shows whether the loader touches it: 3/4 survives versions
        // 1, 5 and 6, and only the version 7 stream replaces it, with 2/3.
        d.SetScaleMDPrint({3, 4});
        const std::string bytes = FromHex(c.hex);
        TBytesStream s(bytes);
        d.LoadFromStream(s);
        // Nothing may be left over: a loader that skipped a field of that version would leave
        // bytes here, and one that expected a later field would run past the end.
        EXPECT_EQ(s.Remaining(), 0);
        EXPECT_EQ(d.Version(), c.version);
        EXPECT_EQ(&d.Style(), &d.BaseStyle());
        EXPECT_EQ(d.ScaleMD(), (TMulDiv{1, 2}));
        EXPECT_EQ(d.ScaleMDPrint(), c.print);
        EXPECT_EQ(d.ComponentCount(), 0u);
        EXPECT_FALSE(d.Modified());
        // saving writes version 8 again
        TMemoryStream out;
        d.SaveToStream(out);
        EXPECT_EQ(d.Version(), 8);
    }
}

// Line records of the older versions inside the derived section.
TEST_F(Stream, OlderLineRecordsLoadWithTheirDefaults) {
    // These frames differ only in the version number. They end after the two screen scales,
    // because scroll positions come with version 6 and the print scale with version 7; the box
    // section follows directly, since there is no element list before version 8.
    const std::string frame2 = "02000000 07000000 44656661756C74 01000000 05000000 01000000 05000000";
    const std::string frame3 = "03000000 07000000 44656661756C74 01000000 05000000 01000000 05000000";
    const std::string frame4 = "04000000 07000000 44656661756C74 01000000 05000000 01000000 05000000";
    const std::string frame5 = "05000000 07000000 44656661756C74 01000000 05000000 01000000 05000000";
    // two boxes (1000,1000 and 3000,1000), one line from the first to the second
    const std::string boxes =
        "02000000 E8030000 E8030000 F4010000 FA000000 B80B0000 E8030000 F4010000 FA000000"
        "01000000 00000000 01000000";
    {
        SCOPED_TRACE("v2: type, one connector without its flag, a comment");
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        // After the type byte 01 come one connector at D0070000, E8030000 = (2000, 1000), with no
        // flag byte, and a comment of length 1, 63 = "c". The missing flag loads as not
        // auto-positioned, the missing bounds as -1.
        Load(d, FromHex(frame2 + boxes + "01 01000000 D0070000 E8030000 01000000 63"));
        TcdLine* line = d.Lines().at(0);
        EXPECT_EQ(line->OwnLineType(), ltStraightLine);
        EXPECT_EQ(line->OwnLineStyle(), lsInherit);
        ASSERT_EQ(line->Connectors().size(), 1u);
        EXPECT_FALSE(line->Connectors()[0]->AutoPosition());
        EXPECT_EQ(line->Connectors()[0]->CenterPosition(), QPoint(2000, 1000));
        EXPECT_EQ(line->CommentStr(), "c");
        EXPECT_EQ(line->MinMasters(), -1);
    }
    {
        SCOPED_TRACE("v3: the flag and the four texts, taken as stored");
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        // Type 1, no connectors, an empty comment, then the four texts "m", "d" and two empty
        // ones. Without bounds in the record there is nothing to rebuild the texts from, so "m"
        // and "d" stay.
        Load(d, FromHex(frame3 + boxes + "01 00000000 00000000 01000000 6D 01000000 64 00000000 00000000"));
        TcdLine* line = d.Lines().at(0);
        EXPECT_EQ(line->MasterCardTextStr(), "m");
        EXPECT_EQ(line->DetailCardTextStr(), "d");
        EXPECT_EQ(line->Parts().size(), 1u);
    }
    {
        SCOPED_TRACE("v4: the bounds rebuild the cardinality texts");
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        // The same texts as in version 3, now followed by the bounds 1, 1, 0 and -2 (FEFFFFFF).
        // The stored "m" and "d" give way to "1" and "*", which are derived from the bounds.
        Load(d, FromHex(frame4 + boxes +
                        "01 00000000 00000000 01000000 6D 01000000 64 00000000 00000000 "
                        "01000000 01000000 00000000 FEFFFFFF"));
        TcdLine* line = d.Lines().at(0);
        EXPECT_EQ(line->MasterCardTextStr(), "1");
        EXPECT_EQ(line->DetailCardTextStr(), "*");
        EXPECT_EQ(line->MaxDetails(), -2);
        EXPECT_EQ(line->OwnLineStyle(), lsInherit);
    }
    {
        SCOPED_TRACE("v5: the line style");
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        // The second byte, 03, is the line style. Of the six zeros after it the first is the
        // connector count and the other five are empty texts; the four bounds are -1, unset.
        Load(d, FromHex(frame5 + boxes +
                        "02 03 00000000 00000000 00000000 00000000 00000000 00000000 "
                        "FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"));
        TcdLine* line = d.Lines().at(0);
        EXPECT_EQ(line->OwnLineType(), lt3PLine);
        EXPECT_EQ(line->LineStyle(), lsDot);
    }
}

// What the loader refuses: each with its message, no crash, the change bracket closed.
TEST_F(Stream, BrokenStreamsAreRefusedWithAClearError) {
    const std::string golden = FromHex(std::string(kFrame) + kGoldenElements);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string negative = golden;
    // Offset 4 lies just behind the int32 version. Each case below changes one field in its own
    // copy of the golden stream, so the expected message belongs to that field alone.
    negative.replace(4, 4, FromHex("FFFFFFFF")); // the style name's length
    std::string hugeString = golden;
    hugeString.replace(4, 4, FromHex("00943577")); // 2,000,000,000 bytes of style name
    std::string hugeCount = golden;
    // Counted from the end: 20 bytes for five empty texts, 16 for four bounds, 18 for two
    // connectors of 9 bytes (x, y, flag) and 4 for the count itself. The assertion below catches a
    // layout change that moves it.
    const size_t countAt = golden.size() - 20 - 16 - 18 - 4;
    ASSERT_EQ(Hex(golden.substr(countAt, 4)), "02000000");
    hugeCount.replace(countAt, 4, FromHex("00943577"));
    std::string unknown = golden;
    // The first element starts right after the frame, so this turns the free text's type code 1
    // into 7.
    const size_t codeAt = FromHex(kFrame).size();
    unknown.replace(codeAt, 4, FromHex("07000000"));
    std::string version = golden;
    version.replace(0, 4, FromHex("09000000"));
    std::string zeroScale = golden;
    // 4 bytes of version, 4 of length and 7 of "Default" put the first scale's numerator at 15 and
    // its denominator at 19; zeroing the latter gives 1/0.
    zeroScale.replace(19, 4, FromHex("00000000"));
    const Case cases[] = {
        {"negative string length", negative, "Error reading stream."},
        {"string of 2,000,000,000 bytes", hugeString, "Error reading stream."},
        {"connector count 2,000,000,000", hugeCount,
         "Invalid connector count 2000000000 in the diagram stream."},
        {"unknown type code", unknown, "Unknown element type 7 in the diagram stream."},
        {"unknown version", version, "Unsupported diagram stream version 9 (versions 1 to 8 are read)."},
        {"a scale of zero", zeroScale, "Invalid diagram scale 1/0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        // A load that succeeds is reported by ADD_FAILURE, and an exception other than EUser
        // leaves the test body and fails it as well. The message is compared in full, so rewording
        // one means changing it here too.
        try {
            Load(d, c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const EUser& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The connector count fails while a line is being read, inside the bracket
        // TcdSampleDiagram opens; the other cases fail earlier, in the base class. Both ways must
        // leave no open bracket.
        EXPECT_FALSE(d.IsChanging());
        EXPECT_FALSE(d.Modified());
    }
}

TEST_F(Stream, EveryTruncationOfTheGoldenStreamIsRefused) {
    const std::string golden = FromHex(std::string(kFrame) + kGoldenElements);
    // Runs over each shorter length, starting with the empty stream; the full stream is left out
    // because it loads. Cuts within the derived section matter too: one just before the line count
    // leaves a complete base stream and must still be refused.
    for (size_t n = 0; n < golden.size(); ++n) {
        SCOPED_TRACE(n);
        TcdSampleDiagram d(nullptr, "Default");
        d.Init();
        EXPECT_THROW(Load(d, golden.substr(0, n)), EUser);
        EXPECT_FALSE(d.IsChanging());
    }
}

// The fuzzer's seeds load; every input it saved as crashing (fuzz/crashes)
// is loaded or refused with an error of the system's own.
TEST_F(Stream, FuzzerSeedsAndFindsAreReadOrRefusedCleanly) {
    const std::filesystem::path dir(DIAGRAM_FUZZ_DIR);
    size_t seeds = 0;
    for (const char* sub : {"seeds", "crashes"}) {
        // A missing folder is skipped, which is fine for crashes; for seeds the count at the end
        // makes the test fail.
        if (!std::filesystem::exists(dir / sub)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
            std::ifstream in(entry.path(), std::ios::binary);
            // istreambuf_iterator takes the bytes as they are, without skipping white space. The
            // extra parentheses keep the line from being parsed as a function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            TcdSampleDiagram d(nullptr, "Default");
            d.Init();
            if (std::string(sub) == "seeds") {
                EXPECT_NO_THROW(Load(d, bytes)) << entry.path();
                ++seeds;
            } else {
                // Loading and refusing both pass here; what fails is an exception of another type
                // or a crash of the process.
                try {
                    Load(d, bytes);
                } catch (const Exception&) {
                }
            }
        }
    }
    // Guards against passing with nothing tested, for instance when the folder is wrong or empty.
    EXPECT_GE(seeds, 2u);
}

} // namespace
} // namespace vor::test
