// Files, processes, the exception log, named mutexes and the headless dialogs.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/dialogs.hpp"
#include "core/exception_log.hpp"
#include "core/file_iterator.hpp"
#include "core/files.hpp"
#include "core/named_mutex.hpp"
#include "core/processes.hpp"
#include "core/streams.hpp"
#include "core/test_helpers.hpp"
#include "core/test_support.hpp"

using namespace vor;
using vor::test::TempFolder;

namespace {

std::string Read(const std::string& aFile) {
    return LoadFileToString(aFile);
}
void Write(const std::string& aFile, const std::string& aText) {
    SaveStringToFile(aFile, aText);
}

} // namespace

TEST(Files, CopyFile) {
    TempFolder dir;
    // A source of exactly one buffer ends without a short block, so the copy loop must cope with a
    // read that returns nothing.
    const std::string block(8192, 'b');
    Write(dir / "src.bin", block);
    CopyFile(dir / "src.bin", dir / "copy.bin", false);
    EXPECT_EQ(Read(dir / "copy.bin"), block); // exactly one buffer

    // Two full buffers and a rest of 4 bytes, 16388 in all, written over the shorter copy made
    // above.
    Write(dir / "big.bin", block + block + "tail");
    CopyFile(dir / "big.bin", dir / "copy.bin", true);
    EXPECT_EQ(Read(dir / "copy.bin"), block + block + "tail");

    Write(dir / "keep.txt", "keep");
    ExpectRaises<EFileExists>([&] { CopyFile(dir / "src.bin", dir / "keep.txt", false); },
                              "Error while copying file. The destination file " + (dir / "keep.txt") +
                                  " already exists.");
    EXPECT_EQ(Read(dir / "keep.txt"), "keep");

    ExpectRaises<EFileCopy>([&] { CopyFile(dir / "none.txt", dir / "x.txt", true); },
                            "Error while copying file. The source file " + (dir / "none.txt") +
                                " could not be found.");
    // Permission to overwrite does not extend to creating missing folders.
    ExpectRaises<EFileCopy>([&] { CopyFile(dir / "src.bin", dir / "no/such/folder.txt", true); },
                            "Error while copying file. Unable to create destination file " +
                                (dir / "no/such/folder.txt") + ".");
    // Onto itself: refused, the file is not truncated.
    EXPECT_THROW(CopyFile(dir / "keep.txt", dir / "keep.txt", true), EFileCopy);
    EXPECT_EQ(Read(dir / "keep.txt"), "keep");

    std::filesystem::create_directory(dir / "into");
    // When the destination is a folder, the file goes into it under its own name. The folder
    // itself does not count as an existing destination file, so false is no obstacle.
    CopyFile(dir / "keep.txt", dir / "into", false);
    EXPECT_EQ(Read(dir / "into/keep.txt"), "keep");
}

TEST(Files, MoveFileChecked) {
    TempFolder dir;
    Write(dir / "a.txt", "A");
    Write(dir / "b.txt", "B");
    // The refusal must leave both files in place, since the next call moves the same source.
    ExpectRaises<EFileMove>([&] { MoveFileChecked(dir / "a.txt", dir / "b.txt", false); },
                            "Error while moving file " + (dir / "a.txt") + " to " + (dir / "b.txt") +
                                ". File exists");
    MoveFileChecked(dir / "a.txt", dir / "b.txt", true);
    EXPECT_EQ(Read(dir / "b.txt"), "A");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
    // The source went away with the move above, so the message ends with the system's text for a
    // missing file.
    ExpectRaises<EFileMove>([&] { MoveFileChecked(dir / "a.txt", dir / "c.txt", false); },
                            "Error while moving file " + (dir / "a.txt") + " to " + (dir / "c.txt") +
                                ". No such file or directory");
}

TEST(Files, NameHelpers) {
    TempFolder dir;
    // Backupx.fbk has no number and Other99.fbk has another prefix, so neither may be chosen.
    for (const char* name : {"Backup1.fbk", "Backup12.fbk", "Backupx.fbk", "backup7.FBK", "Other99.fbk"})
        Write(dir / name, "");
    // This folder has a higher number than any matching file; if folders counted, the result would
    // be 99 instead of 12.
    std::filesystem::create_directory(dir / "Backup99.fbk");
    std::string name;
    int number = -1;
    EXPECT_TRUE(FindHighestNumberedFile(dir.Path(), "Backup", ".fbk", name, number));
    EXPECT_EQ(name, "Backup12.fbk");
    EXPECT_EQ(number, 12);
    EXPECT_FALSE(FindHighestNumberedFile(dir.Path(), "None", ".fbk", name, number));
    // Without a match both results are reset, so the values of the previous call do not linger.
    EXPECT_EQ(name, "");
    EXPECT_EQ(number, 0);

    EXPECT_EQ(GetModuleNameWithoutNumber("Tool12.exe"), "Tool.exe");
    EXPECT_EQ(GetModuleNameWithoutNumber("Tool.exe"), "Tool.exe");
    // Only digits at the end of the file name itself go; the 2 in the folder app2 stays.
    EXPECT_EQ(GetModuleNameWithoutNumber("/opt/app2/tool3"), "/opt/app2/tool");
    EXPECT_EQ(RemoveTrailingBackslash("/a/b/"), "/a/b");
    EXPECT_EQ(RemoveTrailingBackslash("/a/b"), "/a/b");
    // The root keeps its slash, as removing it would leave an empty path.
    EXPECT_EQ(RemoveTrailingBackslash("/"), "/");

    EXPECT_TRUE(FileHasAttributes(dir / "Backup99.fbk", faDirectory));
    EXPECT_FALSE(FileHasAttributes(dir / "Backup1.fbk", faDirectory));
    // Even a mask of 0, which asks for no attribute, needs the file to exist.
    EXPECT_FALSE(FileHasAttributes(dir / "missing", 0));
    // Dates count in days, so this tolerance is one minute.
    EXPECT_NEAR(FileDateTime(dir / "Backup1.fbk"), Now(), 1.0 / 24 / 60);
    EXPECT_THROW(FileDateTime(dir / "missing"), EFOpenError);
}

TEST(Processes, ExitCodesAndErrors) {
    int exitCode = -1;
    // The result tells whether the process ended by itself; its exit code comes back through the
    // last argument.
    EXPECT_TRUE(ExecuteApplicationAndWait("/bin/sh", "-c \"exit 7\"", 1, "", exitCode));
    EXPECT_EQ(exitCode, 7);
    // Looked up in PATH; quoted parameters stay one argument; the current folder is used.
    EXPECT_EQ(ExecuteApplication("sh", R"(-c "test \"$(pwd)\" = /tmp")", 1, true, "/tmp"), 0);
    // The same command in another folder gives 1, which proves that the 0 above came from the
    // folder argument.
    EXPECT_EQ(ExecuteApplication("sh", R"(-c "test \"$(pwd)\" = /tmp")", 1, true, "/"), 1);
    ExpectRaises<EExecuteApplication>([] { ExecuteApplication("/no/such/program", "", 1, true, ""); },
                                      "No such file or directory");
    // Without waiting there is no exit code yet, so kStillActive is returned in its place.
    EXPECT_EQ(ExecuteApplication("/bin/true", "", 1, false, ""), kStillActive);
    // Two spaces separate like one, an escaped quote becomes part of the argument, and an empty
    // pair of quotes still counts as an argument.
    EXPECT_EQ(SplitCommandLine(R"(a "b c"  d\"e "")"), (std::vector<std::string>{"a", "b c", "d\"e", ""}));
}

TEST(Processes, WaitingEndsWhenTheApplicationTerminates) {
    int polls = 0;
    // The first hook runs on each round of waiting, the second says whether to stop. The second
    // turns true after two rounds, well before the one-second sleep is over.
    SetExecuteWaitHooks({[&] { ++polls; }, [&] { return polls >= 2; }});
    int exitCode = 0;
    EXPECT_FALSE(ExecuteApplicationAndWait("/bin/sleep", "1", 1, "", exitCode));
    EXPECT_EQ(exitCode, kStillActive);
    EXPECT_EQ(polls, 2);
    // The hooks refer to the local counter and must not outlive it.
    SetExecuteWaitHooks({});
}

TEST(ExceptionLog, Entries) {
    const std::string log = ExceptionLogFileName();
    EXPECT_EQ(log, ProgramFileName() + ".log"); // the test program has no extension
    // Entries are appended, so a log left by an earlier run would shift the lines checked below.
    std::filesystem::remove(log);
    // The exit code is shared by the whole program; starting from 0 shows that writing the log
    // sets it to 1.
    SetProgramExitCode(0);
    WriteExceptionLog();
    EXPECT_EQ(Read(log), "No called with no exception.\n");
    EXPECT_EQ(ProgramExitCode(), 1);
    try {
        throw EUser("First line\r\nSecond line");
    } catch (...) {
        // Must be called inside the handler: the routine is not given the exception and finds the
        // current one itself.
        WriteExceptionLog("step CACHEDB");
    }
    const std::vector<std::string> lines = SplitLines(Read(log));
    // The lines are the first entry, a blank separator, the time, the two message lines and the
    // extra text. ASSERT protects the indexing that follows.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "");
    TDateTime when = 0;
    EXPECT_TRUE(TryStrToDateTime(lines[2], when)) << lines[2];
    EXPECT_EQ(lines[3], "First line");
    EXPECT_EQ(lines[4], "Second line");
    EXPECT_EQ(lines[5], "step CACHEDB");
    std::filesystem::remove(log);
    SetProgramExitCode(0);
}

TEST(NamedMutex, TwoProcessesSeeEachOther) {
    // The process ID keeps parallel runs apart. The second name adds the Global prefix and a
    // slash, which must not end up as a folder in the lock file's path.
    for (const std::string& name :
         {"vor test " + std::to_string(::getpid()), "Global\\vor-test/" + std::to_string(::getpid())}) {
        EXPECT_FALSE(TcNamedMutex::Exists(name)) << name;
        // The pipes set the order: ready tells the parent that the child has tried to take the
        // mutex, done tells the child to let go.
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child holds the mutex until the parent writes to done; codes 2 to 4 tell which step
        // failed. The inner block is needed because _exit runs no destructors, so the mutex has to
        // be released before it.
        if (child == 0) {
            char c = 0;
            int code = 0;
            {
                TcNamedMutex mutex(name);
                if (!mutex.Acquire(1000)) code = 2;
                if (::write(ready[1], "r", 1) != 1) code = 3;
                if (::read(done[0], &c, 1) != 1) code = 4;
            }
            ::_exit(code);
        }
        char c = 0;
        // Blocks until the child has signalled; without this, Exists could run before the mutex is
        // there.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_TRUE(TcNamedMutex::Exists(name)) << name;
        {
            TcNamedMutex mine(name);
            EXPECT_FALSE(mine.Acquire(50)) << "owned by the other process";
            ASSERT_EQ(::write(done[1], "d", 1), 1);
            int status = 0;
            // Waiting for the child's end makes sure that it has let go before the next Acquire.
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(mine.Acquire(1000));
            EXPECT_TRUE(TcNamedMutex::Exists(name)); // this process still holds it
        }
        // Both holders are gone now, and the name with them.
        EXPECT_FALSE(TcNamedMutex::Exists(name));
        for (int fd : {ready[0], ready[1], done[0], done[1]})
            ::close(fd);
        // The name stays inside its folder whatever it holds.
        EXPECT_EQ(TcNamedMutex::LockFileName(name).find("/vor-test/"), std::string::npos);
        const std::string lockFile = TcNamedMutex::LockFileName(name);
        std::filesystem::remove(lockFile);
        // A second file with the ending .own lies beside the lock file; its name is built by
        // replacing the last five characters.
        std::filesystem::remove(lockFile.substr(0, lockFile.size() - 5) + ".own");
    }
}

TEST(NamedMutex, GlobalMutexesStayForTheProcess) {
    const std::string name = "vor instance " + std::to_string(::getpid());
    // Creates both the plain and the Global form. No object is kept here, yet both still exist
    // after the call.
    CreateGlobalMutexes(name);
    EXPECT_TRUE(TcNamedMutex::Exists(name));
    EXPECT_TRUE(TcNamedMutex::Exists("Global\\" + name));
    // A find at position 0 only is a test for the start of the path.
    EXPECT_EQ(TcNamedMutex::LockFileName("Global\\" + name).rfind("/tmp/vorlane-global/", 0), 0u);
    for (const std::string& n : {name, "Global\\" + name})
        std::filesystem::remove(TcNamedMutex::LockFileName(n));
}

TEST(Dialogs, HeadlessAnswersAndInstalledDialogs) {
    std::string file = "keep.txt";
    std::string folder = "/tmp/";
    // With no dialogs installed each prompt answers as if cancelled and leaves the caller's
    // variable alone.
    EXPECT_FALSE(PromptForOpenFileName("Import", ".xml", "/tmp", "XML Files|*.xml", file));
    EXPECT_FALSE(PromptForSaveFileName("Export", ".xml", "/tmp", "XML Files|*.xml", file));
    EXPECT_FALSE(PromptForFolder("Select folder", folder));
    EXPECT_EQ(file, "keep.txt");
    EXPECT_EQ(folder, "/tmp/");

    // Replaces only the folder dialog and records what the prompt passes to it.
    struct Scripted : THeadlessDialogs {
        std::string startFolder;
        int options = 0;
        bool SelectFolderDialog(std::string_view, std::string_view, std::string& aFolder,
                                int aOptions) override {
            startFolder = aFolder;
            options = aOptions;
            aFolder = "/chosen";
            return true;
        }
    } scripted;
    SetDialogs(&scripted);
    EXPECT_TRUE(PromptForFolder("Select folder", folder));
    // The trailing slash is removed before the folder reaches the dialog.
    EXPECT_EQ(scripted.startFolder, "/tmp");
    EXPECT_EQ(scripted.options, 1 | 2 | 4 | 8 | 32);
    EXPECT_EQ(folder, "/chosen");
    folder = "/no/such/folder";
    EXPECT_TRUE(PromptForFolder("Select folder", folder));
    // A start folder that does not exist is passed on as an empty text, not as an error.
    EXPECT_EQ(scripted.startFolder, "");
    // The installed object is a local variable, so it must be taken out before it is destroyed.
    SetDialogs(nullptr);
}
