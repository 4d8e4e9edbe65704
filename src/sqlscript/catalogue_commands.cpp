// src/sqlscript/catalogue_commands.cpp
// DESCRIBE, SHOW and GET: catalogue listings, object DDL and SQL skeletons.
#include <functional>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "firebird/fb_charsets.hpp"
#include "sqlscript/client_commands.hpp"
#include "sqlscript/db_scripter_ib.hpp"
#include "sqlscript/ddl_extract.hpp"
#include "sqlscript/scripter_language.hpp"

namespace vor {

namespace {

// A negative count is clamped to zero and gives an empty string. Without the clamp the cast to
// size_t would turn -1 into a huge length and the string constructor would throw.
std::string Repeat(char c, int n) {
    return std::string(static_cast<size_t>(std::max(0, n)), c);
}

// Widths count characters: names and types may hold UTF-8 text.
std::string Pad(const std::string& aText, int aWidth) {
    return Utf8PadRight(aText, aWidth);
}

// A negative width is clamped to zero before the cast to size_t, so it asks for an empty prefix
// instead of an enormous one.
std::string Cut(const std::string& aText, int aWidth) {
    return Utf8Prefix(aText, static_cast<size_t>(std::max(0, aWidth)));
}

// The cast is not checked at run time: the scripter passed in must really be a TcDBScripter_IB,
// otherwise the behaviour is undefined. The commands below reach the database through this helper.
TcDBScripter_IB& IB(TcDBBaseScripter& aDB) {
    return static_cast<TcDBScripter_IB&>(aDB);
}

//! Runs a catalogue query, calls aBody with the view positioned on the first
//! row and the widths computed, and leaves a new empty result table behind.
//! aValues are bound to the "?" parameters of the query.
std::string WithCatalogueQuery(TcDBScripter_IB& aDB, const std::string& aSQL,
                               std::vector<std::string> aValues,
                               const std::function<std::string(TcDBScripter_IBView&)>& aBody) {
    // The query has to run before the view is asked for its widths or rows, as both describe the
    // result table that this call fills. The values are moved, so aValues must not be read after
    // this line.
    aDB.ExecuteInternalQuery(aSQL, std::move(aValues));
    TcDBScripter_IBView& view = aDB.View();
    // Widths come before the body runs because the bodies print a header and underline from
    // FieldWidth before they visit a row. First() follows so that the loop in the body starts at
    // the top.
    view.InitFieldWidths();
    view.First();
    std::string result = aBody(view);
    // Clearing must wait until aBody has returned, since the body still reads rows through the
    // view. The text is held in a separate string and is not affected.
    aDB.OutputSQLDA().Initialize();
    return result;
}

//! "TITLE\r\n", a line of "=" as wide as the first column, then every value of it.
std::string NameListing(TcDBScripter_IB& aDB, const std::string& aTitle, const std::string& aSQL) {
    // The query has no "?" and so passes an empty value list. When it yields no rows the loop is
    // skipped and the text is just the title and its underline.
    return WithCatalogueQuery(aDB, aSQL, {}, [&](TcDBScripter_IBView& view) {
        std::string text = aTitle + "\r\n" + Repeat('=', view.FieldWidth(0)) + "\r\n";
        for (; !view.EOF_(); view.Next()) {
            text += view.FieldByIndex(0) + "\r\n";
        }
        return text;
    });
}

// Firebird stores unquoted identifiers in upper case, so a name typed as "customer" is looked up
// as "CUSTOMER". The callers treat an empty result as "no name given" and list everything of that
// kind instead.
std::string NameArg(const TStringList& aArgs) {
    return UpperCase(Trim(FirstArgValue(aArgs)));
}

} // namespace

// --- catalogue queries ----------------------------------------------------------------

VOR_CLIENT_COMMAND(TpsShowProcedure, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsShowFunction, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsDescribe, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsShowSystemTables, TcPreparsedStatement);

TpsShowProcedure::TpsShowProcedure() {
    Define(
        "DESCRIBE PROCEDURE", "SHOW PROCEDURE", {"$"}, "[<procedurename>]", "[<procedurename>]",
        "SHOW PROCEDURE shows a list with all stored procedures.\r\nSHOW PROCEDURE <procedurename> shows the "
        "parameters for the stored procedure \r\n<procedurename>.",
        "SHOW PROCEDURE toont een lijst met alle stored procedures.\r\nSHOW PROCEDURE <procedurename> toont "
        "de "
        "parameters van de stored procedure \r\n<procedurename>.");
}

// Works in two modes: without a name it lists the procedure names, with a name it prints one line
// per parameter. The name is bound to the "?" of the query and not pasted into the SQL text.
void TpsShowProcedure::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                               std::string& aResultStr) {
    const std::string name = NameArg(aArgs);
    if (name.empty()) {
        aResultStr =
            NameListing(IB(aDB), "PROCEDURE",
                        "SELECT RDB$Procedure_Name FROM RDB$Procedures ORDER BY RDB$Procedure_Name ");
        return;
    }
    // The parameter name is aliased to RDB$Field_Name so that the row offers the same column names
    // as the function and relation queries; the rows of all three go through GetFieldInfo. The
    // name must also stay first in the select list, because FieldWidth(0) sets the width of the
    // NAME column. Sorting by type and then number puts the inputs, type 0, before the outputs,
    // each group in declared order.
    const std::string sql = "SELECT pp.RDB$Parameter_Name RDB$Field_Name, pp.RDB$Parameter_Type, "
                            "F.RDB$Field_Length, F.RDB$Field_Scale, "
                            "F.RDB$Field_Type, F.RDB$Field_Sub_Type, pp.RDB$Field_Source, "
                            "F.RDB$Null_Flag FROM RDB$Procedure_Parameters pp, "
                            "RDB$Fields F WHERE pp.RDB$Field_Source = f.RDB$Field_Name AND    "
                            "pp.RDB$Procedure_Name = ? ORDER BY "
                            "RDB$Parameter_Type, RDB$Parameter_Number ";
    aResultStr = WithCatalogueQuery(IB(aDB), sql, {name}, [](TcDBScripter_IBView& view) {
        const int w0 = view.FieldWidth(0);
        // The header and underline must have equal widths. With w0 = 10 the header is 5 + 11 + 16
        // = 32 characters and the underline is 5 + 10 + 1 + 15 + 1 = 32. The literal "TYPE " is
        // five wide to match "OUT  " and "IN   " in the rows.
        std::string text = "TYPE " + Pad("NAME", w0 + 1) + Pad("DATATYPE", 16) + "\r\n";
        text += "==== " + Repeat('=', w0) + " " + Repeat('=', 15) + " \r\n";
        for (; !view.EOF_(); view.Next()) {
            std::string field, type, nn, domain;
            view.GetFieldInfo(field, type, nn, domain);
            // The view hands the value over as text, hence the comparison with "0" and not with a
            // number. Any other value is printed as an output parameter.
            text += view.FieldByName("RDB$Parameter_Type") != "0" ? "OUT  " : "IN   ";
            text += Format("%s %-15s\r\n", {Cut(field, w0), type});
        }
        return text;
    });
}

TpsShowFunction::TpsShowFunction() {
    Define("DESCRIBE FUNCTION", "SHOW FUNCTION", {"$"}, "[<functionname>]", "[<functionname>]",
           "SHOW FUNCTION shows a list with all functions.\r\nSHOW FUNCTION <functionname> shows the "
           "parameters of the "
           "function \r\n<functionname>",
           "SHOW FUNCTION toont een lijst met alle functies.\r\nSHOW FUNCTION <functionname> toont de "
           "parameters van de "
           "functie \r\n<functionname>");
}

// Follows the same two modes as TpsShowProcedure::Execute, but prints no names: a row shows just
// the direction and the data type.
void TpsShowFunction::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                              std::string& aResultStr) {
    const std::string name = NameArg(aArgs);
    if (name.empty()) {
        aResultStr = NameListing(IB(aDB), "FUNCTION",
                                 "SELECT RDB$Function_Name FROM RDB$Functions ORDER BY RDB$Function_Name ");
        return;
    }
    // The arguments are read here without a name, domain or null flag of their own. The function
    // name and two NULLs fill those places, so that GetFieldInfo meets the same column names as in
    // the other queries.
    const std::string sql =
        "SELECT RDB$Function_Name RDB$Field_Name, RDB$Field_Type, RDB$Field_Length, RDB$Field_Scale, "
        "RDB$Field_Sub_Type, NULL RDB$Field_Source, NULL RDB$Null_Flag FROM    RDB$Function_Arguments "
        "WHERE    "
        "RDB$Function_Name = ? ORDER BY RDB$ARGUMENT_POSITION";
    aResultStr = WithCatalogueQuery(IB(aDB), sql, {name}, [](TcDBScripter_IBView& view) {
        std::string text =
            "TYPE   " + Pad("DATATYPE", 16) + "\r\n" + Repeat('=', 6) + " " + Repeat('=', 15) + " \r\n";
        // The direction is derived from the row order and not from a column: the row with the
        // lowest argument position becomes "Output" and the later ones "Input". Positions 0, 1 and
        // 2 thus print as Output, Input, Input, so the ORDER BY in the query decides the labels
        // and must be kept.
        bool first = true;
        for (; !view.EOF_(); view.Next()) {
            std::string field, type, nn, domain;
            view.GetFieldInfo(field, type, nn, domain);
            text += first ? "Output " : "Input  ";
            text += Format("%-15s\r\n", {type});
            first = false;
        }
        return text;
    });
}

TpsDescribe::TpsDescribe() {
    Define("DESCRIBE", "", {"&$"}, "[<relationname>]", "[<relationname>]",
           "DESCRIBE shows a list of all tables.\r\nDESCRIBE <relationname> shows information about the "
           "columns of the "
           "specified <relationname>\r\nThe systems tables will not be shown.",
           "DESCRIBE toont een lijst van alle tabellen.\r\nDESCRIBE <relationname> toont informatie over de "
           "kolommen van "
           "de tabel relationname\r\nDe systeemtabellen worden niet afgebeeld.");
}

// Without a name it lists the relations that are not flagged as system objects. With a name it
// prints a line per column holding its type, null flag and domain.
void TpsDescribe::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                          std::string& aResultStr) {
    const std::string name = NameArg(aArgs);
    if (name.empty()) {
        // RDB$Relations holds views as well as tables, so both appear in this listing.
        std::string sql = "SELECT RDB$RELATION_NAME FROM RDB$Relations WHERE RDB$System_Flag = 0 ";
        // This setting hides relations whose names start with ORV$ or ODB$. It affects just the
        // listing: describing such a relation by name still works, as the query further down has
        // no such filter.
        if (IB(aDB).SuppressOrv_Tables()) {
            sql += " AND RDB$Relation_Name NOT STARTING WITH 'ORV$' AND RDB$Relation_Name NOT STARTING WITH "
                   "'ODB$'";
        }
        sql += "ORDER BY 1 ";
        aResultStr = NameListing(IB(aDB), "RELATIONS", sql);
        return;
    }
    // The join is needed because RDB$Relation_Fields holds the column and the name of its domain,
    // while type, length and scale are stored with the domain in RDB$Fields. ORDER BY 1 sorts the
    // columns by name, unlike GetRelationColumns, which keeps table order.
    const std::string sql =
        " SELECT RF.RDB$Field_Name, RDB$Field_Type, RF.RDB$Field_Source, F.RDB$Field_Length, "
        "F.RDB$Field_Scale, "
        "RDB$Field_Sub_Type, RF.RDB$Null_Flag  FROM RDB$Relation_fields RF       JOIN RDB$Fields F ON "
        "RF.RDB$Field_Source = F.RDB$Field_Name  WHERE RF.RDB$Relation_Name = ?  ORDER BY 1 ";
    aResultStr = WithCatalogueQuery(IB(aDB), sql, {name}, [](TcDBScripter_IBView& view) {
        const int w0 = view.FieldWidth(0);
        std::string text =
            Pad("FIELD", w0 + 1) + Pad("DATATYPE", 16) + Pad("NN", 3) + Pad("DOMAIN", w0) + "\r\n";
        text +=
            Repeat('=', w0) + " " + Repeat('=', 15) + " " + Repeat('=', 2) + " " + Repeat('=', w0) + "\r\n";
        for (; !view.EOF_(); view.Next()) {
            std::string field, type, nn, domain;
            view.GetFieldInfo(field, type, nn, domain);
            // The indexes 0, 1 and 2 given to FieldWidth are places in the select list: column
            // name, type and field source. Reordering that list changes the widths used here.
            text += Format("%s %-15s %-2s %s\r\n", {Pad(field, w0), Cut(type, view.FieldWidth(1)), nn,
                                                    Cut(domain, view.FieldWidth(2))});
        }
        return text;
    });
}

TpsShowSystemTables::TpsShowSystemTables() {
    Define("SHOW SYSTEM_TABLES", "", {}, "", "", "Shows a list with all system tables.",
           "Toont een lijst van alle systeemtabellen.");
}

void TpsShowSystemTables::Execute(TcDBBaseScripter& aDB, TStringList&, const std::string&,
                                  std::string& aResultStr) {
    // Selects flag 1 where DESCRIBE selects flag 0, so a relation can never appear in both
    // listings. The arguments are ignored.
    aResultStr =
        NameListing(IB(aDB), "RELATIONS",
                    "SELECT RDB$RELATION_NAME FROM RDB$Relations WHERE RDB$System_Flag = '1' ORDER BY 1 ");
}

// --- extraction commands ----------------------------------------------------------------

//! One DDL listing command: a listing of the extraction, how its text is
//! handled and the message when a named object was not found.
class TcExtractCommand : public TcPreparsedStatement {
public:
    using TListing = std::function<std::string(TcDDLExtract&, const std::string& aName)>;
    using TPostProcess =
        std::function<std::string(TcDBScripter_IB&, const std::string& aName, std::string aText)>;

    // The object is not ready for use after construction: Describe still has to set the statement
    // and its help, which MakeExtract takes care of. The message is kept as a bare pointer and
    // must outlive the command; the registrations below pass string literals or nullptr.
    TcExtractCommand(TListing aListing, TPostProcess aPostProcess, const char* aNotFound)
        : fListing(std::move(aListing)), fPostProcess(std::move(aPostProcess)), fNotFound(aNotFound) {}

    // Runs in a fixed order: fetch the name, let the listing produce the text, hand the extractor
    // back, post-process, and then decide whether the object was found. aResultStr is assigned
    // last, so it keeps its old value when an exception is raised.
    void Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                 std::string& aResultStr) override {
        TcDBScripter_IB& db = IB(aDB);
        // A command without parameters, such as DESCRIBE DATABASE, does not look at its arguments
        // and passes an empty name to its listing.
        const std::string name = fParameters.Count() > 0 ? NameArg(aArgs) : std::string();
        std::unique_ptr<TcDDLExtract> extract = db.GetExtractInstance();
        std::string text = fListing(*extract, name);
        // Ownership goes back to the scripter here, so extract is null from this point on. The
        // text is an independent string and stays valid. Post-processing gets the scripter but no
        // extractor, which is why DESCRIBE GENERATOR creates its own.
        db.FreeExtractInstance(std::move(extract));
        if (fPostProcess) {
            text = fPostProcess(db, name, std::move(text));
        }
        // The test comes after post-processing, so for commands that trim, a text of nothing but
        // white space also counts as not found. An empty listing without a name is no error: the
        // database may simply have no such objects.
        if (fNotFound != nullptr && !name.empty() && text.empty()) {
            RaiseUserErrorFmt(fNotFound, {name});
        }
        aResultStr = text;
    }

    // Passes the same parameter text for both parameter arguments of Define and an empty second
    // statement, so these commands have a single name, unlike DESCRIBE PROCEDURE with its
    // alternative SHOW PROCEDURE.
    void Describe(std::string aStatement, std::vector<std::string> aTemplate, const char* aParamInfo,
                  const char* aHelpEn, const char* aHelpNl) {
        Define(std::move(aStatement), "", std::move(aTemplate), aParamInfo, aParamInfo, aHelpEn, aHelpNl);
    }

private:
    // Must hold a callable, as Execute calls it without a test; calling an empty std::function
    // throws std::bad_function_call.
    TListing fListing;
    // May be empty: passing nullptr at registration leaves the extracted text as it is.
    TPostProcess fPostProcess;
    // A format with one %s for the object name, or nullptr when an empty text should be returned
    // to the caller without an error.
    const char* fNotFound;
};

namespace {

// Besides tidying the output, this turns a text of only white space into an empty one, which the
// not-found test in TcExtractCommand::Execute relies on.
std::string Trimmed(TcDBScripter_IB&, const std::string&, std::string aText) {
    return Trim(aText);
}

// Joins construction and Describe in one step, so that a registration cannot add a command that
// still lacks its statement, template and help.
std::unique_ptr<TcExtractCommand> MakeExtract(const char* aStatement, std::vector<std::string> aTemplate,
                                              const char* aParamInfo, const char* aHelpEn,
                                              const char* aHelpNl, TcExtractCommand::TListing aListing,
                                              TcExtractCommand::TPostProcess aPost, const char* aNotFound) {
    auto command = std::make_unique<TcExtractCommand>(std::move(aListing), std::move(aPost), aNotFound);
    command->Describe(aStatement, std::move(aTemplate), aParamInfo, aHelpEn, aHelpNl);
    return command;
}

} // namespace

// --- GET commands -----------------------------------------------------------------------------

VOR_CLIENT_COMMAND(TpsGetSelect, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsGetInsert, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsGetUpdate, TcPreparsedStatement);
VOR_CLIENT_COMMAND(TpsGetCreate, TcPreparsedStatement);

// Gives catalogue names a readable spelling: "ORDER_LINE" becomes "Order_Line" and "RDB$FIELD"
// becomes "Rdb$Field". Only a name that is "id" as a whole becomes "ID"; "CUST_ID" turns into
// "Cust_Id". Unquoted identifiers are not case-sensitive in Firebird, so the result still refers
// to the same object.
std::string ProperCaseIdentifier(const std::string& aName) {
    if (SameText(aName, "id")) {
        return "ID";
    }
    std::string result = LowerCase(aName);
    // Starts as true so that the first character is raised as well.
    bool capital = true;
    for (char& c : result) {
        // Only the ASCII letters a to z are changed, for which subtracting 32 gives the capital.
        // Bytes of multi-byte UTF-8 characters fall outside that range and stay intact.
        if (capital && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
        // The flag is set anew for each character, so a digit after a separator uses up the
        // capital: "A_1B" becomes "A_1b".
        capital = c == '$' || c == '_';
    }
    return result;
}

namespace {

//! The columns of a table in position order, trimmed; empty for an empty name.
std::vector<std::string> GetRelationColumns(TcDBScripter_IB& aDB, const std::string& aTable) {
    std::vector<std::string> columns;
    // Saves a query that could not match anything. A table that does not exist also gives an empty
    // list, so callers cannot tell the two apart and have to cope with having no columns.
    if (aTable.empty()) {
        return columns;
    }
    const std::string sql = "SELECT RDB$FIELD_NAME FROM RDB$Relation_Fields WHERE RDB$Relation_Name = "
                            "? ORDER BY RDB$Field_Position ";
    // The rows are collected through the captured vector, and the string the body must return is
    // left empty and ignored. Upper-casing happens here because the GET commands pass the name as
    // the user typed it.
    WithCatalogueQuery(aDB, sql, {UpperCase(aTable)}, [&](TcDBScripter_IBView& view) {
        for (; !view.EOF_(); view.Next()) {
            // Catalogue names are fixed-length CHAR values padded with blanks; untrimmed, the
            // padding would end up in the generated SQL.
            columns.push_back(Trim(view.FieldByIndex(0)));
        }
        return std::string();
    });
    return columns;
}

std::vector<std::string> ProperColumns(TcDBScripter_IB& aDB, const std::string& aTable) {
    std::vector<std::string> columns = GetRelationColumns(aDB, aTable);
    for (auto& c : columns) {
        c = ProperCaseIdentifier(c);
    }
    return columns;
}

// Puts the separator between items only, so one item comes back unchanged and an empty list gives
// an empty string.
std::string Join(const std::vector<std::string>& aItems, const std::string& aSeparator) {
    std::string result;
    for (size_t k = 0; k < aItems.size(); ++k) {
        result += (k > 0 ? aSeparator : "") + aItems[k];
    }
    return result;
}

} // namespace

TpsGetSelect::TpsGetSelect() {
    Define("GET SELECT", "", {"$"}, "<relationname>", "<relationname>",
           "Generates a select statement for the table <relationname>.",
           "Genereert een select statement voor de tabel <relationname>.");
}

// For a table customer with the columns ID and NAME the result is "SELECT ID, Name", "FROM
// Customer" and "WHERE ID = " on three lines. The condition is left open for the user to complete.
void TpsGetSelect::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                           std::string& aResultStr) {
    const std::string table = Trim(FirstArgValue(aArgs));
    const auto columns = ProperColumns(IB(aDB), table);
    aResultStr = Format("SELECT %s\r\nFROM %s\r\nWHERE ", {Join(columns, ", "), ProperCaseIdentifier(table)});
    // Guards columns[0]: for an unknown table the list is empty and the text ends after "WHERE ".
    if (!columns.empty()) {
        aResultStr += columns[0] + " = ";
    }
}

TpsGetInsert::TpsGetInsert() {
    Define("GET INSERT", "", {"$"}, "<relationname>", "<relationname>",
           "Generates an insert statement for the table <relationname>.",
           "Genereert een insert statement voor de tabel <relationname>.");
}

void TpsGetInsert::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                           std::string& aResultStr) {
    const std::string table = Trim(FirstArgValue(aArgs));
    const auto columns = ProperColumns(IB(aDB), table);
    // The separator ", :" puts a colon before every column but the first, and the leading ":"
    // supplies that one. ID and Name become ":ID, :Name", parameters named after their columns.
    aResultStr = Format("INSERT INTO %s (%s)\r\n   VALUES(%s)",
                        {ProperCaseIdentifier(table), Join(columns, ", "), ":" + Join(columns, ", :")});
}

TpsGetUpdate::TpsGetUpdate() {
    Define("GET UPDATE", "", {"$"}, "<relationname>", "<relationname>",
           "Generates an update statement for the table <relationname>.",
           "Genereert een update statement voor de tabel <relationname>.");
}

// Writes one assignment per column, the first column included, and then uses that first column by
// position as the condition. The catalogue is not asked for the real primary key.
void TpsGetUpdate::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                           std::string& aResultStr) {
    const std::string table = Trim(FirstArgValue(aArgs));
    const auto columns = ProperColumns(IB(aDB), table);
    std::string text = Format("UPDATE %s SET\r\n", {ProperCaseIdentifier(table)});
    for (size_t k = 0; k < columns.size(); ++k) {
        // %0:s takes the first argument again, so the single value Name yields "Name = :Name". The
        // comma is left out after the last column, as SQL does not allow one before WHERE.
        text += Format("   %s = :%0:s", {columns[k]}) + (k + 1 < columns.size() ? "," : "") + "\r\n";
    }
    if (!columns.empty()) {
        text += Format("WHERE %s = :%0:s", {columns[0]});
    }
    aResultStr = text;
}

TpsGetCreate::TpsGetCreate() {
    std::vector<std::string> entries{"$", "&TYPE"};
    // Defines the optional entries FK1 to FK10. The loop in Execute looks for the same ten names,
    // so both limits must be changed together.
    for (int i = 1; i <= 10; ++i) {
        entries.push_back("&FK" + std::to_string(i));
    }
    Define("GET CREATE", "", entries,
           "<relationname> [TYPE CODE] [FK1 <relationname>] [FK2 <relationname] ...",
           "<relationname> [TYPE CODE] [FK1 <relationname>] [FK2 <relationname] ...",
           "Generates a create table statement for the table <relationname>. By default a \r\nprimary key "
           "column will be "
           "created with the name ID. A generator and trigger \r\nwill be created for this column. If TYPE "
           "CODE is "
           "specified a table will be \r\ncreated with two columns: 'code' and 'name'. The code column is "
           "the primary "
           "\r\nkey and is of type Char. The name column is the secondary key and is of type \r\nVarChar. "
           "FK1, Fk2 etc can "
           "be used to specify a reference to another table. \r\nSuch a reference result in a column with "
           "the name of "
           "the referenced table. \r\nThe column will have the domain of the primary key of the referenced "
           "table and "
           "\r\na foreign key to the referenced table will be generated.",
           "Genereert een create table statement voor de tabel <relationname>. Standaard \r\nwordt een "
           "primaire sleutel "
           "gemaakt met de naam ID. Bij deze sleutel wordt een \r\ngenerator en bijbehorende trigger "
           "gemaakt. Als TYPE "
           "CODE opgegeven wordt een \r\ntabel gemaakt met twee kolommen: 'code' en 'name'. De code is de "
           "primaire "
           "\r\nsleutel en is van het type Char de name is van het type VarChar en is de \r\nsecundaire "
           "sleutel. Met FK1, "
           "FK2 etc kan een verwijzing opgegeven worden naar \r\neen andere tabel. Deze verwijzing wordt "
           "uitgewerkt door "
           "een veld te maken die \r\nals naam de naam van de tabel heeft en als datatype het domein van de "
           "primare "
           "\r\nsleutel van de tabel. Ook wordt een foreign key naar de tabel gemaakt.");
}

// Collects the column lines and constraints for the foreign keys first, then places them in one of
// two templates, for an ID table or a CODE table. The script is returned as text and is not
// executed here.
void TpsGetCreate::Execute(TcDBBaseScripter& aDB, TStringList& aArgs, const std::string&,
                           std::string& aResultStr) {
    // The table name keeps the spelling the user typed, and that spelling is carried into the
    // domain, constraint, generator and trigger names.
    const std::string table = aArgs.Values("$");
    const int typeIndex = aArgs.IndexOfName("TYPE");
    // Leaving out TYPE means ID. The value is upper-cased, so "code" is accepted too. With any
    // other value the method returns without touching aResultStr.
    const std::string kind = typeIndex < 0 ? std::string("ID") : UpperCase(aArgs.ValueFromIndex(typeIndex));
    if (kind != "ID" && kind != "CODE") {
        return;
    }
    std::string columnLines;
    std::vector<std::string> constraints;
    // Numbers may be skipped: FK1 with FK3 works. The output follows the numbers and not the order
    // in which the user typed them, and the number returns in the constraint name.
    for (int i = 1; i <= 10; ++i) {
        const int index = aArgs.IndexOfName("FK" + std::to_string(i));
        if (index < 0) {
            continue;
        }
        const std::string referenced = aArgs.ValueFromIndex(index);
        const auto columns = GetRelationColumns(IB(aDB), referenced);
        // The first column by position is taken as the key of the referenced table. If the table
        // has no columns in the catalogue, the placeholder "Unknown" is written so that the script
        // is still produced.
        const std::string key = ProperCaseIdentifier(columns.empty() ? std::string("Unknown") : columns[0]);
        // The new column is named after the referenced table, and its type is that name followed
        // by the key. Customer with key ID gives the column Customer of type CustomerID, which is
        // the domain name that the templates below create for such a table. A key named Code
        // matches the CODE template in the same way.
        columnLines += Format("   %-31s%-31s NOT NULL,\r\n", {referenced, referenced + key});
        // With FK1 set to Customer for a table Invoice this gives "CONSTRAINT FK1_Invoice FOREIGN
        // KEY (Customer) REFERENCES Customer (ID)".
        constraints.push_back(Format("   CONSTRAINT FK%d_%s FOREIGN KEY (%s) REFERENCES %s (%s)",
                                     {i, table, referenced, referenced, key}));
    }
    // The constraints are separated by commas with none after the last, because the closing
    // bracket of CREATE TABLE follows directly.
    const std::string constraintText =
        constraints.empty() ? std::string() : Join(constraints, ",\r\n") + "\r\n";
    std::string pattern;
    // The plain %s markers take the table name, the optional comma and the constraint text in
    // turn, while %0:s repeats the table name; keep that order when editing. SET TERM switches the
    // terminator to !! because the trigger body contains semicolons of its own, and switches it
    // back afterwards. The trigger draws a number only when ID is null, so an ID supplied by the
    // caller is kept.
    if (kind == "ID") {
        pattern = "// %s\r\nCREATE DOMAIN %0:sID AS Integer;\r\n\r\nCREATE TABLE %0:s (\r\n   ID             "
                  "                "
                  "%0:sID                          NOT NULL,\r\n" +
                  columnLines +
                  "   CONSTRAINT PK_%0:s PRIMARY KEY (ID)%s\r\n"
                  "%s"
                  ");\r\n"
                  "\r\n"
                  "CREATE GENERATOR g%0:s;\r\n"
                  "SET TERM !!;\r\n"
                  "CREATE TRIGGER tg%0:s FOR %0:s BEFORE INSERT AS\r\n"
                  "   BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(g%0:s, 1); END!!\r\n"
                  "SET TERM ;!!\r\n"
                  "\r\n"
                  "GRANT SELECT ON %0:s TO Application;\r\n"
                  "GRANT ALL ON %0:s TO Development;";
    } else {
        // This variant has no generator or trigger, since the code is entered by the user. Name
        // gets a unique constraint as the second key, and the optional comma therefore follows
        // that line instead of the primary key.
        pattern = "// %s\r\nCREATE DOMAIN %0:sCode AS Char();\r\nCREATE DOMAIN %0:sName AS "
                  "Varchar();\r\n\r\nCREATE "
                  "TABLE %0:s (\r\n   Code                           %0:sCode                NOT NULL,\r\n   "
                  "Name      "
                  "                     %0:sName                NOT NULL,\r\n" +
                  columnLines +
                  "   CONSTRAINT PK_%0:s PRIMARY KEY (Code),\r\n"
                  "   CONSTRAINT UC1_%0:s UNIQUE (Name)%s\r\n"
                  "%s"
                  ");\r\n"
                  "\r\n"
                  "GRANT SELECT ON %0:s TO Application;\r\n"
                  "GRANT ALL ON %0:s TO Development;";
    }
    // The comma after the last built-in constraint is passed only when foreign keys follow;
    // otherwise CREATE TABLE would end in a stray comma.
    aResultStr = Format(pattern, {table, constraints.empty() ? "" : ",", constraintText});
}

// --- registration -----------------------------------------------------------------------------

void RegisterCatalogueCommands(TcPreparsedStatements& aTable) {
    // A statement that begins with the words of another is added before it: DESCRIBE TRIGGER FOR
    // before DESCRIBE TRIGGER, DESCRIBE INDEX FOR before DESCRIBE INDEX, and plain DESCRIBE after
    // the others that start with that word. Keep to this when adding commands, as a lookup that
    // takes the first match depends on it.
    aTable.Add(std::make_unique<TpsShowProcedure>());
    aTable.Add(MakeExtract(
        "DESCRIBE DATABASE", {}, "", "DESCRIBE DATABASE shows the complete database \r\n<procedurename>.",
        "DESCRIBE DATABASE toont de volledige database\r\n<procedurename>.",
        [](TcDDLExtract& x, const std::string&) { return x.Database(); },
        [](TcDBScripter_IB&, const std::string&, std::string t) { return StringReplace(t, "\t", " "); },
        nullptr));
    // Neither post-processing nor a not-found message is set, so the extracted text is returned
    // untouched, even when it is empty.
    aTable.Add(MakeExtract(
        "DESCRIBE COMPLETE PROCEDURE", {"$"}, "<procedurename>",
        "DESCRIBE COMPLETE PROCEDURE <procedurename> shows the complete stored procedure "
        "\r\n<procedurename>.",
        "DESCRIBE COMPLETE PROCEDURE <procedurename> toont de volledige stored procedure "
        "\r\n<procedurename>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Procedure(n); }, nullptr, nullptr));
    // An empty result is no error here, as a table can exist without having triggers.
    aTable.Add(MakeExtract(
        "DESCRIBE TRIGGER FOR", {"$"}, "<relationname>",
        "DESCRIBE TRIGGER FOR <relation> shows all triggers for the relation \r\n<relationname>.",
        "DESCRIBE TRIGGER FOR <relation> toont alle triggers voor de tabel \r\n<relationname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.TriggersForTable(n); }, nullptr, nullptr));
    // The text is not trimmed, so the not-found message appears only if the extraction returns a
    // completely empty string for the given name.
    aTable.Add(MakeExtract(
        "DESCRIBE TRIGGER", {"$"}, "[<triggername>]",
        "DESCRIBE TRIGGER shows informatio about all triggers\r\nDESCRIBE TRIGGER <triggername> shows "
        "information about "
        "the trigger <triggername>.\r\n",
        "DESCRIBE TRIGGER toont informatie over alle triggers.\r\nDESCRIBE TRIGGER <triggername> toont "
        "informatie over de "
        "trigger <triggername>.\r\n",
        [](TcDDLExtract& x, const std::string& n) { return x.Triggers(n); }, nullptr,
        "Trigger %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE GENERATOR", {"$"}, "[<generatorname>]",
        "DESCRIBE GENERATOR shows a list of all generators.\r\nDESCRIBE GENERATOR <generatorname> shows "
        "information about "
        "the generator <generatorname].",
        "DESCRIBE GENERATOR toont een lijst van alle generators\r\nDESCRIBE GENERATOR <generatorname> toont "
        "informatie "
        "over de generator <generatorname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Generators(n); },
        [](TcDBScripter_IB& db, const std::string& n, std::string t) {
            t = Trim(t);
            // The current value is added for a single generator that was found. An empty text must
            // stay empty, otherwise the not-found message would never be raised.
            if (!n.empty() && !t.empty()) {
                try {
                    std::unique_ptr<TcDDLExtract> reader = std::make_unique<TcDDLExtract>(db);
                    // GEN_ID with step 0 reads the value without advancing the generator.
                    // RDB$Database has exactly one row, so the value comes back once. The name is
                    // formatted into the SQL because an identifier cannot be bound as a parameter.
                    const auto rows = reader->Query(Format("SELECT GEN_ID(%s, 0) FROM RDB$Database", {n}));
                    if (!rows.empty()) {
                        t += "\r\nCurrent generator value: " + rows[0][0] + "\r\n";
                    }
                } catch (const Exception&) {
                    // the value is extra information; the DDL stands without it
                }
            }
            return t;
        },
        "Generator %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE DOMAIN", {"$"}, "[<domainname>]",
        "DESCRIBE DOMAIN shows information about all domains.\r\nDESCRIBE DOMAIN <domainname> shows "
        "information about "
        "the domain <domainname>.",
        "DESCRIBE DOMAIN toont informatie over alle domainen.\r\nDESCRIBE DOMAIN <domainname> toont "
        "informatie over het "
        "domain <domainname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Domains(n); },
        [](TcDBScripter_IB&, const std::string&, std::string t) {
            // Trimming comes first, so tabs at either end are removed and only those inside the
            // text become three spaces.
            return StringReplace(Trim(t), "\t", "   ");
        },
        "Domain %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE EXCEPTION", {"$"}, "[<exceptionname>]",
        "DESCRIBE EXCEPTION show information about all exceptions.\r\nDESCRIBE EXCEPTION <exceptionname> "
        "shows "
        "information about the exception <exceptionname>.",
        "DESCRIBE EXCEPTION toont informatie over alle exceptions.\r\nDESCRIBE EXCEPTION <exceptionname> "
        "toont informatie "
        "over de exception <exceptionname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Exceptions(n); }, Trimmed,
        "Exception %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE INDEX FOR", {"$"}, "<relationname>",
        "DESCRIBE INDEX FOR <relationname> shows all indices for relation <relationname>.",
        "DESCRIBE INDEX FOR <relationname> toont alle indexen van de tabel <relationname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.IndexesForTable(n); }, Trimmed,
        "Relation %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE INDEX", {"$"}, "<indexname>",
        "DESCRIBE INDEX shows information about all indices.\r\nDESCRIBE INDEX <indexname> shows information "
        "about the "
        "index <indexname>.",
        "DESCRIBE INDEX toont informatie over alle indexen.\r\nDESCRIBE INDEX <indexname> toont informatie "
        "over de index "
        "<indexname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Index(n); }, Trimmed, "Index %s not found."));
    aTable.Add(MakeExtract(
        "DESCRIBE VIEW", {"$"}, "<viewname>",
        "DESCRIBE VIEW shows information about all views.\r\nDESCRIBE VIEW <viewname> shows information "
        "about the view "
        "<viewname>.",
        "DESCRIBE VIEW toont informatie over alle views.\r\nDESCRIBE VIEW <viewname> toont informatie over "
        "de view "
        "<viewname>.",
        [](TcDDLExtract& x, const std::string& n) { return x.Views(n); },
        [](TcDBScripter_IB&, const std::string&, std::string t) {
            // The text is rebuilt line by line so that just the lines opening a view are changed.
            // CREATE OR ALTER lets the script also run where the view already exists.
            TStringList lines;
            AddTextLines(lines, t);
            std::string result;
            for (int k = 0; k < lines.Count(); ++k) {
                std::string line = lines[k];
                // rfind with position 0 tests the start of the line only. "CREATE VIEW " is 12
                // characters long, so substr(12) keeps the rest: "CREATE VIEW V1 AS" becomes
                // "CREATE OR ALTER VIEW V1 AS".
                if (line.rfind("CREATE VIEW ", 0) == 0) {
                    line = "CREATE OR ALTER VIEW " + line.substr(12);
                }
                result += line + "\r\n";
            }
            // Removes the line end added after the last line, and leaves an empty string when
            // there was no text, so that an unknown view is still reported.
            return Trim(result);
        },
        "View %s not found."));
    // Takes no parameter, so the name is always empty and a not-found message could never apply.
    aTable.Add(MakeExtract(
        "DESCRIBE GRANT", {}, "", "DESCRIBE GRANT shows information about all grants.\r\n",
        "DESCRIBE GRANT toont informatie over alle grants.\r\n",
        [](TcDDLExtract& x, const std::string&) { return x.Grants(); }, Trimmed, nullptr));
    aTable.Add(std::make_unique<TpsShowFunction>());
    aTable.Add(std::make_unique<TpsDescribe>());
    aTable.Add(std::make_unique<TpsShowSystemTables>());
    aTable.Add(std::make_unique<TpsGetSelect>());
    aTable.Add(std::make_unique<TpsGetInsert>());
    aTable.Add(std::make_unique<TpsGetUpdate>());
    aTable.Add(std::make_unique<TpsGetCreate>());
}

} // namespace vor
