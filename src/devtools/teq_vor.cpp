/*
 * Runs SQL scripts for the client database: each run gets a scripter of its own, which selects its
 * client library while being constructed and is then attached to the handle of the open database.
 */
#include "devtools/teq_vor.hpp"

#include "core/exceptions.hpp"
#include "firebird/services/database_vor.hpp"

namespace vor {

namespace {

class TcClientSQLScriptRunner : public ISQLScriptRunner {
public:
    void ExecuteScript(TcDatabase& aDatabase, const std::string& aName, const std::string& aScript) override {
        void* handle = aDatabase.NativeHandle();
        if (!handle) RaiseDeveloperError("Cannot run an SQL script: the database is not connected.");
        TcTeqVor scripter;
        scripter.SetExternalDBHandle(aName, handle);
        scripter.Execute(aScript);
    }
};

} // namespace

TcTeqVor::TcTeqVor() {
    SetExecuteInternal(true);
    // Internal mode is switched off on both paths, also when the command raises.
    try {
        Execute("SET CLIENT_LIBRARY GDS32");
    } catch (...) {
        SetExecuteInternal(false);
        throw;
    }
    SetExecuteInternal(false);
}

void RegisterClientSQLScriptRunner() {
    static TcClientSQLScriptRunner runner;
    SetSQLScriptRunner(&runner);
}

} // namespace vor
