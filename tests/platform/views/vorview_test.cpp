/*
 * Runs the vorview program as a separate process and checks its exit code and printed text. The
 * first tests hand it script files from a temporary folder; the later ones fill a project
 * database, build the cache and compare a view read directly with the same view read through the
 * cache. The order matters there: commit, build the cache, close the connection, and only then
 * start the program. The tests exist only in builds that define VORVIEW_PROGRAM, the path of the
 * program.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "catalog_fixture.hpp"
#include "fixtures/platform_database.hpp"

#ifdef VORVIEW_PROGRAM
namespace vor::test {
namespace {

// ExitCode is -1 when the program could not be started through the pipe or did not end by a normal
// exit, so it cannot be mistaken for a code the program returned. Output holds standard output and
// standard error together.
struct ToolRun {
    int ExitCode;
    std::string Output;
};

// The command line goes through the shell, so callers must put paths in single quotes themselves.
// Standard error is redirected into the pipe, which lets one string be searched for trees as well
// as complaints.
ToolRun RunVorview(const std::string& aArguments) {
    const std::string command = std::string(VORVIEW_PROGRAM) + " " + aArguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until fread returns 0, which is the end of the output. The pipe has to be emptied
    // before pclose; closing it early could stop a program that is still writing.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.Output.append(buffer.data(), n);
    // pclose waits for the program and returns a wait status, not the exit code, so the status has
    // to be unpacked. After a signal there is no exit code and -1 is reported.
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Vorview, PrintsTreeMessagesAndViewCodeOfAFile) {
    TempFolder folder("vorview");
    const std::string path = folder.File("view.txt");
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before the program opens it. A named stream would need closing first.
    std::ofstream(path) << "Version = 5\nForm\n  OnClose = CLOSE_IT\n  Height = tall\nEnd\n";
    const ToolRun run = RunVorview("'" + path + "'");
    EXPECT_EQ(run.ExitCode, 1); // an error message
    EXPECT_NE(run.Output.find("-- tree\nVERSION 5\nFORM\n"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("-- messages\n4: error: Invalid value for Height: tall.\n"), std::string::npos);
    // The generated code itself uses CR LF, but this text ends in a bare line feed right after the
    // semicolon, so the program prints it with plain line ends.
    EXPECT_NE(run.Output.find("  RegisterHandlerWithPriority(frOnClose, 'CLOSE_IT', '', rpNormal);\n"),
              std::string::npos);
    // Exit code 2 stands for a wrong command line, here one without arguments. A file that cannot
    // be found gives 1, the same code as a script with errors.
    EXPECT_EQ(RunVorview("").ExitCode, 2);
    EXPECT_EQ(RunVorview("'" + folder.File("missing.txt") + "'").ExitCode, 1);
}

TEST(Vorview, PrintsMenusAndTheBlocksOfFrames) {
    TempFolder folder("vorview");
    const std::string path = folder.File("menu.txt");
    // The action's parts are split at commas: type, identifier, caption, an empty part and the
    // permission. The empty part must keep its place, or ADMIN would move up one position; it
    // prints no line of its own.
    std::ofstream(path) << "Version = 5\nMenu\n  Menu\n    Caption = Tools\n"
                           "    Action = action, clean_up, Clean up, , ADMIN\n  End\nEnd\n";
    const ToolRun run = RunVorview("'" + path + "'");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(
        run.Output.find("  MENU\n    Caption = Tools\n    ACTION\n      Type = ACTION\n"
                        "      Identifier = CLEAN_UP\n      Caption = Clean up\n      Permission = ADMIN\n"
                        "    END\n  END\n"),
        std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("RegisterHandlerWithPriority(rAction, 'CLEAN_UP', 'CLEAN_UP', rpNormal);"),
              std::string::npos);

    const std::string form = folder.File("form.txt");
    // Inside a frame the second part of an action is its group, so "form, Admin, USERS, Users"
    // gives group ADMIN and identifier USERS. Type = Ordered is printed as kind UP/DOWN. OrderBy
    // is split at its first equals sign into the name Newest and the clause, which becomes upper
    // case.
    std::ofstream(form) << "Version = 5\nForm\n  Dataset\n    Identifier = Orders\n  End\n"
                           "  Frame\n    Dataset = Orders\n    Location = 1\n    Type = Ordered\n"
                           "    SequenceField = SEQ\n    ActionGroup = Admin, Administration\n"
                           "    Action = form, Admin, USERS, Users\n"
                           "    FrameBar\n      OrderBy = Newest = date desc\n    End\n  End\nEnd\n";
    const ToolRun frames = RunVorview("'" + form + "'");
    EXPECT_EQ(frames.ExitCode, 0) << frames.Output;
    EXPECT_NE(
        frames.Output.find("    (kind UP/DOWN, handler TcUpDownFrameHandler)\n"
                           "    ACTIONGROUP\n      Identifier = ADMIN\n      Caption = Administration\n"
                           "    END\n"
                           "    ACTION\n      Type = FORM\n      Identifier = USERS\n      Group = ADMIN\n"
                           "      Caption = Users\n    END\n"
                           "    FRAMEBAR\n      ORDERBY\n        Name = Newest\n        Clause = DATE DESC\n"
                           "      END\n    END\n"),
        std::string::npos)
        << frames.Output;
}

// The same view read from the project database and through the cache the
// project stores: the same tree, messages and view code; after the view row
// changes, only the database shows the change (the cache is a copy).
class VorviewCacheTest : public CatalogTest {};

TEST_F(VorviewCacheTest, PrintsTheSameViewThroughTheStoredCache) {
    // NOPE and FK_NONE do not exist, on purpose. They make the program print messages that need
    // the catalog, so the later comparison covers those lookups through the cache as well.
    const std::string script = "Version = 5\nForm\n  Caption = Orders\n  OnClose = CLOSE_ORDERS\n"
                               "  Dataset\n    Identifier = Orders\n    RequiredFields = ORDERDATE, NOPE\n"
                               "    Relation = FK_NONE\n  End\nEnd\n";
    AddView("FORM", "ORDERS", script, "All orders");
    // The derived row as the cache build derives it from the table's row.
    fConnection->Transaction().ExecSQL("UPDATE Orv$Table SET FullTableScanAllowed = 'Y' WHERE ID = 9002");
    fConnection->Transaction().ExecSQL(
        "INSERT INTO ODB$DerivedTable (ID, FullTableScanAllowed) VALUES (9002, 'Y')");
    fConnection->Transaction().Commit(true);
    BuildCache();
    // The embedded engine lets one process at a time open the database.
    auto disconnect = [&] {
        fBuild.fCache.reset();
        fCatalog.reset();
        fConnection.reset();
    };
    // Must come before the first run of the program. The connection is released last, after the
    // cache and the catalog, so that neither outlives it.
    disconnect();
    const std::string database = "-d '" + fDatabase->Path() + "' ";
    const ToolRun direct = RunVorview(database + "form orders");
    const ToolRun cached = RunVorview(database + "-c form orders");
    // An unknown field and an unknown relation are reported without making the run fail: the exit
    // code stays 0.
    EXPECT_EQ(direct.ExitCode, 0) << direct.Output;
    EXPECT_NE(direct.Output.find("-- tree\nVERSION 5\nFORM\n"), std::string::npos) << direct.Output;
    EXPECT_NE(direct.Output.find("RequiredFields: Field NOPE unknown."), std::string::npos) << direct.Output;
    EXPECT_NE(direct.Output.find("Relation FK_NONE unknown."), std::string::npos) << direct.Output;
    EXPECT_EQ(cached.ExitCode, direct.ExitCode);
    EXPECT_EQ(cached.Output, direct.Output);

    // The connection was given up for the program, so it is opened again for the update and
    // released again before the next run. ASCII_CHAR(10) puts the line breaks into the script,
    // which the parser needs to tell its lines apart.
    fConnection = fDatabase->Connect();
    fConnection->Transaction().ExecSQL(
        "UPDATE Orv$View SET ViewScript = 'Version = 5' || ASCII_CHAR(10) || 'Form' || ASCII_CHAR(10) || "
        "'  Caption = Changed' || ASCII_CHAR(10) || 'End' WHERE Identifier = 'ORDERS'");
    fConnection->Transaction().Commit(false);
    disconnect();
    EXPECT_NE(RunVorview(database + "form orders").Output.find("Changed"), std::string::npos);
    // The old output must come back unchanged: the cache was not rebuilt after the update.
    EXPECT_EQ(RunVorview(database + "-c form orders").Output, direct.Output);

    EXPECT_EQ(RunVorview(database + "-f x form orders").ExitCode, 2); // a cache file needs -c
    EXPECT_EQ(RunVorview("-c form orders").ExitCode, 2);
}

// The same comparison for views that belong to a table or a domain. CITYNAME gets a domain row
// below, NOPE gets only a view, so one domain view is valid and the other must be reported.
TEST_F(VorviewCacheTest, PrintsDatasetAndDomainViewsFromTheDatabaseAndTheCacheAlike) {
    AddView("DATA", "CUSTOMER",
            "Version = 5\nDataset\n  PluralName = Clients\n  Lookup = NOPE\n  AfterPost = POSTED\n"
            "  Column\n    Identifier = CITY\n    Name = Town\n  End\n  NAME.Required = Y\nEnd\n",
            "Customer");
    AddView("DOMA", "CITYNAME", "Version = 5\nDomain\n  Visible = N\nEnd\n");
    AddView("DOMA", "NOPE", "Version = 5\nDomain\n  Visible = N\nEnd\n");
    fConnection->Transaction().ExecSQL("INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) "
                                       "VALUES (9401, 'CITYNAME', 'City', 'STR', 40)");
    fConnection->Transaction().Commit(true);
    // A developer builds this cache: the broken domain view is shown and the
    // build goes on (outside development mode it would stop the build).
    fBuild.fDevelopmentMode = true;
    BuildCache();
    fBuild.fCache.reset();
    fCatalog.reset();
    fConnection.reset();
    const std::string database = "-d '" + fDatabase->Path() + "' ";
    const ToolRun dataset = RunVorview(database + "data customer");
    EXPECT_EQ(dataset.ExitCode, 0) << dataset.Output;
    // The parts are searched for one by one, so their order in the output is not checked. The
    // unknown lookup is a warning, which is why the exit code above is still 0.
    for (const char* part : {"-- tree\nVERSION 5\nDATASET\n", "  PluralName = Clients\n",
                             "  COLUMN\n    Identifier = CITY\n    Name = Town\n", "  [Required] NAME=Y\n",
                             "-- messages\n4: warning: Lookup NOPE unknown.\n",
                             "  RegisterHandlerWithPriority(drAfterPost, 'POSTED', '', rpNormal);\n"})
        EXPECT_NE(dataset.Output.find(part), std::string::npos) << part << "\n" << dataset.Output;
    EXPECT_EQ(RunVorview(database + "-c data customer").Output, dataset.Output);
    const ToolRun domain = RunVorview(database + "doma cityname");
    EXPECT_EQ(domain.ExitCode, 0) << domain.Output;
    EXPECT_NE(domain.Output.find("-- tree\nVERSION 5\nDOMAIN\n"), std::string::npos) << domain.Output;
    EXPECT_EQ(RunVorview(database + "-c doma cityname").Output, domain.Output);
    const ToolRun unknown = RunVorview(database + "doma nope");
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_NE(unknown.Output.find("4: error: Domain NOPE unknown.\n"), std::string::npos) << unknown.Output;
    EXPECT_EQ(RunVorview(database + "-c doma nope").Output, unknown.Output);
}

} // namespace
} // namespace vor::test
#endif
