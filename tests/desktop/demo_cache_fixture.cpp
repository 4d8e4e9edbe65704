/*
 * Fills a platform database by script and builds a session's cache database; the script must run
 * first if the cache is to hold the demo application, and the session receives the cache as a
 * unique_ptr.
 */
#include "demo_cache_fixture.hpp"

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {

void RunDemoApplicationScript(const std::string& aPath) {
    auto engine = ConnectScriptEngine(aPath, true);
    RunScript(*engine, ReadTextFile(VOR_DEMO_APPLICATION), "demo-application.sql");
    engine->Disconnect();
}

void BuildDemoCacheDB(TcBaseSession& aSession) {
    aSession.SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(aSession)));
}

} // namespace vor::test
