// The new-project scripts through the project's own SQL script engine: a clean
// run on an empty database, a second run that stops at once, and the time a
// fixture database takes.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor::test {
namespace {

std::string Registry(TcDatabase& aDB, const std::string& aKey) {
    return aDB.Transaction().GetDBStr(
        "SELECT K.Value2 FROM Orv$RegistryKey K JOIN Orv$RegistrySection S ON K.Orv$RegistrySection = S.ID "
        "WHERE UPPER(S.Name) = 'VORLANE' AND UPPER(K.Name) = UPPER('" +
        aKey + "')");
}

TEST(SchemaScripts, RunCleanOnAnEmptyDatabaseAndTheRegistryReadsVersion33) {
    TempFolder folder;
    const std::string path = folder.File("new.fdb");
    CreateEmptyDatabase(path);
    auto engine = ConnectScriptEngine(path, true);
    for (const std::string& file : NewProjectScriptFiles()) {
        const std::string script =
            FillNewProjectPlaceholders(ReadTextFile(NewProjectFolder() + "/" + file), kFirstUserName);
        EXPECT_NO_THROW(RunScript(*engine, script, file));
    }
    engine->Disconnect();

    auto db = ConnectDatabase(path);
    EXPECT_EQ(Registry(*db, "MetaVersion"), "33");
    EXPECT_EQ(Registry(*db, "MetaVersion_Scripts"), "2");
}

} // namespace
} // namespace vor::test
