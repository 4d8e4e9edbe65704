// The order application of the action tests with views that carry code:
// a test gives a view its definition and code script, and the session logs
// in again so that its cache holds them.
#pragma once

#include <string>

#include "firebird/services/dataset_ibx.hpp"
#include "platform/actions/actions_fixture.hpp"
#include "platform/scripts/platform_compiler.hpp"

namespace vor::test {

class ScriptedViewsFixture : public ActionsFixture {
protected:
    void SetUp() override {
        ActionsFixture::SetUp();
        RegisterPlatformScriptCompiler();
        RegisterFirebirdDataSetLayer();
    }
    //! The view row of that identifier gets the definition and the code
    //! (script version 5); the session, presenter and actions start again.
    void SetView(const std::string& aIdentifier, const std::string& aViewScript, const std::string& aCode) {
        Write("UPDATE Orv$View SET ViewScript = :S, CodeScript = :C, Version_ = 5 WHERE Identifier = :I",
              aIdentifier, aViewScript, aCode);
    }
    //! A new DATA view row with the code, likewise.
    void AddDataView(const std::string& aIdentifier, const std::string& aCode) {
        Write("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript, Version_) "
              "VALUES (8510, 'DATA', :I, 'Data view', :S, :C, 5)",
              aIdentifier, "", aCode);
    }

private:
    void Write(const char* aSQL, const std::string& aIdentifier, const std::string& aViewScript,
               const std::string& aCode) {
        {
            auto db = Database->Connect();
            auto query = db->Transaction().CreateQry(aSQL);
            query->ParamByName("S").SetAsString(aViewScript);
            query->ParamByName("C").SetAsString(aCode);
            query->ParamByName("I").SetAsString(aIdentifier);
            query->Execute();
            db->Transaction().Commit();
        }
        Actions.reset();
        Presenter.reset();
        Session.reset();
        Session = LoginAs(kFirstUserName);
        Presenter = std::make_unique<TcHeadlessViewPresenter>(*Session);
        Actions = std::make_unique<TcSessionActions>(*Session, *Presenter);
    }
};

} // namespace vor::test
