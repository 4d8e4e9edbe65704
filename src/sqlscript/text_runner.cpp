// src/sqlscript/text_runner.cpp
#include "sqlscript/text_runner.hpp"

#include "core/exceptions.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

TcScriptTextRunner::TcScriptTextRunner(TcDBScripter_IB& aEngine) : fEngine(aEngine) {
    fEngine.AfterStatement = [this](TcDBBaseScripter&, TcPreparsedStatement*, const std::string&,
                                    bool& aSucces) {
        if (Quiet || fEngine.SuppressOutput() || !aSucces) {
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
