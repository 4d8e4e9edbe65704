// The class diagram's own stream sections, after the base diagram stream:
// the class-diagram version (5, or 4 for a database of meta version 20 or
// lower, which has no modules), the classes with their attributes and rules,
// the reference lines, the subtype lines and the rules between classes.
// Integers are int32 little-endian, strings the core's stream strings.
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram/selection.hpp"

namespace vor::cdclass {

namespace {

// The newest layout LoadFromStream accepts and the one SaveToStream writes above meta version 20.
// The readers branch on older values: Derivable is a string above version 2, the class kind is
// stored from version 4 and the module from version 5.
constexpr int32_t kClassDiagramVersion = 5;

//! A count of entries read from the stream, each at least aEntryBytes long:
//! a count the stream cannot hold is refused before anything is built.
int32_t ReadCount(TStream& aStream, int64_t aEntryBytes, const char* aWhat) {
    // The product is taken in 64 bits, so a huge count cannot wrap round and pass. With 12-byte
    // entries and 100 bytes left, 8 passes (96) and 9 is refused (108). Zero passes and gives an
    // empty list.
    const int32_t n = ReadInt32FromStream(aStream);
    if (n < 0 || static_cast<int64_t>(n) * aEntryBytes > aStream.Remaining())
        RaiseUserErrorFmt("Invalid %s count %d in the diagram stream", {aWhat, n});
    return n;
}

//! Derivable: a string from version 3 on, one byte before (non-zero "Y").
std::string ReadDerivable(TStream& aStream, int32_t aVersion) {
    if (aVersion > 2) return ReadStringFromStream(aStream);
    return ReadByteFromStream(aStream) != 0 ? "Y" : "N";
}

// Takes no version because SaveToStream writes only versions 4 and 5, and both read this field
// back as a string.
void WriteDerivable(TStream& aStream, const std::string& aValue) {
    WriteStringToStream(aStream, aValue);
}

// The range is checked on the raw byte before the cast, so CreateRule never sees a value above
// ctDisplay. A null result means an unknown type, and both callers raise on it. A null aClass is
// passed for a rule between classes.
TcdRule* NewRuleOfType(TcdClassDiagram* aDiagram, uint8_t aType, TcdBaseClass* aClass) {
    return aType <= ctDisplay ? CreateRule(aDiagram, static_cast<TcdRuleType>(aType), aClass) : nullptr;
}

//! Reads the rest of a rule record into a new rule; a failed read frees it.
TcdRule* LoadRule(TStream& aStream, TcdRule* aRule) {
    try {
        aRule->LoadFromStream(aStream);
    } catch (...) {
        delete aRule;
        throw;
    }
    return aRule;
}

} // namespace

// ---- element records

void TcdSimpleClass::LoadRecord(TStream& aStream, int32_t aVersion) {
    // Must read the fields in the order SaveRecord writes them, since the record carries no tags
    // or lengths. A stream below version 5 has no module, so the class gets module 0.
    SetSyncID(ReadInt32FromStream(aStream));
    fName = ReadStringFromStream(aStream);
    fModule = aVersion >= 5 ? ReadInt32FromStream(aStream) : 0;
    fIntLeft = ReadCoordinateFromStream(aStream);
    fIntTop = ReadCoordinateFromStream(aStream);
}

// aVersion must be the number already written ahead of the classes, as the reader decides by it
// whether to expect the module. In version 4 the module is dropped and comes back as 0.
void TcdSimpleClass::SaveRecord(TStream& aStream, int32_t aVersion) {
    aStream.WriteInt32(fSyncID);
    WriteStringToStream(aStream, fName);
    if (aVersion >= 5) aStream.WriteInt32(fModule);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

// Five strings and up to three integers in a fixed order; one field skipped or swapped shifts
// everything read after it. Only Derivable and Module depend on the version.
void TcdAttribute::LoadRecord(TStream& aStream, int32_t aVersion) {
    SyncID = ReadInt32FromStream(aStream);
    Name = ReadStringFromStream(aStream);
    ORWIndicator = ReadStringFromStream(aStream);
    RefersTo = ReadInt32FromStream(aStream);
    TypeName = ReadStringFromStream(aStream);
    Type_ = ReadStringFromStream(aStream);
    Derivable = ReadDerivable(aStream, aVersion);
    Module = aVersion >= 5 ? ReadInt32FromStream(aStream) : 0;
}

void TcdAttribute::SaveRecord(TStream& aStream, int32_t aVersion) {
    aStream.WriteInt32(SyncID);
    WriteStringToStream(aStream, Name);
    WriteStringToStream(aStream, ORWIndicator);
    aStream.WriteInt32(RefersTo);
    WriteStringToStream(aStream, TypeName);
    WriteStringToStream(aStream, Type_);
    WriteDerivable(aStream, Derivable);
    if (aVersion >= 5) aStream.WriteInt32(Module);
}

// Starts after the type byte that SaveToStream writes first: the caller has used that byte to
// choose which rule to create.
void TcdRule::LoadFromStream(TStream& aStream) {
    SetSyncID(ReadInt32FromStream(aStream));
    fName = ReadStringFromStream(aStream);
    const int32_t n = ReadCount(aStream, 4, "rule attribute");
    // Emptied before the IDs from the stream are resolved, so none from an earlier state stay in
    // the rule.
    fAttributeIDs.clear();
    for (int32_t i = 0; i < n; ++i)
        ResolveAttribute(ReadInt32FromStream(aStream), "TcdConstaint.LoadFromStream");
}

// The type byte leads because the reader must create the rule before it can fill it. Type (1),
// sync ID (4) and attribute count (4) make the 9 bytes that the readers pass to ReadCount as the
// least size of a rule.
void TcdRule::SaveToStream(TStream& aStream) {
    aStream.WriteByte(static_cast<uint8_t>(fType));
    aStream.WriteInt32(fSyncID);
    WriteStringToStream(aStream, fName);
    aStream.WriteInt32(static_cast<int32_t>(fAttributeIDs.size()));
    for (int32_t id : fAttributeIDs)
        aStream.WriteInt32(id);
}

// Attributes come before rules, because the rules name attributes by sync ID and resolve them
// while loading. The position comes last, after both lists.
void TcdComplexClass::LoadRecord(TStream& aStream, int32_t aVersion) {
    SetSyncID(ReadInt32FromStream(aStream));
    fName = ReadStringFromStream(aStream);
    fModule = aVersion >= 5 ? ReadInt32FromStream(aStream) : 0;
    fDerivable = ReadDerivable(aStream, aVersion);
    TcdClassDiagram* d = &ClassDiagram();
    const int32_t attributes = ReadCount(aStream, 16, "attribute");
    for (int32_t i = 0; i < attributes; ++i) {
        auto* a = new TcdAttribute(d, this);
        // Added to the class before its fields are read, so a failed read leaves the attribute in
        // the class's list and not as a loose pointer.
        fAttributes.Add(a);
        a->LoadRecord(aStream, aVersion);
    }
    const int32_t rules = ReadCount(aStream, 9, "rule");
    for (int32_t i = 0; i < rules; ++i)
        fIntraRules.Add(d->Rule_CreateAndLoadFromStream(aStream, this));
    fIntLeft = ReadCoordinateFromStream(aStream);
    fIntTop = ReadCoordinateFromStream(aStream);
}

void TcdComplexClass::SaveRecord(TStream& aStream, int32_t aVersion) {
    aStream.WriteInt32(fSyncID);
    WriteStringToStream(aStream, fName);
    if (aVersion >= 5) aStream.WriteInt32(fModule);
    WriteDerivable(aStream, fDerivable);
    aStream.WriteInt32(static_cast<int32_t>(fAttributes.Count()));
    for (TcdAttribute* a : fAttributes.Items())
        a->SaveRecord(aStream, aVersion);
    aStream.WriteInt32(static_cast<int32_t>(fIntraRules.Count()));
    for (TcdRule* r : fIntraRules.Items())
        r->SaveToStream(aStream);
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

// Reads the ID that SaveToStream of the diagram puts between the two class IDs and the line
// record. It has to be read before the line exists, as the line's constructor takes this data.
void TcdReferenceLineData::LoadFromStream(TStream& aStream) {
    AttributeSyncID = ReadInt32FromStream(aStream);
}

void TcdReferenceLineData::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(AttributeSyncID);
}

void TcdReferenceLine::LoadFromStream(TStream& aStream) {
    TcdLine::LoadFromStream(aStream);
    // Set after the base record is read; the attribute's ID came in earlier, with the data given
    // to the constructor.
    SetAttributeName();
}

// Used for the rules inside a class. It consumes the type byte, then hands the rest to LoadRule,
// which deletes the rule if reading fails. The caller puts the result into its own list.
TcdRule* TcdClassDiagram::Rule_CreateAndLoadFromStream(TStream& aStream, TcdBaseClass* aClass) {
    TcdRule* rule = NewRuleOfType(this, ReadByteFromStream(aStream), aClass);
    if (!rule) RaiseInternalError("TcdClassDiagram.Rule_CreateAndLoadFromStream", "Unsupported rule type");
    return LoadRule(aStream, rule);
}

// ---- the diagram's sections

void TcdClassDiagram::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    // Meta version 20 gives 4 and 21 gives 5. The member is overwritten too, so the version kept
    // from an earlier load does not survive a save.
    fClassDiagramVersion = MetaVersion() > 20 ? kClassDiagramVersion : 4;
    const int32_t version = fClassDiagramVersion;
    aStream.WriteInt32(version);
    aStream.WriteInt32(static_cast<int32_t>(fClasses.Count()));
    for (TcdBaseClass* c : fClasses.Items()) {
        // The tag comes from IsComplex but the record from the dynamic cast, so the two must agree
        // for each class or the loader will pick the wrong record layout.
        aStream.WriteInt32(c->IsComplex() ? 1 : 0);
        if (auto* complex = dynamic_cast<TcdComplexClass*>(c))
            complex->SaveRecord(aStream, version);
        else
            static_cast<TcdSimpleClass*>(c)->SaveRecord(aStream, version);
    }
    // the lines in the order of their classes, so that a diagram written
    // after a refresh has the bytes of the one it was read from
    auto syncOf = [](TcdConObject* o) { return static_cast<TcdBaseClass*>(o)->SyncID(); };
    // A copy is sorted, so the diagram's own list keeps its order. The stable sort leaves lines
    // with equal keys as they were.
    std::vector<TcdReferenceLine*> references = fReferenceLines;
    std::stable_sort(references.begin(), references.end(), [&](TcdReferenceLine* a, TcdReferenceLine* b) {
        // Compares the from class, then the attribute, then the to class: (3, 7, 9) goes before
        // (3, 8, 2).
        return std::tuple(syncOf(a->FromObject()), a->AttributeSyncID(), syncOf(a->ToObject())) <
               std::tuple(syncOf(b->FromObject()), b->AttributeSyncID(), syncOf(b->ToObject()));
    });
    aStream.WriteInt32(static_cast<int32_t>(references.size()));
    for (TcdReferenceLine* line : references) {
        aStream.WriteInt32(syncOf(line->FromObject()));
        aStream.WriteInt32(syncOf(line->ToObject()));
        aStream.WriteInt32(line->AttributeSyncID());
        line->SaveToStream(aStream);
    }
    std::vector<TcdSubtypeLine*> subtypes = fSubtypeLines;
    std::stable_sort(subtypes.begin(), subtypes.end(), [&](TcdSubtypeLine* a, TcdSubtypeLine* b) {
        // A subtype line has no attribute, so its two classes are the whole key.
        return std::pair(syncOf(a->FromObject()), syncOf(a->ToObject())) <
               std::pair(syncOf(b->FromObject()), syncOf(b->ToObject()));
    });
    aStream.WriteInt32(static_cast<int32_t>(subtypes.size()));
    for (TcdSubtypeLine* line : subtypes) {
        aStream.WriteInt32(syncOf(line->FromObject()));
        aStream.WriteInt32(syncOf(line->ToObject()));
        line->SaveToStream(aStream);
    }
    std::vector<TcdRule*> rules = fInterClassRules;
    std::stable_sort(rules.begin(), rules.end(),
                     [](TcdRule* a, TcdRule* b) { return a->SyncID() < b->SyncID(); });
    aStream.WriteInt32(static_cast<int32_t>(rules.size()));
    for (TcdRule* r : rules)
        r->SaveToStream(aStream);
}

void TcdClassDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    // Every exit has to close this with EndChange, and the routing deferral below with
    // EndDeferRouting; the catch block and the normal end each do so.
    BeginChange();
    // with a host the refresh at the end routes every line once
    const bool defer = fHost != nullptr;
    if (defer) BeginDeferRouting();
    try {
        TcdDiagram::LoadFromStream(aStream, aForcedStyle);
        // a stream of another kind of diagram names a style this diagram cannot draw in
        if (!dynamic_cast<TcdClassStyle*>(&Style())) {
            SetStyle(&BaseStyle());
            BaseStyle().DeriveProperties(*this);
        }
        const int32_t version = ReadInt32FromStream(aStream);
        // Checked before any class is read, because a newer layout could not be followed from here
        // on.
        if (version > kClassDiagramVersion)
            RaiseUserError("Unsupported diagram version. Please update Vorlane.");
        fClassDiagramVersion = version;
        const int32_t classes = ReadCount(aStream, 12, "class");
        for (int32_t i = 0; i < classes; ++i) {
            // Streams below version 4 store no kind, and each of their classes is read as complex.
            const int32_t kind = version >= 4 ? ReadInt32FromStream(aStream) : 1;
            if (kind != 0 && kind != 1) continue;
            // Declared outside the inner try so that the catch can delete a class whose record
            // broke off halfway.
            TcdBaseClass* c = nullptr;
            try {
                if (kind == 0) {
                    auto* simple = new TcdSimpleClass(this);
                    c = simple;
                    simple->LoadRecord(aStream, version);
                } else {
                    auto* complex = new TcdComplexClass(this);
                    c = complex;
                    complex->LoadRecord(aStream, version);
                }
            } catch (...) {
                delete c;
                throw;
            }
            // The loaded position is taken out before the bounds are set to zero; Add then
            // receives it, converted by ieXPos and ieYPos.
            const int32_t left = c->IntLeft(), top = c->IntTop();
            c->SetIntBounds(0, 0, 0, 0);
            Add(c, ieXPos(left), ieYPos(top), false);
        }
        // Lines name their classes by sync ID, so all classes must be in fClasses before the first
        // line is read.
        auto classOf = [&](int32_t aSyncID) {
            TcdBaseClass* c = fClasses.Find(aSyncID);
            if (!c) RaiseUserErrorFmt("The diagram stream names class %d, which it does not hold", {aSyncID});
            return c;
        };
        // a line: its two classes, then what the factory reads before the line record
        auto readLines = [&](int64_t aEntryBytes, const char* aWhat, auto aCreate) {
            const int32_t n = ReadCount(aStream, aEntryBytes, aWhat);
            for (int32_t i = 0; i < n; ++i) {
                // Two separate statements fix the reading order; as arguments of one call the two
                // reads could happen in either order.
                TcdBaseClass* from = classOf(ReadInt32FromStream(aStream));
                TcdBaseClass* to = classOf(ReadInt32FromStream(aStream));
                TcdLine* line = aCreate(from, to);
                try {
                    line->LoadFromStream(aStream);
                } catch (...) {
                    delete line;
                    throw;
                }
                // The line is joined to its classes only after its record was read, so the catch
                // above can delete it while neither class has been given it.
                from->AddLine(line);
                to->AddLine(line);
                line->CorrectZOrder();
            }
        };
        // 12 bytes are the from, to and attribute IDs at 4 each; the line record follows them.
        readLines(12, "reference line", [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            auto data = std::make_unique<TcdReferenceLineData>();
            data->LoadFromStream(aStream);
            return new TcdReferenceLine(this, aFrom, aTo, std::move(data));
        });
        readLines(8, "subtype line", [&](TcdBaseClass* aFrom, TcdBaseClass* aTo) -> TcdLine* {
            return new TcdSubtypeLine(this, aFrom, aTo);
        });
        // Read after the classes, whose attributes these rules name. They belong to no single
        // class, hence the null class.
        const int32_t rules = ReadCount(aStream, 9, "rule");
        for (int32_t i = 0; i < rules; ++i) {
            TcdRule* rule = NewRuleOfType(this, ReadByteFromStream(aStream), nullptr);
            if (!rule) RaiseInternalError("TcdClassDiagram.LoadFromStream", "Unknown rule type");
            LoadRule(aStream, rule);
        }
        // Runs while routing is still deferred, so the lines are not routed again for each change
        // the refresh makes.
        if (fHost) RefreshFromData();
        Selection().Clear();
    } catch (...) {
        if (defer) EndDeferRouting();
        EndChange();
        throw;
    }
    if (defer) EndDeferRouting();
    EndChange();
    // Comes last, so the changes made by loading do not leave the diagram marked as modified.
    SetModified(false);
}

} // namespace vor::cdclass
