// An outside model repository in a fresh platform database, with a session
// whose presenter answers the questions as a test tells it and keeps every
// question and message.
//
// The model (layer 1 "Logisch Model"):
//   schema 2 "Kern" (colour 1 "$112233"), schema 3 "Extra" (no colour)
//   attribute type 10 "Tekst"
//   object type 20 "Persoon" (schema 2) with
//     attributes 21 "Naam" (1), 22 "Geboortedatum" (2), 25 "Woonadres" (4, type 40)
//     group 30 "Adresgegevens" (Volgnummer 1, VolgnummerG 1) holding attribute 23 "Straat" (3)
//     group 31 "Historie" (Volgnummer 2, VolgnummerG 2), group 32 "Overig" (Volgnummer 3, VolgnummerG 5)
//     rule 50 "Identificatie" (ID) over attribute 21
//   object type 40 "Adres" (schema 2), the type of attribute 25
// Attributes 21 and 23 have type 10; 21 has a text, a check and a trace to 22;
// object type 20 has statistics.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drv/drv_model_rows.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {

//! Answers every question with `Answer` (yes unless told) and keeps what it was asked and told.
class TRecordingPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Shown.push_back(aMessage); }
    bool MessageDialogConfirmation(const std::string& aMessage) override {
        Asked.push_back(aMessage);
        return Answer ? Answer(aMessage) : true;
    }
    std::function<bool(const std::string&)> Answer;
    std::vector<std::string> Asked;
    std::vector<std::string> Shown;
};

//! The message of what aCall raises; "" when it raises nothing.
template <class F> std::string ErrorOf(F&& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class DRVRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Database = std::make_unique<PlatformDatabase>(false);
        {
            auto engine = ConnectScriptEngine(Database->Path(), false);
            RunDRVRepositoryScript(*engine);
            engine->Disconnect();
        }
        DB = Database->Connect();
        for (const std::string& sql : ModelRows())
            DB->ExecSQL(sql);
        DB->Transaction().Commit(true);
        RegisterFirebirdSession(); // the session's classes
        Session = std::make_unique<TcBaseSession>();
        Session->SetPresenter(&Presenter);
        CT = std::make_unique<TcVorTransaction>(*Session, false);
        CT->Init(DB->Transaction());
    }
    void TearDown() override {
        if (DB && DB->Transaction().InTransaction()) DB->Transaction().Rollback(false);
        CT.reset();
        if (Session) Session->SetPresenter(nullptr);
        Session.reset();
        DB.reset();
        Database.reset();
    }

    static std::string Element(int aID, const char* aSoort, const std::string& aNaam,
                               const std::string& aColumns = {}, const std::string& aValues = {}) {
        return DRVElementRow(aID, aSoort, aNaam, aColumns, aValues);
    }
    static std::vector<std::string> ModelRows() { return DRVModelRows(); }

    std::vector<std::string> Rows(const std::string& aSQL) { return QueryRows(*DB, aSQL); }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TcDatabase> DB;
    TRecordingPresenter Presenter;
    std::unique_ptr<TcBaseSession> Session;
    std::unique_ptr<TcVorTransaction> CT;
};

} // namespace vor::test
