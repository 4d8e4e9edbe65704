// SIGINT and SIGTERM end a desktop program on its main thread. The embedded
// database engine installs handlers of its own for both that shut its
// connections and return, which would leave the windows on dead connections.
// So the program blocks the two signals before any thread starts (every
// thread made later inherits the mask, the engine's too) and takes them from
// a signalfd that the event loop watches: the program decides what ending
// means (close the windows without asking, commit nothing the user did not
// confirm). Programs started from it get an empty mask back.
#pragma once

#include <functional>

class QObject;

namespace vor {

//! Blocks SIGINT and SIGTERM in the calling thread; call first in main,
//! before anything can start a thread.
void BlockTerminationSignals();

//! Calls aOnSignal (with the signal's number) on the main thread for every
//! SIGINT or SIGTERM that arrives while aOwner lives. False when the signals
//! cannot be watched (the default handling then stays blocked).
bool WatchTerminationSignals(QObject& aOwner, std::function<void(int)> aOnSignal);

} // namespace vor
