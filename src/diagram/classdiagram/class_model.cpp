// The model side of the class diagram: the element lists, reading classes,
// attributes and rules from the model tables, linking classes by reference
// and subtype lines, and the refresh that brings a diagram in line with the model.
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram/selection.hpp"

namespace vor::cdclass {

// The first character decides the type, so "I" and "Index" both give ctIdentification. An empty
// string is switched on as '\0' and ends in the default branch, which raises an internal error
// like any unknown letter.
TcdRuleType StrToConstaintType(const std::string& aType) {
    switch (aType.empty() ? '\0' : aType[0]) {
    case 'I':
        return ctIdentification;
    case 'U':
        return ctUnicity;
    case 'S':
        return ctSortIndex;
    case 'T':
        return ctTotality;
    case 'D':
        return ctDisplay;
    case 'V':
        return ctValue;
    case 'C':
        return ctCustom;
    default:
        RaiseInternalError("StrToConstaintType", "Unknown rule type");
    }
}

namespace {

// Removes the first entry that is this pointer and does nothing when it is absent, so destructors
// can call it without checking first. The item itself is not deleted, because these lists hold
// plain pointers.
template <class T> void Unlist(std::vector<T*>& aList, const T* aItem) {
    const auto it = std::find(aList.begin(), aList.end(), aItem);
    if (it != aList.end()) aList.erase(it);
}

// Works like Unlist but reports whether the item was there. The linking methods use the answer to
// tell a line that existed before the run from one made during it.
template <class T> bool TakeOut(std::vector<T*>& aList, const T* aItem) {
    const auto it = std::find(aList.begin(), aList.end(), aItem);
    if (it == aList.end()) return false;
    aList.erase(it);
    return true;
}

// Reads a column of the current row, so the caller must have checked Eof first.
int32_t IntOf(const TcQuery& aQuery, const char* aField) {
    return aQuery.FieldByName(aField).AsInteger();
}

std::string StrOf(const TcQuery& aQuery, const char* aField) {
    return aQuery.FieldByName(aField).AsString();
}

} // namespace

// ---- lists

void TcdClassList::Add(TcdBaseClass* aClass) {
    // Inserting at the upper bound keeps the list in ascending SyncID order, which the binary
    // search in Find and the row-by-row walk in RefreshFromData both depend on. With 3 and 8
    // present, 5 goes between them.
    const auto it = std::upper_bound(fItems.begin(), fItems.end(), aClass->SyncID(),
                                     [](int32_t id, const TcdBaseClass* c) { return id < c->SyncID(); });
    fItems.insert(it, aClass);
}

// Compares pointers rather than numbers, so it does not depend on the sort order. Ownership stays
// with the caller.
void TcdClassList::Remove(TcdBaseClass* aClass) {
    Unlist(fItems, aClass);
}

// lower_bound yields the first class whose number is not below aSyncID, which may be a larger one:
// looking for 5 among 3 and 8 lands on 8. The equality test turns that into null.
TcdBaseClass* TcdClassList::Find(int32_t aSyncID) const {
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), aSyncID,
                                     [](const TcdBaseClass* c, int32_t id) { return c->SyncID() < id; });
    return it != fItems.end() && (*it)->SyncID() == aSyncID ? *it : nullptr;
}

void TcdAttributeList::Remove(TcdAttribute* aAttribute) {
    Unlist(fItems, aAttribute);
}

// Attributes with a negative RelativeNr are passed over here and in Last. Null means that no
// attribute has a number of zero or more, which includes the empty list.
TcdAttribute* TcdAttributeList::First() const {
    for (TcdAttribute* a : fItems)
        if (a->RelativeNr() >= 0) return a;
    return nullptr;
}

TcdAttribute* TcdAttributeList::Last() const {
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->RelativeNr() >= 0) return *it;
    return nullptr;
}

// A negative number is refused at once, so an attribute that carries a negative RelativeNr cannot
// be found this way.
TcdAttribute* TcdAttributeList::GetAttributeByRelativenr(int32_t aNr) const {
    if (aNr < 0) return nullptr;
    for (TcdAttribute* a : fItems)
        if (a->RelativeNr() == aNr) return a;
    return nullptr;
}

// This is the lookup that survives a reload: LoadFromData replaces the attribute objects, while
// lines and rules keep the SyncID and find the new object through it.
TcdAttribute* TcdAttributeList::GetAttributeBySyncID(int32_t aSyncID) const {
    for (TcdAttribute* a : fItems)
        if (a->SyncID == aSyncID) return a;
    return nullptr;
}

// The position comes from SyncID, so a rule must have loaded its number before it is added.
// LoadFromData of the complex class adds rules after Rule_CreateAndLoadFromData has returned for
// that reason.
void TcdRuleList::Add(TcdRule* aRule) {
    const auto it = std::upper_bound(fItems.begin(), fItems.end(), aRule->SyncID(),
                                     [](int32_t id, const TcdRule* r) { return id < r->SyncID(); });
    fItems.insert(it, aRule);
}

void TcdRuleList::Remove(TcdRule* aRule) {
    Unlist(fItems, aRule);
}

TcdRule* TcdRuleList::Find(int32_t aSyncID) const {
    for (TcdRule* r : fItems)
        if (r->SyncID() == aSyncID) return r;
    return nullptr;
}

// Numbers the rules per type, starting at 1 and following list order. Identification 5, unicity 7
// and identification 9 get the numbers 1, 1 and 2, leaving an identity count of 2 and a unicity
// count of 1. Display rules get no number, and value or custom rules raise an error.
void TcdRuleList::Derive() {
    int32_t identification = 0, unicity = 0, sort = 0, totality = 0;
    for (TcdRule* r : fItems) {
        switch (r->Type_()) {
        case ctIdentification:
            r->SetRelativeID(++identification);
            break;
        case ctUnicity:
            r->SetRelativeID(++unicity);
            break;
        case ctSortIndex:
            r->SetRelativeID(++sort);
            break;
        case ctTotality:
            r->SetRelativeID(++totality);
            break;
        case ctDisplay:
            break;
        default:
            RaiseInternalError("TcdRuleList.Derive", "Unknown rule type");
        }
    }
    // The counts are stored after the loop, so a rule type that raises leaves the earlier counts
    // in place.
    fIdentityCount = identification;
    fUnicityCount = unicity;
}

// ---- classes

TcdBaseClass::TcdBaseClass(TcdClassDiagram* aDiagram, TcdObjectOrigin aOrigin)
    : TcdDragObject(aDiagram, aOrigin) {}

// A SyncID of -1 means the class was never entered in the diagram's list, or was taken out again,
// so there is nothing to remove.
TcdBaseClass::~TcdBaseClass() {
    if (fSyncID != -1) ClassDiagram().Classes().Remove(this);
}

TcdClassDiagram& TcdBaseClass::ClassDiagram() const {
    return static_cast<TcdClassDiagram&>(*fDiagram);
}

// The class list is sorted by SyncID, so the class is taken out under its old number and inserted
// again under the new one. Changing fSyncID while the class is listed would break the order that
// Find searches by. Setting -1 just takes the class out.
void TcdBaseClass::SetSyncID(int32_t aSyncID) {
    if (aSyncID == fSyncID) return;
    TcdClassList& classes = ClassDiagram().Classes();
    if (fSyncID != -1) classes.Remove(this);
    fSyncID = aSyncID;
    if (fSyncID != -1) classes.Add(this);
}

// Finds the line by both ends and by the attribute behind it. The attribute is needed because two
// attributes of one class may refer to the same master, and each has a line of its own. The test
// on FromObject keeps incoming lines out, as fLines holds both directions.
TcdLine* TcdBaseClass::ConnectedToMaster(TcdBaseClass* aMaster, int32_t aAttributeSyncID) const {
    for (TcdLine* line : fLines)
        if (auto* r = dynamic_cast<TcdReferenceLine*>(line); r && r->ToObject() == aMaster &&
                                                             r->FromObject() == this &&
                                                             r->AttributeSyncID() == aAttributeSyncID)
            return r;
    return nullptr;
}

// The mirror image of ConnectedToMaster, asked from the class that is referred to: the line must
// start at the detail and end here.
TcdLine* TcdBaseClass::ConnectedToDetail(TcdBaseClass* aDetail, int32_t aAttributeSyncID) const {
    for (TcdLine* line : fLines)
        if (auto* r = dynamic_cast<TcdReferenceLine*>(line); r && r->FromObject() == aDetail &&
                                                             r->ToObject() == this &&
                                                             r->AttributeSyncID() == aAttributeSyncID)
            return r;
    return nullptr;
}

// A subtype relation carries no attribute, so its two ends are enough to identify the line.
TcdLine* TcdBaseClass::ConnectedToSupertype(TcdBaseClass* aSupertype) const {
    for (TcdLine* line : fLines)
        if (auto* s = dynamic_cast<TcdSubtypeLine*>(line);
            s && s->ToObject() == aSupertype && s->FromObject() == this)
            return s;
    return nullptr;
}

TcdLine* TcdBaseClass::ConnectedToSubtype(TcdBaseClass* aSubtype) const {
    for (TcdLine* line : fLines)
        if (auto* s = dynamic_cast<TcdSubtypeLine*>(line);
            s && s->FromObject() == aSubtype && s->ToObject() == this)
            return s;
    return nullptr;
}

// Handles the references that point at this class. It is needed when a single class is loaded or
// added, because the classes referring to it are then not linked themselves. Lines that get
// matched are taken out of aLines, so what remains there had no counterpart in the model.
void TcdBaseClass::LinkDetails(std::vector<TcdLine*>& aLines) {
    TcdClassDiagram& diagram = ClassDiagram();
    auto q = diagram.OpenRefreshQuery_ReferencingClasses(fSyncID);
    for (; !q->Eof(); q->Next()) {
        auto* detail =
            dynamic_cast<TcdComplexClass*>(diagram.Classes().Find(IntOf(*q, "ReferencingClassSyncID")));
        // The query covers the whole model. Classes that are not on the diagram, or are shown as
        // simple classes without attributes, have no line to draw from.
        if (!detail) continue;
        const std::vector<TcdAttribute*> attributes = detail->Attributes().Items();
        for (TcdAttribute* a : attributes) {
            // One referencing class may have several attributes, and just those that refer to this
            // class get a line.
            if (a->RefersTo != fSyncID) continue;
            TcdLine* line = ConnectedToDetail(detail, a->SyncID);
            // There are three cases. With no line a new one is made, and a line from before this
            // run is replaced. A line that is no longer in aLines was already dealt with in this
            // run and stays as it is.
            if (!line)
                detail->ConnectToMaster(this, a);
            else if (TakeOut(aLines, line))
                detail->ReconnectToMaster(line, this, a);
        }
    }
}

// In a batch, a class removes the unmatched lines that start at itself. Incoming lines were not
// compared in its Link, so they are left to the class at their other end. The search in fLines
// compares pointers and comes before FromObject, so an entry that has left fLines is not
// dereferenced.
void TcdBaseClass::FreeUnlinked(std::vector<TcdLine*>& aLines, bool aWithinBatch) {
    if (!aWithinBatch) return;
    for (TcdLine* line : aLines)
        if (std::find(fLines.begin(), fLines.end(), line) != fLines.end() && line->FromObject() == this)
            delete line;
}

TcdSimpleClass::TcdSimpleClass(TcdClassDiagram* aDiagram) : TcdBaseClass(aDiagram, ooCentered) {
    fdTitle = new TcdSimpleClassTitle(aDiagram, this);
}

TcdSimpleClass::~TcdSimpleClass() {
    // Set before the parts are freed, so that code reached from their destructors can see that the
    // owner is going away.
    fDestroying = true;
    delete fdTitle;
}

// Loads one class outside a refresh. A number that yields no row raises a user error before the
// object is changed.
void TcdSimpleClass::LoadFromData(int32_t aSyncID) {
    auto q = ClassDiagram().OpenRefreshQuery_Classes(aSyncID);
    if (q->Eof()) RaiseUserErrorFmt("Class %d is not in the model", {aSyncID});
    LoadFromData(false, *q);
}

// Reads the current row without moving the query; advancing it is up to the caller. SetSyncID also
// enters the class in the diagram's sorted list.
void TcdSimpleClass::LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryClass) {
    (void)aWithinBatchOfClasses;
    SetSyncID(IntOf(aQryClass, "SyncID"));
    fName = StrOf(aQryClass, "Name");
    fModule = IntOf(aQryClass, "Module");
    // AddClass loads a class before it places it, so this part is for a class that is reloaded
    // while it stands on the diagram.
    if (fPlaced) {
        InitChildren();
        CorrectZOrder();
    }
}

// The number is not needed, because LoadFromData has already set fSyncID.
void TcdSimpleClass::Link(int32_t aSyncID) {
    (void)aSyncID;
    Link(false);
}

// A simple class has no attributes and so no outgoing references. During a refresh the referring
// classes bring their own lines up to date, which leaves the lookup of details to the case of a
// single class.
void TcdSimpleClass::Link(bool aWithinBatchOfClasses) {
    std::vector<TcdLine*> lines = fLines;
    if (!aWithinBatchOfClasses) LinkDetails(lines);
    FreeUnlinked(lines, aWithinBatchOfClasses);
}

TcdComplexClass::TcdComplexClass(TcdClassDiagram* aDiagram)
    : TcdBaseClass(aDiagram, ooUpperLeft), fAttributes(aDiagram) {
    fdTitle = new TcdComplexClassTitle(aDiagram, this);
    fdConnectorFrame = new TcdComplexClassConnectorFrame(aDiagram, this);
    // The connector frame is added to the diagram as an element of its own, unlike the title. The
    // destructor deletes both.
    aDiagram->Add(fdConnectorFrame);
}

TcdComplexClass::~TcdComplexClass() {
    // The flag tells the destructors of the attributes not to unlist themselves from this class.
    // Rules go before attributes, since a rule's destructor reaches into the attributes it points
    // at.
    fDestroying = true;
    FreeRules();
    FreeAttributes();
    delete fdTitle;
    delete fdConnectorFrame;
}

// "Y" and "I" select an indicator from the style, and any other value gives the plain name. With
// "/" as indicator, a class Total reads "/Total" when the position is hpLeft and "Total/"
// otherwise.
std::string TcdComplexClass::DisplayName() const {
    const TcdClassStyle& s = ClassDiagram().ClassStyle();
    const std::string* indicator = fDerivable == "Y"   ? &s.DerivableIndicator()
                                   : fDerivable == "I" ? &s.InitialDerivableIndicator()
                                                       : nullptr;
    if (!indicator) return fName;
    return s.DerivableIndicatorPosition() == hpLeft ? *indicator + fName : fName + *indicator;
}

// The list is emptied before the objects are deleted, and the loop runs over a copy, because
// ~TcdAttribute removes itself from the class's list while the class is alive.
void TcdComplexClass::FreeAttributes() {
    const std::vector<TcdAttribute*> attributes = fAttributes.Items();
    fAttributes.RemoveAll();
    for (TcdAttribute* a : attributes)
        delete a;
}

// Clears the back pointers of the attributes first, so no attribute keeps a pointer to a deleted
// rule. The rules are then deleted from a copy of the list. The attributes must still exist at
// this point.
void TcdComplexClass::FreeRules() {
    for (TcdAttribute* a : fAttributes.Items())
        a->IntraRules().clear();
    const std::vector<TcdRule*> rules = fIntraRules.Items();
    fIntraRules.RemoveAll();
    for (TcdRule* r : rules)
        delete r;
}

// True when a line ends at this class or when a subtype line starts here. A class that has nothing
// but outgoing reference lines does not show the frame.
bool TcdComplexClass::ShowsConnectorFrame() const {
    return std::any_of(fLines.begin(), fLines.end(), [&](TcdLine* l) {
        return l->ToObject() == this || (dynamic_cast<TcdSubtypeLine*>(l) && l->FromObject() == this);
    });
}

// Opens the four queries for one class and passes them to the overload that RefreshFromData uses
// for all classes, so both routes read the rows in the same way.
void TcdComplexClass::LoadFromData(int32_t aSyncID) {
    TcdClassDiagram& d = ClassDiagram();
    auto classes = d.OpenRefreshQuery_Classes(aSyncID);
    if (classes->Eof()) RaiseUserErrorFmt("Class %d is not in the model", {aSyncID});
    auto attributes = d.OpenRefreshQuery_Attributes(aSyncID);
    auto rules = d.OpenRefreshQuery_Rules(aSyncID);
    auto ruleAttributes = d.OpenRefreshQuery_RuleAttributes(aSyncID);
    LoadFromData(false, *classes, *ruleAttributes, *rules, *attributes);
}

void TcdComplexClass::LoadFromData(bool aWithinBatchOfClasses, TcQuery& aQryClass,
                                   TcQuery& aQryRuleAttributes, TcQuery& aQryRules, TcQuery& aQryAttributes) {
    (void)aWithinBatchOfClasses;
    // The number must be set first, because the loops below compare the ClassSyncID of their rows
    // with fSyncID.
    SetSyncID(IntOf(aQryClass, "SyncID"));
    fName = StrOf(aQryClass, "Name");
    fDerivable = StrOf(aQryClass, "IsDerivable");
    fModule = IntOf(aQryClass, "Module");
    // the rules point at the attributes: they go first
    FreeRules();
    FreeAttributes();
    TcdClassDiagram* d = &ClassDiagram();
    // The query must stand on the first attribute row of this class. The loop stops at the first
    // row of another class and leaves it unread, so in a refresh the next class can continue from
    // there. A class without attributes reads nothing.
    for (; !aQryAttributes.Eof() && IntOf(aQryAttributes, "ClassSyncID") == fSyncID; aQryAttributes.Next()) {
        auto* a = new TcdAttribute(d, this);
        a->SyncID = IntOf(aQryAttributes, "SyncID");
        a->Name = StrOf(aQryAttributes, "Name");
        a->ORWIndicator = StrOf(aQryAttributes, "ORW_Indicator");
        a->Module = IntOf(aQryAttributes, "Module");
        if (aQryAttributes.FieldByName("RefersTo").IsNull()) {
            // -1 stands for an attribute that refers to no class; Link skips it because it is not
            // above zero.
            a->RefersTo = -1;
            a->Derivable = "N";
        } else {
            a->RefersTo = IntOf(aQryAttributes, "RefersTo");
            a->TypeName = StrOf(aQryAttributes, "RefersToName");
            a->Type_ = StrOf(aQryAttributes, "RefersToType");
            a->Derivable = StrOf(aQryAttributes, "IsDerivable");
        }
        fAttributes.Add(a);
    }
    // Rules come after the attributes, because ResolveAttribute looks up each attribute in this
    // class's list and raises an error when it is missing. The rule attribute query moves along
    // with the rules, so both must deliver the rules in the same order.
    for (; !aQryRules.Eof() && IntOf(aQryRules, "ClassSyncID") == fSyncID; aQryRules.Next())
        fIntraRules.Add(d->Rule_CreateAndLoadFromData(aQryRules, aQryRuleAttributes, this));
    if (fPlaced) {
        InitChildren();
        CorrectZOrder();
    }
}

void TcdComplexClass::Link(int32_t aSyncID) {
    auto supertypes = ClassDiagram().OpenRefreshQuery_Supertypes(aSyncID);
    Link(false, *supertypes);
}

// Compares the lines of this class with its model relations. The snapshot in lines starts with all
// present lines, and each matched one is taken out and replaced. In a batch the outgoing relations
// are enough, because each class on the diagram gets its own turn; for a single class the incoming
// ones are looked up too. LoadFromData must have run before, as attributes and rules are read
// here.
void TcdComplexClass::Link(bool aWithinBatchOfClasses, TcQuery& aQrySupertypes) {
    TcdClassDiagram& d = ClassDiagram();
    std::vector<TcdLine*> lines = fLines;
    // masters: the classes the attributes refer to
    const std::vector<TcdAttribute*> attributes = fAttributes.Items();
    for (TcdAttribute* a : attributes) {
        if (a->RefersTo <= 0) continue;
        TcdBaseClass* master = d.Classes().Find(a->RefersTo);
        // The attribute may refer to a class that is not on this diagram, and then there is
        // nothing to connect to.
        if (!master) continue;
        TcdLine* line = ConnectedToMaster(master, a->SyncID);
        // A line that is found but not in the snapshot was made earlier in this run. This matters
        // for a class that refers to itself: the masters loop makes the line, and LinkDetails then
        // finds it again from the other side.
        if (line && TakeOut(lines, line))
            ReconnectToMaster(line, master, a);
        else if (!line)
            ConnectToMaster(master, a);
    }
    if (!aWithinBatchOfClasses) LinkDetails(lines);
    // supertypes
    for (; !aQrySupertypes.Eof() && IntOf(aQrySupertypes, "SubtypeSyncID") == fSyncID;
         aQrySupertypes.Next()) {
        TcdBaseClass* supertype = d.Classes().Find(IntOf(aQrySupertypes, "SupertypeSyncID"));
        if (!supertype) continue;
        TcdLine* line = ConnectedToSupertype(supertype);
        if (line && TakeOut(lines, line))
            ReconnectToSupertype(line, supertype);
        else if (!line)
            ConnectToSupertype(supertype);
    }
    // subtypes
    if (!aWithinBatchOfClasses) {
        // Seen from the supertype, the lines belong to the subtypes. The calls are therefore made
        // on the subtype, which keeps the direction of the line from subtype to supertype.
        auto q = d.OpenRefreshQuery_Subtypes(fSyncID);
        for (; !q->Eof(); q->Next()) {
            auto* subtype = dynamic_cast<TcdComplexClass*>(d.Classes().Find(IntOf(*q, "SubtypeSyncID")));
            if (!subtype) continue;
            TcdLine* line = ConnectedToSubtype(subtype);
            if (line && TakeOut(lines, line))
                subtype->ReconnectToSupertype(line, this);
            else if (!line)
                subtype->ConnectToSupertype(this);
        }
    }
    FreeUnlinked(lines, aWithinBatchOfClasses);
}

// Builds the line, gives it its data and enters it at both ends, so either class can find it in
// its fLines. The line takes over the data object. The cardinality of this end depends on the
// attribute's rules, so these must be loaded before any line is made.
TcdReferenceLine* TcdComplexClass::ConnectToMaster(TcdBaseClass* aMaster, TcdAttribute* aAttribute) {
    auto data = std::make_unique<TcdReferenceLineData>();
    // The data carries the attribute's SyncID, by which ConnectedToMaster and SetAttributeName
    // later recognise the line.
    data->LoadFromData(aAttribute->SyncID);
    auto* line = new TcdReferenceLine(&ClassDiagram(), this, aMaster, std::move(data));
    line->LoadFromData();
    if (aMaster->IsComplex()) {
        line->SetCardinality(aMaster, aAttribute->GetORWIndicatorAsCardinality(), 1);
        line->SetCardinality(this, aAttribute->HasSingleAttributeTotalityRule() ? 1 : 0, -2);
    }
    line->SetAttributeName();
    AddLine(line);
    aMaster->AddLine(line);
    line->CorrectZOrder();
    return line;
}

// Needs no data object or label: the two ends say all there is to say about a subtype relation.
// Like a reference line, it is entered at both classes.
TcdSubtypeLine* TcdComplexClass::ConnectToSupertype(TcdBaseClass* aSupertype) {
    auto* line = new TcdSubtypeLine(&ClassDiagram(), this, aSupertype);
    line->LoadFromData();
    AddLine(line);
    aSupertype->AddLine(line);
    line->CorrectZOrder();
    return line;
}

// A reconnected relation gets a new line that takes over the user's bend points of the old one.
void TcdComplexClass::ReconnectToMaster(TcdLine* aOldLine, TcdBaseClass* aMaster, TcdAttribute* aAttribute) {
    // The new line is made and has copied the bend points before the old one is deleted, since
    // CopyConnectors reads from the old line.
    ConnectToMaster(aMaster, aAttribute)->CopyConnectors(aOldLine);
    delete aOldLine;
}

void TcdComplexClass::ReconnectToSupertype(TcdLine* aOldLine, TcdBaseClass* aSupertype) {
    ConnectToSupertype(aSupertype)->CopyConnectors(aOldLine);
    delete aOldLine;
}

// ---- attributes and rules

TcdAttribute::TcdAttribute(TcdClassDiagram* aDiagram, TcdComplexClass* aComplexClass)
    : TcdConObject(aDiagram, ooAuto), fComplexClass(aComplexClass) {
    SetSelectionGroup(1);
}

// Each rule that points here drops its pointer, which does not touch the list being walked. The
// attribute then leaves its class's list, unless the class is being destroyed itself.
TcdAttribute::~TcdAttribute() {
    fDestroying = true;
    for (TcdRule* r : fIntraRules)
        r->ForgetAttribute(this);
    fIntraRules.clear();
    if (fComplexClass && !fComplexClass->fDestroying) fComplexClass->Attributes().Remove(this);
}

TcdClassDiagram& TcdAttribute::ClassDiagram() const {
    return static_cast<TcdClassDiagram&>(*fDiagram);
}

// Uses the same indicators and position as the class name, with the attribute's own Derivable
// value. Attributes without a reference are loaded with "N" and so show their plain name.
std::string TcdAttribute::GetDisplayName() const {
    const TcdClassStyle& s = ClassDiagram().ClassStyle();
    const std::string* indicator = Derivable == "Y"   ? &s.DerivableIndicator()
                                   : Derivable == "I" ? &s.InitialDerivableIndicator()
                                                      : nullptr;
    if (!indicator) return Name;
    return s.DerivableIndicatorPosition() == hpLeft ? *indicator + Name : Name + *indicator;
}

// The comparison is exact: a lower-case "r", an empty string or a combination of letters ends at
// -1. ConnectToMaster passes the result on for the master's end of the line.
int32_t TcdAttribute::GetORWIndicatorAsCardinality() const {
    if (ORWIndicator == "O") return 0;
    if (ORWIndicator == "W") return -3;
    if (ORWIndicator == "R") return 1;
    return -1;
}

// Counts the attribute numbers of the rule, not its name or description. A totality rule over two
// attributes does not count, because it says nothing about this attribute by itself.
bool TcdAttribute::HasSingleAttributeTotalityRule() const {
    return std::any_of(fIntraRules.begin(), fIntraRules.end(),
                       [](TcdRule* r) { return r->Type_() == ctTotality && r->AttributeIDs().size() == 1; });
}

TcdRule::TcdRule(TcdClassDiagram* aDiagram, TcdRuleType aType, TcdBaseClass* aClass)
    : TcdObject(aDiagram, ooAuto), fClass(aClass), fType(aType), fAttributes(aDiagram) {
    SetClickable(false);
}

// Unlists the rule from its attributes, and a rule without a class also from the diagram's list of
// rules between classes. A rule that belongs to a class is taken from that class's list by
// FreeRules.
TcdRule::~TcdRule() {
    fDestroying = true;
    for (TcdAttribute* a : fAttributes.Items())
        Unlist(a->IntraRules(), this);
    if (!fClass && fSyncID != -1) Unlist(ClassDiagram().InterClassRules(), this);
}

TcdClassDiagram& TcdRule::ClassDiagram() const {
    return static_cast<TcdClassDiagram&>(*fDiagram);
}

// For a rule without a class, the number also decides whether it is in the diagram's list: any
// value but -1 enters it. Setting a number again moves the rule to the end, so that list is not in
// SyncID order.
void TcdRule::SetSyncID(int32_t aSyncID) {
    if (!fClass) {
        auto& rules = ClassDiagram().InterClassRules();
        if (fSyncID != -1) Unlist(rules, this);
        if (aSyncID != -1) rules.push_back(this);
    }
    fSyncID = aSyncID;
}

// Drops the pointer but keeps the number in fAttributeIDs, so the count of attributes in the rule
// stays as the model gave it.
void TcdRule::ForgetAttribute(TcdAttribute* aAttribute) {
    fAttributes.Remove(aAttribute);
}

// Records the number in any case. A rule between classes stops there and keeps no attribute
// pointers. A rule of a class must find the attribute in that class, and the link is then made in
// both directions so that either side can undo it when it is destroyed.
void TcdRule::ResolveAttribute(int32_t aSyncID, const char* aLocation) {
    fAttributeIDs.push_back(aSyncID);
    auto* owner = dynamic_cast<TcdComplexClass*>(fClass);
    if (!fClass) return;
    TcdAttribute* a = owner ? owner->Attributes().GetAttributeBySyncID(aSyncID) : nullptr;
    if (!a) RaiseInternalError(aLocation, "Illegal rule definition");
    a->IntraRules().push_back(this);
    fAttributes.Add(a);
}

// Serves new rules and rules that are reloaded in place, which is why the old attribute links are
// undone first. The number is set before the loop because the loop selects rows by it. A rule
// without attribute rows reads none and leaves the query where it stands.
void TcdRule::LoadFromData(TcQuery& aQryRules, TcQuery& aQryRuleAttributes) {
    SetSyncID(IntOf(aQryRules, "SyncID"));
    fName = StrOf(aQryRules, "Name");
    fType = StrToConstaintType(StrOf(aQryRules, "Type_"));
    for (TcdAttribute* a : fAttributes.Items())
        Unlist(a->IntraRules(), this);
    fAttributes.RemoveAll();
    fAttributeIDs.clear();
    for (; !aQryRuleAttributes.Eof() && IntOf(aQryRuleAttributes, "RuleSyncID") == fSyncID;
         aQryRuleAttributes.Next())
        ResolveAttribute(IntOf(aQryRuleAttributes, "SyncID"), "TcdConstaint.LoadFromData");
}

// ---- lines

TcdReferenceLine::TcdReferenceLine(TcdClassDiagram* aDiagram, TcdConObject* aFromObject,
                                   TcdConObject* aToObject, std::unique_ptr<TcdReferenceLineData> aConData)
    : TcdLine(aDiagram, aDiagram->ClassStyle().ReferenceLineType(),
              aDiagram->ClassStyle().ReferenceLineStyle(),
              aDiagram->ClassStyle().ReferenceLineFromObjectConType(),
              aDiagram->ClassStyle().ReferenceLineToObjectConType(), aFromObject, aToObject,
              std::move(aConData)) {
    // The diagram's list holds a plain pointer, which the destructor takes out again.
    aDiagram->ReferenceLines().push_back(this);
}

TcdReferenceLine::~TcdReferenceLine() {
    Unlist(static_cast<TcdClassDiagram*>(fDiagram)->ReferenceLines(), this);
}

// The number comes from the line's data and not from an attribute pointer, because a reload
// deletes the attribute objects while the line lives on. A line without data gives -1.
int32_t TcdReferenceLine::AttributeSyncID() const {
    const auto* data = static_cast<const TcdReferenceLineData*>(ConData());
    return data ? data->AttributeSyncID : -1;
}

// When the style shows the referencing attributes and draws lines from attribute to class, the
// name can already be read at the attribute, so both labels are blanked.
void TcdReferenceLine::SetAttributeName() {
    const TcdClassStyle& s = static_cast<TcdClassDiagram*>(fDiagram)->ClassStyle();
    if (s.DisplayReferencingAttributes() && s.ReferenceStyle() == rsAttributeToClass) {
        SetCommentStr("");
        SetToCommentStr("");
        return;
    }
    std::string label;
    if (auto* from = dynamic_cast<TcdComplexClass*>(FromObject()))
        if (TcdAttribute* a = from->Attributes().GetAttributeBySyncID(AttributeSyncID())) label = a->Name;
    // A name that merely repeats the target is dropped, ignoring case: an attribute "customer"
    // that refers to class "Customer" gives no label.
    if (auto* to = dynamic_cast<TcdBaseClass*>(ToObject()); to && UpperCase(label) == UpperCase(to->Name()))
        label.clear();
    // Each branch blanks the other position when it sets the label, so the name is not shown twice
    // after the style's position has changed.
    if (s.ReferenceNamePosition() == rnpAttribute) {
        if (FromCommentStr().empty()) {
            SetToCommentStr(label);
            SetCommentStr("");
        }
    } else if (CommentStr().empty()) {
        SetCommentStr(label);
        SetToCommentStr("");
    }
}

TcdSubtypeLine::TcdSubtypeLine(TcdClassDiagram* aDiagram, TcdConObject* aFromObject, TcdConObject* aToObject)
    : TcdLine(aDiagram, aDiagram->ClassStyle().SubtypeLineType(), aDiagram->ClassStyle().SubtypeLineStyle(),
              aDiagram->ClassStyle().SubtypeLineFromObjectConType(),
              aDiagram->ClassStyle().SubtypeLineToObjectConType(), aFromObject, aToObject) {
    aDiagram->SubtypeLines().push_back(this);
}

TcdSubtypeLine::~TcdSubtypeLine() {
    Unlist(static_cast<TcdClassDiagram*>(fDiagram)->SubtypeLines(), this);
}

// ---- the diagram

TcdClassDiagram::TcdClassDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdDiagram(aScrollBox, (RegisterClassStyles(), aStylename)) {
    // Checked once here, because ClassStyle casts without a test of its own.
    if (!dynamic_cast<TcdClassStyle*>(&BaseStyle()))
        RaiseInternalErrorFmt("TcdClassDiagram.Create", "'%s' is no class diagram notation", {aStylename});
}

TcdClassDiagram::~TcdClassDiagram() {
    // the elements are freed while the lists they unlist themselves from still exist
    Clear();
    fClasses.RemoveAll();
}

// The host must be set before LoadModules, which reaches it through MetaVersion and Host and would
// raise an error without it.
void TcdClassDiagram::Init(IcdClassDiagramHost& aHost) {
    TcdDiagram::Init();
    fHost = &aHost;
    LoadModules();
}

IcdClassDiagramHost& TcdClassDiagram::Host() const {
    if (!fHost) RaiseInternalError("TcdClassDiagram.Host", "The class diagram is not bound to a session");
    return *fHost;
}

TcdClassStyle& TcdClassDiagram::ClassStyle() const {
    return static_cast<TcdClassStyle&>(Style());
}

int32_t TcdClassDiagram::MetaVersion() const {
    return Host().MetaVersion();
}

// Up to meta version 20 the list stays empty, in line with the class and attribute queries, which
// select NULL as Module for those versions. GetModuleColor then returns 0 for any module.
void TcdClassDiagram::LoadModules() {
    fModules.clear();
    if (MetaVersion() <= 20) return;
    auto q = Host().CT().ExecQry("SELECT ID FROM Orv$Module ORDER BY Id");
    for (; !q->Eof(); q->Next())
        fModules.push_back(IntOf(*q, "ID"));
}

// The colour follows from the module's position in the sorted list, not from its number. With
// modules 3, 7 and 9, module 7 has position 1 and gets {170, 255, 170}. The fifteenth module
// starts again with the first colour. Zero and unknown modules give 0.
TColor TcdClassDiagram::GetModuleColor(int32_t aModuleID) const {
    static constexpr uint8_t kColours[14][3] = {
        {255, 170, 170}, {170, 255, 170}, {170, 170, 255}, {170, 170, 170}, {255, 255, 170},
        {170, 255, 255}, {255, 170, 255}, {255, 119, 119}, {119, 255, 119}, {119, 119, 255},
        {119, 119, 119}, {255, 255, 119}, {119, 255, 255}, {255, 119, 255}};
    if (aModuleID == 0) return 0;
    const auto it = std::find(fModules.begin(), fModules.end(), aModuleID);
    if (it == fModules.end()) return 0;
    const auto& c = kColours[static_cast<size_t>(it - fModules.begin()) % 14];
    // Red goes into the lowest byte and blue into the third, which is the byte order of a TColor.
    return c[0] | (c[1] << 8) | (c[2] << 16);
}

// ---- queries

namespace {

// Zero means no restriction and gives an empty string, so one query text serves both a single
// class and the whole model. For 12 the result is "AND C.SyncID=12", or with WHERE in front when
// the query has no condition yet.
std::string Restriction(const char* aColumn, int32_t aSyncID, bool aWhere = false) {
    if (aSyncID == 0) return {};
    return std::string(aWhere ? "WHERE " : "AND ") + aColumn + "=" + std::to_string(aSyncID);
}

} // namespace

// Module is selected under the same name in both cases, so the loading code can ask for the column
// whatever the meta version. RefreshFromData relies on the order by SyncID.
std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_Classes(int32_t aClassSyncID) {
    const std::string module = MetaVersion() > 20 ? "C.Module " : "NULL Module ";
    return Host().CT().ExecQry("SELECT C.SyncID, C.Name, C.IsDerivable, " + module + "FROM Orv$Class C " +
                               "WHERE C.Model_ = " + std::to_string(fModel) + " " +
                               Restriction("C.SyncID", aClassSyncID) + " ORDER BY C.SyncID ");
}

// The order by class comes first because the rows are read class by class. SeqNr then sets the
// order in which the attributes enter the class's list.
std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_Attributes(int32_t aClassSyncID) {
    const std::string module = MetaVersion() > 20 ? "A.Module " : "NULL Module ";
    return Host().CT().ExecQry(
        "SELECT    C.SyncID ClassSyncID, A.SyncID, A.Name, A.RefersTo, RC.Name RefersToName,    "
        "A.RefersToType, "
        "A.ORW_Indicator, A.IsDerivable, " +
        module +
        "FROM Orv$Class C JOIN Orv$Attribute A ON (C.ID=A.PartOf) JOIN Orv$Class RC ON (A.RefersTo=RC.ID)" +
        "WHERE C.Model_ = " + std::to_string(fModel) + " " + Restriction("C.SyncID", aClassSyncID) +
        " ORDER BY C.SyncID, A.SeqNr ");
}

std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_ReferencingClasses(int32_t aClassSyncID) {
    return Host().CT().ExecQry(
        "SELECT DISTINCT C.SyncID ReferencingClassSyncID FROM Orv$Class C JOIN Orv$Attribute "
        "A ON (C.ID=A.PartOf) WHERE A.Model_ = " +
        std::to_string(fModel) + " AND A.RefersTo = " + std::to_string(aClassSyncID) + " ");
}

// Ordered by the subtype, since Link reads the rows as those of the class at the lower end.
std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_Supertypes(int32_t aSubtypeClassSyncID) {
    return Host().CT().ExecQry(
        "SELECT  CSub.SyncID SubtypeSyncID, CSup.SyncID SupertypeSyncID FROM    "
        "Orv$SubtypeRelation SR    JOIN Orv$Class CSub ON (SR.SubType_=CSub.ID)    JOIN "
        "Orv$Class CSup ON (SR.Supertype_=CSup.ID) " +
        Restriction("CSub.SyncID", aSubtypeClassSyncID, true) + " ORDER BY CSub.SyncID ");
}

std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_Subtypes(int32_t aSupertypeClassSyncID) {
    return Host().CT().ExecQry(
        "SELECT CSub.SyncID SubtypeSyncID FROM    Orv$SubtypeRelation SR    JOIN Orv$Class "
        "CSub ON (SR.SubType_=CSub.ID)    JOIN Orv$Class CSup ON (SR.Supertype_=CSup.ID) "
        "WHERE CSup.SyncID = " +
        std::to_string(aSupertypeClassSyncID) + " ");
}

// Takes three kinds of argument: -1 selects the rules that belong to no class, 0 those of all
// classes and any other number those of one class. The result for -1 has no ClassSyncID column.
// Value and custom rules are left out, as CreateRule makes no object for them.
std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_Rules(int32_t aClassSyncID) {
    if (aClassSyncID == -1)
        return Host().CT().ExecQry(
            "SELECT I.SyncID, I.Model_, I.Name, I.Description, I.Type_, I.Nrofattributes "
            "FROM    Orv$Rule I WHERE    I.Class_ IS NULL AND    I.Type_ IN ('I', 'U', "
            "'S', 'T', 'D') ORDER BY I.ID ");
    return Host().CT().ExecQry(
        "SELECT C.SyncID ClassSyncID, I.SyncID, I.Model_, I.Name, I.Description, I.Type_, "
        "I.Nrofattributes FROM    Orv$Rule I    JOIN Orv$Class C ON I.Class_=C.ID WHERE    "
        "I.Type_ IN ('I', 'U', 'S', 'T', 'D') " +
        Restriction("C.SyncID", aClassSyncID) + " ORDER BY C.SyncID, I.ID ");
}

// Must select and order the rules just as OpenRefreshQuery_Rules does, because
// TcdRule::LoadFromData reads both queries side by side. A different order would leave rules
// without their attributes.
std::unique_ptr<TcQuery> TcdClassDiagram::OpenRefreshQuery_RuleAttributes(int32_t aClassSyncID) {
    if (aClassSyncID == -1)
        return Host().CT().ExecQry(
            "SELECT I.SyncID RuleSyncID, A.SyncID FROM    Orv$Rule I    JOIN "
            "Orv$RuleAttribute IA ON I.ID=IA.Rule_    JOIN Orv$Attribute A ON "
            "IA.Attribute_=A.ID WHERE    I.Class_ IS NULL AND    I.Type_ IN ('I', 'U', "
            "'S', 'T', 'D') ORDER BY I.ID, IA.ID ");
    return Host().CT().ExecQry(
        "SELECT C.SyncID ClassSyncID, I.SyncID RuleSyncID, A.SyncID FROM    Orv$Rule I    "
        "JOIN Orv$RuleAttribute IA ON I.ID=IA.Rule_    JOIN Orv$Attribute A ON "
        "IA.Attribute_=A.ID    JOIN Orv$Class C ON I.Class_=C.ID WHERE    I.Type_ IN ('I', "
        "'U', 'S', 'T', 'D') " +
        Restriction("C.SyncID", aClassSyncID) + " ORDER BY C.SyncID, I.ID, IA.ID ");
}

// Null means there is no class for this type, which holds for value and custom rules;
// Rule_CreateAndLoadFromData turns that into an error. Identification, unicity and sort index
// share one class and differ by the type passed in.
TcdRule* CreateRule(TcdClassDiagram* aDiagram, TcdRuleType aType, TcdBaseClass* aClass) {
    switch (aType) {
    case ctIdentification:
    case ctUnicity:
    case ctSortIndex:
        return new TcdIndex(aDiagram, aType, aClass);
    case ctTotality:
        return new TcdTotality(aDiagram, aType, aClass);
    case ctDisplay:
        return new TcdDisplayRule(aDiagram, aType, aClass);
    default:
        return nullptr;
    }
}

// The type is read from the row before the object exists, as it decides which class to create. If
// loading fails, the rule is deleted, and its destructor undoes the links made so far. With aClass
// null, the rule also enters the diagram's own list.
TcdRule* TcdClassDiagram::Rule_CreateAndLoadFromData(TcQuery& aQryRules, TcQuery& aQryRuleAttributes,
                                                     TcdBaseClass* aClass) {
    TcdRule* rule = CreateRule(this, StrToConstaintType(StrOf(aQryRules, "Type_")), aClass);
    if (!rule) RaiseInternalError("TcdClassDiagram.Rule_CreateAndLoadFromData", "Unknown rule type");
    try {
        rule->LoadFromData(aQryRules, aQryRuleAttributes);
    } catch (...) {
        delete rule;
        throw;
    }
    return rule;
}

// A class can be on the diagram once, since lines and refresh find it by its SyncID. It is loaded
// before it is placed, so a failure to load leaves no element behind. Linking comes last, when the
// class has its position, and covers both directions because the other classes are not linked
// again.
TcdBaseClass* TcdClassDiagram::AddClass(bool aComplex, int32_t aSyncID, int32_t aX, int32_t aY,
                                        bool aSelect) {
    if (TcdBaseClass* present = fClasses.Find(aSyncID))
        RaiseUserErrorFmt("Class '%s' already added to diagram", {present->Name()});
    TcdBaseClass* c =
        aComplex ? static_cast<TcdBaseClass*>(new TcdComplexClass(this)) : new TcdSimpleClass(this);
    try {
        c->LoadFromData(aSyncID);
    } catch (...) {
        delete c;
        throw;
    }
    Add(c, aX, aY, aSelect);
    c->Link(aSyncID);
    return c;
}

// ---- refresh

void TcdClassDiagram::RefreshFromData() {
    BeginChange();
    // the ForceRedraw at the end routes every line once
    BeginDeferRouting();
    try {
        // rules between classes
        std::vector<TcdRule*> rules = fInterClassRules;
        // The diagram's list is in order of entry, so a copy is sorted. The copy also lets the
        // loop continue while destructors and SetSyncID change the list itself.
        std::sort(rules.begin(), rules.end(),
                  [](TcdRule* a, TcdRule* b) { return a->SyncID() < b->SyncID(); });
        {
            auto qRules = OpenRefreshQuery_Rules(-1);
            auto qRuleAttributes = OpenRefreshQuery_RuleAttributes(-1);
            size_t pos = 0;
            while (pos < rules.size() || !qRules->Eof()) {
                TcdRule* rule = pos < rules.size() ? rules[pos] : nullptr;
                // No rows are left, so the remaining rules are gone from the model.
                if (qRules->Eof()) {
                    delete rule;
                    ++pos;
                    continue;
                }
                const int32_t row = IntOf(*qRules, "SyncID");
                while (!qRuleAttributes->Eof() && IntOf(*qRuleAttributes, "RuleSyncID") < row)
                    qRuleAttributes->Next();
                if (rule && row > rule->SyncID()) {
                    delete rule;
                    ++pos;
                } else if (!rule || row < rule->SyncID()) {
                    // The result need not be kept, because a rule without a class enters itself in
                    // fInterClassRules through SetSyncID.
                    Rule_CreateAndLoadFromData(*qRules, *qRuleAttributes, nullptr);
                    qRules->Next();
                } else {
                    rule->LoadFromData(*qRules, *qRuleAttributes);
                    qRules->Next();
                    ++pos;
                }
            }
        }
        // the classes on the diagram
        const std::vector<TcdBaseClass*> classes = fClasses.Items();
        auto qClasses = OpenRefreshQuery_Classes(0);
        auto qAttributes = OpenRefreshQuery_Attributes(0);
        auto qSupertypes = OpenRefreshQuery_Supertypes(0);
        auto qRules = OpenRefreshQuery_Rules(0);
        auto qRuleAttributes = OpenRefreshQuery_RuleAttributes(0);
        // Skips the rows of classes that are not on the diagram, so that the query stands on the
        // first row of this class or beyond it. LoadFromData and Link expect that position.
        auto below = [](TcQuery& q, const char* aField, int32_t aSyncID) {
            while (!q.Eof() && IntOf(q, aField) < aSyncID)
                q.Next();
        };
        for (TcdBaseClass* c : classes) {
            const int32_t id = c->SyncID();
            while (!qClasses->Eof() && IntOf(*qClasses, "SyncID") < id)
                qClasses->Next();
            // With classes 4 and 9 on the diagram and 2, 4 and 7 in the model, 2 is skipped, 4 is
            // matched, and for 9 the query runs past 7 to its end, so 9 is deleted.
            if (qClasses->Eof() || IntOf(*qClasses, "SyncID") > id) {
                delete c; // gone from the model
                continue;
            }
            if (auto* simple = dynamic_cast<TcdSimpleClass*>(c)) {
                simple->LoadFromData(true, *qClasses);
                simple->Link(true);
            } else {
                auto* complex = static_cast<TcdComplexClass*>(c);
                below(*qAttributes, "ClassSyncID", id);
                below(*qRules, "ClassSyncID", id);
                below(*qRuleAttributes, "ClassSyncID", id);
                below(*qSupertypes, "SubtypeSyncID", id);
                // Loading replaces attributes and rules before Link compares the lines with them.
                // The lines themselves survive the load and are matched by attribute number.
                complex->LoadFromData(true, *qClasses, *qRuleAttributes, *qRules, *qAttributes);
                complex->Link(true, *qSupertypes);
            }
            qClasses->Next();
        }
    } catch (...) {
        // Both Begin calls must be closed on a failure too, innermost first, or the diagram would
        // keep its routing and change handling suspended. The redraw shows what was refreshed up
        // to then, and the error goes on to the caller.
        EndDeferRouting();
        EndChange();
        ForceRedraw();
        throw;
    }
    EndDeferRouting();
    EndChange();
    ForceRedraw();
}

} // namespace vor::cdclass
