// One script of a step or of converter XML, run through a new SQL script
// engine on a transaction's database.
#pragma once

#include <functional>
#include <string>

namespace vor {

class TcTransaction;

struct TcStepScriptRun {
    std::string UserName;
    std::string Password;
    //! Set to the statement that was running when the script failed.
    std::string* LastStatement = nullptr;
    //! Statements (counted from 0 in script order) that an earlier run
    //! committed: they are skipped, client commands excepted.
    int SkipStatements = 0;
    //! Told of every statement of the script as it is about to run.
    std::function<void(int aIndex)> OnStatement;
    //! A statement run in every transaction the script commits, just before
    //! the commit (the record of the step's progress).
    std::function<std::string()> BeforeCommit;
};

//! Runs aScript on aTransaction's database under the name "VorMend": joined
//! to aTransaction while that is active, else in the engine's own
//! transactions, whose work is committed at the end (rolled back when the
//! script fails). A COMMIT or ROLLBACK in the script that ends aTransaction
//! goes through aTransaction itself, so that it knows it has ended; the rest
//! of the script then runs in the engine's own transactions. Every call has
//! an engine of its own, so settings a script makes (AUTODDL, TERM, ECHO,
//! SUPPRESS_ERROR) do not carry over.
void RunStepScript(TcTransaction& aTransaction, const std::string& aScript, const TcStepScriptRun& aRun = {});

} // namespace vor
