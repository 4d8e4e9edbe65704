// The main loop: work "delayed onto the main thread" is posted here. The
// desktop implements it over its event loop, the servers over theirs, and
// tests and command-line programs use `TManualMainLoop` and pump it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace vor {

class IMainLoop {
public:
    virtual ~IMainLoop() = default;
    //! Queues aWork to run on the main thread; may be called from any thread.
    virtual void Post(std::function<void()> aWork) = 0;
};

//! The process's main loop; a `TManualMainLoop` until a program installs its own.
IMainLoop& MainLoop();
//! Installs a main loop (not owned); nullptr restores the default one.
void SetMainLoop(IMainLoop* aLoop);

//! A main loop that runs what was posted when `Pump` is called.
class TManualMainLoop : public IMainLoop {
public:
    void Post(std::function<void()> aWork) override;
    //! Runs posted work in order, including work posted while pumping, until
    //! the queue is empty; returns how many items ran. An exception from an
    //! item propagates and leaves the rest queued.
    int Pump();
    int Pending() const;

private:
    mutable std::mutex fLock;
    std::deque<std::function<void()>> fQueue;
};

} // namespace vor
