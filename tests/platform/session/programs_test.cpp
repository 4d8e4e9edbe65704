// The command-line programs run as a user runs them, on a project of the
// fixture database: input they must refuse, where their errors go, the login
// password file, and a database path with a letter outside ASCII.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/run_program.hpp"
#include "platform/session/session_fixture.hpp"

#ifdef VOR_BUILD_DIR

namespace vor::test {
namespace {

namespace fs = std::filesystem;

std::string Program(const std::string& aPath) {
    return std::string(VOR_BUILD_DIR) + aPath;
}

//! aText with every "@NAME" of aValues replaced.
std::string Fill(std::string aText, const std::vector<std::pair<std::string, std::string>>& aValues) {
    for (const auto& [name, value] : aValues)
        for (size_t at = aText.find(name); at != std::string::npos; at = aText.find(name, at + value.size()))
            aText.replace(at, name.size(), value);
    return aText;
}

class ProgramsTest : public SessionTest {
protected:
    //! The stored cache a session loads at its login.
    void BuildCache() {
        ASSERT_EQ(RunProgram(Program("/tools/vorcache/vorcache"), Fill("@DB build", Values())).ExitCode, 0);
    }
    std::string File(const std::string& aName, const std::string& aText) {
        const std::string path = Database->Folder() + "/" + aName;
        std::ofstream(path) << aText;
        return path;
    }
    //! The values the cases' arguments name: the database, the project ini,
    //! a folder and the error file.
    std::vector<std::pair<std::string, std::string>> Values() const {
        return {{"@DB", "'" + Database->Path() + "'"},
                {"@INI", "'" + IniPath + "'"},
                {"@DIR", "'" + Database->Folder() + "'"}};
    }
};

// A folder where a file is expected used to abort vorview (std::bad_alloc,
// which vormend and vorsession printed as their whole message) and made
// vorsql, teq and vorpas run nothing and report success.
TEST_F(ProgramsTest, AFolderGivenForAScriptFileIsRefused) {
    struct Case {
        std::string Program, Arguments;
    } cases[] = {
        {"/tools/vorview/vorview", "@DIR"},
        {"/tools/vorsql/vorsql", "@DIR"},
        {"/apps/teq/teq", "-script @DIR"},
        {"/tools/vorpas/vorpas", "@DIR"},
        {"/tools/vorsession/vorsession", "@INI -u vortest --run @DIR Main"},
        {"/apps/vormend/vormend", "-database @DB -password pw -script @DIR"},
    };
    BuildCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program + " " + c.Arguments);
        const TRun run = RunProgram(Program(c.Program), Fill(c.Arguments, Values()));
        EXPECT_NE(run.ExitCode, 0) << run.Output;
        EXPECT_NE(run.Output.find("Is a directory"), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("bad_alloc"), std::string::npos) << run.Output;
    }
}

// What stopped a script is an error: it goes to standard error, where a
// shell or a calling program looks for it, and not only into the output.
TEST_F(ProgramsTest, TheErrorThatStopsAScriptGoesToStandardError) {
    const std::string sql = File("bad.sql", "SELECT 1 FROM RDB$DATABASE;\nSELECT X FROM NoSuchTable;\n");
    const std::string pas = File("bad.pas", "begin\n  x := ;\nend.\n");
    const std::string view = File("bad.txt", "Version = 5\nForm\n  Height = tall\nEnd\n");
    struct Case {
        std::string Program, Arguments, Error;
    } cases[] = {
        {"/tools/vorsql/vorsql", "-d @DB '" + sql + "'", "NOSUCHTABLE"},
        {"/apps/teq/teq", "-script '" + sql + "' -database @DB", "NOSUCHTABLE"},
        {"/tools/vorpas/vorpas", "'" + pas + "'", "bad.pas"},
        {"/tools/vorview/vorview", "'" + view + "'", "vorview: line 3: Invalid value for Height: tall."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        const TRun run =
            RunProgramSplit(Program(c.Program), Fill(c.Arguments, Values()), Database->Folder() + "/errors");
        EXPECT_EQ(run.ExitCode, 1) << run.Output << run.Errors;
        EXPECT_NE(run.Errors.find(c.Error), std::string::npos) << "errors:\n"
                                                               << run.Errors << "output:\n"
                                                               << run.Output;
    }
}

// The embedded engine checks no password: where the project names a login
// password file, the programs that log in ask it, as the desktop client does.
TEST_F(ProgramsTest, ALoginPasswordFileRefusesAWrongPassword) {
    const std::string verifiers = Database->Folder() + "/login-passwords";
    const std::string make = "echo right | ASAN_OPTIONS=detect_leaks=0 '" +
                             Program("/tools/vorwebpassword/vorwebpassword") + "' '" + verifiers +
                             "' VORTEST";
    ASSERT_EQ(std::system(make.c_str()), 0);
    SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\nLoginPasswordFile=login-passwords\n[Database]\nMain=" +
                         Database->Path() + "\n",
                     IniPath, false);
    BuildCache();
    for (const char* program :
         {"/tools/vorsession/vorsession", "/tools/vorlane-cli/vorlane-cli", "/tools/vorsearch/vorsearch"}) {
        SCOPED_TRACE(program);
        const std::string arguments =
            std::string(program).find("vorsession") != std::string::npos  ? "@INI -u vortest"
            : std::string(program).find("vorsearch") != std::string::npos ? "@INI SOMEFILTER -u vortest"
                                                                          : "@INI FORM SOMEFORM -u vortest";
        const TRun wrong = RunProgram(Program(program), Fill(arguments, Values()), "wrong");
        EXPECT_EQ(wrong.ExitCode, 1) << wrong.Output;
        EXPECT_NE(wrong.Output.find("Your user name and password are not defined."), std::string::npos)
            << wrong.Output;
    }
    const TRun right =
        RunProgram(Program("/tools/vorsession/vorsession"), Fill("@INI -u vortest", Values()), "right");
    EXPECT_EQ(right.ExitCode, 0) << right.Output;
}

// vorwebpassword writes a new file and puts it in place of the old one,
// readable by its owner only; a file that is no login password file is
// left as it is.
TEST_F(ProgramsTest, VorwebpasswordReplacesItsFileAndRefusesAnotherFile) {
    const std::string tool = Program("/tools/vorwebpassword/vorwebpassword");
    const auto write = [&](const std::string& aFile, const std::string& aUser, const std::string& aPassword) {
        return RunProgram("/bin/sh",
                          "-c \"echo " + aPassword + " | '" + tool + "' '" + aFile + "' " + aUser + "\"");
    };
    const std::string file = Database->Folder() + "/passwords";
    ASSERT_EQ(write(file, "ANN", "one").ExitCode, 0);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_EQ(write(file, "BOB", "two").ExitCode, 0);
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file, never the old one rewritten
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("ANN:", 0), 0u) << text;
    EXPECT_NE(text.find("\nBOB:"), std::string::npos) << text;

    const std::string other = Database->Folder() + "/random.bin";
    const std::string bytes("\x01\x9f\xff garbage\nnot:a:verifier\n", 28);
    std::ofstream(other, std::ios::binary) << bytes;
    const TRun refused = write(other, "ANN", "one");
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
    EXPECT_NE(refused.Output.find("is no login password file"), std::string::npos) << refused.Output;
    std::ifstream kept(other, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), bytes);
}

// vorcache load FILE was asked for the cache file: when it cannot be
// written, the program says so and fails.
TEST_F(ProgramsTest, VorcacheLoadTellsWhenTheCacheFileCannotBeWritten) {
    const std::string vorcache = Program("/tools/vorcache/vorcache");
    ASSERT_EQ(RunProgram(vorcache, Fill("@DB build", Values())).ExitCode, 0);
    // a file where the folder should be: no user, root neither, can write below it
    const std::string notAFolder = File("plain-file", "x");
    const TRun blocked = RunProgram(vorcache, Fill("@DB load '" + notAFolder + "/cache.bin'", Values()));
    EXPECT_EQ(blocked.ExitCode, 1) << blocked.Output;
    EXPECT_NE(blocked.Output.find("Cannot write the cache file " + notAFolder + "/cache.bin"),
              std::string::npos)
        << blocked.Output;
    const std::string good = Database->Folder() + "/cache.bin";
    const TRun loaded = RunProgram(vorcache, Fill("@DB load '" + good + "'", Values()));
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Output;
    EXPECT_TRUE(fs::exists(good));
}

// A login refused for the database's meta version says what to do, and a
// database that another program holds through the embedded engine is not
// blamed on the user name and password.
TEST_F(ProgramsTest, ARefusedLoginSaysWhatToDo) {
    const std::string vorsession = Program("/tools/vorsession/vorsession");
    {
        auto held = Database->Connect(); // this process's engine has the file now
        const TRun busy = RunProgram(vorsession, Fill("@INI -u vortest", Values()));
        EXPECT_EQ(busy.ExitCode, 1) << busy.Output;
        EXPECT_NE(busy.Output.find("another program has the database file open"), std::string::npos)
            << busy.Output;
        EXPECT_EQ(busy.Output.find("check your username and password"), std::string::npos) << busy.Output;
    }
    Exec("DELETE FROM Orv$RegistryKey WHERE Name = 'METAVERSION'");
    const TRun old = RunProgram(vorsession, Fill("@INI -u vortest", Values()));
    EXPECT_EQ(old.ExitCode, 1) << old.Output;
    EXPECT_NE(old.Output.find("Please run VorMend (vormend -database " + Database->Path() + ")"),
              std::string::npos)
        << old.Output;
    EXPECT_EQ(old.Output.find("Internal error"), std::string::npos) << old.Output;
}

// A database file whose path holds a letter outside ASCII opens in every
// program (the client read such names in the system's character set and
// refused them: "Cannot transliterate character").
TEST_F(ProgramsTest, ADatabasePathWithANonAsciiLetterOpens) {
    BuildCache(); // the copy has it too, for the session's login
    const std::string path = Database->Folder() + "/Prüfung-ß.fdb";
    fs::copy_file(Database->Path(), path);
    const std::string ini =
        File("umlaut.ini", "[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + path + "\n");
    const std::string sql = File("one.sql", "SELECT COUNT(*) FROM Orv$User;\n");
    struct Case {
        std::string Program, Arguments;
    } cases[] = {
        {"/tools/vorsql/vorsql", "-d '" + path + "' '" + sql + "'"},
        {"/tools/vorsession/vorsession", "'" + ini + "' -u vortest"},
        {"/apps/vormend/vormend", "-database '" + path + "' -password pw -check"},
        {"/tools/vorcache/vorcache", "'" + path + "' build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        const TRun run = RunProgram(Program(c.Program), c.Arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("transliterate"), std::string::npos) << run.Output;
    }
}

} // namespace
} // namespace vor::test

#endif
