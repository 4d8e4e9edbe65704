// Finalization list, stopwatch, remote-session queries and the folder walker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/fast_timer.hpp"
#include "core/file_iterator.hpp"
#include "core/finalization.hpp"
#include "core/terminal_service.hpp"
#include "core/test_helpers.hpp"

using namespace vor;

namespace {

// Logs its id in *order when destroyed, so the vector must outlive the finalization list. The
// destructor needs noexcept(false) because destructors are noexcept by default, and a throw would
// then end the process. The id is recorded before the throw, so a failing object still shows in
// the order.
struct Recorder {
    std::vector<int>* order;
    int id;
    bool fail;
    ~Recorder() noexcept(false) {
        order->push_back(id);
        if (fail) throw std::runtime_error("destructor failed");
    }
};

// Writes exactly one byte, which the walker test relies on when it expects a size of 1.
void Touch(const std::string& aFile) {
    std::ofstream(aFile) << "x";
}

// root: a.sql B.SQL c.txt sub/ (d.sql deeper/e.sql) zeta/ .hidden/f.sql
struct Tree : vor::test::TempFolder {
    // The TempFolder base is built first, so the root already exists here. Parents come before
    // children in the list because create_directory makes only one level at a time.
    Tree() {
        for (const char* dir : {"sub", "sub/deeper", "zeta", ".hidden"})
            std::filesystem::create_directory(*this / dir);
        for (const char* file : {"a.sql", "B.SQL", "c.txt", "sub/d.sql", "sub/deeper/e.sql", ".hidden/f.sql"})
            Touch(*this / file);
    }
};

// Directory order is unspecified, so results are sorted before comparison. The sort is by byte
// value, which puts "B.SQL" ahead of "a.sql".
std::vector<std::string> Sorted(const TStringList& aList) {
    std::vector<std::string> v;
    for (const auto& item : aList)
        v.push_back(item.Str);
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Finalization, FreesLastFirstAndSurvivesAFailingDestructor) {
    std::vector<int> order;
    RegisterForFinalization(std::make_unique<Recorder>(&order, 1, false));
    // Joining at once fixes the registration order as 1, 2, 3 while still registering from a
    // second thread, so the list has to be shared between threads.
    std::thread([&] { RegisterForFinalization(std::make_unique<Recorder>(&order, 2, true)); }).join();
    RegisterForFinalization(std::make_unique<Recorder>(&order, 3, false));
    FreeFinalizationList();
    // Object 2 throws while being freed, yet object 1 must still be destroyed after it.
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    FreeFinalizationList(); // empty now
    EXPECT_EQ(order.size(), 3u);
}

TEST(FastTimer, MeasuresAndFormats) {
    TcFastTimer timer;
    EXPECT_FALSE(timer.Started());
    timer.Start();
    EXPECT_TRUE(timer.Started());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double running = timer.ElapsedTime();
    EXPECT_GE(running, 0.03);
    timer.Stop();
    EXPECT_FALSE(timer.Started());
    const double stopped = timer.ElapsedTime();
    // Time went on between the first reading and Stop, so the final value can be equal or larger
    // but not smaller.
    EXPECT_GE(stopped, running);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(timer.ElapsedTime(), stopped); // kept after Stop
    EXPECT_EQ(FormatElapsedTime(1.5), "1.50");
    // The number of decimals depends on the value: 0.1234 keeps three, while 1.5 and 12.0 show
    // two.
    EXPECT_EQ(FormatElapsedTime(0.1234), "0.123");
    EXPECT_EQ(FormatElapsedTime(12.0), "12.00");
}

TEST(TerminalService, SessionFromTheEnvironment) {
    const char* saved = std::getenv("SSH_CONNECTION");
    // Copied because later setenv and unsetenv calls may invalidate the text getenv returned.
    // After that, saved is only tested for null, to decide between restoring and unsetting the
    // variable.
    const std::string keep = saved ? saved : "";
    TcTerminalService ts;
    EXPECT_TRUE(ts.IsAPIAvailable());
    ::unsetenv("SSH_CONNECTION");
    EXPECT_FALSE(ts.IsRemoteSession());
    EXPECT_EQ(ts.ClientIPAddress(), "");
    ::setenv("SSH_CONNECTION", "10.1.2.3 50022 10.0.0.1 22", 1);
    EXPECT_TRUE(ts.IsRemoteSession());
    EXPECT_EQ(ts.ClientIPAddress(), "10.1.2.3");
    ::setenv("SSH_CONNECTION", "fe80::1 50022 fe80::2 22", 1);
    EXPECT_TRUE(ts.IsRemoteSession());
    // An IPv6 client still counts as a remote session, but its address is reported as empty.
    EXPECT_EQ(ts.ClientIPAddress(), "");
    if (saved)
        ::setenv("SSH_CONNECTION", keep.c_str(), 1);
    else
        ::unsetenv("SSH_CONNECTION");
}

TEST(FileIterator, ScanFolderListsNamesOrPaths) {
    Tree tree;
    TStringList files, folders;
    // The mask ignores case, so "*.SQL" finds a.sql as well. Without recursion, sub/d.sql is not
    // listed, and false asks for bare names.
    ScanFolder(tree.Path(), "*.SQL", files, false);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"B.SQL", "a.sql"}));

    const std::string root = tree.Path() + "/";
    // The lists are refilled, not extended: the names from the first scan are gone. The hidden
    // folder is neither listed nor entered, so f.sql is missing.
    ScanFolderFF(tree.Path(), "*.sql", files, true, folders);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{root + "B.SQL", root + "a.sql", root + "sub/d.sql",
                                                       root + "sub/deeper/e.sql"}));
    EXPECT_EQ(Sorted(folders), (std::vector<std::string>{root + "sub", root + "sub/deeper", root + "zeta"}));

    // An empty mask matches every file name, which brings in c.txt.
    ScanFolderFF(tree.Path(), "", files, false, folders);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"B.SQL", "a.sql", "c.txt"}));
    EXPECT_EQ(Sorted(folders), (std::vector<std::string>{"sub", "zeta"}));
}

TEST(FileIterator, FoldersFirstSortedAndHandlerControl) {
    Tree tree;
    std::vector<std::string> seen;
    TcFileIterator walker;
    walker.fSorted = true;
    walker.fFolderHandling = fhFirst;
    walker.fHandleFile = [&](const std::string& aFolder, const std::string& aName, TDateTime aTime,
                             int64_t aSize, int aAttr, void* aObject) {
        EXPECT_GT(aTime, 40000.0);
        EXPECT_EQ(aSize, 1);
        EXPECT_TRUE(aAttr & faArchive);
        // The random temporary root is cut off so that results can be compared. The part after "@"
        // shows the object handed to the file handler, or "-" for null.
        seen.push_back(aFolder.substr(tree.Path().size()) + aName + "@" +
                       (aObject ? *static_cast<std::string*>(aObject) : "-"));
    };
    std::string tagged = "deep";
    walker.fHandleFolder = [&](const std::string& aPath, const std::string& aName, void*, void*& aNewObject,
                               bool& aScan) {
        seen.push_back("[" + aName + "]");
        EXPECT_EQ(aPath, tree.Path() + "/" + (aName == "deeper" ? "sub/" : "") + aName);
        // The object set here goes to the files inside deeper only. Files in sub still get null,
        // as "/sub/d.sql@-" shows.
        if (aName == "deeper") aNewObject = &tagged;
        if (aName == "zeta") aScan = false;
    };
    walker.Execute(tree.Path());
    EXPECT_EQ(walker.fBaseFolder, tree.Path() + "/");
    // Each folder is announced and fully walked before its parent's files. zeta is announced but
    // not scanned because its handler cleared aScan. Sorting ignores case, so a.sql precedes
    // B.SQL.
    EXPECT_EQ(seen, (std::vector<std::string>{"[sub]", "[deeper]", "/sub/deeper/e.sql@deep", "/sub/d.sql@-",
                                              "[zeta]", "/a.sql@-", "/B.SQL@-", "/c.txt@-"}));

    seen.clear();
    walker.fFolderHandling = fhLast;
    walker.fRecursive = false;
    walker.fHandleFolder = nullptr;
    // The trailing slash must not be doubled, or the recorded names would start with two slashes.
    // With recursion off and no folder handler, only the three top files remain.
    walker.Execute(tree.Path() + "/");
    EXPECT_EQ(seen, (std::vector<std::string>{"/a.sql@-", "/B.SQL@-", "/c.txt@-"}));
}

TEST(FileIterator, StopEndsTheWalk) {
    Tree tree;
    TcFileIterator walker;
    walker.fSorted = true;
    // Files before folders means fStop is already set when the walk reaches the first sub-folder.
    walker.fFolderHandling = fhLast;
    int files = 0;
    walker.fHandleFile = [&](const std::string&, const std::string&, TDateTime, int64_t, int, void*) {
        ++files;
        walker.fStop = true;
    };
    walker.Execute(tree.Path());
    // The top folder's files were already listed; the sub-folders list nothing more.
    EXPECT_EQ(files, 3);
}
