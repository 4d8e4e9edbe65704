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

    //! Runs a script; false when a statement stopped it (the statement and
    //! the error are in Errors).
    bool Run(const std::string& aScript);
    //! What the statements showed.
    TStringList& Lines() { return fLines; }
    //! Why the script stopped: empty when it ran to its end.
    TStringList& Errors() { return fErrors; }
    //! Adds the lines of an error that stopped the run after the script (a
    //! failed commit).
    void AddError(const std::string& aMessage);
    //! A program's output: the lines on standard output, then the error lines
    //! on standard error, each after aProgram's name and ": " on its first line.
    void Write(const std::string& aProgram) const;
    bool Quiet = false;

private:
    TcDBScripter_IB& fEngine;
    TStringList fLines;
    TStringList fErrors;
};

} // namespace vor
