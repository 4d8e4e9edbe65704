// tests/sqlscript/catalogue_test.cpp
// The DDL that the catalogue commands print recreates the same objects: it is
// run on an empty database and the catalogue rows of both are compared.
#include <fstream>
#include <sstream>

#include "fb_fixture.hpp"

namespace vor::test {
namespace {

// Checks printed DDL by running it and comparing catalogue rows: GoldenSchema cuts a schema out of
// a script file, a test runs it on source.fdb, collects the rows with Catalogue and the printed
// DDL with Describe, then runs that DDL on copy.fdb and collects the rows again. The helpers share
// one engine, which works on the database created last, so whatever is needed from the source has
// to be read before the copy is created. The cut ends before COMMIT, and the callers add their
// own.
std::string GoldenSchema() {
    // the schema part of the catalogue golden script, up to its COMMIT
    std::ifstream in(std::string(VOR_SQLSCRIPT_GOLDEN_DIR) + "/catalogue.sql", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Without the marker, or without the file, this is npos and substr throws std::out_of_range,
    // so the test fails at once. The first COMMIT; of the text has to come after the marker,
    // because the length is the difference of the two positions: 40 and 540 would cut 500
    // characters.
    const size_t create = all.find("CREATE DOMAIN");
    return all.substr(create, all.find("COMMIT;") - create);
}

//! Catalogue rows that describe the user objects, without the names the
//! server makes up (implicit domains, unnamed constraints and their indexes).
const char* const kCatalogueQueries[] = {
    "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, RF.RDB$NULL_FLAG, "
    "RF.RDB$DEFAULT_SOURCE, "
    "CASE WHEN RF.RDB$FIELD_SOURCE STARTING WITH 'RDB$' THEN '' ELSE RF.RDB$FIELD_SOURCE END, "
    "F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$COMPUTED_SOURCE "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2",
    "SELECT RDB$FIELD_NAME, RDB$FIELD_TYPE, RDB$FIELD_LENGTH, RDB$FIELD_SCALE, RDB$NULL_FLAG, "
    "RDB$DEFAULT_SOURCE, "
    "RDB$VALIDATION_SOURCE FROM RDB$FIELDS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$FIELD_NAME NOT "
    "STARTING "
    "WITH 'RDB$' ORDER BY 1",
    "SELECT RC.RDB$RELATION_NAME, CASE WHEN RC.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_' THEN '' ELSE "
    "RC.RDB$CONSTRAINT_NAME END, RC.RDB$CONSTRAINT_TYPE, (SELECT LIST(S.RDB$FIELD_NAME) FROM "
    "RDB$INDEX_SEGMENTS S "
    "WHERE S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME), REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE FROM "
    "RDB$RELATION_CONSTRAINTS RC LEFT JOIN RDB$REF_CONSTRAINTS REF ON REF.RDB$CONSTRAINT_NAME = "
    "RC.RDB$CONSTRAINT_NAME "
    "WHERE RC.RDB$CONSTRAINT_TYPE <> 'NOT NULL' ORDER BY 1, 3, 4",
    "SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, (SELECT "
    "LIST(S.RDB$FIELD_NAME) "
    "FROM RDB$INDEX_SEGMENTS S WHERE S.RDB$INDEX_NAME = I.RDB$INDEX_NAME) FROM RDB$INDICES I WHERE "
    "COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND I.RDB$INDEX_NAME NOT STARTING WITH 'RDB$' AND I.RDB$INDEX_NAME "
    "NOT "
    "STARTING WITH 'INTEG_' ORDER BY 1",
    "SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL AND "
    "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
    "SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
    "RDB$TRIGGER_INACTIVE, "
    "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$TRIGGER_NAME NOT "
    "STARTING "
    "WITH 'CHECK_' ORDER BY 1",
    "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) "
    "= 0 ORDER BY 1",
    "SELECT P.RDB$PROCEDURE_NAME, P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, CASE "
    "WHEN "
    "P.RDB$FIELD_SOURCE STARTING WITH 'RDB$' THEN '' ELSE P.RDB$FIELD_SOURCE END, F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON "
    "F.RDB$FIELD_NAME = "
    "P.RDB$FIELD_SOURCE WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 3, 4",
    "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
    "SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS ORDER BY 1",
    "SELECT RDB$ROLE_NAME FROM RDB$ROLES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1",
    "SELECT RDB$USER, RDB$PRIVILEGE, RDB$GRANT_OPTION, RDB$RELATION_NAME, RDB$FIELD_NAME, RDB$USER_TYPE, "
    "RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND "
    "RDB$RELATION_NAME "
    "NOT STARTING WITH 'MON$' AND RDB$RELATION_NAME NOT STARTING WITH 'SEC$' ORDER BY 1, 2, 4, 5",
};

class CatalogueRoundTrip : public ScriptTest {
protected:
    // Gathers the rows of all queries in one list. Each query sorts its rows, so two equal schemas
    // give the same list and rows can be compared by position; a new query needs an ORDER BY too.
    std::vector<std::vector<std::string>> Catalogue() {
        std::vector<std::vector<std::string>> all;
        engine->StartTransaction();
        TcDDLExtract reader(*engine);
        for (const char* sql : kCatalogueQueries) {
            for (auto& row : reader.Query(sql)) {
                // The query text goes in front as an extra column, so a mismatch shows which query
                // it came from and rows of different queries cannot be taken for each other.
                row.insert(row.begin(), sql);
                all.push_back(std::move(row));
            }
        }
        engine->Commit();
        return all;
    }
    //! The DDL a command prints on the source database.
    std::string Describe(const std::string& aCommand) {
        // The last output belongs to the last statement run, so pass a single command. The text is
        // returned as a copy and survives the next command.
        engine->Execute(aCommand);
        return engine->LastOutput();
    }
};

TEST_F(CatalogueRoundTrip, DatabaseDDLRecreatesEveryObject) {
    CreateDatabase("source.fdb");
    Run(GoldenSchema() + "COMMIT;");
    const auto source = Catalogue();
    ASSERT_GT(source.size(), 60u); // the schema's rows, not an empty catalogue
    const std::string ddl = Describe("DESCRIBE DATABASE");
    CreateDatabase("copy.fdb");
    Run(ddl);
    const auto copy = Catalogue();
    // The size is asserted first because the loop indexes copy with positions of source; a shorter
    // copy would be read past its end. Inside the loop EXPECT_EQ lets every differing row be
    // reported.
    ASSERT_EQ(copy.size(), source.size());
    for (size_t k = 0; k < source.size(); ++k) {
        EXPECT_EQ(copy[k], source[k]) << "catalogue row " << k;
    }
}

TEST_F(CatalogueRoundTrip, SingleObjectDDLRecreatesThatObject) {
    CreateDatabase("source.fdb");
    Run(GoldenSchema() + "COMMIT;");
    // objects in the order they depend on each other
    const char* const commands[] = {"DESCRIBE DOMAIN", "DESCRIBE GENERATOR gPerson",
                                    "DESCRIBE EXCEPTION eNoName"};
    std::string ddl;
    for (const char* command : commands) {
        ddl += Describe(command) + ";\r\n";
    }
    // the generator listing adds its current value as a remark
    ddl = StringReplace(ddl, "Current generator value: 41", "");
    TcDDLExtract tables(*engine);
    engine->StartTransaction();
    // Tables come first, since the indexes and views are built on them. The reader is called
    // directly here, inside a transaction opened and closed by hand.
    ddl += tables.Tables() + tables.Index("") + tables.Views();
    engine->Commit();
    // The role is written out by hand and has to stand before the grants, which may refer to it as
    // well as to the procedure.
    ddl += Describe("DESCRIBE COMPLETE PROCEDURE FindPerson") + Describe("DESCRIBE TRIGGER tgPerson") +
           "CREATE ROLE Application;\r\n" + Describe("DESCRIBE GRANT") + ";";
    const auto source = Catalogue();
    CreateDatabase("copy.fdb");
    Run(ddl);
    // Generator values are not part of the comparison, only their names, so the value removed from
    // the listing above makes no difference.
    EXPECT_EQ(Catalogue(), source);
}

} // namespace
} // namespace vor::test
