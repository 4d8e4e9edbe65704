// TcDataset_IBX: a data set over a SELECT on a Firebird transaction, which
// writes posted rows back through update statements:
//
//   ModifySQL  "UPDATE M SET a=:a, b=:b WHERE K=:OLD_K"
//   InsertSQL  "INSERT INTO M (a, b) VALUES (:a, :b)"
//   DeleteSQL  "DELETE FROM M WHERE K=:OLD_K"
//   RefreshSQL re-reads a posted row (":K" is the row's new key)
//
// A parameter ":X" takes the new value of field X, ":OLD_X" its value
// before the edit; other names take the data set's own parameter of that
// name. An update, insert or delete that touches a number of rows other than
// one fails with the client error `ibxeUpdateFailed` (another user changed
// or removed the row). Server errors of a post or delete reach OnPostError
// and OnDeleteError as they are (`EIBError`), so that the caller's
// translation (`HandleDatabaseError`) sees the server's message.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/data_set_link.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/params.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/fb_schema.hpp"

namespace vor {

class TcDatasetStatement;
class IcConnectionMetadataset;

class TcDataset_IBX : public TDataSet, public IcDataSet {
public:
    explicit TcDataset_IBX(TcTransaction_IBX& aTransaction);
    ~TcDataset_IBX() override;

    TcTransaction_IBX& Transaction() const noexcept { return *fTransaction; }

    std::string InsertSQL;
    std::string ModifySQL;
    std::string DeleteSQL;
    std::string RefreshSQL;

    //! Builds the update statements for the rows of aTable in the result:
    //! every result column of that table that is not computed takes part; the
    //! primary key columns make the WHERE clause (without a primary key only
    //! the insert statement is made). Prepares the statement to see its
    //! columns. aSchema may be null (the connection's cache is used).
    void GenerateSQL(const std::string& aTable, TMySchema* aSchema = nullptr);

    // IcDataSet
    std::string SQL() const override { return fSQL; }
    void SetSQL(const std::string& aSQL) override;
    void Prepare() override;
    int32_t ParamCount() override;
    TParams& Params() override;
    TParam& ParamByName(const std::string& aName) override;
    void Execute() override;
    bool Prepared() const noexcept;

    bool CanModify() const override;

protected:
    void InternalOpen() override;
    bool InternalFetch(TRecord& aRecord) override;
    void InternalClose() override;
    void InternalPost(TRecord& aRecord, const TRecord* aOld) override;
    void InternalDelete(const TRecord& aRecord) override;
    //! A blob field that the edit changed and left empty holds one space
    //! while the cancel runs (what the handlers of the cancel see).
    void InternalBeforeCancel() override;

private:
    //! Runs one update statement for a row; answers the statement object
    //! (still holding a result row when it returned one).
    TcDatasetStatement& RunUpdate(std::unique_ptr<TcDatasetStatement>& aStatement, const std::string& aSQL,
                                  const TRecord& aRecord, const TRecord* aOld, bool aCheckOneRow);
    void BindParams(TcDatasetStatement& aStatement, const TRecord& aRecord, const TRecord* aOld);
    //! The field definitions from the columns of the prepared select.
    void DefineFieldDefs();
    void SyncParams();
    //! Binds the parameters to the select statement and runs aRun under the
    //! slow-query timer; a failure is raised with the statement text.
    template <class Run> void RunSelect(Run aRun);
    [[noreturn]] void RaiseWithSQL(const std::exception& aError, const std::string& aSQL) const;

    TcTransaction_IBX* fTransaction;
    std::string fSQL;
    std::unique_ptr<TcDatasetStatement> fSelect;
    std::unique_ptr<TcDatasetStatement> fModify;
    std::unique_ptr<TcDatasetStatement> fInsert;
    std::unique_ptr<TcDatasetStatement> fDelete;
    std::unique_ptr<TcDatasetStatement> fRefresh;
    TParams fParams;
    bool fFirstRow = false;
};

//! The data set of the platform's database: memo fields are the metadata
//! memo fields; while `CreateCalculatedFields` is on, new integer, string,
//! date, float and BCD fields are editable calculated fields (virtual
//! columns).
//! With a metadataset (`MDS`), the values of its virtual columns are kept
//! in the metadataset's virtual-column store under the row's key value.
class TcIBQuery_Vor : public TcDataset_IBX {
public:
    using TcDataset_IBX::TcDataset_IBX;
    bool CreateCalculatedFields = false;
    //! The metadataset served (not owned); nullptr for plain use.
    IcConnectionMetadataset* MDS = nullptr;

protected:
    std::unique_ptr<TField> NewField(TFieldType aType, int32_t aSize) override;
    bool InternalGetFieldData(const TField& aField, Variant& aValue) const override;
    void InternalSetFieldData(TField& aField, const Variant& aValue) override;

private:
    //! The key value of the row being read or written, as text.
    std::string CurrentKeyText() const;
};

//! What the update statements of a metadataset's data set are made from:
//! its main table, key column, base statement parts and columns in order.
struct TcUpdateColumn {
    std::string Identifier;
    std::string FieldName;
    //! Table alias, "." and identifier (the identifier alone without alias).
    std::string QualifiedIdentifier;
    bool OfMainTable = true;
    bool CalculatedInBackground = false;
    bool UseGenerator = false;
    //! 0 for a database column.
    int Kind = 0;
};
struct TcUpdateStatementSource {
    std::string MainTable;
    std::string MainTableAlias;
    std::string KeyIdentifier;
    std::string KeyFieldName;
    bool ReadOnly = false;
    bool KeyIsGenuinePrimaryKey = true;
    std::string OriginalBaseSQL;
    bool OriginalBaseSQLHasWhereClause = false;
    std::string GroupBy, Having, Plan, OrderBy;
    std::vector<TcUpdateColumn> Columns;
};
struct TcUpdateStatements {
    std::string Modify, Insert, Delete, Refresh;
};
//! The modify, insert and delete statements (empty when read-only) and the
//! refresh statement of a metadataset's data set.
TcUpdateStatements BuildUpdateStatements(const TcUpdateStatementSource& aSource);
//! Gives the data set these statements.
void ApplyUpdateStatements(TcDataset_IBX& aDataSet, const TcUpdateStatements& aStatements);

//! Field type of a result column as a data set shows it.
TFieldType DataSetFieldType(const TcFbColumn& aColumn) noexcept;

//! The data-set layer for the transaction helpers (`CreateDS`, `OpenDS`):
//! data sets of Firebird transactions are `TcDataset_IBX`.
class TcFbDataSetLayer : public IcDataSetLayer {
public:
    TDataSetPtr NewDataSet(TcTransaction& aTransaction, const std::string& aStatement) override;
    TDataSetPtr OpenDataSet(TcTransaction& aTransaction, const std::string& aStatement) override;
    IcDataSet& DatasetInterface(TDataSet& aDataSet) override;
    void FreeDataSet(TDataSet* aDataSet) noexcept override;
};

//! Installs `TcFbDataSetLayer` as the process's data-set layer (idempotent;
//! called from each program's start-up function).
void RegisterFirebirdDataSetLayer();

} // namespace vor
