// The debug console: the cache written when full, the files of a day or of a
// day of the month, a stale file started anew, levels and the line event, and
// the exception report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/files.hpp"
#include "platform/session/debug_console.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a console that writes below its own temporary folder and reads the time from
// Today instead of the system clock, so that file names and time stamps can be predicted.
class DebugConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and the
        // result is read back from it.
        std::string pattern = (fs::temp_directory_path() / "vor_console_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        // The clock reads Today at each call, so a test could move the time by assigning to it.
        Console.Clock = [this] { return Today; };
        Console.SetBaseFileName((Folder / "logs" / "client").string());
    }
    void TearDown() override { fs::remove_all(Folder); }
    static std::vector<std::string> Lines(const std::string& aFile) {
        std::ifstream in(aFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    //! Sets the file's modification time to aDaysAgo days before today.
    void Age(const std::string& aFile, int aDaysAgo) {
        // File times come from the system clock and not from Console.Clock; both agree on the day
        // because Today is built from the current date.
        const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * aDaysAgo);
        fs::last_write_time(aFile, stamp);
    }

    fs::path Folder;
    // The date is today's and the time is fixed at 13:05:09, the prefix expected on the written
    // lines.
    TDateTime Today = Date() + EncodeTime(13, 5, 9, 0);
    TcDebugConsole Console;
};

TEST_F(DebugConsoleTest, TheTenthLineWritesTheCacheToTheDaysFile) {
    const std::string file = Console.GetFileName(Today);
    EXPECT_EQ(file,
              (Folder / "logs" / ("client - " + FormatDateTime("yyyy-mm-dd", Today) + ".log")).string());
    for (int i = 1; i <= 9; ++i)
        Console.WriteLn("line " + std::to_string(i), 1);
    EXPECT_FALSE(fs::exists(file)) << "nine lines stay in the cache";
    Console.WriteLn("line 10", 1);
    std::vector<std::string> lines = Lines(file);
    // Eleven lines are the header and the ten cached ones.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Log created on " + FormatDateTime("yyyy-mm-dd", Today));
    EXPECT_EQ(lines[10], "13:05:09: line 10");
    EXPECT_EQ(Console.CachedLines(), 0u);

    // a file of today is continued
    Console.WriteLn("more", 1);
    Console.FlushCache();
    // One line more than before: a continued file gets no second header.
    EXPECT_EQ(Lines(file).size(), 12u);
}

TEST_F(DebugConsoleTest, AFileOfTheSameDayOfAnotherMonthIsStartedAnew) {
    Console.SetFileNameType(dbcfCirculairMonth);
    const std::string file = Console.GetFileName(Today);
    EXPECT_EQ(fs::path(file).filename().string(), "client - " + FormatDateTime("dd", Today) + ".log");
    // The rows build on each other, because all write to the same file. It starts with two lines.
    // Two days old, it is started anew: header and x make 2. At 0 days a line is added, giving 3,
    // and at one day another, giving 4. At 31 days it is started anew and holds 2 again.
    struct TCase {
        int DaysAgo;
        size_t Lines; // after one more line
    } cases[] = {{2, 2}, {0, 3}, {1, 4}, {31, 2}};
    std::ofstream(file) << "Log created on long ago\nold line\n";
    for (const TCase& c : cases) {
        // Has to be repeated in each round, since the write before it made the file new again.
        Age(file, c.DaysAgo);
        Console.WriteLn("x", 1);
        Console.FlushCache();
        EXPECT_EQ(Lines(file).size(), c.Lines) << c.DaysAgo << " days old";
    }
}

TEST_F(DebugConsoleTest, LevelsTheEventAndNoFile) {
    std::vector<std::string> received;
    // The listener throws on purpose after noting the line: WriteLn must neither pass the
    // exception on nor lose the line.
    Console.OnLineReceived = [&](void*, int aLevel, const std::string& aLine) {
        received.push_back(std::to_string(aLevel) + " " + aLine);
        throw std::runtime_error("a listener that fails");
    };
    Console.WriteLn("kept", 1);
    Console.WriteLn("too detailed", 2);
    // The line of level 2 is above the recording level, so it reaches neither the event nor the
    // cache.
    EXPECT_EQ(received, std::vector<std::string>{"1 13:05:09: kept"});
    EXPECT_EQ(Console.CachedLines(), 1u);
    Console.SetRecordDebugLevel(2);
    Console.WriteLn("now kept", 2);
    EXPECT_EQ(Console.CachedLines(), 2u);

    Console.SetFileNameType(dbcfNone);
    Console.FlushCache();
    EXPECT_EQ(Console.CachedLines(), 0u) << "without a file the lines are dropped";
    EXPECT_TRUE(fs::is_empty(Folder / "logs"));

    // a smaller cache writes what it already holds
    Console.SetFileNameType(dbcfDaily);
    // Three lines stay below the cache's limit, so nothing is written until the size is changed.
    for (int i = 0; i < 3; ++i)
        Console.WriteLn("l", 1);
    // A size of 0 is raised to 1. The three held lines already exceed that and are written at
    // once, after a header, which makes four lines in the file.
    Console.SetDebugCacheSize(0);
    EXPECT_EQ(Console.DebugCacheSize(), 1);
    EXPECT_EQ(Console.CachedLines(), 0u);
    EXPECT_EQ(Lines(Console.GetFileName(Today)).size(), 4u);
}

TEST_F(DebugConsoleTest, AFileThatCannotBeWrittenKeepsTheLines) {
    // A regular file stands where the folder should be, so no log file can be created below it.
    std::ofstream(Folder / "blocker") << "a file, not a folder";
    Console.SetBaseFileName((Folder / "blocker" / "client").string());
    for (int i = 0; i < 12; ++i)
        Console.WriteLn("l", 1);
    // The tenth line triggers a write that fails. The cache then grows past its limit instead of
    // dropping lines.
    EXPECT_EQ(Console.CachedLines(), 12u);
}

TEST_F(DebugConsoleTest, TheExceptionReportHasTheStackExceptForAUserError) {
    Console.ApplicationException(nullptr, EInternal("it broke"));
    std::vector<std::string> lines = Lines(Console.GetFileName(Today));
    // Six are the header, the class, the message, the address, the heading of the stack list and
    // at least one stack entry. They are read without a flush, so the report writes itself out.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "13:05:09: Exception class: EInternal");
    EXPECT_EQ(lines[2], "13:05:09: Exception message: it broke");
    EXPECT_EQ(lines[3].rfind("13:05:09: Exception address: ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("13:05:09: Stack list, generated ", 0), 0u);

    // Removed so that the next report starts a new file and its lines can be counted from the
    // header.
    fs::remove(Console.GetFileName(Today));
    Console.ApplicationException(nullptr, EUser("type a name"));
    lines = Lines(Console.GetFileName(Today));
    // The header and three lines of report: no stack list follows for a user error.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "13:05:09: Exception class: EUser");
}

} // namespace
} // namespace vor::test
