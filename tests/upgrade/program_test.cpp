// The command-line tool on a real embedded database: a run from version 1
// to 33 with a line per step, and a failing step ending the program with a
// non-zero exit and the database at the version before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/named_mutex.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/client_database_mark.hpp"
#include "upgrade_support.hpp"

namespace vor::test {
namespace {

struct TcProgramRun {
    int ExitCode = -1;
    std::string Output;
};

TcProgramRun RunVormend(const std::string& aArguments, const TempFolder& aFolder) {
    const std::string log = aFolder.File("vormend.log");
    const std::string command = "VORMEND_PASSWORD=" + std::string(kFixturePassword) +
                                " '" VOR_VORMEND_DIR "/vormend' " + aArguments + " > '" + log + "' 2>&1";
    TcProgramRun run;
    const int status = std::system(command.c_str());
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream file(log);
    std::stringstream text;
    text << file.rdbuf();
    run.Output = text.str();
    return run;
}

std::string Version(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    const std::string value = GetRegistryValue(*db, "VORLANE", "METAVERSION", true);
    db->Transaction().Commit(false);
    return value;
}

TEST(VormendProgram, UpgradesStepByStepAndStopsAtAFailingStep) {
    TempFolder folder;
    const std::string path = folder.File("program.fdb");
    CreateVersion1Database(path);
    {
        // an object in the way of step 21
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "CREATE TABLE Orv$Module (X INTEGER);", "conflict");
        engine->Disconnect();
    }
    const std::string arguments = "-database '" + path + "' -user " + kFixtureLogin;
    TcProgramRun failed = RunVormend(arguments, folder);
    EXPECT_NE(failed.ExitCode, 0) << failed.Output;
    EXPECT_NE(failed.Output.find("Executing update version 20.\n"), std::string::npos) << failed.Output;
    EXPECT_NE(failed.Output.find("Error updating to version 21: "), std::string::npos) << failed.Output;
    EXPECT_EQ(failed.Output.find("Executing update version 22."), std::string::npos) << failed.Output;
    EXPECT_EQ(Version(path), "20");

    {
        auto engine = ConnectScriptEngine(path, false);
        RunScript(*engine, "DROP TABLE Orv$Module;", "clear");
        engine->Disconnect();
    }
    TcProgramRun done = RunVormend(arguments, folder);
    EXPECT_EQ(done.ExitCode, 0) << done.Output;
    EXPECT_NE(done.Output.find("Executing update version 21.\n"), std::string::npos) << done.Output;
    EXPECT_NE(done.Output.find("Executing update version 34.\n"), std::string::npos) << done.Output;
    EXPECT_EQ(done.Output.find("Executing update version 20."), std::string::npos) << done.Output;
    EXPECT_EQ(Version(path), std::to_string(kHighestMetaVersion));
}

// Refusals from the command line: a database newer than the tool, and a
// plain-database upgrade whose first user would be every login (PUBLIC).
TEST(VormendProgram, RefusesANewerDatabaseAndPublicAsTheFirstUser) {
    TempFolder folder;
    {
        PlatformDatabase db;
        auto connection = ConnectDatabase(db.Path());
        SetRegistryValue(*connection, "VORLANE", "METAVERSION", "35");
        connection->Transaction().Commit(false);
        connection->Disconnect();
        TcProgramRun newer = RunVormend("-database '" + db.Path() + "' -user " + kFixtureLogin, folder);
        EXPECT_NE(newer.ExitCode, 0) << newer.Output;
        EXPECT_NE(newer.Output.find("The database is newer than this tool: Orvelle Vorlane meta version 35, "
                                    "this tool knows up to version 34."),
                  std::string::npos)
            << newer.Output;
        EXPECT_EQ(newer.Output.find("No update available."), std::string::npos) << newer.Output;
    }
    const std::string plain = folder.File("plain.fdb");
    CreateEmptyDatabase(plain);
    // a first user that every login would be, and one that is a reserved word
    // (ADMIN failed in the users' script's GRANT, after the system tables
    // were committed: a database at meta version 33 with a user without
    // roles, which a second run refused as no plain database)
    const struct {
        const char* User;
        const char* Message;
    } refusals[] = {{"PUBLIC", "stands for every user of the database"},
                    {"ADMIN", "The user name \"ADMIN\" is a reserved word of the database"}};
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.User);
        TcProgramRun refused =
            RunVormend("-database '" + plain + "' -user " + refusal.User + " -plain", folder);
        EXPECT_NE(refused.ExitCode, 0) << refused.Output;
        EXPECT_NE(refused.Output.find(refusal.Message), std::string::npos) << refused.Output;
        auto db = ConnectDatabase(plain);
        EXPECT_EQ(db->Transaction().GetDBInt(
                      "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'ORV$'"),
                  0);
        db->Transaction().Commit(false);
    }
}

// The plug-in folder: one named that does not exist, one without a plug-in
// (and a library named like one without its entry points) end the program
// with the reason, where they said "No update available." and succeeded.
TEST(VormendProgram, RefusesAPluginFolderWithoutPlugins) {
    TempFolder folder;
    PlatformDatabase db;
    const std::string database = "-database '" + db.Path() + "' -user " + kFixtureLogin + " -check -plugins ";
    const struct {
        std::string Folder, Message;
    } cases[] = {
        {folder.File("missing"), "vormend: the plug-in folder " + folder.File("missing") + " does not exist"},
        {folder.Path(), "vormend: no upgrade plug-in (vormend_*.so) in " + folder.Path()},
        {VOR_NO_ENTRY_PLUGIN_DIR,
         "The module vormend_noentry.so is no upgrade plug-in: it has no VMD_GetVersion."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        TcProgramRun run = RunVormend(database + "'" + c.Folder + "'", folder);
        EXPECT_EQ(run.ExitCode, 1) << run.Output;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("No update available."), std::string::npos) << run.Output;
    }
}

// An update is refused while a desktop client has this database open, and
// only then: a client of another database is no reason to stop.
TEST(VormendProgram, WaitsOnlyForClientsOfItsDatabase) {
    TempFolder folder;
    const std::string path = folder.File("clients.fdb");
    CreateVersion1Database(path);
    const std::string arguments = "-database '" + path + "' -user " + kFixtureLogin;
    {
        TcClientDatabaseMark client(path);
        TcProgramRun refused = RunVormend(arguments, folder);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Output;
        EXPECT_NE(refused.Output.find("Please close Vorlane before updating."), std::string::npos)
            << refused.Output;
        EXPECT_EQ(Version(path), "1");
    }
    TcClientDatabaseMark otherDatabase(folder.File("other.fdb"));
    TcNamedMutex anyClient("Orvelle Vorlane");
    TcProgramRun done = RunVormend(arguments, folder);
    EXPECT_EQ(done.ExitCode, 0) << done.Output;
    EXPECT_EQ(Version(path), std::to_string(kHighestMetaVersion));
}

// A platform database is never taken for a plain one: not when the login may
// not read its registry (that is the login's fault), and -plain refuses it
// either way, changing nothing.
TEST(VormendProgram, APlatformDatabaseIsNoPlainDatabaseForAnyLogin) {
    TempFolder folder;
    PlatformDatabase db;
    const std::string database = "-database '" + db.Path() + "' -user ";
    TcProgramRun check = RunVormend(database + kFirstUserName + " -check", folder);
    EXPECT_NE(check.ExitCode, 0) << check.Output;
    EXPECT_NE(check.Output.find("). Not a valid username/login.\n"), std::string::npos) << check.Output;
    EXPECT_EQ(check.Output.find("Not a Vorlane database."), std::string::npos) << check.Output;

    for (const std::string user : {kFirstUserName, kFixtureLogin}) {
        SCOPED_TRACE(user);
        TcProgramRun plain = RunVormend(database + user + " -plain", folder);
        EXPECT_NE(plain.ExitCode, 0) << plain.Output;
        EXPECT_EQ(plain.Output.find("Inserting Meta tables."), std::string::npos) << plain.Output;
        if (user == kFixtureLogin) {
            EXPECT_NE(plain.Output.find("the database is a Vorlane database already"), std::string::npos)
                << plain.Output;
        }
    }
    EXPECT_EQ(Version(db.Path()), std::to_string(kHighestMetaVersion));
}

// While the tool runs (here: waiting for the password on its terminal) other
// programs see it by its named mutex "Orvelle VorMend".
TEST(VormendProgram, IsSeenRunningByItsNamedMutex) {
    PlatformDatabase db;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const std::string program = VOR_VORMEND_DIR "/vormend";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int input = open(side.c_str(), O_RDWR);
        if (input < 0) _exit(126);
        dup2(input, STDIN_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        unsetenv("VORMEND_PASSWORD");
        execl(program.c_str(), "vormend", "-database", db.Path().c_str(), "-check",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    bool seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && std::chrono::steady_clock::now() < until) {
        seen = TcNamedMutex::Exists("Orvelle VorMend");
        if (!seen) usleep(20000);
    }
    const std::string password = std::string(kFixturePassword) + "\n";
    EXPECT_EQ(write(terminal, password.data(), password.size()), static_cast<ssize_t>(password.size()));
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(100000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "vormend did not end";
    }
    close(terminal);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A converter file run with -script: its work is committed, and an element
// the converter does not know is told of instead of passing unseen.
TEST(VormendProgram, RunsAScriptFileAndTellsOfItsUnknownElements) {
    TempFolder folder;
    PlatformDatabase db;
    const std::string script = folder.File("script.xml");
    std::ofstream(script) << "<Data><SQL>INSERT INTO Orv$Keyword (Keyword) VALUES ('ZZSCRIPT')</SQL>"
                             "<Sequel/><Lookup Identifier=\"ZZLOOKUP\" Type=\"F\"><Row/></Lookup></Data>";
    TcProgramRun run = RunVormend(
        "-database '" + db.Path() + "' -user " + kFixtureLogin + " -script '" + script + "'", folder);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("Executing script script.xml.\n"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Unknown tag: Sequel\n"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Unknown tag: Row\n"), std::string::npos) << run.Output;
    auto connection = ConnectDatabase(db.Path());
    EXPECT_EQ(
        connection->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Keyword WHERE Keyword = 'ZZSCRIPT'"), 1);
    EXPECT_EQ(connection->Transaction().GetDBInt(
                  "SELECT COUNT(*) FROM Orv$CachedQuery WHERE Identifier = 'ZZLOOKUP'"),
              1);
    connection->Transaction().Commit(false);
}

} // namespace
} // namespace vor::test
