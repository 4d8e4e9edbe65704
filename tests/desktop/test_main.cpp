// The desktop tests' main: an application object on the offscreen platform
// (unless a display is asked for), then every test.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/session/session_classes.hpp"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication lApp(argc, argv);
    vor::RegisterFirebirdSession();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
