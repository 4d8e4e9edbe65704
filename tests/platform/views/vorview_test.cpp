#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

#include "fixtures/platform_database.hpp"

#ifdef VORVIEW_PROGRAM
namespace vor::test {
namespace {

struct ToolRun {
    int ExitCode;
    std::string Output;
};

ToolRun RunVorview(const std::string& aArguments) {
    const std::string command = std::string(VORVIEW_PROGRAM) + " " + aArguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.Output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Vorview, PrintsTreeMessagesAndViewCodeOfAFile) {
    TempFolder folder("vorview");
    const std::string path = folder.File("view.txt");
    std::ofstream(path) << "Version = 5\nForm\n  OnClose = CLOSE_IT\n  Height = tall\nEnd\n";
    const ToolRun run = RunVorview("'" + path + "'");
    EXPECT_EQ(run.ExitCode, 1); // an error message
    EXPECT_NE(run.Output.find("-- tree\nVERSION 5\nFORM\n"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("-- messages\n4: error: Invalid value for Height: tall.\n"), std::string::npos);
    EXPECT_NE(run.Output.find("  RegisterHandlerWithPriority(frOnClose, 'CLOSE_IT', '', rpNormal);\n"),
              std::string::npos);
    EXPECT_EQ(RunVorview("").ExitCode, 2);
    EXPECT_EQ(RunVorview("'" + folder.File("missing.txt") + "'").ExitCode, 1);
}

TEST(Vorview, PrintsMenusAndTheBlocksOfFrames) {
    TempFolder folder("vorview");
    const std::string path = folder.File("menu.txt");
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

} // namespace
} // namespace vor::test
#endif
