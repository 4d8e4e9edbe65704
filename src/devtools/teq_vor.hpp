// `TcTeqVor`: the SQL scripter of the desktop client (its SQL editor, the
// model transformation's and the synchronisation's script runs, the client
// database's script execution): the query utility's scripter that selects
// the "GDS32" client library as it is made.
#pragma once

#include "sqlscript/db_scripter_xls.hpp"

namespace vor {

class TcTeqVor : public TcTeq {
public:
    //! Runs "SET CLIENT_LIBRARY GDS32" internally; its error passes to the caller.
    TcTeqVor();
};

//! Installs a runner of the client database's scripts on `TcTeqVor`.
void RegisterClientSQLScriptRunner();

} // namespace vor
