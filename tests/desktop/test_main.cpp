// The desktop tests' main: an application object on the offscreen platform
// (unless a display is asked for), then every test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "desktop/cache_db_win.hpp"
#include "platform/session/session_classes.hpp"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication lApp(argc, argv);
    vor::RegisterFirebirdSession();
    vor::RegisterDesktopClasses();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
