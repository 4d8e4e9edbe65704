// src/sqlscript/text_runner.cpp
#include "sqlscript/text_runner.hpp"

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
        fLines.Add("Error in statement:");
        AddTextLines(fLines, fEngine.LastStatement());
        AddTextLines(fLines, e.Message());
        return false;
    }
}

} // namespace vor
