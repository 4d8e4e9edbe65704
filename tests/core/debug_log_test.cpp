// Debug-log writer levels and the change-log item stream.
#include <gtest/gtest.h>

#include "core/debug_log.hpp"
#include "core/text_routines.hpp"
#include "test_support.hpp"

using namespace vor;

namespace {
// Stands in for the real output by overriding the WriteLine hook, so only lines that pass the
// writer's level check are collected. Each is stored as its text, "@", its level and a space.
class RecordingWriter : public TcDebugLogWriter {
public:
    std::string Lines;

protected:
    void WriteLine(std::string_view aStr, int32_t aLevel) override {
        Lines += std::string(aStr) + "@" + std::to_string(aLevel) + " ";
    }
};
} // namespace

TEST(DebugLogWriter, LevelFilter) {
    struct Case {
        // A line passes when its own level is at or below this one: 2 lets "one" and "two" through
        // and stops "five", 0 stops all three.
        int level;
        const char* lines;
    } cases[] = {{2, "one@1 two@2 "}, {0, ""}, {5, "one@1 two@2 five@5 "}};
    for (const auto& c : cases) {
        RecordingWriter w;
        w.Initialize("pc", "app", c.level, "ann");
        w.Write("one", 1);
        w.Write("two", 2);
        w.Write("five", 5);
        EXPECT_EQ(w.Lines, c.lines) << c.level;
        EXPECT_EQ(w.User(), "ann");
        EXPECT_EQ(w.Computer(), "pc");
    }
}

TEST(DebugLogWriter, ReplaceableClass) {
    EXPECT_EQ(DebugLogWriterClass().ClassType(), typeid(TcDebugLogWriter));
    EXPECT_NE(DebugLogWriterClass().Create(), nullptr);
}

TEST(LogItem, ActionTexts) {
    TcLogItem item;
    using A = TcLogItem::TLogItemAction;
    // Only the first element names std::pair; it fixes the type that the bare braces after it
    // convert to.
    for (auto [action, text] : {std::pair{A::liaNone, ""},
                                {A::liaInsert, "I"},
                                {A::liaEdit, "E"},
                                {A::liaDelete, "D"},
                                {A::liaExecute, "X"}}) {
        item.Action = action;
        EXPECT_STREQ(item.GetActionStr(), text);
        // Moves the item off the value just set, so SetActionStr has to bring it back.
        item.Action = A::liaEdit;
        item.SetActionStr(text);
        EXPECT_EQ(item.Action, action);
    }
    // Action texts are case-sensitive: "I" is known, "i" is not.
    ExpectRaises<EDeveloper>([&] { item.SetActionStr("i"); }, "Action i not found.");
    EXPECT_GT(TcLogItem().DateTime, 40000); // stamped with the current time
}

TEST(LogItem, StreamLayoutAndRoundTrip) {
    TcLogItem item;
    item.DateTime = 2.5;
    item.UserID = 1;
    item.TableID = 258;
    item.KeyValue = "K";
    item.ViewID = -1;
    TMemoryStream s;
    item.SaveToStream(s);
    // Integers take 4 bytes, low byte first, so 258 (0x0102) gives 02 01 00 00. A string is a
    // 4-byte length and its bytes, so "K" gives 01 00 00 00 4B. Stored items depend on this field
    // order.
    EXPECT_EQ(Hex(s.ToString()), "00 00 00 00 00 00 04 40 " // 2.5
                                 "01 00 00 00 02 01 00 00 "
                                 "00 00 00 00 " // action liaNone: empty stream string
                                 "01 00 00 00 4B "
                                 "FF FF FF FF "
                                 "00 00 00 00"); // no detail lines
    s.SetPosition(0);
    TcLogItem back;
    // A leftover action shows that loading an empty action text resets it to liaNone.
    back.Action = TcLogItem::TLogItemAction::liaDelete;
    back.LoadFromStream(s);
    EXPECT_EQ(back.Action, TcLogItem::TLogItemAction::liaNone);

    item.Action = TcLogItem::TLogItemAction::liaExecute;
    item.Info = MakeStringList({"field A", "caf\xC3\xA9"});
    TMemoryStream full;
    item.SaveToStream(full);
    full.SetPosition(0);
    back.LoadFromStream(full);
    EXPECT_EQ(back.DateTime, 2.5);
    EXPECT_EQ(back.UserID, 1);
    EXPECT_EQ(back.TableID, 258);
    EXPECT_EQ(back.Action, TcLogItem::TLogItemAction::liaExecute);
    EXPECT_EQ(back.KeyValue, "K");
    EXPECT_EQ(back.ViewID, -1);
    EXPECT_EQ(back.Info.Text(), "field A\r\ncaf\xC3\xA9\r\n");
}

TEST(LogItem, ShortOrBadStreamLeavesTheItemUnchanged) {
    TcLogItem item;
    item.Action = TcLogItem::TLogItemAction::liaInsert;
    item.Info.Add("x");
    TMemoryStream s;
    item.SaveToStream(s);
    const std::string bytes = s.ToString();
    // The cuts fall inside DateTime (4), just before the action length (16), inside that length
    // (18) and one byte before the end.
    for (size_t cut : {size_t(4), size_t(16), size_t(18), bytes.size() - 1}) {
        const std::string part = bytes.substr(0, cut);
        TBytesStream in(part);
        TcLogItem target;
        target.KeyValue = "keep";
        EXPECT_THROW(target.LoadFromStream(in), Exception) << cut;
        // The longest cut fails after the key was read, so the fields may be assigned only once
        // everything has been read.
        EXPECT_EQ(target.KeyValue, "keep");
        EXPECT_LE(in.Position(), static_cast<int64_t>(cut));
    }
    std::string bad = bytes;
    // Offset 20 follows 8 bytes of DateTime, two 4-byte IDs and the 4-byte length of the action
    // text.
    bad[20] = 'i'; // the action text "I" becomes "i"
    TBytesStream in(bad);
    TcLogItem target;
    ExpectRaises<EDeveloper>([&] { target.LoadFromStream(in); }, "Action i not found.");
}
