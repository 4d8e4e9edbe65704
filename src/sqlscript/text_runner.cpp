// src/sqlscript/text_runner.cpp
#include "sqlscript/text_runner.hpp"

#include <cstdio>

#include "core/exceptions.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

TcScriptTextRunner::TcScriptTextRunner(TcDBScripter_IB& aEngine) : fEngine(aEngine) {
    // A failing CHECK hands over the rows it found (with itself as the
    // sender) before it raises: they are shown like any statement's output.
    fEngine.AfterStatement = [this](TcDBBaseScripter&, TcPreparsedStatement* aCommand, const std::string&,
                                    bool& aSucces) {
        if (Quiet || fEngine.SuppressOutput() || (!aSucces && aCommand == nullptr)) {
            return;
        }
        fEngine.View().AppendOutput(fLines);
    };
}

bool TcScriptTextRunner::Run(const std::string& aScript) {
    try {
        fEngine.Execute(aScript);
        return true;
    } catch (const Exception& e) {
        fErrors.Add("Error in statement:");
        AddTextLines(fErrors, fEngine.LastStatement());
        AddTextLines(fErrors, e.Message());
        return false;
    }
}

void TcScriptTextRunner::AddError(const std::string& aMessage) {
    AddTextLines(fErrors, aMessage);
}

void TcScriptTextRunner::Write(const std::string& aProgram) const {
    for (int k = 0; k < fLines.Count(); ++k) {
        std::fputs(fLines[k].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    // the output before the error is complete when the error shows
    std::fflush(stdout);
    for (int k = 0; k < fErrors.Count(); ++k) {
        if (k == 0) std::fprintf(stderr, "%s: ", aProgram.c_str());
        std::fputs(fErrors[k].c_str(), stderr);
        std::fputc('\n', stderr);
    }
}

} // namespace vor
