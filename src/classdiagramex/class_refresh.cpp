// The refresh of the second-generation class diagram from the outside
// repository (the records of drv_model_reader).
#include "classdiagramex/class_diagram_ex.hpp"

namespace vor::cdclassex {

void LoadFromData(TcdComplexClass& aClass, const drv::TDRVObjectType& aType) {
    aClass.SetSyncID(aType.SyncID);
    aClass.SetName(aType.Name);
    aClass.Derivable = aType.Derivable;
    aClass.SDCX = aType.SDCX;
    aClass.Concept = aType.Concept;
    aClass.ContentType = aType.ContentType;
    aClass.SetModule(aClass.Diagram().FindModule(aType.ModuleID));
    aClass.Groups.clear();
    for (const drv::TDRVGroup& g : aType.Groups)
        aClass.Groups.push_back(
            {g.SyncID, g.Name, g.SDCX, g.Concept, g.HistoryPattern, g.VerantwoordingCategorie});
    aClass.Attributes.clear();
    for (const drv::TDRVAttribute& a : aType.Attributes)
        aClass.Attributes.push_back({a.SyncID, a.Name, a.SDCX, a.Concept, a.PatternCode, a.ORWIndicator,
                                     a.RefersTo, a.TypeName, a.Type, a.Derivable, a.GroupSyncID});
    aClass.IntraRules.clear();
    for (const drv::TDRVRule& r : aType.Rules)
        aClass.IntraRules.push_back({r.SyncID, r.Name, r.Type, r.RelativeID, r.AttributeIDs});
    aClass.ResetBounds();
}

void RefreshFromRepository(TcdClassDiagramEx& aDiagram, TcVorTransaction& aCT, bool aHistoriePatroon) {
    aDiagram.BeginChange();
    try {
        aDiagram.ClearInterClassRules();
        const std::vector<TcdBaseClass*> classes = aDiagram.Classes();
        for (TcdBaseClass* c : classes) {
            auto* complex = dynamic_cast<TcdComplexClass*>(c);
            if (!complex) continue;
            const drv::TDRVObjectType type =
                drv::ReadObjectType(aCT, aDiagram.DiagramType(), aDiagram.LaagID(), c->SyncID(),
                                    aHistoriePatroon, complex->Collapsed());
            if (type.Found)
                LoadFromData(*complex, type);
            else
                delete complex; // its object type left the layer
        }
    } catch (...) {
        aDiagram.EndChange();
        throw;
    }
    aDiagram.EndChange();
}

} // namespace vor::cdclassex
