/*
 * Runs a script on a connection that is already open by lending its native handle to a scripter
 * that lives for one call.
 */
#include "sqlscript/sql_script_runner.hpp"

#include "core/exceptions.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

void TcSQLScriptRunner_IB::ExecuteScript(TcDatabase& aDatabase, const std::string& aName,
                                         const std::string& aScript) {
    void* handle = aDatabase.NativeHandle();
    if (!handle) RaiseDeveloperError("Cannot run an SQL script: the database is not connected.");
    TcDBScripter_IB scripter;
    scripter.SetExternalDBHandle(aName, handle);
    scripter.Execute(aScript);
}

void RegisterSQLScriptRunner() {
    // Static, because the pointer handed over must stay valid after this function returns.
    static TcSQLScriptRunner_IB runner;
    SetSQLScriptRunner(&runner);
}

} // namespace vor
