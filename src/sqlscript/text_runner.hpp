// src/sqlscript/text_runner.hpp
#pragma once

#include <string>

#include "core/strings.hpp"

namespace vor {

class TcDBScripter_IB;

//! A host without a window: it collects the text lines the engine shows for
//! every statement (as an SQL window would) and, when a statement stops the
//! script, the statement and the error. Used by the command-line driver and
//! the tests.
class TcScriptTextRunner {
public:
    explicit TcScriptTextRunner(TcDBScripter_IB& aEngine);

    //! Runs a script; false when a statement stopped it (the error is in Lines).
    bool Run(const std::string& aScript);
    TStringList& Lines() { return fLines; }
    bool Quiet = false;

private:
    TcDBScripter_IB& fEngine;
    TStringList fLines;
};

} // namespace vor
