// The export of the physical model's application tables into a workbook of
// prepared sheets, which the import reads again.
#include "core/exceptions.hpp"
#include "core/field_type.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "transform/text_builders.hpp"
#include "transform/trafo_excel.hpp"

namespace vor {

// Writes each application table to a sheet of its own: five rows that describe the columns, then
// the data from the sixth row on. Execute builds the workbook in memory inside RunUnitOfWork, the
// frame that the import uses too, and ExportTables fills it from the metadata and the tables
// themselves. The row layout and the option words form a contract with TcTrafoExcelImport, whose
// prepared files start their data at row index 5, so the two must change together.
TcTrafoExcelExport::TcTrafoExcelExport(TcTransaction& aTA, TcBaseSession& aSession, std::string aFileName)
    : TcBaseTransformation(aTA, aSession), fFileName(std::move(aFileName)) {}

// For use without a session: the metadata version is then given directly.
TcTrafoExcelExport::TcTrafoExcelExport(TcTransaction& aTA, int32_t aMetaVersion, std::string aFileName)
    : TcBaseTransformation(aTA, aMetaVersion), fFileName(std::move(aFileName)) {}

namespace trafoexcel {

// Shared by the export and by each phase of the import. The two texts are optional: aBeforeCommit
// is logged before the commits, aAfterCommit only once both have succeeded, and null leaves the
// line out.
void RunUnitOfWork(TcBaseTransformation& aTrafo, const std::string& aTitle,
                   const std::function<void()>& aSteps, const char* aBeforeCommit, const char* aAfterCommit) {
    // Script, cache flag and manual flag are reset here, so what the caller finds in them
    // afterwards comes from this run alone.
    aTrafo.Script().Clear();
    aTrafo.SetCacheIsDirty(false);
    aTrafo.ManualInterventionRequired = false;
    // Ends earlier work on both transactions, so the rollback below reaches back no further than
    // this point.
    aTrafo.TAS().Commit(true);
    aTrafo.TAM().Commit(true);
    aTrafo.AddToLog(aTitle);
    aTrafo.IncIndent();
    aTrafo.ResetQueryCounter();
    try {
        aSteps();
    } catch (const std::exception& e) {
        aTrafo.AddToLogFmt("*** Fatal: %s ***", {std::string(e.what())});
        aTrafo.DecIndent();
        // Both transactions are undone before the exception goes on to the caller. The script is
        // not cleared, so after a failure it may hold part of its text.
        aTrafo.TAS().Rollback(true);
        aTrafo.TAM().Rollback(true);
        throw;
    }
    aTrafo.DecIndent();
    if (aBeforeCommit != nullptr) aTrafo.AddToLog(aBeforeCommit);
    aTrafo.TAS().Commit(true);
    aTrafo.TAM().Commit(true);
    if (aAfterCommit != nullptr) aTrafo.AddToLog(aAfterCommit);
}

} // namespace trafoexcel

void TcTrafoExcelExport::Execute() {
    // the workbook is written only when every sheet was made
    trafoexcel::RunUnitOfWork(
        *this, "Excel Export",
        [&] {
            TcWorkbook workbook;
            workbook.SetFileName(fFileName);
            // Gives the workbook its first sheet, which ExportTables renames for the first table.
            // Without application tables the file still has this one sheet.
            workbook.AddSheet("Sheet1");
            ExportTables(workbook);
            workbook.Write();
        },
        nullptr, "Done");
}

void TcTrafoExcelExport::ExportTables(TcWorkbook& aWorkbook) {
    // Created once and reopened for each table with another :Table value. The code below reads the
    // fields by position, so the select list must keep its order: 3 is Required, 6 the domain
    // name, 7 to 9 the datatype, 10 and 11 the index flags, 12 the referenced table.
    std::unique_ptr<TcQuery> columns = fTAS->CreateQry(
        "SELECT    C.Name, C.Identifier, C.Identifier, C.Required, C.Orv$ForeignKey, C.UseGenerator,    "
        "D.Name DomainName, D.DataType, D.Length_, D.Scale_,    (SELECT Primary_ FROM Orv$Index WHERE ID = "
        "C.Orv$Index) Primary_,    (SELECT Unique_ FROM Orv$Index WHERE ID = C.Orv$Index) Unique_,    "
        "TRef.Identifier RefTable FROM    Orv$Column C    JOIN Orv$Domain D ON C.Orv$Domain = D.ID    LEFT "
        "OUTER JOIN Orv$ForeignKey FK ON FK.ID = C.Orv$ForeignKey    LEFT OUTER JOIN Orv$Table TRef ON "
        "TRef.ID = FK.Orv$RefTable WHERE    C.Orv$Table = :Table ORDER BY C.SeqNr ");
    std::unique_ptr<TcQuery> tables = fTAS->ExecQry(
        "SELECT ID, Identifier, Name FROM Orv$Table WHERE IsSystem = 'N' AND    IsVirtual = 'N' "
        "ORDER BY Identifier");
    // Null reads as an empty text, so the flag tests below treat a missing index like one that is
    // not 'Y'.
    const auto text = [](const TcQuery& aQuery, int aField) {
        const TcQueryField& field = aQuery.Fields(aField);
        return field.IsNull() ? std::string() : field.AsString();
    };
    bool first = true;
    for (; !tables->Eof(); tables->Next()) {
        const std::string name = tables->FieldByName("Name").AsString();
        AddToLogFmt("Table %s", {name});
        // The first table takes over the sheet made by Execute; each later one adds its own.
        TcWorkbookSheet& sheet = first ? aWorkbook.Sheet(0) : aWorkbook.AddSheet(name);
        sheet.SetName(name);
        first = false;

        IncQueryCounter();
        // The query must be closed before its parameter changes, and opened again to run for this
        // table.
        columns->Close();
        columns->ParamByName("Table").SetAsInteger(tables->FieldByName("ID").AsInteger());
        columns->Open();
        std::string selectList;
        int32_t k = 0;
        for (; !columns->Eof(); columns->Next(), ++k) {
            sheet.SetString(0, k, text(*columns, 0), "");
            sheet.SetString(1, k, text(*columns, 1), "");
            sheet.SetString(2, k, text(*columns, 6), "");
            // Joins code, length and scale with spaces, the form the import splits again: DEC, 10
            // and 2 become "DEC 10 2". A null length or scale adds nothing.
            std::string type = text(*columns, 7);
            if (!columns->Fields(8).IsNull()) type += " " + columns->Fields(8).AsString();
            if (!columns->Fields(9).IsNull()) type += " " + columns->Fields(9).AsString();
            sheet.SetString(3, k, type, "");
            // Builds the command words that ApplyOptions reads. An optional column that refers to
            // CUSTOMER and uses a generator gives "OP FK CUSTOMER GEN ".
            std::string options;
            if (text(*columns, 3) != "Y") options += "OP ";
            if (!columns->Fields(4).IsNull()) options += "FK " + text(*columns, 12) + " ";
            if (text(*columns, 5) == "Y") options += "GEN ";
            // A primary key is unique in any case, so UC is written only for other unique indexes.
            if (text(*columns, 11) == "Y" && text(*columns, 10) != "Y") options += "UC ";
            if (!options.empty()) sheet.SetString(4, k, options, "");
            // Kept in the order of the sheet's columns, so that a field number in the data query
            // is also the column number in the sheet.
            selectList += (selectList.empty() ? "" : ",") + SqlName(text(*columns, 1));
        }
        columns->Close();
        // A table without columns would give an empty select list, so it keeps only its named
        // sheet.
        if (k == 0) continue;

        IncQueryCounter();
        // Sorts by the first column, which makes the row order follow the key when that column is
        // the key.
        std::unique_ptr<TcQuery> rows =
            fTAS->ExecQry("SELECT " + selectList + " FROM " +
                          SqlName(tables->FieldByName("Identifier").AsString()) + " ORDER BY 1");
        // Row index 5 is the first below the description rows 0 to 4.
        for (int32_t row = 5; !rows->Eof(); rows->Next(), ++row)
            for (int field = 0; field < rows->FieldCount(); ++field) {
                const TcQueryField& value = rows->Fields(field);
                if (value.IsNull()) continue;
                // a workbook cell holds text, not bytes: binary contents (pictures,
                // documents) stay out, else the sheet's XML is damaged; a blob of
                // text is written as text
                if (value.FieldType() == ftGraphic) continue;
                // scaled numbers report an integer kind too: only whole values become numbers
                const std::string text = value.AsString();
                // Text that is not valid UTF-8 is left out, and its cell stays empty.
                if (!IsValidUtf8(text)) continue;
                int64_t number = 0;
                // A scaled value such as "12.50" fails the character test because of its point and
                // is written as text, digits intact. "-7" passes both tests and becomes a number.
                if (IsIntegerFieldType(value.FieldType()) &&
                    text.find_first_not_of("-0123456789") == std::string::npos && TryStrToInt64(text, number))
                    sheet.SetNumber(row, field, double(number), "");
                else
                    sheet.SetString(row, field, text, "");
            }
        sheet.AutoSizeColumns(0, k - 1);
    }
}

} // namespace vor
