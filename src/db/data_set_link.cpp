/*
 * Keeps the registered layer in one atomic pointer that accessor and deleter read.
 */
#include "db/data_set_link.hpp"

#include <atomic>

#include "core/exceptions.hpp"

namespace vor {

namespace {
std::atomic<IcDataSetLayer*> gDataSetLayer{nullptr};
}

void SetDataSetLayer(IcDataSetLayer* aLayer) noexcept {
    gDataSetLayer = aLayer;
}

IcDataSetLayer& DataSetLayer() {
    // One load into a local, so the pointer tested is the pointer returned.
    IcDataSetLayer* layer = gDataSetLayer;
    if (!layer) RaiseDeveloperError("No data-set layer is installed.");
    return *layer;
}

void TDataSetDeleter::operator()(TDataSet* aDataSet) const noexcept {
    if (IcDataSetLayer* layer = gDataSetLayer) layer->FreeDataSet(aDataSet);
}

} // namespace vor
