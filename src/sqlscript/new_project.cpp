#include "sqlscript/new_project.hpp"

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "firebird/fb_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

constexpr const char* kUserNamePlaceholder = "%VORLANE_USERNAME%";

} // namespace

std::string ReadScriptFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    if (!in) RaiseUserErrorFmt("File %s not found.", {aPath});
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) RaiseUserErrorFmt("Cannot read %s.", {aPath});
    return text.str();
}

const std::vector<std::string>& NewProjectScriptFiles() {
    static const std::vector<std::string> files = {"Vorlane DDL.sql", "Vorlane DML.sql", "Vorlane DCL.sql",
                                                   "Vorlane Users.sql"};
    return files;
}

bool IsPlainIdentifier(std::string_view aName) {
    // A login name: a plain SQL identifier within the 31 characters of a user name.
    return aName.size() <= 31 && IsPlainSqlIdentifier(aName);
}

std::string FillNewProjectPlaceholders(const std::string& aScript, const std::string& aUserName) {
    if (!IsPlainIdentifier(aUserName)) {
        RaiseUserErrorFmt(
            "The user name \"%s\" is not a plain identifier (a letter followed by letters, digits, "
            "\"_\" or \"$\", at most 31 characters).",
            {aUserName});
    }
    // a grant to PUBLIC reaches every user of the database
    if (UpperCase(aUserName) == "PUBLIC")
        RaiseUserErrorFmt("The user name \"%s\" stands for every user of the database.", {aUserName});
    std::string filled = StringReplace(aScript, kUserNamePlaceholder, aUserName, true, true);
    const size_t other = UpperCase(filled).find("%VORLANE_");
    if (other != std::string::npos) {
        const size_t end = filled.find('%', other + 1);
        RaiseUserErrorFmt("The script holds the unknown placeholder %s.",
                          {filled.substr(other, end == std::string::npos ? 20 : end - other + 1)});
    }
    return filled;
}

void RunScriptText(TcDBScripter_IB& aEngine, const std::string& aScript, const std::string& aName) {
    // the failures passed over are named when a later statement stops the script (the first few)
    constexpr size_t kMaxPassedOver = 20;
    std::vector<std::string> passedOver;
    const TcDBScripter_AfterStatementEvent host = aEngine.AfterStatement;
    aEngine.AfterStatement = [&](TcDBBaseScripter& aDB, TcPreparsedStatement* aCommand,
                                 const std::string& aStatement, bool& aSucces) {
        if (aCommand == nullptr && aSucces && aDB.LastStatementFailed() && passedOver.size() < kMaxPassedOver)
            passedOver.push_back(aStatement + "\n" + aDB.LastOutput());
        if (host) host(aDB, aCommand, aStatement, aSucces);
    };
    // the engine outlives this call: its host's handler comes back on every path
    struct TRestore {
        TcDBScripter_IB& Engine;
        const TcDBScripter_AfterStatementEvent& Host;
        ~TRestore() { Engine.AfterStatement = Host; }
    } restore{aEngine, host};
    try {
        aEngine.Execute(aScript);
    } catch (const Exception& e) {
        const std::string message = e.Message();
        const std::string statement = aEngine.LastStatement();
        if (aEngine.TransactionStarted()) aEngine.Rollback();
        std::string text = aName + ": " + message + "\nStatement: " + statement;
        if (!passedOver.empty()) text += "\nFailures passed over before it:";
        for (const std::string& each : passedOver)
            text += "\n" + each;
        // the statement stays as it stood in the script
        throw EUser(text);
    }
    // what the script left open is kept, as when a script runs to its end in a tool
    if (aEngine.TransactionStarted()) aEngine.Commit();
}

void RunNewProjectScripts(TcDBScripter_IB& aEngine, const std::string& aScriptFolder,
                          const std::string& aUserName) {
    std::vector<std::string> scripts;
    for (const std::string& file : NewProjectScriptFiles()) {
        scripts.push_back(FillNewProjectPlaceholders(ReadScriptFile(aScriptFolder + "/" + file), aUserName));
    }
    for (size_t k = 0; k < scripts.size(); ++k)
        RunScriptText(aEngine, scripts[k], NewProjectScriptFiles()[k]);
}

void CreateNewProjectDatabase(const std::string& aPath, const std::string& aScriptFolder,
                              const std::string& aUserName) {
    // The embedded engine checks no password; the creating login owns the database.
    constexpr const char* kOwner = "SYSDBA";
    constexpr const char* kCharacterSet = "UTF8";
    {
        auto db = TcDatabase::CreateInstance<TcDatabase_IBX>();
        db->SetCharacterSet(kCharacterSet);
        db->CreateDatabase(aPath, kOwner, {}, kCharacterSet, 8192);
        db->Disconnect();
    }
    ScripterLanguage = TScripterLanguage::slEnglish;
    const auto connect = [&](bool aForcedWrites) {
        auto engine = std::make_unique<TcDBScripter_IB>();
        engine->SetDatabaseFileName(aPath);
        engine->SetUserName(kOwner);
        engine->SetCharacterSet(kCharacterSet);
        // the scripts are filled in before they run; ":name" in them is SQL, not a question
        engine->SetReplaceParameters(false);
        engine->SetForcedWrite(aForcedWrites);
        engine->Connect();
        return engine;
    };
    auto engine = connect(false);
    RunNewProjectScripts(*engine, aScriptFolder, aUserName);
    engine->Disconnect();
    connect(true)->Disconnect();
}

} // namespace vor
