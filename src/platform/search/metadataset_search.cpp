// The metadataset's search definition: the one its dataset definition names
// or a temporary one in the session's cache database, which goes with the
// dataset.
// It sits with the search definitions it makes, above the metadatasets.
#include "platform/metadata/metadataset.hpp"
#include "platform/search/filter_definitions.hpp"

namespace vor {

void TcMetadataset::InitFilter(const IcSearchFieldSource* aHandler) {
    if (!fDatasetDef) return;
    ReleaseTempFilter();
    GetFilterOrCreateFilterForMDS(aHandler, *this, nullptr, fFilterIsTempFilter, fFilterID);
}

void TcMetadataset::ReleaseTempFilter() {
    if (fFilterID >= 0 && fFilterIsTempFilter) DestroyFilterDefinition(*fCT, fFilterID);
    fFilterID = -1;
    fFilterIsTempFilter = false;
}

} // namespace vor
