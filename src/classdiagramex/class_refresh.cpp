// The refresh of the second-generation class diagram from the outside
// repository (the records of drv_model_reader).
#include "classdiagramex/class_diagram_ex.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vor::cdclassex {

// Replaces the whole content of the class by the record, keeping nothing of the old groups,
// attributes and rules. It draws no lines; callers link afterwards.
void LoadFromData(TcdComplexClass& aClass, const drv::TDRVObjectType& aType) {
    aClass.SetSyncID(aType.SyncID);
    aClass.SetName(aType.Name);
    aClass.Derivable = aType.Derivable;
    aClass.SDCX = aType.SDCX;
    aClass.Concept = aType.Concept;
    aClass.ContentType = aType.ContentType;
    aClass.SetModule(aClass.Diagram().FindModule(aType.ModuleID));
    TcdClassDiagramEx& diagram = aClass.Diagram();
    // The block gathers the many changes below, so the class is linked once at the end and not
    // after each added row.
    diagram.BeginChange();
    try {
        // Cleared in the reverse of the order in which they are filled: rules name attributes by
        // ID, and attributes name their group through GroupSyncID.
        aClass.ClearRules();
        aClass.ClearAttributes();
        aClass.ClearGroups();
        for (const drv::TDRVGroup& g : aType.Groups)
            aClass.AddGroup(
                {g.SyncID, g.Name, g.SDCX, g.Concept, g.HistoryPattern, g.VerantwoordingCategorie});
        for (const drv::TDRVAttribute& a : aType.Attributes)
            aClass.AddAttribute({a.SyncID, a.Name, a.SDCX, a.Concept, a.PatternCode, a.ORWIndicator,
                                 a.RefersTo, a.TypeName, a.Type, a.Derivable, a.GroupSyncID});
        for (const drv::TDRVRule& r : aType.Rules)
            aClass.AddRule({r.SyncID, r.Name, r.Type, r.RelativeID, r.AttributeIDs},
                           "TcdConstaint.LoadFromData");
        // Must follow the loop above, when all attributes and rules of the record are present.
        aClass.DeriveRules();
        // A class that has neither width nor height yet is skipped.
        if (aClass.IntWidth() > 0 || aClass.IntHeight() > 0) aClass.CorrectZOrder();
    } catch (...) {
        diagram.EndChange();
        throw;
    }
    diagram.EndChange();
    aClass.ResetBounds();
}

// Compares the top left corners in a straight line. With one copy 30 right and 40 down (distance
// 50) and another 60 below, the first wins. The result is null when no candidate lies on the same
// plane, so callers must test it.
TcdBaseClass* NearestClass(TcdBaseClass& aClass, const std::vector<TcdBaseClass*>& aCandidates) {
    TcdPlane* plane = aClass.GetPlane();
    TcdBaseClass* nearest = nullptr;
    double best = std::numeric_limits<int32_t>::max();
    for (TcdBaseClass* c : aCandidates) {
        if (c->GetPlane() != plane) continue;
        const double d = std::hypot(double(c->Left() - aClass.Left()), double(c->Top() - aClass.Top()));
        // Strictly smaller, so of two equally distant copies the earlier one in the list is taken.
        if (d < best) {
            best = d;
            nearest = c;
        }
    }
    return nearest;
}

// Brings the outgoing lines of one class in step with its attributes and supertypes. Lines that
// still fit are kept, missing ones are made, and whatever is left unconfirmed is deleted at the
// end. The class must be loaded first, since its attributes and rules decide the lines.
void LinkClass(TcdComplexClass& aClass, const std::vector<int32_t>& aSupertypes) {
    TcdClassDiagramEx& diagram = aClass.Diagram();
    // A copy of the list: confirming a line strikes it from here and leaves the class's own lines
    // alone.
    std::vector<TcdLine*> unconfirmed = aClass.Lines();
    const auto confirm = [&unconfirmed](TcdLine* aLine) {
        unconfirmed.erase(std::remove(unconfirmed.begin(), unconfirmed.end(), aLine), unconfirmed.end());
    };
    const auto outgoing = [&aClass](TcdLine* aLine, const TcdBaseClass* aTo) {
        // A null target accepts a line to any object, as long as it starts at this class.
        return aLine->FromObject() == &aClass && (aTo == nullptr || aLine->ToObject() == aTo);
    };
    // 1. one line per referencing attribute, to the nearest copy
    for (const TcdAttribute* a : aClass.Attributes()) {
        const TcdAttribute& attribute = *a;
        if (attribute.RefersTo <= 0) continue;
        const std::vector<TcdBaseClass*> copies = diagram.FindSyncIDs(attribute.RefersTo);
        if (copies.empty()) continue;
        // A class that refers to itself is at distance 0 from itself, so the line normally loops
        // back to the same copy.
        TcdBaseClass* master = NearestClass(aClass, copies);
        TcdLine* kept = nullptr;
        for (TcdLine* line : aClass.Lines())
            if (auto* r = dynamic_cast<TcdReferenceLine*>(line);
                r && outgoing(r, master) && r->AttributeSyncID() == attribute.SyncID)
                kept = r;
        if (!kept && master != &aClass)
            for (TcdLine* line : std::vector<TcdLine*>(aClass.Lines()))
                if (auto* r = dynamic_cast<TcdReferenceLine*>(line);
                    r && outgoing(r, nullptr) && r->AttributeSyncID() == attribute.SyncID &&
                    std::count(copies.begin(), copies.end(), r->ToObject())) {
                    // Struck off before the delete, or the last step would delete the same line
                    // again.
                    confirm(r);
                    delete r;
                }
        if (kept) {
            confirm(kept);
        } else if (master) {
            auto* line = new TcdReferenceLine(&diagram, &aClass, master,
                                              std::make_unique<TcdReferenceLineData>(attribute.SyncID));
            line->LoadFromData();
            if (dynamic_cast<TcdComplexClass*>(master))
                line->SetCardinality(master, attribute.GetORWIndicatorAsCardinality(), 1);
            // The first number at this end is 1 if a totality rule covers just this attribute,
            // otherwise 0.
            line->SetCardinality(&aClass, attribute.HasSingleAttributeTotalityRule() ? 1 : 0, -2);
            line->SetAttributeName();
            aClass.AddLine(line);
            // A line from a class to itself is entered once, not twice.
            if (master != &aClass) master->AddLine(line);
            line->CorrectZOrder();
        }
    }
    // 3. one subtype line to the nearest copy of each supertype
    for (int32_t supertypeID : aSupertypes) {
        TcdBaseClass* super = NearestClass(aClass, diagram.FindSyncIDs(supertypeID));
        // A supertype without a copy on this plane gets no line, and an old line to it stays
        // unconfirmed.
        if (!super) continue;
        TcdLine* kept = nullptr;
        for (TcdLine* line : aClass.Lines())
            if (dynamic_cast<TcdSubtypeLine*>(line) && outgoing(line, super)) kept = line;
        if (kept) {
            confirm(kept);
        } else {
            auto* line = new TcdSubtypeLine(&diagram, &aClass, super);
            line->LoadFromData();
            aClass.AddLine(line);
            super->AddLine(line);
            line->CorrectZOrder();
        }
    }
    // 5. the class's outgoing lines that were not confirmed, last first
    for (auto it = unconfirmed.rbegin(); it != unconfirmed.rend(); ++it)
        if ((*it)->FromObject() == &aClass) delete *it;
}

// Links the class and then the classes that point to it. Their lines start at the other side, and
// a class that was just placed may now be their nearest copy, so each must choose again.
void LinkPlacedClass(TcdComplexClass& aClass, TcVorTransaction& aCT) {
    TcdClassDiagramEx& diagram = aClass.Diagram();
    const int32_t laag = diagram.LaagID();
    const auto linkWithSupertypes = [&](TcdComplexClass& aOther) {
        LinkClass(aOther, drv::ReadRelatedObjectTypes(aCT, drv::TRefreshStatement::Supertypes, laag,
                                                      aOther.SyncID()));
    };
    diagram.BeginChange();
    try {
        linkWithSupertypes(aClass);
        for (drv::TRefreshStatement related :
             {drv::TRefreshStatement::ReferencingClasses, drv::TRefreshStatement::Subtypes})
            for (int32_t syncID : drv::ReadRelatedObjectTypes(aCT, related, laag, aClass.SyncID()))
                for (TcdBaseClass* other : diagram.FindSyncIDs(syncID))
                    if (auto* complex = dynamic_cast<TcdComplexClass*>(other); complex && complex != &aClass)
                        linkWithSupertypes(*complex);
    } catch (...) {
        diagram.EndChange();
        throw;
    }
    diagram.EndChange();
}

// Reads each complex class again, in one change block. A failure ends the refresh, and the classes
// already handled keep their new content.
void RefreshFromRepository(TcdClassDiagramEx& aDiagram, TcVorTransaction& aCT, bool aHistoriePatroon) {
    aDiagram.BeginChange();
    try {
        aDiagram.ClearInterClassRules();
        // A copy, because classes may be deleted during the loop.
        const std::vector<TcdBaseClass*> classes = aDiagram.Classes();
        for (TcdBaseClass* c : classes) {
            auto* complex = dynamic_cast<TcdComplexClass*>(c);
            if (!complex) continue;
            const drv::TDRVObjectType type =
                drv::ReadObjectType(aCT, aDiagram.DiagramType(), aDiagram.LaagID(), c->SyncID(),
                                    aHistoriePatroon, complex->Collapsed());
            // Here a vanished object type removes the class from the diagram, where the member
            // LoadFromData raises an error.
            if (!type.Found) {
                delete complex; // its object type left the layer
                continue;
            }
            LoadFromData(*complex, type);
            // Supertypes alone are enough here: every remaining complex class gets its turn, so
            // the incoming lines are covered by the classes they start from.
            LinkClass(*complex, drv::ReadRelatedObjectTypes(aCT, drv::TRefreshStatement::Supertypes,
                                                            aDiagram.LaagID(), c->SyncID()));
        }
    } catch (...) {
        aDiagram.EndChange();
        throw;
    }
    aDiagram.EndChange();
}

} // namespace vor::cdclassex
