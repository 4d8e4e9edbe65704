// The dataset connection of SQL metadatasets on a Firebird database: its data
// set is a `TcIBQuery_Vor` (made on the metadataset's transaction wrapper and
// owned, unless one is handed in); the update, insert, delete and refresh
// statements are built from the metadataset's columns at the first `Open`;
// virtual columns are editable calculated fields whose values the
// metadataset keeps.
#pragma once

#include <memory>
#include <string>

#include "db/data_set_link.hpp"
#include "firebird/services/dataset_connection.hpp"

namespace vor {

class TcIBXDatasetConnection : public TcSQLDatasetConnection {
public:
    //! With aDataset, or without a transaction wrapper on the metadataset,
    //! the connection uses aDataset (not freed); otherwise it makes its own.
    TcIBXDatasetConnection(IcConnectionMetadataset& aMDS, TDataSet* aDataset);
    ~TcIBXDatasetConnection() override;

    void SetSQL(const std::string& aText) override;
    void InitializeDataset() override;
    //! One field per field definition of the prepared statement, leaving out
    //! definitions of unknown or structured type and hidden ones.
    void CreateFields() override;
    bool DeriveRefreshMode() override;
    //! "SELECT GEN_ID(<generator>, 1) FROM RDB$Database" on the metadataset's
    //! transaction wrapper; the value goes to the column's field.
    void HandleGeneratorCall(const TcGeneratorColumn& aColumn) override;
    //! Integer, char, varchar, memo and date columns only ("Datatype not yet
    //! supported."); a name already present is refused ("A field with the
    //! name of the virtual column %s already exists.").
    void AddVirtualColumnDef(TcVirtualColumnDef& aColumn) override;
    void PopulateColumnInfo() override;
    TParam* FindParam(std::string_view aName) override;
    TParam& ParamByName(std::string_view aName) override;
    void Prepare() override;
    bool Prepared() override;
    void FetchAll() override;
    int ParamCount() override;
    TParams& Params() override;
    //! Builds the update statements once, prepares, opens.
    void Open() override;

    TcDataset_IBX& DataSetIBX() const;
    //! The statements built at the first `Open` (own data set only).
    const TcUpdateStatements* UpdateSQL() const noexcept { return fUpdateSQL.get(); }

private:
    TDataSetPtr fOwnDataset;
    std::unique_ptr<TcUpdateStatements> fUpdateSQL;
    bool fMaintainDataset = false;
    bool fUpdateSQLGenerated = false;
};

} // namespace vor
