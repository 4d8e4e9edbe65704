// teq, the query utility: the SQL window as a program of its own. The text
// file named by the first argument becomes the window's input. With -script
// it runs a script without a window, on the same scripter the window uses
// (spreadsheet statements and EXECUTE PROGRAM included), and prints what the
// window's output would show.
//
//   teq [FILE]
//   teq -script FILE [-database DB]
//
// The headless run logs in with ISC_USER and ISC_PASSWORD from the
// environment (SYSDBA and masterkey when unset, as the embedded engine
// ignores them). Exit code 0 when the script ran to its end, 1 when a
// statement stopped it.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "desktop/sql_window.hpp"
#include "desktop/window_display.hpp"
#include "sqlscript/db_scripter_xls.hpp"
#include "sqlscript/scripter_language.hpp"
#include "sqlscript/text_runner.hpp"

namespace {

const vor::TcProgramUsage kUsage{"teq", "the query utility: an SQL window, or a script run without one.",
                                 "usage: teq [FILE]\n"
                                 "       teq -script FILE [-database DB]\n"};

std::string Environment(const char* aName, const char* aDefault) {
    const char* lValue = std::getenv(aName);
    return lValue && *lValue ? lValue : aDefault;
}

int RunScript(const std::string& aScript, const std::string& aDatabase) {
    std::string lText;
    try {
        lText = vor::LoadFileToString(aScript);
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "teq: %s\n", e.Message().c_str());
        return 2;
    }
    vor::ScripterLanguage = vor::TScripterLanguage::slEnglish;
    vor::TcTeq lEngine;
    // the window's transaction model: one transaction from the first statement
    lEngine.SetStartTransactionMode(vor::TcDBScripter_StartTransactionMode::stmImplicit);
    lEngine.SetScriptDir(aScript.find('/') == std::string::npos ? std::string()
                                                                : aScript.substr(0, aScript.rfind('/')));
    vor::TcScriptTextRunner lRunner(lEngine);
    try {
        if (!aDatabase.empty()) {
            lEngine.SetDatabaseFileName(aDatabase);
            lEngine.SetUserName(Environment("ISC_USER", "SYSDBA"));
            lEngine.SetPassword(Environment("ISC_PASSWORD", "masterkey"));
            lEngine.Connect();
        }
    } catch (const vor::Exception& e) {
        std::fprintf(stderr, "teq: %s\n", e.Message().c_str());
        return 1;
    }
    bool lOK = lRunner.Run(lText);
    if (lOK) {
        try {
            lEngine.Commit();
        } catch (const vor::Exception& e) {
            lRunner.AddError(e.Message());
            lOK = false;
        }
    }
    lRunner.Write("teq");
    return lOK ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    std::string lScript, lDatabase, lFile;
    for (int k = 1; k < argc; ++k) {
        const std::string lArg = argv[k];
        if (lArg == "-script" || lArg == "-database") {
            if (k + 1 >= argc) return kUsage.Refuse(lArg + " takes a value");
            (lArg == "-script" ? lScript : lDatabase) = argv[++k];
        } else if (!lArg.empty() && lArg[0] != '-' && lFile.empty()) {
            lFile = lArg;
        } else {
            return kUsage.Reject(lArg);
        }
    }
    if (!lScript.empty()) {
        if (!lFile.empty()) return kUsage.Reject(lFile);
        return RunScript(lScript, lDatabase);
    }
    if (!lDatabase.empty()) return kUsage.Refuse("-database goes with -script");
    if (!vor::CanShowWindows("teq", "run a script without one with -script FILE")) return 1;
    QApplication lApp(argc, argv);
    vor::TfTeq lWindow(QCoreApplication::applicationFilePath().toStdString(), lFile);
    lWindow.show();
    return lApp.exec();
}
