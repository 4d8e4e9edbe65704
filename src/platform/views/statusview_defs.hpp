// STATUSVIEW views: a form with the settings that place it in the
// status-view overview (as a stage or an action, with its summary
// statement and sort key).
#pragma once

#include "platform/views/form_defs.hpp"

namespace vor {

class TcStatusviewDef : public TcFormDef {
public:
    enum : int { idxSummarySQL = 90, idxUseAsStage, idxUseAsAction, idxSortKey };
    static const TcViewAttributesDef& AttributesDefOf();
    TcStatusviewDef(IViewSession* aCT, IViewCatalog* aCacheDB)
        : TcFormDef(aCT, aCacheDB, AttributesDefOf()) {}

    //! Before version 3, UseAsStage and UseAsAction that were not written become Y.
    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;

    std::string SummarySQL() const { return GetStringAttribute(idxSummarySQL); }
    bool UseAsStage() const { return GetYNAttribute(idxUseAsStage); }
    bool UseAsAction() const { return GetYNAttribute(idxUseAsAction); }
    std::string SortKey() const { return GetStringAttribute(idxSortKey); }
};

} // namespace vor
