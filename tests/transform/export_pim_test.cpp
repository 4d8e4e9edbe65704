// The model's SQL export: the demo application's model, reverse engineered,
// exported and run on an empty project database, gives the same model rows;
// the statements' texts for line breaks, quotes, blanks and missing classes.
#include <algorithm>
#include <filesystem>

#include "core/strings.hpp"
#include "transform/export_pim.hpp"
#include "transform_fixture.hpp"

namespace vor::test {
namespace {

// Feeds a model to the export and checks the result in two ways: as rows after the script has run
// on a second database, and as text. ModelRows and Lines read from whatever Database points to at
// the call, so the first test can swap in another database and call ModelRows again for the
// comparison. The second test looks for exact statements in Lines, then at the bytes of the
// written file.
class ExportPIMTest : public TransformFixture {
protected:
    //! The script of the database's model.
    std::vector<std::string> Lines() {
        auto db = Database->Connect();
        std::vector<std::string> lines;
        for (const auto& item : ExportPIMLines(db->Transaction(), 33))
            lines.push_back(item.Str);
        db->Transaction().Commit();
        return lines;
    }
    //! The model rows by name, without keys: what the export must recreate.
    std::vector<std::string> ModelRows() {
        // References become names through joins, as the exported inserts carry no ID and the
        // target gives its own. LEFT JOIN stands where a reference may be null, such as a class
        // without a value rule; an inner join would drop that row before and after, and hide its
        // loss.
        std::vector<std::string> rows;
        const char* const queries[] = {
            "SELECT C.Type_, C.Name, C.Identifier, C.Description, C.SubtypeValue, C.IsDerivable, "
            "C.Datatype_, "
            "C.Length_, C.Scale_, C.ORW_Indicator, C.PluralName, C.IsLookup, C.GenerateKey, C.DefaultValue_, "
            "C.DisplayLength, C.Visible, C.TabStop, VR.Name, DR.Name, SA.Name FROM Orv$Class C LEFT JOIN "
            "Orv$Rule VR "
            "ON VR.ID = C.ValueRule LEFT JOIN Orv$Rule DR ON DR.ID = C.DisplayRule LEFT JOIN Orv$Attribute "
            "SA ON "
            "SA.ID = C.SubtypeAttribute WHERE C.Model_ = 1 AND C.IsSystem = 'N' ORDER BY 1, 2",
            "SELECT PO.Name, A.SeqNr, A.Name, A.Identifier, RT.Name, A.RefersToType, A.RefersToIdentifier, "
            "A.Description, A.ORW_Indicator, A.IsDerivable, A.ShortName, A.DisplayLength, A.Visible FROM "
            "Orv$Attribute A JOIN Orv$Class PO ON PO.ID = A.PartOf JOIN Orv$Class RT ON RT.ID = A.RefersTo "
            "WHERE "
            "A.Model_ = 1 AND PO.IsSystem = 'N' ORDER BY 1, 2, 3",
            "SELECT C.Name, R.Type_, R.Name, R.Identifier, R.NrOfAttributes, R.Behavior, R.Enforce, R.SQL "
            "FROM "
            "Orv$Rule R LEFT JOIN Orv$Class C ON C.ID = R.Class_ WHERE R.Model_ = 1 AND R.IsSystem = 'N' "
            "ORDER BY "
            "1, 2, 3",
            "SELECT R.Name, RA.SeqNr, A.Name FROM Orv$RuleAttribute RA JOIN Orv$Rule R ON R.ID = RA.Rule_ "
            "JOIN "
            "Orv$Attribute A ON A.ID = RA.Attribute_ WHERE R.Model_ = 1 AND R.IsSystem = 'N' ORDER BY 1, 2",
            "SELECT R.Name, RV.KeyValue, RV.DisplayValue FROM Orv$RuleValue RV JOIN Orv$Rule R ON R.ID = "
            "RV.Rule_ "
            "WHERE R.Model_ = 1 AND R.IsSystem = 'N' ORDER BY 1, 2",
            "SELECT Sub.Name, Sup.Name FROM Orv$SubtypeRelation SR JOIN Orv$Class Sub ON Sub.ID = "
            "SR.Subtype_ JOIN "
            "Orv$Class Sup ON Sup.ID = SR.Supertype_ WHERE Sub.Model_ = 1 AND Sub.IsSystem = 'N' ORDER BY 1, "
            "2"};
        for (const char* query : queries)
            for (const std::string& row : Rows(query))
                rows.push_back(row);
        return rows;
    }
};

TEST_F(ExportPIMTest, DemoModelRecreatedOnAnEmptyProjectDatabase) {
    {
        auto engine = ConnectScriptEngine(Database->Path(), true);
        const std::string folder = VOR_DEMO_APP_DIR;
        std::vector<std::string> scripts;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".sql" && e.path().filename() != "demo-application.sql")
                scripts.push_back(e.path().string());
        // directory_iterator gives the files in no fixed order, so they are sorted;
        // demo-application.sql was skipped in the loop and goes in front, wherever its name would
        // sort.
        std::sort(scripts.begin(), scripts.end());
        scripts.insert(scripts.begin(), folder + "/demo-application.sql");
        for (const std::string& script : scripts)
            RunScript(*engine, ReadTextFile(script), script);
    }
    Operation([](TcTransformations& t) { t.ReverseEngineering(false); });
    // a description over two lines, a quote and a blank-only text
    Exec({"UPDATE Orv$Class SET Description = 'First line' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'it''s the "
          "second', DefaultValue_ = '   ' WHERE ID = (SELECT MIN(ID) FROM Orv$Class WHERE Type_ = 'C' AND "
          "IsSystem = 'N')"});
    const std::vector<std::string> before = ModelRows();
    // Two empty lists would compare equal too; this also makes sure that expected[0] below exists.
    ASSERT_GT(before.size(), 20u);
    const std::string file = Database->Folder() + "/model.sql";
    {
        auto db = Database->Connect();
        ExportPIM(db->Transaction(), 33, file);
        db->Transaction().Commit();
    }
    // every character of the demo model has its place in Windows-1252
    const std::string script = AnsiToUtf8(ReadTextFile(file));
    // The CR LF pair becomes $$NEWLINE$$, which keeps the literal on one script line, and the
    // quote in the stored text is doubled for SQL. The row comparison below shows that the run
    // turns the mark back into a line break.
    EXPECT_NE(script.find("'First line$$NEWLINE$$it''s the second'"), std::string::npos);
    EXPECT_EQ(script.find("'   '"), std::string::npos);

    // source keeps the first database object alive until the test ends; Rows and ModelRows read
    // the new one from here on.
    auto source = std::move(Database);
    Database = std::make_unique<PlatformDatabase>(false);
    ASSERT_EQ(Rows("SELECT Count(*) FROM Orv$Class WHERE IsSystem = 'N'"), std::vector<std::string>{"0"});
    {
        auto engine = ConnectScriptEngine(Database->Path(), false);
        RunScript(*engine, script, "model.sql");
        engine->Disconnect();
    }
    // everything as it was, but the blank-only text, which is left out as a null is
    std::vector<std::string> expected = before;
    // A GenerateKey of N and the three blanks, |N|   |, become |N|<null>|. The class changed above
    // has the lowest ID of type C and must also sort first by type and name, else nothing is
    // replaced here and the comparison fails.
    expected[0] = StringReplace(expected[0], "|N|   |", "|N|<null>|");
    EXPECT_EQ(ModelRows(), expected);
    // the system triggers are on again
    EXPECT_EQ(Rows("SELECT Count(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN ('TAIORV$RULE', "
                   "'TAIORV$RULEATTRIBUTE', 'TADORV$RULEATTRIBUTE', 'TAUORV$RULEATTRIBUTE') AND "
                   "RDB$TRIGGER_INACTIVE = 0"),
              std::vector<std::string>{"4"});
}

TEST_F(ExportPIMTest, StatementTexts) {
    // Class 9002 and rule 9102 point at each other, so the class goes in without DisplayRule, then
    // the rule, and the update closes the circle.
    Exec({"INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, Datatype_) VALUES (9001, "
          "9001, 1, "
          "'S', 'Code', 'CODE', 'STR')",
          "INSERT INTO Orv$Class (ID, SyncID, Model_, Type_, Name, Identifier, PluralName) VALUES (9002, "
          "9002, 1, "
          "'C', 'O''Brien', 'OBRIEN', '  ')",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Type_, Name) VALUES (9101, 9101, 1, 'D', 'Loose rule')",
          "INSERT INTO Orv$Rule (ID, SyncID, Model_, Class_, Type_, Name) VALUES (9102, 9102, 1, 9002, 'D', "
          "'Shown as')",
          "UPDATE Orv$Class SET DisplayRule = 9102 WHERE ID = 9002"});
    const std::vector<std::string> lines = Lines();
    const auto at = [&](const std::string& aLine) { return std::find(lines.begin(), lines.end(), aLine); };
    // a blank plural name is left out as a null is
    const auto insert = at("INSERT INTO Orv$Class (MODEL_, TYPE_, NAME, IDENTIFIER)");
    ASSERT_NE(insert, lines.end()) << Joined(lines);
    // The values stand on the line after their INSERT. PluralName with its two blanks takes
    // neither a column nor a value, which leaves four of each.
    EXPECT_EQ(*(insert + 1), "   VALUES (1, 'C', 'O''Brien', 'OBRIEN');");
    // a rule without class has no Class_ column
    const auto loose = std::find_if(lines.begin(), lines.end(), [](const std::string& aLine) {
        return aLine.find("'Loose rule'") != std::string::npos;
    });
    ASSERT_NE(loose, lines.end());
    EXPECT_EQ((loose - 1)->find("CLASS_"), std::string::npos);
    // no value rule: no block; the display rule's update by the class's name
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "// Update statements for Orv$Class"), 1);
    // The script cannot know the keys the target gives, so it finds the rule and the class by
    // name, with the quote doubled in both places.
    EXPECT_NE(at("UPDATE Orv$Class SET DisplayRule = (SELECT R.ID FROM Orv$Rule R JOIN Orv$Class C ON "
                 "R.Class_=C.ID WHERE Coalesce(R.Name, R.Identifier)='Shown as' AND R.Type_ = 'D' AND "
                 "C.Name='O''Brien') WHERE NAME = "
                 "'O''Brien';"),
              lines.end());
    EXPECT_EQ(lines.front(), "// Temp. disable system triggers");
    // the file: Windows-1252 while every character fits, else UTF-8 with its mark
    const std::string file = Database->Folder() + "/model.sql";
    // The three exports share one open transaction, so they see the uncommitted names, and the
    // rollback undoes both updates. They write to the same path, so the file is read before the
    // next export.
    auto db = Database->Connect();
    ExportPIM(db->Transaction(), 33, file);
    EXPECT_NE(ReadTextFile(file).find("'O''Brien'"), std::string::npos);
    db->ExecSQL("UPDATE Orv$Class SET Name = 'Bäcker' WHERE ID = 9001");
    ExportPIM(db->Transaction(), 33, file);
    // The letter ä is the single byte E4 in Windows-1252. The literal is split after it because c
    // is a hex digit and would be taken into the escape.
    EXPECT_NE(ReadTextFile(file).find("'B\xE4"
                                      "cker'"),
              std::string::npos);
    db->ExecSQL("UPDATE Orv$Class SET Name = 'Łódź' WHERE ID = 9001");
    ExportPIM(db->Transaction(), 33, file);
    const std::string utf8 = ReadTextFile(file);
    // Windows-1252 has ó but neither Ł nor ź, so the whole file changes to UTF-8, with EF BB BF in
    // front.
    EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(utf8.find("'Łódź'"), std::string::npos);
    EXPECT_NE(utf8.find("\r\n"), std::string::npos);
    db->Transaction().Rollback();
    // With the disabling on the first line and this one next to last, the inserts between them run
    // with the trigger off.
    EXPECT_EQ(*(lines.end() - 2), "ALTER TRIGGER tauOrv$RuleAttribute ACTIVE;");
}

} // namespace
} // namespace vor::test
