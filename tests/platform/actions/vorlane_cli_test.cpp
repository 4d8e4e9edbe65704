// The vorlane-cli program on the order application: the form it opened with
// its datasets, their SQL and rows; its exit code and message when the
// action fails; its usage line.
#include <gtest/gtest.h>

#include "fixtures/run_program.hpp"
#include "platform/actions/actions_fixture.hpp"

#ifdef VORLANE_CLI_PROGRAM

namespace vor::test {
namespace {

TRun RunTool(const std::string& aArguments, const std::string& aFolder = "") {
    return RunProgram(VORLANE_CLI_PROGRAM, aArguments, "pw", aFolder);
}

using VorlaneCliTest = ActionsFixture;

TEST_F(VorlaneCliTest, PrintsTheFormItOpenedOrTheActionsError) {
    // The program opens the database itself.
    Actions.reset();
    Presenter.reset();
    Session.reset();
    const std::string ini = "'" + Database->Folder() + "/project.ini' ";

    TRun form = RunTool(ini + "form OrderForm -u vortest");
    EXPECT_EQ(form.ExitCode, 0) << form.Output;
    EXPECT_EQ(form.Output,
              "shown: FORM ORDERFORM\n"
              "  caption: Customers\n"
              "  dataset CUSTOMER\n"
              "    sql: SELECT ID, Code, Name, City FROM Customer ORDER BY ID\n"
              "    columns: ID | CODE | NAME | CITY\n"
              "    row: 1 | C001 | Anders & Co | Rotterdam\n"
              "    row: 2 | C002 | B\xC3\xA4"
              "ckerei M\xC3\xBCller | K\xC3\xB6ln\n"
              "    row: 3 | C003 | O'Neill Trading | Dublin\n"
              "    row: 4 | C004 | Dormant Ltd | \n"
              "    row: 5 | C005 | Five | Delft\n"
              "    rows: 5\n"
              "  dataset ORDERS (detail of CUSTOMER)\n"
              "    sql: SELECT ID, Customer, Remark FROM Orders WHERE (CUSTOMER=:ID) ORDER BY ID\n"
              "    columns: ID | CUSTOMER | REMARK\n"
              "    row: 1 | 1 | \n"
              "    row: 2 | 1 | Deliver before noon\n"
              "    rows: 2\n");

    TRun missing = RunTool(ini + "ACTION Nobody -u vortest");
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Output, "vorlane-cli: Action NOBODY not defined.\n");
    TRun usage = RunTool(ini);
    EXPECT_EQ(usage.ExitCode, 2);
    EXPECT_NE(usage.Output.find("usage: vorlane-cli"), std::string::npos) << usage.Output;
}

// A project file as the front ends read it: its Database section names the
// active database among several; a name it does not list is refused. A
// project file named without a folder is the one in the current folder.
TEST_F(VorlaneCliTest, TakesTheActiveDatabaseOfTheProjectFile) {
    Actions.reset();
    Presenter.reset();
    Session.reset();
    const std::string ini = Database->Folder() + "/demo.ini";
    auto write = [&](const std::string& aActive) {
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nActive=" + aActive +
                             "\nArchive=" + Database->Folder() + "/archive.fdb\nDemo=" + Database->Path() +
                             "\n",
                         ini, false);
    };
    write("Demo");
    // named as it stands in the folder the program is started in
    TRun form = RunTool("demo.ini form OrderForm -u vortest", Database->Folder());
    EXPECT_EQ(form.ExitCode, 0) << form.Output;
    EXPECT_TRUE(form.Output.starts_with("shown: FORM ORDERFORM\n  caption: Customers\n")) << form.Output;
    write("Elsewhere");
    TRun unknown = RunTool("'" + ini + "' form OrderForm -u vortest");
    EXPECT_EQ(unknown.ExitCode, 1);
    EXPECT_EQ(unknown.Output, "vorlane-cli: the active database Elsewhere is not listed in " + ini + "\n");
}

} // namespace
} // namespace vor::test

#endif
