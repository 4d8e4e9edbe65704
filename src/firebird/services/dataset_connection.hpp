// Dataset connections: a metadataset reaches its data set for SQL,
// parameters, fields and opening only through one of these, and the
// connection decides where rows come from. Connection classes are registered
// by name in one registry; "DEFAULT" (or no name) means the class that the
// database interface names.
//
// The connections see the metadataset they serve through
// `IcConnectionMetadataset`: its transaction wrapper, columns, key, virtual
// column values and the work that only the metadataset can do (analysing the
// query, binding parameters from masters and views).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/class_override.hpp"
#include "core/variant.hpp"
#include "db/dataset/client_data_set.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/params.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "memdb/memdb_types.hpp"

namespace vor {

class TcTransaction;
class TcQuery;

//! The values of virtual columns, kept outside the database per key value
//! and column identifier, with a copy of one key's values taken before an
//! edit so that a cancel can restore them.
class TcVirtualColumnData {
public:
    using TColumns = std::map<std::string, Variant>;

    //! The value of the column for the key; false when there is none. With
    //! aValue null it only answers whether there is one.
    bool GetFieldData(const std::string& aColumn, const std::string& aKeyValue, Variant* aValue) const;
    //! Stores the value (a null one removes it).
    void SetFieldData(const std::string& aColumn, const std::string& aKeyValue, const Variant& aValue);
    void DeleteKeyValue(const std::string& aKeyValue);
    void CopyKeyValueBeforeEdit(const std::string& aKeyValue);
    void ClearKeyValueBeforeEdit() noexcept { fColumnsBeforeEdit.reset(); }
    void RestoreKeyValueAfterCancel(const std::string& aKeyValue);

private:
    std::map<std::string, TColumns> fKeys;
    std::optional<TColumns> fColumnsBeforeEdit;
};

//! A virtual column as its connection defines it in the data set.
struct TcVirtualColumnDef {
    std::string Identifier;
    TLogicalDatatype Datatype = ldVarChar;
    int32_t Length = 0;
    int32_t DecimalLength = 0;
    bool Required = false;
    bool ReadOnly = false;
    //! Set by `AddVirtualColumnDef`: the field's index in the data set.
    int DataSetIndex = -1;
};

//! A column filled from a generator for a new row.
struct TcGeneratorColumn {
    std::string GeneratorName;
    std::string FieldName;
};

//! What a connection asks of the metadataset it serves.
class IcConnectionMetadataset {
public:
    virtual ~IcConnectionMetadataset() = default;
    //! The transaction wrapper; nullptr when the metadataset has none.
    virtual TcTransaction* TransactionWrapper() = 0;
    //! The field name of the key column.
    virtual std::string KeyFieldName() const = 0;
    //! True when the column of that field name is a virtual column.
    virtual bool IsVirtualColumnField(std::string_view aFieldName) const = 0;
    virtual TcVirtualColumnData& VirtualColumnData() = 0;
    //! The main table, key, base statement parts and columns in order.
    virtual TcUpdateStatementSource UpdateStatementSource() const = 0;
    //! Whether the main table exists and may be read by a full scan.
    virtual bool HasMainTable() const = 0;
    virtual bool MainTableAllowsFullTableScan() const = 0;
    //! A column of another table than the main table, or calculated in the
    //! background without generator: rows are re-read after a post.
    virtual bool NeedsForcedRefresh() const = 0;
    //! Fills the metadataset's tables and columns from the query aSQL.
    virtual void PopulateColumnInfo(const std::string& aSQL) = 0;
    //! Gives the parameters their values from masters and views.
    virtual void BindParameters(TParams& aParams) = 0;
    //! Binds the fields of the data set to the columns (labels, formats, …).
    virtual void ApplyFieldProperties(TDataSet& aDataSet) = 0;
};

//! The connection of a metadataset to its data set. The operations are
//! virtual in the order the connections override them.
class TcDatasetConnection {
public:
    TcDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset)
        : fMDS(&aMDS), fDataset(aDataset) {}
    virtual ~TcDatasetConnection() = default;
    TcDatasetConnection(const TcDatasetConnection&) = delete;
    TcDatasetConnection& operator=(const TcDatasetConnection&) = delete;

    virtual void SetSQL(const std::string& aText);
    virtual std::string GetSQL() const { return fInternalSQL; }
    //! Called once the metadataset knows its columns; nothing in the base.
    virtual void InitializeDataset() {}
    //! Called once the key column is known; nothing in the base.
    virtual void CreateFields() {}
    //! True (and remembered) when rows must be re-read after a post.
    virtual bool DeriveRefreshMode();
    virtual void ApplyFieldProperties();
    //! Fills a generator column of a new row; nothing in the base.
    virtual void HandleGeneratorCall(const TcGeneratorColumn& aColumn) { (void)aColumn; }
    virtual void AddVirtualColumnDef(TcVirtualColumnDef& aColumn) = 0;
    virtual void PopulateColumnInfo() = 0;
    virtual TParam* FindParam(std::string_view aName) = 0;
    virtual TParam& ParamByName(std::string_view aName) = 0;
    //! Binds the parameters through the metadataset (not re-entered).
    virtual void Prepare();
    virtual bool Prepared() { return true; }
    virtual void FetchAll() {}
    virtual bool CheckCurrentRowExistence(const std::string& aKeyValue) {
        (void)aKeyValue;
        return true;
    }
    virtual int ParamCount() { return 0; }
    virtual TParams& Params() = 0;
    virtual void Open();

    TDataSet* Dataset() const noexcept { return fDataset; }
    IcConnectionMetadataset& MDS() const noexcept { return *fMDS; }
    bool ForcedRefresh() const noexcept { return fForcedRefresh; }
    bool RequirePrimaryKeyForUpdate() const noexcept { return fRequirePrimaryKeyForUpdate; }

protected:
    IcConnectionMetadataset* fMDS;
    TDataSet* fDataset;
    std::string fInternalSQL;
    bool fSQLChanged = false;
    bool fInPrepare = false;
    bool fForcedRefresh = false;
    bool fRequirePrimaryKeyForUpdate = true;
};

//! A connection whose rows come from an SQL query on the application
//! database: it can tell whether the current row still exists.
class TcSQLDatasetConnection : public TcDatasetConnection {
public:
    using TcDatasetConnection::TcDatasetConnection;
    ~TcSQLDatasetConnection() override;
    void SetSQL(const std::string& aText) override;
    //! True for an empty key; otherwise whether the base query still finds
    //! the row of that key.
    bool CheckCurrentRowExistence(const std::string& aKeyValue) override;

private:
    std::unique_ptr<TcQuery> fqryCheckExistence;
};

//! A connection whose rows live in memory only, filled by scripts and
//! users: its columns are the dataset's virtual columns, it has no SQL and
//! no parameters, and it needs no primary key for updates.
class TcVirtualDatasetConnection : public TcDatasetConnection {
public:
    //! The data set is a client data set of its own; aDataset is not used.
    TcVirtualDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset);
    ~TcVirtualDatasetConnection() override;

    std::string GetSQL() const override { return {}; }
    void SetSQL(const std::string& aText) override { (void)aText; }
    //! Makes the in-memory table from the fields of the virtual columns.
    void InitializeDataset() override;
    //! Refused: a virtual dataset has no generators.
    void HandleGeneratorCall(const TcGeneratorColumn& aColumn) override;
    //! A data field of the column's type; a name already present is refused
    //! ("A field with the name of the virtual column %s already exists.").
    void AddVirtualColumnDef(TcVirtualColumnDef& aColumn) override;
    void PopulateColumnInfo() override {}
    TParam* FindParam(std::string_view aName) override;
    //! There are no parameters: every name is unknown.
    TParam& ParamByName(std::string_view aName) override;
    void Prepare() override {}
    TParams& Params() override { return fNoParams; }
    void Open() override;

private:
    std::unique_ptr<TClientDataSet> fClientDataSet;
    TParams fNoParams;
};

//! The connection classes by name (without regard to case). Registering a
//! name again keeps the more derived of the two classes.
class TcDatasetConnectionManager {
public:
    using TClass = TcClassOverride<TcDatasetConnection, IcConnectionMetadataset&, TDataSet*>;

    template <class C> void AddClass(const std::string& aName) {
        fClasses[UpperCase(aName)].template ResolveClassOverride<C>();
    }
    //! The connection class of aName; an empty name or "DEFAULT" is
    //! aDefaultName (the database interface's). Raises "Cannot find %s."
    //! for an unknown name.
    const TClass& GetClass(const std::string& aName, const std::string& aDefaultName) const;
    std::unique_ptr<TcDatasetConnection> Create(const std::string& aName, const std::string& aDefaultName,
                                                IcConnectionMetadataset& aMDS, TDataSet* aDataset) const {
        return GetClass(aName, aDefaultName).Create(aMDS, aDataset);
    }

private:
    static std::string UpperCase(const std::string& aName);
    std::map<std::string, TClass> fClasses;
};

//! The process's registry; filled by the start-up functions, then only read.
TcDatasetConnectionManager& GetDatasetConnectionManager();

} // namespace vor
