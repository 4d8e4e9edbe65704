// TClientDataSet: a data set whose rows live in a table of memory, filled
// and edited by the program and its scripts (virtual dataset connections,
// scratch lists). The table sits behind `IClientDataSetStorage`, so the same
// data set works over the plain row store here or a memory-database table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "db/dataset/data_set.hpp"

namespace vor {

//! A table of rows identified by a handle that stays valid until the row is
//! deleted. Rows come back in the order they were added.
class IClientDataSetStorage {
public:
    virtual ~IClientDataSetStorage() = default;
    //! Replaces the table by an empty one with these columns.
    virtual void CreateTable(const TFieldDefs& aFieldDefs) = 0;
    virtual bool HasTable() const = 0;
    //! The columns of the table.
    virtual const TFieldDefs& FieldDefs() const = 0;
    //! The handles of all rows, in order.
    virtual std::vector<int64_t> Rows() const = 0;
    virtual void Read(int64_t aRow, std::vector<Variant>& aValues) const = 0;
    //! Adds a row; answers its handle.
    virtual int64_t Append(const std::vector<Variant>& aValues) = 0;
    virtual void Update(int64_t aRow, const std::vector<Variant>& aValues) = 0;
    virtual void Remove(int64_t aRow) = 0;
    virtual void Clear() = 0;
};

//! The plain row store: rows in a map by handle.
class TcRowStorage : public IClientDataSetStorage {
public:
    void CreateTable(const TFieldDefs& aFieldDefs) override;
    bool HasTable() const override { return fHasTable; }
    const TFieldDefs& FieldDefs() const override { return fFieldDefs; }
    std::vector<int64_t> Rows() const override;
    void Read(int64_t aRow, std::vector<Variant>& aValues) const override;
    int64_t Append(const std::vector<Variant>& aValues) override;
    void Update(int64_t aRow, const std::vector<Variant>& aValues) override;
    void Remove(int64_t aRow) override;
    void Clear() override { fRows.clear(); }

private:
    const std::vector<Variant>& Row(int64_t aRow) const;
    TFieldDefs fFieldDefs;
    std::map<int64_t, std::vector<Variant>> fRows;
    int64_t fNextRow = 1;
    bool fHasTable = false;
};

class TClientDataSet : public TDataSet {
public:
    //! Over the plain row store.
    TClientDataSet();
    //! Over the given storage (owned).
    explicit TClientDataSet(std::unique_ptr<IClientDataSetStorage> aStorage);
    ~TClientDataSet() override;

    //! Creates the table from `FieldDefs` (or from the fields when there are
    //! no definitions) and opens the data set.
    void CreateDataSet();
    //! Deletes every row (the data set stays open).
    void EmptyDataSet();
    IClientDataSetStorage& Storage() const noexcept { return *fStorage; }

protected:
    void InternalOpen() override;
    bool InternalFetch(TRecord& aRecord) override;
    void InternalClose() override;
    void InternalPost(TRecord& aRecord, const TRecord* aOld) override;
    void InternalDelete(const TRecord& aRecord) override;

private:
    std::unique_ptr<IClientDataSetStorage> fStorage;
    std::vector<int64_t> fCursorRows;
    size_t fCursor = 0;
};

} // namespace vor
