// The round trip on real embedded databases, over every fixture schema of
// tests/fixtures/schemas: reverse engineering then forward engineering of an
// unchanged database writes nothing, and the script forward engineering
// writes for a database without the schema makes the same catalogue: tables,
// columns with their types, domains with their checks, keys, foreign keys
// and indexes (what the physical model has no place for aside).
#include <algorithm>
#include <filesystem>
#include <set>

#include "core/strings.hpp"
#include "transform/text_builders.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

//! The text with every "%1$s" replaced by aField.
std::string WithField(std::string aText, const std::string& aField) {
    for (size_t at; (at = aText.find("%1$s")) != std::string::npos;)
        aText.replace(at, 4, aField);
    return aText;
}

//! Not a name the database or the platform owns.
std::string NotOwn(const std::string& aField) {
    return WithField("NOT (TRIM(%1$s) STARTING WITH 'RDB$' OR TRIM(%1$s) STARTING WITH 'MON$' OR TRIM(%1$s) "
                     "STARTING WITH 'SEC$' OR UPPER(TRIM(%1$s)) STARTING WITH 'ORV$' OR UPPER(TRIM(%1$s)) "
                     "STARTING WITH 'ODB$')",
                     aField);
}

//! The key generators of the platform's tables (G + ORV$...).
const std::string kNotPlatformGenerator =
    " AND NOT (RDB$Generator_Name STARTING WITH 'GORV$' OR RDB$Generator_Name STARTING WITH 'GODB$')";

//! A name the database gives a key or domain itself stands for any such name.
std::string AutoName(const std::string& aField) {
    return WithField(
        "IIF(TRIM(%1$s) STARTING WITH 'INTEG_' OR TRIM(%1$s) STARTING WITH 'RDB$', '*', TRIM(%1$s))", aField);
}

//! What the physical model has no place for (Orv$ForeignKey holds no
//! actions, Orv$Index and Orv$IndexColumn no order, Orv$Table no checks,
//! Orv$Column no expression): a database that keeps its schema keeps them,
//! one made afresh from the model does not have them.
const std::set<std::string> kNotInTheModel = {"foreign key actions", "index order", "table check",
                                              "computed column"};

//! The application's part of the catalogue, one line per construct, sorted;
//! with aModelOnly only what the physical model holds.
std::vector<std::string> Catalogue(TcDatabase& aDB, bool aModelOnly = false) {
    std::vector<std::string> lines;
    auto add = [&](const char* aKind, const std::string& aSQL) {
        if (aModelOnly && kNotInTheModel.count(aKind)) return;
        for (const std::string& row : QueryRows(aDB, aSQL))
            lines.push_back(std::string(aKind) + "|" + row);
    };
    add("table",
        "SELECT TRIM(RDB$Relation_Name) FROM RDB$Relations WHERE RDB$System_Flag = 0 AND RDB$View_Blr "
        "IS NULL AND " +
            NotOwn("RDB$Relation_Name"));
    add("column",
        "SELECT TRIM(RF.RDB$Relation_Name), TRIM(RF.RDB$Field_Name), RF.RDB$Field_Position, "
        "F.RDB$Field_Type, "
        "COALESCE(F.RDB$Field_Sub_Type, 0), F.RDB$Field_Length, F.RDB$Field_Scale, "
        "COALESCE(F.RDB$Field_Precision, "
        "0), COALESCE(RF.RDB$Null_Flag, 0), TRIM(CAST(COALESCE(RF.RDB$Default_Source, '') AS "
        "VARCHAR(200))), " +
            AutoName("RF.RDB$Field_Source") +
            " FROM RDB$Relation_Fields RF JOIN RDB$Fields F ON F.RDB$Field_Name = RF.RDB$Field_Source JOIN "
            "RDB$Relations R ON R.RDB$Relation_Name = RF.RDB$Relation_Name WHERE R.RDB$View_Blr IS NULL AND "
            "R.RDB$System_Flag = 0 AND " +
            NotOwn("RF.RDB$Relation_Name"));
    add("domain", "SELECT TRIM(RDB$Field_Name), RDB$Field_Type, RDB$Field_Length, RDB$Field_Scale, "
                  "COALESCE(RDB$Null_Flag, 0), TRIM(CAST(COALESCE(RDB$Default_Source, '') AS VARCHAR(200))), "
                  "TRIM(CAST(COALESCE(RDB$Validation_Source, '') AS VARCHAR(500))) FROM RDB$Fields WHERE "
                  "RDB$System_Flag = 0 AND " +
                      NotOwn("RDB$Field_Name"));
    const std::string segments =
        "(SELECT LIST(F) FROM (SELECT TRIM(S.RDB$Field_Name) F FROM RDB$Index_Segments "
        "S WHERE S.RDB$Index_Name = %s ORDER BY S.RDB$Field_Position))";
    auto segmentsOf = [&](const std::string& aIndex) {
        std::string text = segments;
        text.replace(text.find("%s"), 2, aIndex);
        return text;
    };
    add("key",
        "SELECT TRIM(C.RDB$Relation_Name), TRIM(C.RDB$Constraint_Type), " +
            AutoName("C.RDB$Constraint_Name") + ", " + segmentsOf("C.RDB$Index_Name") +
            " FROM RDB$Relation_Constraints C WHERE C.RDB$Constraint_Type IN ('PRIMARY KEY', 'UNIQUE') AND " +
            NotOwn("C.RDB$Relation_Name"));
    add("foreign key",
        "SELECT TRIM(C.RDB$Relation_Name), " + AutoName("C.RDB$Constraint_Name") + ", " +
            segmentsOf("C.RDB$Index_Name") + ", TRIM(U.RDB$Relation_Name), " +
            segmentsOf("U.RDB$Index_Name") +
            " FROM RDB$Relation_Constraints C JOIN RDB$Ref_Constraints R ON R.RDB$Constraint_Name = "
            "C.RDB$Constraint_Name JOIN RDB$Relation_Constraints U ON U.RDB$Constraint_Name = "
            "R.RDB$Const_Name_UQ WHERE " +
            NotOwn("C.RDB$Relation_Name"));
    add("index",
        "SELECT TRIM(I.RDB$Relation_Name), TRIM(I.RDB$Index_Name), COALESCE(I.RDB$Unique_Flag, 0), " +
            segmentsOf("I.RDB$Index_Name") +
            " FROM RDB$Indices I WHERE NOT EXISTS (SELECT 1 FROM RDB$Relation_Constraints C WHERE "
            "C.RDB$Index_Name = I.RDB$Index_Name) AND COALESCE(I.RDB$System_Flag, 0) = 0 AND " +
            NotOwn("I.RDB$Relation_Name"));
    add("foreign key actions",
        "SELECT TRIM(C.RDB$Relation_Name), " + AutoName("C.RDB$Constraint_Name") + ", " +
            segmentsOf("C.RDB$Index_Name") +
            ", TRIM(R.RDB$Update_Rule), TRIM(R.RDB$Delete_Rule) FROM RDB$Relation_Constraints C JOIN "
            "RDB$Ref_Constraints R ON R.RDB$Constraint_Name = C.RDB$Constraint_Name WHERE " +
            NotOwn("C.RDB$Relation_Name"));
    add("index order",
        "SELECT TRIM(I.RDB$Relation_Name), " + AutoName("COALESCE(C.RDB$Constraint_Name, I.RDB$Index_Name)") +
            ", " + segmentsOf("I.RDB$Index_Name") +
            ", COALESCE(I.RDB$Index_Type, 0) FROM RDB$Indices I LEFT JOIN RDB$Relation_Constraints C ON "
            "C.RDB$Index_Name = I.RDB$Index_Name WHERE COALESCE(I.RDB$System_Flag, 0) = 0 AND " +
            NotOwn("I.RDB$Relation_Name"));
    add("table check",
        "SELECT DISTINCT TRIM(C.RDB$Relation_Name), " + AutoName("C.RDB$Constraint_Name") +
            ", TRIM(CAST(T.RDB$Trigger_Source AS VARCHAR(1000))) FROM RDB$Relation_Constraints C JOIN "
            "RDB$Check_Constraints K ON K.RDB$Constraint_Name = C.RDB$Constraint_Name JOIN RDB$Triggers T ON "
            "T.RDB$Trigger_Name = K.RDB$Trigger_Name WHERE C.RDB$Constraint_Type = 'CHECK' AND " +
            NotOwn("C.RDB$Relation_Name"));
    add("computed column",
        "SELECT TRIM(RF.RDB$Relation_Name), TRIM(RF.RDB$Field_Name), TRIM(CAST(F.RDB$Computed_Source AS "
        "VARCHAR(1000))) FROM RDB$Relation_Fields RF JOIN RDB$Fields F ON F.RDB$Field_Name = "
        "RF.RDB$Field_Source WHERE F.RDB$Computed_Source IS NOT NULL AND " +
            NotOwn("RF.RDB$Relation_Name"));
    add("generator",
        "SELECT TRIM(RDB$Generator_Name) FROM RDB$Generators WHERE COALESCE(RDB$System_Flag, 0) = 0 "
        "AND " +
            NotOwn("RDB$Generator_Name") + kNotPlatformGenerator);
    std::sort(lines.begin(), lines.end());
    return lines;
}

//! Drops every construct of the application, leaving the platform and its models.
void DropApplicationSchema(const std::string& aPath) {
    auto db = ConnectDatabase(aPath);
    // constructs that others depend on fail until those are gone: pass after pass
    const std::vector<std::pair<const char*, std::string>> kinds = {
        {"DROP VIEW %s", "SELECT RDB$Relation_Name FROM RDB$Relations WHERE RDB$View_Blr IS NOT NULL AND "
                         "RDB$System_Flag = 0 AND " +
                             NotOwn("RDB$Relation_Name")},
        {"DROP TRIGGER %s",
         "SELECT T.RDB$Trigger_Name FROM RDB$Triggers T JOIN RDB$Relations R ON "
         "R.RDB$Relation_Name = T.RDB$Relation_Name WHERE COALESCE(T.RDB$System_Flag, 0) = 0 "
         "AND " +
             NotOwn("R.RDB$Relation_Name")},
        {"DROP PACKAGE %s",
         "SELECT RDB$Package_Name FROM RDB$Packages WHERE COALESCE(RDB$System_Flag, 0) = 0 "
         "AND " +
             NotOwn("RDB$Package_Name")},
        {"DROP PROCEDURE %s",
         "SELECT RDB$Procedure_Name FROM RDB$Procedures WHERE RDB$Package_Name IS NULL AND "
         "COALESCE(RDB$System_Flag, 0) = 0 AND " +
             NotOwn("RDB$Procedure_Name")},
        {"DROP TABLE %s", "SELECT RDB$Relation_Name FROM RDB$Relations WHERE RDB$View_Blr IS NULL AND "
                          "RDB$System_Flag = 0 AND " +
                              NotOwn("RDB$Relation_Name")},
        {"DROP DOMAIN %s",
         "SELECT RDB$Field_Name FROM RDB$Fields WHERE RDB$System_Flag = 0 AND " + NotOwn("RDB$Field_Name")},
        {"DROP GENERATOR %s",
         "SELECT RDB$Generator_Name FROM RDB$Generators WHERE COALESCE(RDB$System_Flag, 0) "
         "= 0 AND " +
             NotOwn("RDB$Generator_Name") + kNotPlatformGenerator}};
    std::string lastError;
    for (int pass = 0; pass < 10; ++pass) {
        bool left = false;
        for (const auto& [statement, query] : kinds) {
            for (const std::string& name : QueryRows(*db, query)) {
                try {
                    db->ExecSQL(Format(statement, {QuotedSqlName(Trim(name))}));
                    db->Transaction().Commit();
                } catch (const Exception& e) {
                    db->Transaction().Rollback();
                    lastError = e.Message();
                    left = true;
                }
            }
        }
        if (!left) return;
    }
    FAIL() << "the application schema of " << aPath << " could not be dropped: " << lastError;
}

std::vector<std::string> SchemaFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VOR_SCHEMA_FIXTURES_DIR))
        if (entry.path().extension() == ".sql") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class RoundTripTest : public TransformFixture, public ::testing::WithParamInterface<std::string> {
protected:
    std::string Reverse(bool aApplicationOnly = true) {
        return Operation([](TcTransformations& aTrafo) { aTrafo.ReverseEngineering(false); },
                         aApplicationOnly);
    }
    std::string Forward(bool aApplicationOnly = true) {
        return Operation([](TcTransformations& aTrafo) { aTrafo.ForwardEngineering(false); },
                         aApplicationOnly);
    }
    std::vector<std::string> Catalogue(bool aModelOnly = false) {
        auto db = Database->Connect();
        std::vector<std::string> lines = test::Catalogue(*db, aModelOnly);
        db->Transaction().Commit();
        return lines;
    }
};

TEST_P(RoundTripTest, ChangesNothingAndMakesTheSameSchemaAfresh) {
    const std::string file = std::string(VOR_SCHEMA_FIXTURES_DIR) + "/" + GetParam() + ".sql";
    {
        auto engine = ConnectScriptEngine(Database->Path(), false);
        RunScript(*engine, ReadTextFile(file), GetParam());
        engine->Disconnect();
    }
    const std::vector<std::string> schema = Catalogue(), modelled = Catalogue(true);
    ASSERT_FALSE(schema.empty());
    Reverse();
    EXPECT_EQ(Forward(), "");
    EXPECT_EQ(Catalogue(), schema);

    // the same models into a database without the schema
    DropApplicationSchema(Database->Path());
    const std::string fresh = Forward();
    EXPECT_EQ(fresh.find("** manual **"), std::string::npos) << fresh;
    // names the old database gave its keys may be taken in a new one: the new one names them itself
    EXPECT_EQ(fresh.find("CONSTRAINT INTEG_"), std::string::npos) << fresh;
    ASSERT_NO_THROW(Execute({fresh})) << fresh;
    EXPECT_EQ(Catalogue(true), modelled) << fresh;
    // the database names its own domains and keys anew: the next run still has nothing to do
    EXPECT_EQ(Forward(), "");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RoundTripTest, ::testing::ValuesIn(SchemaFixtures()),
                         [](const ::testing::TestParamInfo<std::string>& aInfo) { return aInfo.param; });

class NewProjectRoundTripTest : public RoundTripTest {};

TEST_F(NewProjectRoundTripTest, ThePlatformsOwnDatabaseRoundTrips) {
    const std::string types =
        "SELECT TRIM(RF.RDB$Relation_Name), TRIM(RF.RDB$Field_Name), F.RDB$Field_Type, F.RDB$Field_Length, "
        "F.RDB$Field_Scale FROM RDB$Relation_Fields RF JOIN RDB$Fields F ON F.RDB$Field_Name = "
        "RF.RDB$Field_Source "
        "WHERE RF.RDB$System_Flag = 0 ORDER BY 1, 2";
    const std::vector<std::string> before = Rows(types);
    Reverse(false);
    EXPECT_EQ(Forward(false), "");
    EXPECT_EQ(Rows(types), before);
}

} // namespace
} // namespace vor::test
