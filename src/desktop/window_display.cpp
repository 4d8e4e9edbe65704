/*
 * Decides from the environment alone whether a window can be shown: one non-empty variable out of
 * three is enough, and no connection to a display is tried.
 */
#include "desktop/window_display.hpp"

#include <cstdio>
#include <cstdlib>

namespace vor {

namespace {

bool IsSet(const char* aName) {
    const char* lValue = std::getenv(aName);
    return lValue != nullptr && *lValue != '\0';
}

} // namespace

bool CanShowWindows(const char* aProgram, const char* aHint) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return true;
    std::fprintf(stderr, "%s: no display to show the window on (%s)\n", aProgram, aHint);
    return false;
}

} // namespace vor
