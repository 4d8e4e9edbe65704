// Where the database layer meets the data-set layer. The data-set classes sit
// beside this layer (they stand on its queries); the transaction helpers that
// hand out data sets (`CreateDS`, `OpenDS`) reach them through the one
// process-wide `IcDataSetLayer` that the data-set layer registers at start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vor {

class TDataSet; // data-set layer
class TParam;   // data-set layer
class TParams;  // data-set layer
class TcTransaction;

//! Frees a data set through the data-set layer (the type is not known here).
struct TDataSetDeleter {
    void operator()(TDataSet* aDataSet) const noexcept;
};
//! An owned data set.
using TDataSetPtr = std::unique_ptr<TDataSet, TDataSetDeleter>;

//! The view of a back end's data set that the layer and the scripts use.
class IcDataSet {
public:
    virtual ~IcDataSet() = default;
    virtual std::string SQL() const = 0;
    //! Assigns the statement text.
    virtual void SetSQL(const std::string& aSQL) = 0;
    virtual void Prepare() = 0;
    virtual int32_t ParamCount() = 0;
    virtual TParams& Params() = 0;
    virtual TParam& ParamByName(const std::string& aName) = 0;
    //! Runs a statement that returns no rows.
    virtual void Execute() = 0;
};

//! What the transaction helpers need of the data-set layer.
class IcDataSetLayer {
public:
    virtual ~IcDataSetLayer() = default;
    //! A new, unopened data set of the transaction's back end; its SQL text is
    //! aStatement (left empty when aStatement is empty).
    virtual TDataSetPtr NewDataSet(TcTransaction& aTransaction, const std::string& aStatement) = 0;
    //! `NewDataSet`, then opened; on a failed open the data set is freed and
    //! the error re-raised.
    virtual TDataSetPtr OpenDataSet(TcTransaction& aTransaction, const std::string& aStatement) = 0;
    //! The `IcDataSet` view of a data set made by this layer; an object of
    //! another back end raises.
    virtual IcDataSet& DatasetInterface(TDataSet& aDataSet) = 0;
    //! Frees a data set made by this layer.
    virtual void FreeDataSet(TDataSet* aDataSet) noexcept = 0;
};

//! Installs the data-set layer (not owned; nullptr removes it).
void SetDataSetLayer(IcDataSetLayer* aLayer) noexcept;
//! The installed data-set layer; raises a developer error when none is.
IcDataSetLayer& DataSetLayer();

} // namespace vor
