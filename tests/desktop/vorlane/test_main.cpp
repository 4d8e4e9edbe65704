// The desktop client's tests: the demo project first (its lock folder is
// set for every process), then an application object on the offscreen
// platform with the desktop client's classes, then every test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "desktop/session/win_session.hpp"
#include "vorlane_fixture.hpp"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vor::test::DemoProject::Instance();
    QApplication lApp(argc, argv);
    vor::RegisterDesktopProgram();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
