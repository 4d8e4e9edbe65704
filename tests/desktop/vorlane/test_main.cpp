// The desktop client's tests: the demo project first (its lock folder is
// set for every process), then an application object on the offscreen
// platform with the desktop client's classes, then every test.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/session/win_session.hpp"
#include "vorlane_fixture.hpp"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The client holds the session's named mutexes while its main window
    // lives, and other programs look for them (the upgrade tool refuses to run
    // beside a client): these tests keep theirs in a runtime folder of their own.
    const std::string lRuntime = std::string(VOR_TEST_OUTPUT) + "/runtime";
    ::mkdir(lRuntime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", lRuntime.c_str(), 1);
    bool lListing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) lListing = true;
    if (!lListing) vor::test::DemoProject::Instance(); // listing the tests needs no project
    QApplication lApp(argc, argv);
    vor::RegisterDesktopProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
