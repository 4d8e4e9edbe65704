// Whether a window program has somewhere to show its window. Without a display
// (no X11 or Wayland display and no Qt platform named) Qt aborts the program;
// the programs check first and say so in a line.
#pragma once

namespace vor {

//! True when a window can be shown; otherwise writes "<program>: no display
//! to show the window on (<aHint>)" on standard error and returns false.
bool CanShowWindows(const char* aProgram, const char* aHint);

} // namespace vor
