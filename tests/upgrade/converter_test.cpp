// The converter and the metadata import on real embedded databases, run
// through the update context as a step does.
#include <gtest/gtest.h>

#include <fstream>

#include "core/exceptions.hpp"
#include "upgrade/db_converter.hpp"
#include "upgrade/metadata_import.hpp"
#include "upgrade/update_context.hpp"
#include "upgrade/update_meta_insert.hpp"
#include "upgrade_support.hpp"

namespace vor::test {
namespace {

//! A step that runs converter XML as text.
class XMLStep final : public TcBaseUpdate {
public:
    explicit XMLStep(std::string aXML) : TcBaseUpdate(-1), fXML(std::move(aXML)) {}

protected:
    // The context calls this from its Execute, so a test's XML goes through the same handling as
    // an update step.
    void DoExecute() override { Context().ExecuteXMLScript(fXML); }

private:
    std::string fXML;
};

// Run and Rows each open a connection of their own on the test's database. Rows therefore sees
// only what Run has committed, never work still pending in its transaction.
class ConverterTest : public ::testing::Test {
protected:
    void Run(const std::string& aXML) {
        auto connection = ConnectDatabase(db.Path());
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        // Problems the converter merely reports are collected here and the document goes on.
        // Exceptions are not caught, so a test can check them around its call of Run.
        context.OnConverterError = [this](const std::string& aText) { errors.push_back(aText); };
        context.OnQuestion = [this](const std::string&) { return answer; };
        XMLStep step(aXML);
        context.Execute(nullptr, step);
        connection->Disconnect();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto connection = ConnectDatabase(db.Path());
        auto rows = QueryRows(*connection, aSQL);
        connection->Transaction().Commit(false);
        return rows;
    }
    PlatformDatabase db;
    // Grows over all the Run calls of one test and is never cleared between them.
    std::vector<std::string> errors;
    // The reply to every question of a document. It stays false, so Optional parts are declined.
    bool answer = false;
};

TEST_F(ConverterTest, CopiesTablesWithRenamesDomainValuesAndUpdates) {
    // The tables are made in a run of their own, so they are committed before the next run fills
    // them. CDATA keeps the SQL free of XML escaping.
    Run(R"(<Data><SQL><![CDATA[
CREATE DOMAIN DCode AS VARCHAR(5);
CREATE TABLE A (K INTEGER NOT NULL PRIMARY KEY, X DCode, Z VARCHAR(20));
CREATE TABLE B (K INTEGER NOT NULL PRIMARY KEY, Y DCode, Z VARCHAR(20), W VARCHAR(10));
CREATE TABLE U (K1 INTEGER NOT NULL, K2 INTEGER NOT NULL, V VARCHAR(20), PRIMARY KEY (K1, K2));
]]></SQL></Data>)");
    Run(R"(<Data><SQL><![CDATA[
INSERT INTO A VALUES (1, '1', 'it''s');
INSERT INTO A VALUES (2, '2', NULL);
INSERT INTO U VALUES (1, 2, 'old');
]]></SQL></Data>)");
    // One document combines a value map for a domain, a renamed column, a new column with a
    // default, an unknown tag and a declined question. Had the question been accepted, B would be
    // empty afterwards.
    Run(R"(<Data>
  <Domain Name="DCode"><Value Old="1" New="A"/></Domain>
  <Table Old="A" New="B"><Rename Old="X" New="Y"/><New Field="W" Default="d'q"/></Table>
  <Foo/>
  <Optional Question="Go?"><SQL>DELETE FROM B</SQL></Optional>
</Data>)");
    // The map turns '1' into 'A' because X is of domain DCode; '2' has no entry and passes
    // unchanged. The quotes in it's and d'q must arrive as single characters, and the NULL in Z
    // stays NULL.
    EXPECT_EQ(Rows("SELECT K, Y, Z, W FROM B ORDER BY K"),
              (std::vector<std::string>{"1|A|it's|d'q", "2|2|<null>|d'q"}));
    EXPECT_EQ(errors, std::vector<std::string>{"Unknown tag: Foo"});

    // The source is a query instead of a table. Its row has the key (1, 2), which finds the
    // existing row of U, and V changes from 'old' to 'new' without a second row.
    Run(R"(<Data><Table Old="U" Operation="Update"><SourceSQL>SELECT 1 AS K1, 2 AS K2, 'new' AS V FROM RDB$DATABASE</SourceSQL><Include Field="V"/></Table></Data>)");
    EXPECT_EQ(Rows("SELECT K1, K2, V FROM U"), std::vector<std::string>{"1|2|new"});
}

TEST_F(ConverterTest, RefusesWhatItCannotRun) {
    struct Case {
        const char* XML;
        const char* Message;
    };
    // Run sets no callback for Exec or DstDB, which is what the second and third case rely on. The
    // last one uses a table that exists, so the unknown field is what gets refused.
    for (const Case& c : {
             Case{"<Other/>", "Rootnode 'Data' not found."},
             Case{"<Data><Exec>x</Exec></Data>", "No custom code callback defined (OnExec event)."},
             Case{"<Data><DstDB>x</DstDB></Data>",
                  "No assign destination database callback defined (OnDstDB event)."},
             Case{"<Data><Table Old=\"Orv$Keyword\"><New Field=\"X\"/></Table></Data>",
                  "Field X missing in new table."},
         }) {
        // The exception is caught by hand because EXPECT_THROW would check its type but not its
        // text.
        try {
            Run(c.XML);
            ADD_FAILURE() << "no error for " << c.XML;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.XML;
        }
    }
}

// The same DstDB element that is refused in XML passed as text is accepted when the document is
// read from a file. The SQL after it still runs on the connected database, as the final query
// shows.
TEST_F(ConverterTest, FileMayNameItsDestination) {
    const std::string file = db.Folder() + "/dst.xml";
    // The unnamed stream is destroyed at the end of this statement, so the file is complete and
    // closed before the step reads it.
    std::ofstream(file) << "<Data><DstDB>other.fdb</DstDB><SQL>UPDATE Orv$RegistryKey SET Value1 = 'x' WHERE "
                           "Name = 'METAVERSION'</SQL></Data>";
    auto connection = ConnectDatabase(db.Path());
    TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
    TcUpdateScript script(file);
    context.Execute(nullptr, script);
    connection->Disconnect();
    EXPECT_EQ(Rows("SELECT Value1 FROM Orv$RegistryKey WHERE Name = 'METAVERSION'"),
              std::vector<std::string>{"x"});
}

TEST_F(ConverterTest, ImportsViewsConfigurationLookupsAndFilters) {
    Run(R"(<Data>
  <Component Identifier="custlist" Type="FORM" Category="A/B" Name="Customers"><ViewScript>line 1
line 2</ViewScript></Component>
  <Config Identifier="LOGO" DataType="BMP"><Data>QUJD</Data></Config>
  <Config Identifier="NOTE" DataType="TXT"><Data>hello</Data></Config>
  <Lookup Identifier="ORV$YESNO2" Type="F" IsSystem="Y"><FixedRow KeyValue="N" DisplayValue="No"/></Lookup>
</Data>)");
    // The category path A/B becomes two rows, A without a parent and B below A.
    EXPECT_EQ(
        Rows("SELECT C.Identifier, P.Identifier FROM Orv$ViewCategory C LEFT JOIN Orv$ViewCategory P ON "
             "P.ID = C.Orv$ViewCategory WHERE C.Identifier IN ('A', 'B') ORDER BY 1"),
        (std::vector<std::string>{"A|<null>", "B|A"}));
    // The view belongs to the last part of the path, B. Its identifier is stored in upper case,
    // and the script's lines are stored with CRLF endings, the last one included.
    EXPECT_EQ(
        Rows("SELECT V.Name, C.Identifier, V.ViewScript FROM Orv$View V JOIN Orv$ViewCategory C ON C.ID = "
             "V.Orv$ViewCategory WHERE V.Identifier = 'CUSTLIST'"),
        std::vector<std::string>{"Customers|B|line 1\r\nline 2\r\n"});
    // The BMP content is Base64 and is stored decoded, as ABC; the TXT content is stored as text
    // with a line end added.
    EXPECT_EQ(Rows("SELECT Data FROM Orv$Config WHERE Identifier IN ('LOGO', 'NOTE') ORDER BY Identifier"),
              (std::vector<std::string>{"ABC", "hello\r\n"}));

    // a second import without IsSystem keeps the flag and replaces the rows
    Run(R"(<Data>
  <Component Identifier="CUSTLIST" Type="FORM" Name="Clients"/>
  <Lookup Identifier="ORV$YESNO2" Type="F"><FixedRow KeyValue="Y" DisplayValue="Yes"/></Lookup>
</Data>)");
    // The second import has no ViewScript, so the stored one stays while the name is replaced.
    EXPECT_EQ(Rows("SELECT Name, ViewScript FROM Orv$View WHERE Identifier = 'CUSTLIST'"),
              std::vector<std::string>{"Clients|line 1\r\nline 2\r\n"});
    // The first Y is the IsSystem flag kept from the first import, the second the key of the new
    // row. If the old row N were still there, the join would return two rows.
    EXPECT_EQ(Rows("SELECT Q.IsSystem, R.KeyValue FROM Orv$CachedQuery Q JOIN Orv$CachedQueryFixedRow R ON "
                   "R.Orv$CachedQuery = Q.ID WHERE Q.Identifier = 'ORV$YESNO2'"),
              std::vector<std::string>{"Y|Y"});

    // The action is written in lower case here and in upper case for a filter further down; both
    // are understood.
    Run(R"(<Data><Lookup Identifier="ORV$YESNO2" Action="delete"/></Data>)");
    EXPECT_TRUE(Rows("SELECT ID FROM Orv$CachedQuery WHERE Identifier = 'ORV$YESNO2'").empty());

    // a filter definition that names no table of the model is refused, nothing stored
    try {
        Run(R"(<Data><Filter Identifier="F1" FullTableScanAllowed="N"><Def SeqNr="1" Table="NOSUCH"/></Filter></Data>)");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Filter F1: table NOSUCH not found.");
    }
    // The filter's own row must be gone too, not only the definition that failed.
    EXPECT_TRUE(Rows("SELECT ID FROM Orv$Filter WHERE Identifier = 'F1'").empty());
    EXPECT_THROW(Run(R"(<Data><Config DataType="TXT"/></Data>)"), Exception); // no Identifier
}

// Children an import does not know are told of as unknown tags (the
// filter's are passed over), and the document goes on.
TEST_F(ConverterTest, UnknownChildrenOfTheImportsAreToldOf) {
    Run(R"(<Data>
  <Component Identifier="V1" Type="FORM" Name="One"><Bar/></Component>
  <Config Identifier="C1" DataType="TXT"><Data>x</Data><Baz/></Config>
  <Lookup Identifier="L1" Type="F"><Qux/></Lookup>
  <Filter Identifier="F9" FullTableScanAllowed="N"><Quux/></Filter>
</Data>)");
    // The names come in document order, and Quux is missing because the filter import does not
    // report it.
    EXPECT_EQ(errors, (std::vector<std::string>{"Unknown tag: Bar", "Unknown tag: Baz", "Unknown tag: Qux"}));
    // The unknown child does not keep the filter itself from being stored.
    EXPECT_EQ(Rows("SELECT Identifier FROM Orv$Filter WHERE Identifier = 'F9'"),
              std::vector<std::string>{"F9"});
}

// A file of 8-bit text without a byte-order mark is ANSI; with the mark of
// UTF-8 it is UTF-8.
TEST_F(ConverterTest, AFileWithoutAByteOrderMarkIsReadAsAnsi) {
    TempFolder folder;
    const std::string ansi = folder.File("ansi.xml");
    // Binary mode writes the bytes exactly as given. The single byte E9 is é in the ANSI code page
    // but no valid UTF-8 in this place, so reading it with the wrong encoding would show.
    std::ofstream(ansi, std::ios::binary)
        << "<Data><Config Identifier=\"A1\" DataType=\"TXT\"><Data>caf\xE9</Data>"
           "</Config></Data>";
    const std::string utf8 = folder.File("utf8.xml");
    // EF BB BF is the UTF-8 byte-order mark, and C3 A9 is é in UTF-8. Read as ANSI, those two
    // bytes would become two characters.
    std::ofstream(utf8, std::ios::binary)
        << "\xEF\xBB\xBF<Data><Config Identifier=\"U1\" DataType=\"TXT\"><Data>"
           "caf\xC3\xA9</Data></Config></Data>";
    for (const std::string& file : {ansi, utf8}) {
        auto connection = ConnectDatabase(db.Path());
        TcUpdateContext context(*connection, kFixtureLogin, kFixturePassword);
        TcUpdateScript step(file);
        context.Execute(nullptr, step);
        connection->Disconnect();
    }
    // Both files must end up as the same text, whatever bytes they used for é.
    EXPECT_EQ(Rows("SELECT Identifier, Data FROM Orv$Config WHERE Identifier IN ('A1', 'U1') ORDER BY 1"),
              (std::vector<std::string>{"A1|caf\xC3\xA9\r\n", "U1|caf\xC3\xA9\r\n"}));
}

// Source and destination given as databases: their default transactions,
// the plug-ins prepared on the destination.
TEST_F(ConverterTest, SourceAndDestinationMayBeTwoDatabases) {
    PlatformDatabase other;
    auto source = ConnectDatabase(db.Path());
    auto destination = ConnectDatabase(other.Path());
    // The table is created on both sides because the conversion copies rows into an existing
    // table. The DDL is committed before the insert that needs it.
    source->Transaction().ExecSQL("CREATE TABLE SRC1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    source->Transaction().Commit(false);
    destination->Transaction().ExecSQL(
        "CREATE TABLE SRC1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    destination->Transaction().Commit(false);
    source->Transaction().StartTransaction();
    source->Transaction().ExecSQL("INSERT INTO SRC1 VALUES (1, 'one')");
    source->Transaction().Commit(false);
    {
        // The converter starts without transactions and gets them from the two databases through
        // SetSrcDB and SetDstDB.
        TcDBConverter_IB converter(nullptr, nullptr, false);
        converter.AddPlugin(std::make_unique<TcConverterOrvConfig>());
        converter.SetSrcDB(source.get());
        converter.SetDstDB(destination.get());
        EXPECT_EQ(converter.Src(), &source->Transaction());
        // The destination's last transaction was committed above and none was started by the test,
        // so setting the destination must have started this one.
        EXPECT_TRUE(converter.Dst()->InTransaction());
        converter.ExecXMLScript(
            R"(<Data><Table Old="SRC1"/><Config Identifier="D1" DataType="TXT"><Data>d</Data></Config></Data>)");
        converter.SetDstDB(nullptr);
        EXPECT_EQ(converter.Dst(), nullptr);
    }
    // The converted rows are still to be committed by the caller, after the converter has been
    // destroyed.
    destination->Transaction().Commit(false);
    EXPECT_EQ(QueryRows(*destination, "SELECT ID, NAME FROM SRC1"), std::vector<std::string>{"1|one"});
    EXPECT_EQ(QueryRows(*destination, "SELECT COUNT(*) FROM Orv$Config WHERE Identifier = 'D1'"),
              std::vector<std::string>{"1"});
    // The configuration entry belongs to the destination alone; finding it in the source would
    // mean that the plug-in worked on the wrong database.
    EXPECT_EQ(QueryRows(*source, "SELECT COUNT(*) FROM Orv$Config WHERE Identifier = 'D1'"),
              std::vector<std::string>{"0"});
    destination->Transaction().Commit(false);
    source->Transaction().Commit(false);
}

// A filter is referred to by tables (the domains lost the column): deleting
// one clears the tables' references and removes it with its parts.
TEST_F(ConverterTest, DeletesAFilterThatATableRefersTo) {
    // The order inside the document matters: the filter's definition needs the table CUSTOMER in
    // the model, and the update needs the filter's ID.
    Run(R"(<Data><SQL>INSERT INTO Orv$Table (ID, Identifier) VALUES (GEN_ID(gOrv$Table, 1), 'CUSTOMER');</SQL>
<Filter Identifier="F2" FullTableScanAllowed="N"><Def SeqNr="1" Table="CUSTOMER"/></Filter>
<SQL>UPDATE Orv$Table SET Orv$Filter = (SELECT ID FROM Orv$Filter WHERE Identifier = 'F2') WHERE Identifier = 'CUSTOMER';</SQL></Data>)");
    // Makes sure the reference exists; without it the deletion below would prove nothing.
    ASSERT_EQ(Rows("SELECT COUNT(*) FROM Orv$Table T JOIN Orv$Filter F ON F.ID = T.Orv$Filter WHERE "
                   "F.Identifier = 'F2'"),
              std::vector<std::string>{"1"});
    Run(R"(<Data><Filter Identifier="F2" Action="DELETE"/></Data>)");
    EXPECT_TRUE(Rows("SELECT ID FROM Orv$Filter WHERE Identifier = 'F2'").empty());
    // The table's row survives the deletion, only its reference is emptied.
    EXPECT_EQ(Rows("SELECT Orv$Filter FROM Orv$Table WHERE Identifier = 'CUSTOMER'"),
              std::vector<std::string>{"<null>"});
}

TEST_F(ConverterTest, TableAndDomainScriptsRunForEveryRow) {
    // The COMMIT makes the new tables usable for the inserts after it. The NULL name in row 2 is
    // there for the domain script.
    Run(R"(<Data><SQL><![CDATA[
CREATE DOMAIN DName AS VARCHAR(20);
CREATE TABLE SA (ID INTEGER NOT NULL PRIMARY KEY, Name DName);
CREATE TABLE DA (ID INTEGER NOT NULL PRIMARY KEY, Name DName, Note VARCHAR(40));
CREATE TABLE DB2 (ID INTEGER NOT NULL PRIMARY KEY, Ref INTEGER);
CREATE TABLE LA (Line VARCHAR(40));
COMMIT;
INSERT INTO SA VALUES (1, 'one');
INSERT INTO SA VALUES (2, NULL);
]]></SQL></Data>)");
    // SA is converted twice in one document. AfterPost of the first pass stores ten times each ID
    // under the key SA, and BeforePost of the second pass fetches it with GetID, so DA has to come
    // before DB2.
    Run(R"(<Data>
  <Domain Name="DName"><Script><![CDATA[
procedure NewValue(aOldValue: String; var aNewValue: String);
begin
  aNewValue := aOldValue + '!';
end;
]]></Script></Domain>
  <Table Old="SA" New="DA"><New Field="Note"/><Script><![CDATA[
procedure BeforePost;
begin
  qDst.ParamByName('Note').AsString := 'row ' + qSrc.FieldByName('ID').AsString;
end;
procedure AfterPost;
begin
  StoreID('SA', qSrc.FieldByName('ID').AsString, qSrc.FieldByName('ID').AsInteger * 10);
  Dst.ExecSQL('INSERT INTO LA (Line) VALUES (''posted'')');
end;
]]></Script></Table>
  <Table Old="SA" New="DB2"><Ignore Field="Name"/><New Field="Ref"/><Script><![CDATA[
procedure BeforePost;
begin
  qDst.ParamByName('Ref').AsInteger := GetID('SA', qSrc.FieldByName('ID').AsString);
end;
]]></Script></Table>
</Data>)");
    // The domain script turns one into one!, while the NULL stays NULL and does not become a lone
    // exclamation mark.
    EXPECT_EQ(Rows("SELECT ID, Name, Note FROM DA ORDER BY ID"),
              (std::vector<std::string>{"1|one!|row 1", "2|<null>|row 2"}));
    // The stored numbers are 1 * 10 and 2 * 10, looked up again by the source ID.
    EXPECT_EQ(Rows("SELECT ID, Ref FROM DB2 ORDER BY ID"), (std::vector<std::string>{"1|10", "2|20"}));
    // AfterPost adds one line for each posted row, and SA has two.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM LA"), std::vector<std::string>{"2"});
    // a script that does not compile stops the document
    EXPECT_ANY_THROW(Run(R"(<Data><Table Old="SA" New="DA" Clear="Y"><New Field="Note"/><Script><![CDATA[
procedure BeforePost;
begin
  NoSuchRoutine;
end;
]]></Script></Table></Data>)"));
}

TEST_F(ConverterTest, RunsScriptTextThatBeginsOnANewLine) {
    Run("<Data>\n  <SQL>\nINSERT INTO Orv$Keyword (Keyword) VALUES ('ZQ1');\n</SQL>\n"
        "  <SQL>INSERT INTO Orv$Keyword (Keyword) VALUES ('ZQ2');</SQL>\n</Data>");
    EXPECT_EQ(Rows("SELECT Keyword FROM Orv$Keyword WHERE Keyword STARTING WITH 'ZQ' ORDER BY 1"),
              (std::vector<std::string>{"ZQ1", "ZQ2"}));
    // The streamed errors[0] is evaluated only when the check fails, so the empty vector is not
    // indexed on success.
    EXPECT_TRUE(errors.empty()) << errors[0];
}

TEST_F(ConverterTest, RemovesTablesAndProceduresWithWhatDependsOnThem) {
    // T1 is held by a foreign key of T2, the view V1, its trigger and P_Inner, which P_Outer in
    // turn reads. P_Caller depends on P_Alone in the same way. DOnly is used by T1 alone, DShared
    // by T2 as well. SET TERM lets the trigger and procedure bodies contain semicolons.
    Run(R"(<Data><SQL><![CDATA[
CREATE DOMAIN DOnly AS VARCHAR(10);
CREATE DOMAIN DShared AS INTEGER;
CREATE GENERATOR gT1;
CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, A DOnly, B DShared);
CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, T1 INTEGER, B DShared);
COMMIT;
ALTER TABLE T2 ADD CONSTRAINT FK_T2_T1 FOREIGN KEY (T1) REFERENCES T1 (ID);
CREATE VIEW V1 AS SELECT ID, A FROM T1;
SET TERM ^ ;
CREATE TRIGGER TG_T1 FOR T1 ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gT1, 1);
END^
CREATE PROCEDURE P_Inner RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM T1 INTO :N; SUSPEND; END^
CREATE PROCEDURE P_Outer RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_Inner INTO :N; SUSPEND; END^
CREATE PROCEDURE P_Alone RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^
CREATE PROCEDURE P_Caller RETURNS (N INTEGER) AS BEGIN SELECT N FROM P_Alone INTO :N; SUSPEND; END^
SET TERM ; ^
]]></SQL></Data>)");
    auto connection = ConnectDatabase(db.Path());
    TcTransaction& transaction = connection->Transaction();
    transaction.StartTransaction();
    std::vector<std::string> statements;
    {
        // The converter is used directly here, without an update context, and one transaction
        // serves as both source and destination.
        TcDBConverter_IB converter(&transaction, &transaction, false);
        converter.OnSQL = [&](const std::string& aText) { statements.push_back(aText); };
        converter.OnError = [&](const std::string& aText) { errors.push_back(aText); };
        // The name in lower case finds T1. The unknown table is reported through OnError and does
        // not stop the work, so P_Alone is still removed afterwards.
        converter.RemoveTables({"t1", "NoSuchTable"});
        converter.RemoveProcedure("P_Alone");
    }
    transaction.Commit(false);
    connection->Disconnect();
    // The foreign key has to go first, since T1 cannot be dropped while T2 refers to it. T2 itself
    // stays.
    EXPECT_EQ(statements.front(), "ALTER TABLE \"T2\" DROP CONSTRAINT \"FK_T2_T1\"");
    // An ASSERT, because the next line reads errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error while removing table NoSuchTable: ", 0), 0u) << errors[0];
    EXPECT_EQ(
        Rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('T1', 'T2', "
             "'V1')"),
        std::vector<std::string>{"T2"});
    // P_Inner and P_Outer went with T1, and P_Caller went with P_Alone.
    EXPECT_EQ(
        Rows("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME STARTING WITH "
             "'P_'"),
        std::vector<std::string>{});
    // With T1 gone nothing uses DOnly any more, while column B of T2 still needs DShared.
    EXPECT_EQ(
        Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$FIELDS WHERE RDB$FIELD_NAME IN ('DONLY', 'DSHARED')"),
        std::vector<std::string>{"DSHARED"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'GT1'"),
              std::vector<std::string>{"0"});
}

TEST(PlainDatabaseUpgrade, MakesAPlatformDatabaseAndKeepsTheData) {
    TempFolder folder;
    const std::string path = folder.File("plain.fdb");
    CreateEmptyDatabase(path);
    {
        auto engine = ConnectScriptEngine(path, false);
        // The quotes keep the mixed case in the catalogue, so a step that folds names to upper
        // case or leaves out the quotes would not find this table.
        RunScript(*engine,
                  "CREATE TABLE \"MixedCase\" (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20));\n"
                  "COMMIT;\nINSERT INTO \"MixedCase\" VALUES (1, 'kept');\n",
                  "user table");
        // The engine lets go of the database before the upgrade opens it.
        engine->Disconnect();
    }
    std::vector<std::string> output;
    TcPluginLibraries plugins;
    plugins.LoadFolder(VOR_VORMEND_DIR);
    TcUpgradeRun run(SettingsFor(path), plugins, [&](const std::string& aLine) { output.push_back(aLine); });
    RunPlainDatabaseUpgrade(run);
    EXPECT_NE(std::find(output.begin(), output.end(), "Inserting Meta tables."), output.end());

    auto db = ConnectDatabase(path);
    EXPECT_EQ(QueryRows(*db, "SELECT Name FROM \"MixedCase\""), std::vector<std::string>{"kept"});
    EXPECT_EQ(GetRegistryValue(*db, "VORLANE", "METAVERSION", true), "34");
    // DISTINCT folds the privilege rows into one, as the catalogue has a row for each right
    // granted. The user's own table must be covered, not just the new platform tables.
    EXPECT_EQ(QueryRows(*db,
                        "SELECT DISTINCT TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES WHERE RDB$USER = "
                        "'DEVELOPMENT' AND RDB$RELATION_NAME = 'MixedCase'"),
              std::vector<std::string>{"MixedCase"});
    db->Transaction().Commit(false);
}

TEST(PlainDatabaseUpgrade, FillsThePlaceholdersSafely) {
    TcUpdateMetaInsert step("VORTEST", "");
    // Placeholders are found whatever their case; here the name is written in lower case.
    EXPECT_EQ(step.FillPlaceholders("GRANT X TO %vorlane_username%;"), "GRANT X TO VORTEST;");
    EXPECT_THROW(step.FillPlaceholders("CREATE USER U PASSWORD '%VORLANE_PASSWORD%';"), EUser);
    TcUpdateMetaInsert withPassword("VORTEST", "o'k");
    // The quote in the password is doubled, so the value stays one SQL string literal.
    EXPECT_EQ(withPassword.FillPlaceholders("PASSWORD '%VORLANE_PASSWORD%'"), "PASSWORD 'o''k'");
    TcUpdateMetaInsert unsafe("X; DROP TABLE T", "pw");
    // A login name stands in the statement without quotes, so no escaping could make this one a
    // single identifier and it is refused.
    EXPECT_THROW(unsafe.FillPlaceholders("GRANT X TO %VORLANE_USERNAME%;"), EUser);
    // PUBLIC stands for every login: the roles would go to everyone
    TcUpdateMetaInsert everyone("public", "");
    EXPECT_THROW(everyone.FillPlaceholders("GRANT Development TO USER %VORLANE_USERNAME%;"), EUser);
    // A script file that cannot be read is an error for the user, not an empty step.
    EXPECT_THROW(step.AddFile("/nonexistent/Vorlane DDL.sql"), EUser);
}

} // namespace
} // namespace vor::test
