// The core's main loop over Qt's event loop: work posted from any thread runs
// on the GUI thread when the event loop gets to it.
#pragma once

#include "core/main_loop.hpp"

namespace vor {

class TQtMainLoop : public IMainLoop {
public:
    //! Needs a QCoreApplication; work posted before one exists is dropped.
    void Post(std::function<void()> aWork) override;
};

//! Installs a process-wide TQtMainLoop as the main loop (once; later calls do nothing).
void InstallQtMainLoop();

} // namespace vor
