// A platform database with a physical model of its own for the
// transformation tests, and the steps they share: run the
// physical-model-to-database script, execute it, read the catalogue back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/transaction.hpp"
#include "fixtures/platform_database.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "transform/transformations.hpp"

namespace vor::test {

class TransformFixture : public ::testing::Test {
protected:
    void SetUp() override { Database = std::make_unique<PlatformDatabase>(false); }
    void TearDown() override { Database.reset(); }

    //! Runs statements on a connection of their own and commits.
    void Exec(const std::vector<std::string>& aStatements) {
        auto db = Database->Connect();
        for (const std::string& sql : aStatements)
            db->ExecSQL(sql);
        db->Transaction().Commit();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database->Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }
    //! The script of the physical-model-to-database step, without its dated header.
    std::vector<std::string> Csm2Db(bool* aManual = nullptr, int32_t aMetaVersion = 33) {
        auto db = Database->Connect();
        std::vector<std::string> lines;
        {
            TcTransformations trafo(db->Transaction(), aMetaVersion);
            trafo.SuppressScriptHeader = true;
            trafo.Execute_CSM2DB();
            for (const auto& item : trafo.Script())
                lines.push_back(item.Str);
            if (aManual != nullptr) *aManual = trafo.ManualInterventionRequired;
            trafo.TAM().Commit();
        }
        db->Transaction().Commit();
        return lines;
    }
    //! The conceptual-to-physical run on a connection of its own, committed.
    void Pim2Csm(bool aSketchMode = false, int32_t aMetaVersion = 33) {
        auto db = Database->Connect();
        {
            TcTransformations trafo(db->Transaction(), aMetaVersion);
            trafo.AcceptArtificialKeys = true;
            try {
                trafo.Execute_PIM2CSM(aSketchMode);
            } catch (...) {
                trafo.TAM().Rollback();
                throw;
            }
            trafo.TAM().Commit();
        }
        db->Transaction().Commit();
    }
    //! An attribute of a class of the conceptual model (ID = SyncID).
    static std::string Attribute(int aID, int aClass, int aSeqNr, const std::string& aName,
                                 const std::string& aIdentifier, int aType, const char* aTypeKind,
                                 const char* aORW) {
        return Format(
            "INSERT INTO Orv$Attribute (ID, SyncID, Model_, PartOf, SeqNr, Name, Identifier, RefersTo, "
            "RefersToType, ORW_Indicator, ShortName) VALUES (%d, %d, 1, %d, %d, '%s', '%s', %d, '%s', '%s', "
            "'%s')",
            {aID, aID, aClass, aSeqNr, aName, aIdentifier, aType, std::string(aTypeKind), std::string(aORW),
             aName});
    }
    //! A simple class NUMBER (8001) and a complex class PERSON (8002) identified by PERSONNR (8101) of type
    //! NUMBER.
    static std::vector<std::string> NumberAndPersonModel() {
        return {"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_, "
                "ORW_Indicator) VALUES "
                "(8001, 8001, 1, 'S', 'Number', 'NUMBER', 'INT', 'O')",
                "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName, IsLookup, "
                "GenerateKey) "
                "VALUES (8002, 8002, 1, 'C', 'Person', 'PERSON', 'Persons', 'N', 'N')",
                Attribute(8101, 8002, 1, "Person nr", "PERSONNR", 8001, "S", "R"),
                "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, NrOfAttributes) VALUES (8201, "
                "8201, 1, 8002, "
                "'I', 1)",
                "INSERT INTO Orv$RuleAttribute (ID, Rule_, SeqNr, Attribute_) VALUES (8211, 8201, 1, 8101)"};
    }
    static std::string Joined(const std::vector<std::string>& aLines) {
        std::string text;
        for (const std::string& line : aLines)
            text += line + "\n";
        return text;
    }
    //! Runs one operation of the engine on a connection of its own, with the
    //! questions answered and artificial keys accepted, and returns its script
    //! (without the dated header, lines joined by line feeds).
    std::string Operation(const std::function<void(TcTransformations&)>& aRun, bool aApplicationOnly = true) {
        auto db = Database->Connect();
        std::string script;
        {
            TcTransformations trafo(db->Transaction(), 33);
            trafo.SuppressScriptHeader = true;
            trafo.ShowOutOfSyncWarning = false;
            trafo.AcceptArtificialKeys = true;
            trafo.ApplicationOnly = aApplicationOnly;
            aRun(trafo);
            for (const auto& item : trafo.Script())
                script += item.Str + "\n";
        }
        db->Transaction().Commit();
        return script;
    }
    //! Executes a script through the SQL script engine.
    void Execute(const std::vector<std::string>& aLines) {
        auto engine = ConnectScriptEngine(Database->Path(), false);
        RunScript(*engine, Joined(aLines), "csm2db");
        engine->Disconnect();
    }

    std::unique_ptr<PlatformDatabase> Database;
};

} // namespace vor::test
