// The spreadsheet import and export of the model, transformations on the
// transformation base that the transformation window runs.
//
// `TcTrafoExcelExport` writes every application table of the physical model,
// structure and rows, into one workbook: one prepared sheet per table.
// `TcTrafoExcelImport` reads workbooks (.xlsx or .xls), one table per sheet,
// and works in phases, one per `Execute`: the script that creates the domains
// and tables (or drops the foreign keys of the tables to reload), the loading
// of the rows with the script that adds the foreign keys, and the script that
// names the new classes and attributes after the sheets' texts.
//
// Sheet layout: row 1 holds the column names (an empty cell ends the list);
// a standard sheet has its data from row 2, a prepared sheet describes the
// columns in rows 2 to 5 (identifier, domain name, type code, options "/"
// separated) and has its data from row 6. The data ends above the first row
// whose column-A cell is empty.
//
// Names read from a sheet never reach a statement as they stand: table,
// column and domain identifiers are cleaned (or checked, for a prepared
// sheet's row 2) to letters, digits and "_" and written through `SqlName`;
// type lengths are checked integers; the texts of the model script stand in
// string literals with their quotes doubled; values are parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "core/workbook.hpp"
#include "memdb/memdb_types.hpp"
#include "transform/base_transformation.hpp"

namespace vor {

enum class TExcelImportFase { eifCreateTables, eifInsertData, eifUpdatePIM, eifDone };
enum class TExcelImportType { eitStructureAndData, eitData };

namespace trafoexcel {

struct TcTable;

struct TcDomain {
    explicit TcDomain(std::string aName);
    std::string Name, Identifier;
    TLogicalDatatype Datatype = ldInteger;
    std::string CreateStr;
};

struct TcColumn {
    explicit TcColumn(std::string aName);
    std::string Name, Identifier;
    TcDomain* Domain = nullptr;
    bool Required = true;
    std::string RefTableName;
    TcTable* RefTable = nullptr;
};

struct TcTable {
    explicit TcTable(std::string aName);
    TcColumn& CreateColumn(const std::string& aName);

    std::string Name, Identifier;
    int32_t MaxRow = -1; // the last data row, counted from 0
    std::vector<std::unique_ptr<TcColumn>> Columns;
    std::vector<TcColumn*> UCs; // not owned
    bool IsLookup = false;
    TStringList LookupData; // sorted, case ignored, each value once
    bool Generator = false;
    const TcWorkbookSheet* Sheet = nullptr;
};

//! The name made an identifier: a first character other than a letter or
//! "_" becomes "_", later characters other than letters, digits and "_" are
//! removed, the first 31 kept in upper case.
std::string CleanIdentifier(std::string_view aName);
//! The spreadsheet name of a cell ("C4"), row and column counted from 0.
std::string CellName(int32_t aRow, int32_t aColumn);
//! A cell's text: a string as it stands, a number without needless
//! decimals, a date as yyyy-mm-dd (with hh:nn:ss when it has a time); empty
//! for an empty cell.
std::string CellText(const TcWorkbookSheet& aSheet, int32_t aRow, int32_t aColumn);

//! The unit of work of a spreadsheet run: the script and flags cleared,
//! both transactions committed, aTitle logged and aSteps run one indent
//! deeper; then aBeforeCommit logged (when set), both committed and
//! aAfterCommit logged (when set). A failure logs "*** Fatal: ... ***",
//! rolls both transactions back and passes on.
void RunUnitOfWork(TcBaseTransformation& aTrafo, const std::string& aTitle,
                   const std::function<void()>& aSteps, const char* aBeforeCommit, const char* aAfterCommit);

} // namespace trafoexcel

class TcTrafoExcelImport : public TcBaseTransformation {
public:
    TcTrafoExcelImport(TcTransaction& aTA, TcBaseSession& aSession, TExcelImportType aImportType,
                       bool aIsPreparedFile, const std::vector<std::string>& aFileNames);
    //! Without a session (tests, tools): the meta version and language are given.
    TcTrafoExcelImport(TcTransaction& aTA, int32_t aMetaVersion, TExcelImportType aImportType,
                       bool aIsPreparedFile, const std::vector<std::string>& aFileNames,
                       bool aEnglish = true);

    //! Runs the current phase in one unit of work and moves to the next; a
    //! phase that fails is rolled back and stays current.
    void Execute() override;

    TExcelImportFase Fase() const noexcept { return fFase; }
    TExcelImportType ImportType() const noexcept { return fImportType; }
    const std::vector<std::unique_ptr<trafoexcel::TcTable>>& Tables() const noexcept { return fTables; }
    const std::vector<std::unique_ptr<trafoexcel::TcDomain>>& Domains() const noexcept { return fDomains; }

    // the steps of the phases, public for the phases' callers and tests
    void ReadFile(const std::string& aFileName);
    void DeriveAndCheck();
    void WriteCreateScript();
    void WriteDropForeignKeysScript();
    void InsertData();
    void WriteForeignKeysScript();
    void WriteUpdatePIMScript();

    trafoexcel::TcTable* FindTable(std::string_view aName) const;
    trafoexcel::TcTable& GetTable(const std::string& aName);
    trafoexcel::TcDomain& GetDomain(const std::string& aName, TLogicalDatatype aDatatype,
                                    const std::string& aCreateStr);

private:
    //! An identifier as the statements write it: through `SqlName`, and
    //! quoted when it is a reserved word of the database (Orv$Keyword).
    std::string Name(const std::string& aIdentifier);
    //! Logs "Error: " and the message and raises it as a user error.
    [[noreturn]] void ImportError(const std::string& aMessage);
    //! The same with the place in the workbook after the message.
    [[noreturn]] void CellError(const std::string& aMessage, const trafoexcel::TcTable& aTable, int32_t aRow,
                                int32_t aColumn);
    void CheckInteger(const std::string& aText, const std::string& aMessage,
                      const trafoexcel::TcTable& aTable, int32_t aRow, int32_t aColumn);
    //! A cell of rows 2 to 5 of a prepared sheet: empty when blank or beginning with ".".
    std::string DescriptionCell(const TcWorkbookSheet& aSheet, int32_t aRow, int32_t aColumn) const;
    void ApplyOptions(trafoexcel::TcTable& aTable, trafoexcel::TcColumn& aColumn, TLogicalDatatype aDatatype,
                      const std::string& aOptions, int32_t aColumnIndex);
    //! The value of a date, time or timestamp cell.
    TDateTime DateCell(const trafoexcel::TcTable& aTable, int32_t aRow, int32_t aColumn);

    std::vector<std::unique_ptr<trafoexcel::TcTable>> fTables;
    std::vector<std::unique_ptr<trafoexcel::TcDomain>> fDomains;
    std::vector<std::unique_ptr<TcWorkbook>> fXLSFiles;
    std::vector<std::string> fFileNames;
    TExcelImportFase fFase = TExcelImportFase::eifCreateTables;
    bool fIsVorlanePreparedFile;
    int32_t fDataStartRow;
    TExcelImportType fImportType;
    bool fEnglish;
    TStringList fReservedKeywords; // sorted, read once from Orv$Keyword (a fixed list)
    bool fReservedKeywordsRead = false;
};

// ---- what the modeler's spreadsheet actions call (no windows here) ----------------

//! The number of application classes: with classes, the import action asks
//! for the kind of import and may clear the models first.
int32_t CountApplicationClasses(IcTransaction& aTA);
//! The workbooks of a folder, not descending into subfolders: the files
//! ending in .xls or .xlsx, sorted, each with the folder in front.
std::vector<std::string> ExcelFilesInFolder(const std::string& aFolder);

//! One run of the transformation window in the import action.
struct TExcelImportRun {
    enum class TStep {
        ClearPIMCSMDB,      // the models emptied and their tables dropped, no transformation
        Import,             // the default action with the import: its next phase
        ReverseEngineering, // the new tables into the physical and conceptual models
        ForwardEngineering, // the database brought in line with the model, cache rebuilt
    };
    TStep Step;
    bool CloseOnFinish = true;
    bool SuppressCreateCache = true;
    bool operator==(const TExcelImportRun&) const = default;
};
//! The clearing run before the files are asked for, when one is due:
//! classes exist and the import brings structure and data.
bool ExcelImportClearsFirst(TExcelImportType aImportType, bool aClassesExist) noexcept;
//! The runs after the files were chosen, in order (sketch mode and system
//! only off in each): the phases of the import, reverse engineering and the
//! last phase for structure and data, forward engineering at the end.
std::vector<TExcelImportRun> ExcelImportRuns(TExcelImportType aImportType);

class TcTrafoExcelExport : public TcBaseTransformation {
public:
    TcTrafoExcelExport(TcTransaction& aTA, TcBaseSession& aSession, std::string aFileName);
    TcTrafoExcelExport(TcTransaction& aTA, int32_t aMetaVersion, std::string aFileName);

    //! Writes the workbook; on a failure both transactions are rolled back
    //! and no file is written unless the failure came in writing it.
    void Execute() override;
    const std::string& FileName() const noexcept { return fFileName; }

private:
    void ExportTables(TcWorkbook& aWorkbook);

    std::string fFileName;
};

} // namespace vor
