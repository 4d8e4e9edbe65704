// What the modeler and transformation window tests share: a developer's
// session on a platform database holding the demo application, whose
// conceptual model the reverse engineering made, as a project starts.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "diagram_session/session_fixture.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "transform/transformations.hpp"

namespace vor::test {

class DemoProjectTest : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        {
            auto engine = ConnectScriptEngine(Database->Path(), true);
            const std::string folder = VOR_DEMO_APP_DIR;
            std::vector<std::string> scripts;
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() == ".sql" && e.path().filename() != "demo-application.sql")
                    scripts.push_back(e.path().string());
            std::sort(scripts.begin(), scripts.end());
            scripts.insert(scripts.begin(), folder + "/demo-application.sql");
            for (const std::string& script : scripts)
                RunScript(*engine, ReadTextFile(script), script);
        }
        auto db = Database->Connect();
        {
            TcTransformations trafo(db->Transaction(), Session->MetaVersion());
            trafo.ShowOutOfSyncWarning = false;
            trafo.AcceptArtificialKeys = true;
            trafo.ApplicationOnly = true;
            trafo.ReverseEngineering(false);
        }
        db->Transaction().Commit();
        CT().Commit(true);
    }
    //! The first column of a query's rows, in the session's transaction.
    std::vector<std::string> Column(const std::string& aSQL) {
        std::vector<std::string> values;
        for (const std::string& row : Rows(aSQL))
            values.push_back(row.substr(0, row.find('|')));
        return values;
    }
};

} // namespace vor::test
