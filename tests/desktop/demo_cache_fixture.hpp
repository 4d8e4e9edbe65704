// The demo application (apps/vorwebserver/demo-app/demo-application.sql) in a
// test's platform database, and the session's cache database built from it.
// Kept apart from the diagram headers, whose key-state type the cache
// database's headers declare differently.
#pragma once

#include <string>

namespace vor {
class TcBaseSession;
}

namespace vor::test {

//! Runs the demo application's script on the database at aPath.
void RunDemoApplicationScript(const std::string& aPath);
//! Builds the session's cache database and gives it to the session.
void BuildDemoCacheDB(TcBaseSession& aSession);

} // namespace vor::test
