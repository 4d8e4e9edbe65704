// The vorsession program running a library script in the session it logged
// in: what the script shows reaches the session's presenter (printed by the
// program), its result is printed, and its errors end the program with the
// script's position.
#include <gtest/gtest.h>

#include "fixtures/run_program.hpp"
#include "platform/session/session_fixture.hpp"

#ifdef VORSESSION_PROGRAM

namespace vor::test {
namespace {

TRun RunTool(const std::string& aArguments) {
    return RunProgram(VORSESSION_PROGRAM, aArguments);
}

TEST_F(SessionTest, VorsessionRunsALibraryScriptWithThePresentersDialogs) {
    const std::string script = Database->Folder() + "/greeting.pas";
    SaveStringAsUTF8(R"(function Greet: String;
begin
  ShowMessage('Hello ' + Session.User.UserName);
  if MessageDlg('Proceed?', mtConfirmation, [mbYes, mbNo], 0) = mrYes then
    Result := 'proceeding'
  else
    Result := 'stopped';
end;

procedure Fail;
begin
  EUsr('Refused by the script');
end;

procedure Broken;
var I: Integer;
begin
  I := 0;
  I := 10 div I;
end;
)",
                     script, false);
    const std::string login = "'" + IniPath + "' -u vortest -r Development --run '" + script + "' ";
    const struct {
        const char* Procedure;
        int ExitCode;
        std::vector<std::string> Lines;
    } cases[] = {
        // The presenter prints the message and the dialog's question; the
        // dialog answers its first button.
        {"Greet", 0, {"Hello VORTEST\n", "Proceed?\n", "proceeding\n"}},
        {"Fail", 1, {"vorsession: Refused by the script"}},
        {"Broken", 1, {"vorsession: greeting: Broken: Division by zero at 19:15 in greeting.\n"}},
        {"Missing", 1, {"vorsession: Method Missing not found in script.\n"}},
    };
    for (const auto& c : cases) {
        TRun run = RunTool(login + c.Procedure);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Procedure << "\n" << run.Output;
        for (const std::string& line : c.Lines)
            EXPECT_NE(run.Output.find(line), std::string::npos) << c.Procedure << ": " << line << "\n"
                                                                << run.Output;
    }
    TRun usage = RunTool("'" + IniPath + "' --run '" + script + "'");
    EXPECT_EQ(usage.ExitCode, 2) << usage.Output;
}

} // namespace
} // namespace vor::test

#endif
