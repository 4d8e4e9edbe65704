// Name/value lists, in-memory ini files and the locked string lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "core/ini_string_list.hpp"
#include "core/lock_string_list.hpp"
#include "core/streams.hpp"
#include "core/value_string_list.hpp"
#include "test_support.hpp"

using namespace vor;

// Add keeps the list sorted by name without regard to case, so "A" added second comes first.
// Values and GetValue find names the same way.
TEST(ValueStringlist, SortedUniqueCaseInsensitive) {
    TcValueStringlist list;
    list.Add("b", 2);
    list.Add("A", 1);
    EXPECT_EQ(list.GetString(0), "A=1");
    EXPECT_EQ(list.Values("a"), "1");
    try {
        list.GetValue("c");
        ADD_FAILURE();
    } catch (const EReraiseable&) {
        ADD_FAILURE() << "must be a plain exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No value defined for c.");
    }

    TcValueStringlist x;
    x.Add("x=1");
    // The one-string form trims name and value and overwrites the value of an existing name, but
    // the first spelling "x" stays. The two-argument form that follows leaves an existing value
    // alone.
    x.Add(" X = 2 ");
    x.Add("x", "3"); // an existing name keeps its value
    ASSERT_EQ(x.Count(), 1);
    EXPECT_EQ(x.GetName(0), "x");
    EXPECT_EQ(x.GetValueByIndex(0), "2");
    x.SetValue("X", "4");
    EXPECT_EQ(x.Values("x"), "4");

    // SetText merges into the list: c is new and gets added, while b keeps 2 and ignores 20. Text
    // puts CRLF between the lines but not after the last.
    list.SetText("c=3\r\nb=20");
    EXPECT_EQ(list.Text(), "A=1\r\nb=2\r\nc=3");
    TcValueStringlist over;
    over.Add("b", "9");
    // Unlike SetText, SetList lets the incoming values win, so b changes from 2 to 9.
    list.SetList(over);
    EXPECT_EQ(list.Values("B"), "9");
    EXPECT_TRUE(list.HasName("C"));
    list.Delete(list.IndexOf("c"));
    EXPECT_FALSE(list.HasName("c"));
    // Only two entries are left, so index 5 is out of range and must raise.
    EXPECT_THROW(list.GetName(5), EListError);
}

TEST(IniStringList, ParseReadAndWrite) {
    TcIniStringList ini;
    // Lines ahead of the first header belong to a section with an empty name. Spaces inside the
    // brackets are part of the name, so " My Section " and "my section" are two sections, which
    // gives three in all.
    ini.SetText(
        "early=1\r\n; comment\r\n\r\n[ My Section ]\r\nname = value \r\nflag\r\nhex=0x1F\r\nword=abc\r\n"
        "[my section]\r\nname=second\r\n");
    EXPECT_EQ(ini.Sections().Count(), 3);
    EXPECT_EQ(ini.Sections()[0], "");
    EXPECT_EQ(ini.Sections()[1], " My Section ");
    EXPECT_EQ(ini.ReadString("", "EARLY", "-"), "1");

    struct Case {
        const char* ident;
        const char* want;
    } strings[] = {{"name", "value"}, {"FLAG", ""}, {"missing", "fallback"}};
    // Section and key lookups ignore case, but the spaces in the section name must match. FLAG
    // exists without a value and gives an empty string; only a missing key gives the fallback.
    for (const auto& c : strings)
        EXPECT_EQ(ini.ReadString(" my section ", c.ident, "fallback"), c.want) << c.ident;
    EXPECT_EQ(ini.ReadString("nosection", "name", "fallback"), "fallback");
    // Hexadecimal text is accepted: 0x1F is 31. Text that is no number, such as "abc", gives the
    // default just as a missing key does.
    EXPECT_EQ(ini.ReadInteger(" My Section ", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger(" My Section ", "word", 7), 7);
    EXPECT_EQ(ini.ReadInteger(" My Section ", "missing", 7), 7);

    ini.WriteString("New", "b", "Y");
    ini.WriteInteger("New", "one", 1);
    // Name and value are both trimmed, so this is stored as "key=v".
    ini.WriteIdentValue("New", " key = v ");
    ini.WriteString("New", "empty", "");
    EXPECT_FALSE(ini.ReadBool("New", "b", false)); // only the number 1 is true
    EXPECT_TRUE(ini.ReadBool("New", "missing", true));
    EXPECT_TRUE(ini.ReadBool("New", "ONE", false));
    // Replaces the entry "one" in place: it stays second in the section but takes the new spelling
    // ONE.
    ini.WriteString("new", "ONE", "2");
    TStringList lines;
    ini.ReadSectionValues("New", lines);
    // An entry with an empty value is listed without an equals sign. ReadSection then refills the
    // same list with the names only.
    EXPECT_EQ(lines.Text(), "b=Y\r\nONE=2\r\nkey=v\r\nempty\r\n");
    ini.ReadSection("New", lines);
    EXPECT_EQ(lines.Text(), "b\r\nONE\r\nkey\r\nempty\r\n");
    ini.DeleteItem("New", "KEY");
    ini.RenameSection("new", "Renamed");
    EXPECT_EQ(ini.ReadString("Renamed", "b", ""), "Y");
    ini.EraseSection("Renamed");
    EXPECT_EQ(ini.ReadString("Renamed", "b", "gone"), "gone");
}

TEST(IniStringList, SaveAndLoadFiles) {
    const auto dir = std::filesystem::temp_directory_path() / ("vor_ini_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "a.ini").string();
    TcIniStringList ini;
    ini.WriteString("One", "a", "caf\xC3\xA9");
    ini.WriteString("Two", "b", "2");
    ini.SaveToFile(file);
    // Text is UTF-8 in memory but ANSI in the file, so é becomes the single byte E9. A blank line
    // separates the sections, and none follows the last.
    EXPECT_EQ(LoadFileToString(file), "[One]\r\na=caf\xE9\r\n\r\n[Two]\r\nb=2\r\n");

    TcIniStringList back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.ReadString("one", "A", ""), "caf\xC3\xA9");
    // A file that starts with the UTF-8 mark is read as UTF-8, so é must not be converted a second
    // time.
    SaveStringToFile(file, "\xEF\xBB\xBF[S]\r\nk=caf\xC3\xA9\r\n");
    back.LoadFromFile(file);
    EXPECT_EQ(back.ReadString("S", "k", ""), "caf\xC3\xA9");
    // Loading a missing file raises nothing and leaves the list empty, so the section S from the
    // previous load is gone.
    back.LoadFromFile((dir / "missing.ini").string());
    EXPECT_EQ(back.Sections().Count(), 0);
    std::filesystem::remove_all(dir);
}

TEST(LockedLists, ManyThreadsAtOnce) {
    TcLockIniStringList ini;
    TcLockWStringList wlist;
    TcLockRWStringList rwlist;
    constexpr int kThreads = 6, kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Six threads share two sections, so they compete for the same data. Each key carries
            // the thread number, so no other thread can change the value that is read back.
            const std::string section = "S" + std::to_string(t % 2);
            for (int i = 0; i < kRounds; ++i) {
                const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                ini.WriteInteger(section, key, i);
                EXPECT_EQ(ini.ReadInteger(section, key, -1), i);
                wlist.Add(key);
                rwlist.Add(key);
                EXPECT_GE(rwlist.IndexOf(key), 0);
                if (i % 50 == 0) {
                    // locked stays in scope until the end of this block, so ini.Text() runs while
                    // the read access to rwlist is still held.
                    auto locked = rwlist.ReadLocked();
                    EXPECT_GT(locked->Count(), 0);
                    ini.Text();
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wlist.Count(), kThreads * kRounds);
    EXPECT_EQ(rwlist.Count(), kThreads * kRounds);
    TStringList idents;
    ini.ReadSection("S0", idents);
    // Only threads 0, 2 and 4 write to S0, so it holds 3 * 300 = 900 names.
    EXPECT_EQ(idents.Count(), kThreads / 2 * kRounds);

    // The reference may be used only until UnWriteLockList, which has to be called by hand. Count
    // takes the same lock again on this thread and would hang if the mutex were not re-entrant.
    auto& inner = wlist.WriteLockList();
    inner.Clear();
    EXPECT_EQ(wlist.Count(), 0); // the mutex is re-entrant
    wlist.UnWriteLockList();
}
