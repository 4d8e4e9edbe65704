// The maintenance launchers: the cache-database build and the two
// role-permission algorithms, each run with the session's progress display on
// a transaction wrapper of the session bound to its main transaction. The run
// commits at its end; when anything fails, everything is rolled back and the
// error reaches the caller.
#pragma once

namespace vor {

class TcBaseSession;

//! The dispatch event that has the main menu built again.
constexpr int cRebuildMainMenuEvent = 17;

//! Builds the cache database and makes it the session's. With aCloseForms,
//! in development mode every open screen is closed first (forced); outside
//! it, unless the session is silent, open screens refuse the build with
//! "Please close all screens before continuing." before anything is made. In
//! development mode the main menu is built again afterwards (delayed).
void RunCreateCacheDB(TcBaseSession& aSession, bool aCloseForms);
//! Closes every open screen (forced), then derives role permissions from the
//! processes.
void RunUpdateProcesses(TcBaseSession& aSession);
//! Derives role permissions from the workflows; open screens stay.
void RunUpdateWorkflowPermissions(TcBaseSession& aSession);

} // namespace vor
