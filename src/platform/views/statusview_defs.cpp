/*
 * Extends the form definition by the four attributes that place a status view in the overview. The
 * table is built once, as a copy of the form's attributes with the new ones behind them; Derive
 * and Check run the form's own step first.
 */
#include "platform/views/statusview_defs.hpp"

namespace vor {

const TcViewAttributesDef& TcStatusviewDef::AttributesDefOf() {
    static const std::unique_ptr<TcViewAttributesDef> table = [] {
        auto t = std::make_unique<TcViewAttributesDef>(std::vector<TViewTokenKind>{tkOpenStatusview},
                                                       std::vector<TViewTokenKind>{tkClose});
        t->Assign(TcFormDef::AttributesDefOf());
        // Attributes are read by index, so the four additions below must keep the order of the
        // enum that starts at idxSummarySQL.
        t->PadAttributesDef(idxSummarySQL);
        t->Add<TcMultiLine_EnterSeparatedAttributeDef>("SummarySQL", ctAll)
            .SetDescription("The summary statement.");
        t->Add<TcYNAttributeDef>("UseAsStage")
            .SetDefault("N")
            .SetDescription("Show the status view as a stage in the status-view overview.");
        t->Add<TcYNAttributeDef>("UseAsAction")
            .SetDefault("N")
            .SetDescription("Show the status view as an action in the status-view overview.");
        t->Add<TcSimpleAttributeDef>("SortKey").SetDefault("999");
        return t;
    }();
    return *table;
}

void TcStatusviewDef::Derive(IViewCatalog* aCacheDB) {
    TcFormDef::Derive(aCacheDB);
    // HasData keeps a written "N" as it is.
    if (fVersion < 3)
        for (int i : {idxUseAsStage, idxUseAsAction})
            if (!Attributes().HasData(i)) SetStringAttribute(i, "Y");
}

void TcStatusviewDef::Check(IViewParser& aParser) {
    TcFormDef::Check(aParser);
    // One summary statement serves both uses, so either flag alone already demands it.
    if (SummarySQL().empty() && (UseAsStage() || UseAsAction()))
        aParser.AddMessage("Statusview.SummarySQL required.", -1, vpmError);
}

} // namespace vor
