// tests/sqlscript/fb_fixture.hpp
// A fresh temporary folder for the embedded Firebird databases of one test,
// removed with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/scripter_language.hpp"
#include "sqlscript/text_runner.hpp"

namespace vor::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorsql-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        fPath = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& aName) const { return fPath + "/" + aName; }

private:
    std::string fPath;
};

//! An English engine whose database root is a temporary folder, with a text host.
class ScriptTest : public ::testing::Test {
protected:
    ScriptTest() {
        ScripterLanguage = TScripterLanguage::slEnglish;
        engine = std::make_unique<TcDBScripter_IB>();
        engine->SetDatabaseRootDir(folder.Path());
        runner = std::make_unique<TcScriptTextRunner>(*engine);
    }
    ~ScriptTest() override {
        runner.reset();
        engine.reset();
    }

    //! Runs a script and returns its text output joined with LF, the lines
    //! of the error that stopped it last.
    std::string Run(const std::string& aScript, bool aExpectSuccess = true) {
        runner->Lines().Clear();
        runner->Errors().Clear();
        const bool ok = runner->Run(aScript);
        EXPECT_EQ(ok, aExpectSuccess) << Joined();
        return Joined();
    }
    std::string Joined() const {
        std::string text;
        for (TStringList* lines : {&runner->Lines(), &runner->Errors()})
            for (int k = 0; k < lines->Count(); ++k)
                text += (*lines)[k] + "\n";
        return text;
    }
    //! Creates and connects a database in the folder.
    void CreateDatabase(const std::string& aName = "test.fdb") {
        Run("CREATE DATABASE '" + aName + "' USER 'SYSDBA' PASSWORD 'masterkey';");
    }

    TempFolder folder;
    std::unique_ptr<TcDBScripter_IB> engine;
    std::unique_ptr<TcScriptTextRunner> runner;
};

} // namespace vor::test
