// Key caches with lifetimes and locked access, settings, navigation history.
#include <gtest/gtest.h>

#include <thread>

#include "core/cache.hpp"
#include "core/history_list.hpp"
#include "test_support.hpp"

using namespace vor;

namespace {
// One second as a fraction of a day, because the cache's clock counts in days.
constexpr double kSecond = 1.0 / 86400.0;
}

// Time is simulated through the variable now, which the clock reads by reference, so nothing has
// to sleep. With a lifetime of 2 seconds, v1 is stored at 0 s and read at 1 s. v2 replaces it at 1
// s and is still found at 2.5 s, being 1.5 s old, but is gone at 3.5 s, when it is 2.5 s old.
TEST(Cache, LifetimeCaseAndDeletion) {
    TcCache cache(false);
    double now = 45000.0;
    cache.SetClock([&] { return now; });
    cache.SetValidity("Item", 2);
    cache.SetValue("item", "Key", "v1");
    std::string value = "stale";
    now += 1 * kSecond;
    EXPECT_TRUE(cache.GetValue("ITEM", "key", value));
    EXPECT_EQ(value, "v1");
    cache.SetValue("item", "KEY", "v2"); // a change restarts the lifetime
    now += 1.5 * kSecond;
    EXPECT_TRUE(cache.GetValue("item", "key", value));
    EXPECT_EQ(value, "v2");
    now += 1 * kSecond;
    EXPECT_FALSE(cache.GetValue("item", "key", value));
    // A miss empties the output value and does not leave the earlier v2 in it.
    EXPECT_EQ(value, "");
    // Items are kept under upper-case names. Expiry removes the entry but leaves its item in the
    // map, unlike DeleteKey at the end of this test.
    EXPECT_TRUE(cache.Items().at("ITEM")->Items().empty()); // the expired entry is gone

    cache.SetValue("Other", "a", "1"); // no lifetime: never expires
    // This adds a million days, not seconds.
    now += 1e6;
    EXPECT_TRUE(cache.GetValue("other", "A", value));
    cache.DeleteKey("OTHER", "a");
    EXPECT_EQ(cache.Items().count("OTHER"), 0u); // an item without entries is dropped
}

TEST(Cache, DisablingEmptiesAndStoresNothing) {
    TcCache cache(true);
    cache.SetValue("i", "k", "v");
    cache.SetEnabled(false);
    std::string value;
    EXPECT_FALSE(cache.GetValue("i", "k", value));
    // Storing into a disabled cache is silently ignored and raises nothing.
    cache.SetValue("i", "k", "v");
    EXPECT_TRUE(cache.Items().empty());
    cache.SetEnabled(true);
    EXPECT_FALSE(cache.GetValue("i", "k", value));
    cache.SetValue("i", "k", "v");
    cache.SetEnabled(true); // enabling clears as well
    EXPECT_FALSE(cache.GetValue("i", "k", value));
}

// The threads write to one item under keys of their own and compete for a single key in another
// item, while some look at the map under the lock.
TEST(Cache, LockedCacheFromManyThreads) {
    TcCache cache(true);
    cache.SetValidity("short", 1);
    constexpr int kThreads = 6, kRounds = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string value;
            for (int i = 0; i < kRounds; ++i) {
                // The thread number in the key keeps the threads apart, so each can rely on
                // reading back the value it has just stored.
                const std::string key = std::to_string(t) + ":" + std::to_string(i);
                cache.SetValue("shared", key, key);
                EXPECT_TRUE(cache.GetValue("SHARED", key, value));
                EXPECT_EQ(value, key);
                cache.SetValue("short", "k", key);
                // The result is not checked: another thread may have replaced the value since, or
                // it may have expired.
                cache.GetValue("short", "k", value);
                if (i % 2) cache.DeleteKey("shared", key);
                if (i % 100 == 0) {
                    // Items() hands out the map itself, so the lock must be held for as long as it
                    // is looked at.
                    cache.Lock();
                    EXPECT_GE(cache.Items().size(), 1u);
                    cache.Unlock();
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // Every thread deletes its odd rounds, which leaves 200 of 400 keys, or 1200 for six threads.
    // The map is read without the lock here because the threads have been joined.
    EXPECT_EQ(cache.Items().at("SHARED")->Items().size(), size_t(kThreads * kRounds / 2));
}

// Booleans are stored as the texts Y and N. Names ignore case but the value does not, so a
// lower-case "y" reads as false. Text that is no number, and a missing setting, read as 0.
TEST(Settings, TypedAccessAndReadOnly) {
    TcSettings settings;
    settings.SetAsBoolean("On", true);
    settings.SetAsBoolean("Off", false);
    settings.SetAsInteger("Count", 42);
    settings.SetAsString("Lower", "y");
    settings.SetAsString("Word", "abc");
    EXPECT_EQ(settings.GetAsString("on"), "Y");
    EXPECT_EQ(settings.GetAsString("OFF"), "N");
    EXPECT_TRUE(settings.GetAsBoolean("on"));
    EXPECT_FALSE(settings.GetAsBoolean("lower"));
    EXPECT_EQ(settings.GetAsInteger("count"), 42);
    EXPECT_EQ(settings.GetAsInteger("word"), 0);
    EXPECT_TRUE(settings.HasSetting("COUNT"));
    EXPECT_EQ(settings.GetAsString("missing"), "");
    EXPECT_EQ(settings.GetAsInteger("missing"), 0);

    settings.SetRaiseExceptionOnNonExistingSetting(true);
    ExpectRaises<EDeveloper>([&] { settings.GetAsBoolean("Missing"); }, "Setting Missing not found.");
    // HasSetting still answers false for a missing name where the getters now raise.
    EXPECT_FALSE(settings.HasSetting("Missing"));

    settings.SetReadOnly(true);
    ExpectRaises<EUser>([&] { settings.SetAsString("on", "N"); }, "Cannot modify settings.");
    EXPECT_TRUE(settings.GetAsBoolean("on"));
}

namespace {
// Counts the live instances, so a test can see when the list frees an object.
struct Page {
    static inline int sAlive = 0;
    Page() { ++sAlive; }
    ~Page() { --sAlive; }
};

// Captions and callbacks are kept at equal indexes, so Clicks[1] is the click on Captions[1];
// clearing has to empty both.
class FakeMenu : public IHistoryMenu {
public:
    void ClearItems() override {
        Captions.clear();
        Clicks.clear();
    }
    void AddMenuItem(const std::string& aCaption, std::function<void()> aOnClick) override {
        Captions.push_back(aCaption);
        Clicks.push_back(std::move(aOnClick));
    }
    std::vector<std::string> Captions;
    std::vector<std::function<void()>> Clicks;
};
} // namespace

TEST(HistoryList, SizeLimitPreviousAndNext) {
    TcHistoryList<Page> history;
    history.MaxHistorySize = 3;
    for (const char* s : {"a", "b", "c", "d"})
        history.AddItem(s);
    ASSERT_EQ(history.Count(), 3);
    // The limit of 3 drops the oldest entry, "a", when "d" is added.
    EXPECT_EQ(history[0].Str, "b");
    EXPECT_TRUE(history.HasPrevious());
    EXPECT_FALSE(history.HasNext());
    EXPECT_EQ(history.Previous(), "c");
    EXPECT_TRUE(history.HasNext());
    EXPECT_EQ(history.Next(), "d");
    EXPECT_EQ(history.Previous(), "c");
    EXPECT_EQ(history.Previous(), "b");
    EXPECT_FALSE(history.HasPrevious());
    std::string unchanged = "keep";
    // Just a non-null marker that is never dereferenced; the failing call must set it to null but
    // leave the text alone.
    Page* obj = reinterpret_cast<Page*>(&unchanged);
    EXPECT_FALSE(history.Previous(unchanged, obj));
    EXPECT_EQ(unchanged, "keep");
    EXPECT_EQ(obj, nullptr);
    // The failed step back did not move the position, so the next entry after "b" is "c".
    EXPECT_EQ(history.Next(), "c");
}

TEST(HistoryList, AddRulesAndOwnedObjects) {
    Page::sAlive = 0;
    {
        TcHistoryList<Page> history;
        // From here on the list owns the pages and frees them when their entries go.
        history.SetFreeObjects(true);
        history.IgnoreDuplicates = true;
        Page* p = new Page;
        history.AddItem("one", p);
        history.AddItem("two", new Page);
        history.AddItem("ONE", p); // the same object again: the old entry goes, the object stays
        ASSERT_EQ(history.Count(), 2);
        EXPECT_EQ(history[1].Obj, p);
        EXPECT_EQ(Page::sAlive, 2);
        history.AddItem("Two"); // text duplicate ignoring case: its object is freed
        EXPECT_EQ(Page::sAlive, 1);

        history.FlushTrailingOnAdd = true;
        history.AddItem("x");
        history.AddItem("y");
        // The two steps back from "y" pass "x" and reach "Two". Adding "z" then drops "x" and "y".
        history.Previous();
        history.Previous();   // returns "Two"; the position is now "ONE"
        history.AddItem("z"); // keeps the entry after the position, flushes the rest
        FakeMenu menu;
        std::string clicked;
        history.AddHistoryToMenu(menu, [&](const std::string& s, Page*) { clicked = s; });
        EXPECT_EQ(menu.Captions, (std::vector<std::string>{"ONE", "Two", "z"}));
        menu.Clicks[1]();
        EXPECT_EQ(clicked, "Two");
    }
    // Leaving the block destroyed the list, and with it the last page it owned.
    EXPECT_EQ(Page::sAlive, 0);

    TcHistoryList<Page> plain;
    plain.AddItem("a");
    plain.AddItem("b");
    plain.Previous();
    plain.Previous();
    plain.AddItem("a"); // the entry after the current one has this text: replaced
    // Without the replacement there would be three entries.
    EXPECT_EQ(plain.Count(), 2);
    EXPECT_EQ(plain[1].Str, "a");
}
