// The vorsession program on a fixture database: what it prints after a
// login, and its exit code and message when the login fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "fixtures/run_program.hpp"
#include "platform/session/session_fixture.hpp"

#ifdef VORSESSION_PROGRAM

namespace vor::test {
namespace {

// aArguments is passed on as one string, so callers put their own single quotes round paths.
// aFolder is the folder the program starts in; it matters when the project file is given by a
// relative name.
TRun RunTool(const std::string& aArguments, const std::string& aPassword, const std::string& aFolder = {}) {
    return RunProgram(VORSESSION_PROGRAM, aArguments, aPassword, aFolder);
}

TEST_F(SessionTest, VorsessionPrintsTheLoginOrTheSessionsMessage) {
    // a stored cache: the program loads it at login
    const std::string build = "VOR_PASSWORD=pw ASAN_OPTIONS=detect_leaks=0 '" +
                              std::string(VORCACHE_PROGRAM) + "' '" + Database->Path() +
                              "' build > /dev/null 2>&1";
    // The build has to end with 0 here, since the login below is expected to report the cache as
    // loaded. Leak detection is switched off for this run so that a leak report cannot change the
    // exit code, and the output is thrown away.
    ASSERT_EQ(std::system(build.c_str()), 0);
    TRun ok = RunTool("'" + IniPath + "' -u vortest -r Development", "pw");
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    // Each text is looked for separately, so their order and the rest of the output are left open.
    // The user is given as vortest and printed as VORTEST; the ID after it is not pinned.
    for (const char* line :
         {"meta version: 34", "cache:        loaded", "role:         Development (development mode)",
          "user:         VORTEST (ID ", "permissions:  OPEN_GENERAL_VIEW", "location DEFAULT"}) {
        EXPECT_NE(ok.Output.find(line), std::string::npos) << line << "\n" << ok.Output;
    }
    TRun refused = RunTool("'" + IniPath + "' -u nobody", "pw");
    EXPECT_EQ(refused.ExitCode, 1);
    // The whole output is compared, so a refused login may print nothing beside this one message.
    EXPECT_EQ(refused.Output, "vorsession: User not authorized.\n");
    TRun usage = RunTool("", "");
    // Exit code 2 stands for wrong usage, apart from the 1 of a failed login.
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_NE(usage.Output.find("usage: vorsession"), std::string::npos) << usage.Output;
}

// The cache the vorcache program builds holds the views' compiled code: the
// program installs the build's script steps before it builds.
TEST_F(SessionTest, VorcacheBuildsACacheWithCompiledCode) {
    // The view has a script function so that the build has something to compile for it.
    Exec("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, CodeScript) VALUES (7101, 'FORM', "
         "'CODED', 'Coded', 'function Answer: Integer; begin Result := 42; end;')");
    TRun build = RunProgram(VORCACHE_PROGRAM, "'" + Database->Path() + "' build");
    ASSERT_EQ(build.ExitCode, 0) << build.Output;
    TRun dump = RunProgram(VORCACHE_PROGRAM, "'" + Database->Path() + "' dump 'ORV$VIEW'");
    ASSERT_EQ(dump.ExitCode, 0) << dump.Output;
    std::vector<std::string> lines;
    // For "a\nb" the first round takes "a" and moves to 2; the second finds no line end, takes the
    // rest "b" and stops. A line end at the very end of the output adds no empty line.
    for (size_t from = 0; from < dump.Output.size();) {
        const size_t end = dump.Output.find('\n', from);
        lines.push_back(dump.Output.substr(from, end - from));
        from = end == std::string::npos ? dump.Output.size() : end + 1;
    }
    // Empty cells are kept, also the last one: "a\t" gives "a" and "". Without that the cells
    // would no longer stand under their header names.
    auto cells = [](const std::string& aLine) {
        std::vector<std::string> result;
        for (size_t from = 0;;) {
            const size_t tab = aLine.find('\t', from);
            result.push_back(aLine.substr(from, tab - from));
            if (tab == std::string::npos) return result;
            from = tab + 1;
        }
    };
    ASSERT_FALSE(lines.empty());
    const std::vector<std::string> header = cells(lines[0]);
    // A name that is not in the header gives the header's size as its index.
    const auto column = [&](const char* aName) {
        return std::find(header.begin(), header.end(), aName) - header.begin();
    };
    const auto identifier = column("IDENTIFIER"), code = column("BINARYCODE");
    // This stops the test before row[code] could read past the end when the dump has no BINARYCODE
    // column.
    ASSERT_LT(code, static_cast<long>(header.size())) << lines[0];
    bool found = false;
    for (const std::string& line : lines) {
        const std::vector<std::string> row = cells(line);
        // The size is compared first, so that a line with another number of cells is skipped
        // before it is indexed. The header line passes the size check but holds IDENTIFIER in this
        // cell, not CODED.
        if (row.size() != header.size() || TrimRight(row[identifier]) != "CODED") continue;
        found = true;
        EXPECT_EQ(row[code], "<blob>") << line;
    }
    // Without this the loop would pass silently when no row is CODED.
    EXPECT_TRUE(found) << dump.Output;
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
    // Demo stands second in the list, after Archive, so a program that just took the first entry
    // would fail the check on the database line.
    write("Demo");
    // named as it stands in the folder the program is started in
    TRun ok = RunTool("demo.ini -u vortest -r Development", "pw", Database->Folder());
    EXPECT_EQ(ok.ExitCode, 0) << ok.Output;
    EXPECT_NE(ok.Output.find("database:     Demo ("), std::string::npos) << ok.Output;
    // Elsewhere is neither Archive nor Demo. The project file is overwritten in place, so the same
    // path now gives the error.
    write("Elsewhere");
    TRun unknown = RunTool("'" + ini + "' -u vortest", "pw");
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_EQ(unknown.Output, "vorsession: the active database Elsewhere is not listed in " + ini + "\n");
    TRun missing = RunTool("nothing.ini -u vortest", "pw", Database->Folder());
    EXPECT_EQ(missing.ExitCode, 1);
    // The message repeats the file name as it was given, without the folder.
    EXPECT_EQ(missing.Output, "vorsession: project file nothing.ini not found.\n");
}

} // namespace
} // namespace vor::test

#endif
