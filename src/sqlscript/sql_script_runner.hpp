// The SQL script runner of the platform's database: `ExecuteSQLScript` of a
// Firebird connection runs its script through the Firebird scripter on the
// connection's own attachment. The database library cannot reach the
// scripter itself (the scripter builds on it), so a program's start-up
// registers this runner.
#pragma once

#include <string>

#include "firebird/services/database_vor.hpp"

namespace vor {

class TcSQLScriptRunner_IB : public ISQLScriptRunner {
public:
    //! A fresh scripter attached to the native handle of aDatabase under the
    //! name aName runs aScript (in its own transactions, by the scripter's
    //! rules) and is freed; the attachment stays open. Errors of the script
    //! pass to the caller.
    void ExecuteScript(TcDatabase& aDatabase, const std::string& aName, const std::string& aScript) override;
};

//! Installs `TcSQLScriptRunner_IB` as the runner of every Firebird connection
//! of the process (idempotent; called from each program's start-up function).
void RegisterSQLScriptRunner();

} // namespace vor
