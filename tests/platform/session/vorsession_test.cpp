// The vorsession program on a fixture database: what it prints after a
// login, and its exit code and message when the login fails.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/run_program.hpp"
#include "platform/session/session_fixture.hpp"

#ifdef VORSESSION_PROGRAM

namespace vor::test {
namespace {

TRun RunTool(const std::string& aArguments, const std::string& aPassword, const std::string& aFolder = {}) {
    return RunProgram(VORSESSION_PROGRAM, aArguments, aPassword, aFolder);
}

TEST_F(SessionTest, VorsessionPrintsTheLoginOrTheSessionsMessage) {
    // a stored cache: the program loads it at login
    const std::string build = "VOR_PASSWORD=pw ASAN_OPTIONS=detect_leaks=0 '" +
                              std::string(VORCACHE_PROGRAM) + "' '" + Database->Path() +
                              "' build > /dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);
    TRun ok = RunTool("'" + IniPath + "' -u vortest -r Development", "pw");
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    for (const char* line :
         {"meta version: 33", "cache:        loaded", "role:         Development (development mode)",
          "user:         VORTEST (ID ", "permissions:  OPEN_GENERAL_VIEW", "location DEFAULT"}) {
        EXPECT_NE(ok.Output.find(line), std::string::npos) << line << "\n" << ok.Output;
    }
    TRun refused = RunTool("'" + IniPath + "' -u nobody", "pw");
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Output, "vorsession: User not authorized.\n");
    TRun usage = RunTool("", "");
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_NE(usage.Output.find("usage: vorsession"), std::string::npos) << usage.Output;
}

// The web server's demo writes its project file with the active database
// named in the Database section's "Active" entry beside the list.
TEST_F(SessionTest, VorsessionTakesTheActiveDatabaseOfTheProjectFile) {
    const std::string ini = Database->Folder() + "/demo.ini";
    auto write = [&](const std::string& aActive) {
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nActive=" + aActive +
                             "\nArchive=" + Database->Folder() + "/archive.fdb\nDemo=" + Database->Path() +
                             "\n",
                         ini, false);
    };
    write("Demo");
    // named as it stands in the folder the program is started in
    TRun ok = RunTool("demo.ini -u vortest -r Development", "pw", Database->Folder());
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    EXPECT_NE(ok.Output.find("database:     Demo ("), std::string::npos) << ok.Output;
    write("Elsewhere");
    TRun unknown = RunTool("'" + ini + "' -u vortest", "pw");
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_EQ(unknown.Output, "vorsession: the active database Elsewhere is not listed in " + ini + "\n");
    TRun missing = RunTool("nothing.ini -u vortest", "pw", Database->Folder());
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Output, "vorsession: project file nothing.ini not found.\n");
}

} // namespace
} // namespace vor::test

#endif
