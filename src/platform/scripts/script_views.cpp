// The view definitions as scripts see them: the dataset definitions, the
// frame and page definitions, their lists, and the form and wizard
// definitions. A property reads and writes the definition's attribute of the
// same name (an alias reaches its target); list attributes are handed out
// as the definition's own string list. The Y/N attributes are Boolean for
// databases of meta version 33 and higher, else the texts "Y" and "N".
//
// Definitions a script makes (an action from its one-line form, a filter
// field) are the script's own and carry no view session: a permission term
// in them grants nothing.
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"
#include "platform/views/framebar_defs.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

namespace {

//! The language version of the one-line forms scripts hand in.
constexpr int kScriptViewVersion = 5;

//! Definitions go to scripts as their `TcDef` part; this is the class T it belongs to.
template <class T> T& DefSelf(HostCall& c) {
    // Self() is an untyped pointer that was stored as a TcDef*, so it has to become a TcDef* again
    // before the step down to T; a direct cast to T* would be wrong wherever the TcDef part is not
    // at the start of T. The step down is unchecked, so T must match the script class the member
    // is declared on.
    return static_cast<T&>(*static_cast<TcDef*>(c.Self()));
}
// Hands out a definition that its list or parent keeps owning, unlike ReturnOwned. The const_cast
// is needed because lookups give const pointers while script objects are writable. aDef is null
// when a lookup found nothing.
void ReturnDef(HostCall& c, const TcDef* aDef, const std::string& aClass) {
    c.ReturnObj(const_cast<TcDef*>(aDef), aClass);
}

// Looks the name up in the definition's own attribute table on each access, so one accessor serves
// different definition classes. A name that the class lacks raises a developer error instead of
// passing a negative index on.
int AttributeIndex(const TcDef& aDef, const std::string& aName) {
    int index = aDef.AttributesDef().IndexOf(aName);
    if (index < 0) RaiseDeveloperErrorFmt("Attribute %s not defined.", {aName});
    return index;
}

//! "Name: String" and the like, read and written through the attribute aAttribute.
void TextAttribute(pascal::HostClass& aClass, const std::string& aProperty, const std::string& aAttribute,
                   bool aWritable = true) {
    // The property and the attribute are named separately, which is how aliases are made:
    // TableIdentifier reads and writes Table. The functions capture the attribute name by value
    // because they run long after this call has returned. A read-only property gets an empty
    // setter.
    aClass.AddProperty(
        aProperty + ": String", aWritable,
        [aAttribute](HostCall& c) {
            const auto& def = Self<TcDef>(c);
            c.ReturnStr(def.GetStringAttribute(AttributeIndex(def, aAttribute)));
        },
        aWritable ? pascal::HostFn([aAttribute](HostCall& c) {
            auto& def = Self<TcDef>(c);
            def.SetStringAttribute(AttributeIndex(def, aAttribute), c.Str(0));
        })
                  : pascal::HostFn());
}

//! A Y/N attribute as Boolean, or as the text "Y"/"N" (true exactly for "Y").
void YesNoAttribute(pascal::HostClass& aClass, const std::string& aName, bool aAsBoolean) {
    // Only the type that scripts see differs; both forms go through GetYNAttribute and
    // SetYNAttribute on the same attribute.
    if (aAsBoolean) {
        aClass.AddProperty(
            aName + ": Boolean", true,
            [aName](HostCall& c) {
                const auto& def = Self<TcDef>(c);
                c.ReturnBool(def.GetYNAttribute(AttributeIndex(def, aName)));
            },
            [aName](HostCall& c) {
                auto& def = Self<TcDef>(c);
                def.SetYNAttribute(AttributeIndex(def, aName), c.Bool(0));
            });
        return;
    }
    aClass.AddProperty(
        aName + ": String", true,
        [aName](HostCall& c) {
            const auto& def = Self<TcDef>(c);
            c.ReturnStr(def.GetYNAttribute(AttributeIndex(def, aName)) ? "Y" : "N");
        },
        [aName](HostCall& c) {
            auto& def = Self<TcDef>(c);
            // The comparison is exact, so assigning "y" or "Yes" stores False.
            def.SetYNAttribute(AttributeIndex(def, aName), c.Str(0) == "Y");
        });
}

// For attributes that are Boolean to scripts whatever the meta version of the database is.
void BooleanAttribute(pascal::HostClass& aClass, const std::string& aName) {
    YesNoAttribute(aClass, aName, true);
}

void ListAttribute(pascal::HostClass& aClass, const std::string& aProperty, const std::string& aAttribute) {
    // The property has no setter, but the list it returns is the attribute itself: lines that a
    // script adds or removes change the definition at once. The definition keeps owning the list.
    aClass.AddProperty(aProperty + ": TStringList", false, [aAttribute](HostCall& c) {
        auto& def = Self<TcDef>(c);
        c.ReturnObj(&def.GetStringListAttribute(AttributeIndex(def, aAttribute)), "TStringList");
    });
}

template <class T>
const T* FindByIdentifier(const std::vector<std::unique_ptr<T>>& aList, const std::string& aId) {
    // The first match in list order wins, and no match gives null. The result points into the list
    // and is valid only until that item is erased.
    for (const auto& item : aList)
        if (SameText(item->Identifier(), aId)) return item.get();
    return nullptr;
}

//! A read-only list of definitions and, when aFind is given, FindByIdentifier.
template <class T>
pascal::HostClass& DefinitionList(pascal::Registry& r, const char* aName, const char* aElement,
                                  const char* aFind) {
    using TList = std::vector<std::unique_ptr<T>>;
    // Items are converted to their TcDef part before they become untyped pointers, which is the
    // form DefSelf expects. The list itself is bound as the vector, so its methods use
    // Self<TList>.
    auto& list =
        DeclareOwnedList<T>(r, aName, aElement, [](T* aItem) -> void* { return static_cast<TcDef*>(aItem); });
    const std::string element = aElement;
    // The %s in aFind is filled with the element class, so the heading's result type becomes, for
    // example, TcDatasetDef. A null aFind leaves the method out.
    if (aFind)
        list.AddMethod(Format(aFind, {element}), [element](HostCall& c) {
            ReturnDef(c, FindByIdentifier(Self<TList>(c), c.Str(0)), element);
        });
    return list;
}

//! The pointer a definition is bound as: its `TcDef` part.
template <class T> void* AsDef(T* aItem) {
    // Going straight from T* to void* would keep the address of the whole object, which DefSelf
    // would misread if the TcDef part lies elsewhere in it.
    return static_cast<TcDef*>(aItem);
}

//! A text attribute that scripts only read.
void ReadOnlyText(pascal::HostClass& aClass, const std::string& aProperty, const std::string& aAttribute) {
    TextAttribute(aClass, aProperty, aAttribute, false);
}

//! The definitions of a frame bar, each kind under its own list class.
void DeclareFrameBarClasses(pascal::Registry& r, bool aMetaAbove32) {
    // Declares the element classes first, then their lists, then the bar whose properties return
    // those lists, so a class name is known before a heading uses it. aMetaAbove32 decides what
    // the field of a filter is called.
    auto& filter = r.AddClass("TcFilterFieldDef", "TcDef");
    // The transaction argument is resolved but not used further: the new definition gets a null
    // session. It is handed to ReturnOwned as its TcDef part, like the definitions that come from
    // a view.
    filter.AddMethod("CONSTRUCTOR Create(aCT: TcVorTransaction)", [](HostCall& c) {
        (void)Ref<TcVorTransaction>(c, 0);
        ReturnOwned(c, static_cast<TcDef*>(new TcFilterFieldDef(nullptr)), "TcFilterFieldDef");
    });
    // The property and its attribute change name together: FieldName when aMetaAbove32 is set,
    // Identifier otherwise. A script written for one name does not find the other.
    TextAttribute(filter, aMetaAbove32 ? "FieldName" : "Identifier",
                  aMetaAbove32 ? "FieldName" : "Identifier");
    TextAttribute(filter, "InitialValue", "InitialValue");
    TextAttribute(filter, "Name", "Name");
    // Read from the member fValue and not from an attribute, hence DefSelf with the concrete
    // class. Scripts cannot assign it; InitialValue is the writable text.
    filter.AddProperty("Value: String", false,
                       [](HostCall& c) { c.ReturnStr(DefSelf<TcFilterFieldDef>(c).fValue); });

    auto& orderBy = r.AddClass("TcOrderByDef", "TcDef");
    ReadOnlyText(orderBy, "Name", "Name");
    TextAttribute(orderBy, "Clause", "Clause");

    auto& fieldList = r.AddClass("TcFieldListDef", "TcDef");
    // The script names differ from the attributes here: Identifier reads Name, FieldList uses
    // Field and GridFieldList uses Grid.
    ReadOnlyText(fieldList, "Identifier", "Name");
    TextAttribute(fieldList, "FieldList", "Field");
    TextAttribute(fieldList, "GridFieldList", "Grid");

    DeclareOwnedList<TcFilterFieldDef>(r, "TcFilterFieldDefs", "TcFilterFieldDef", AsDef<TcFilterFieldDef>);
    DeclareOwnedList<TcOrderByDef>(r, "TcOrderByDefs", "TcOrderByDef", AsDef<TcOrderByDef>);
    DeclareOwnedList<TcFieldListDef>(r, "TcFieldListDefs", "TcFieldListDef", AsDef<TcFieldListDef>);
    auto& bar = r.AddClass("TcFrameBarDef", "TcDef");
    // This and the two properties below return the address of the bar's own list, so the list
    // lives no longer than the bar.
    bar.AddProperty("FilterFieldDefs: TcFilterFieldDefs", false, [](HostCall& c) {
        c.ReturnObj(&DefSelf<TcFrameBarDef>(c).FilterFieldDefs(), "TcFilterFieldDefs");
    });
    bar.AddProperty("OrderByDefs: TcOrderByDefs", false, [](HostCall& c) {
        c.ReturnObj(&DefSelf<TcFrameBarDef>(c).OrderByDefs(), "TcOrderByDefs");
    });
    bar.AddProperty("FieldListDefs: TcFieldListDefs", false, [](HostCall& c) {
        c.ReturnObj(&DefSelf<TcFrameBarDef>(c).FieldListDefs(), "TcFieldListDefs");
    });
    TextAttribute(bar, "Position", "Position");
    TextAttribute(bar, "Location", "Location");
}

} // namespace

// Registers the classes from the base down, since a class names its ancestor and its properties
// name other classes: TcDef comes first, the frame bar classes before the frames, and the lists
// before the views that return them. aYNAsBoolean picks the form of the Y/N attributes and is also
// passed on to choose the filter field's property name.
void DeclareViewClasses(pascal::Registry& r, bool aYNAsBoolean) {
    auto& def = r.AddClass("TcDef", "TObject");
    def.AddMethod("PROCEDURE Derive(aCacheDB: TcCacheDB)", [](HostCall& c) {
        // The catalog is a local wrapped around the script's cache database and exists only while
        // Derive runs, so the definition must not keep the pointer.
        TcCacheDBViewCatalog catalog(Ref<TcCacheDB>(c, 0), nullptr);
        Self<TcDef>(c).Derive(&catalog);
    });
    DestroyAs<TcDef>(def);

    auto& action = r.AddClass("TcActionDef", "TcDef");
    action.AddMethod("CONSTRUCTOR CreateAction(aParams: String)", [](HostCall& c) {
        // The one-line text is read by the rules of kScriptViewVersion, whatever version the
        // database has. release() gives up the pointer in the same step that passes it to
        // ReturnOwned, so it has one owner.
        std::unique_ptr<TcActionDef> made = TcActionDef::CreateAction(nullptr, c.Str(0), kScriptViewVersion);
        ReturnOwned(c, static_cast<TcDef*>(made.release()), "TcActionDef");
    });

    auto& dataset = r.AddClass("TcDatasetDef", "TcDef");
    for (const char* name : {"Name", "Identifier", "PluralName", "OrderBy"})
        TextAttribute(dataset, name, name);
    TextAttribute(dataset, "TableIdentifier", "Table");
    for (const char* name :
         {"Readonly", "AutoEdit", "AutoInsert", "AutoPost", "AllowInsert", "AllowDelete", "AllowEdit"})
        YesNoAttribute(dataset, name, aYNAsBoolean);
    ListAttribute(dataset, "ReadonlyFields", "ReadonlyFields");
    ListAttribute(dataset, "RequiredFields", "RequiredFields");
    ListAttribute(dataset, "FilterValues", "FilterValue");
    // CachedQueries and Lookups are the same list, so a change through one shows in the other.
    // SearchFilterFields and SearchFields below are paired in the same way.
    ListAttribute(dataset, "CachedQueries", "Lookup");
    ListAttribute(dataset, "Lookups", "Lookup");
    ListAttribute(dataset, "SearchFields", "SearchFields");
    ListAttribute(dataset, "SearchFilterFields", "SearchFields");
    ListAttribute(dataset, "SearchResultFields", "SearchResultFields");
    // The field properties written field.property = value, one section each.
    for (const auto& [property, section] :
         {std::pair{"DefaultValues", "DefaultValue"}, {"DisplayNames", "Name"}}) {
        // The property name and the section name differ: DefaultValues reads the section
        // DefaultValue, DisplayNames the section Name. The copy gives the getter a string of its
        // own.
        const std::string from = section;
        dataset.AddProperty(std::string(property) + ": TStringList", false, [from](HostCall& c) {
            // Unlike the list attributes above, this builds a new list on each read and gives it
            // to the script. Changing it does not change the dataset, and two reads give two
            // separate lists.
            auto values = std::make_unique<TStringList>();
            DefSelf<TcDatasetDef>(c).FieldProperties().ReadSectionValues(from, *values);
            ReturnOwned(c, values.release(), "TStringList");
        });
    }

    DeclareFrameBarClasses(r, aYNAsBoolean);

    auto& frame = r.AddClass("TcBaseFrameDef", "TcDef");
    for (const char* name : {"Description", "GridFields", "SequenceField"})
        TextAttribute(frame, name, name);
    // Read-only for scripts; the lookup and delete routines search by this text.
    TextAttribute(frame, "Identifier", "Identifier", false);
    // FieldList and Fields share one attribute, as do InitialView and InitialLayout below, so the
    // last assignment through either name counts. RecordViewType stands for LayoutStyle.
    TextAttribute(frame, "FieldList", "Fields");
    TextAttribute(frame, "Fields", "Fields");
    TextAttribute(frame, "RecordViewType", "LayoutStyle");
    TextAttribute(frame, "InitialView", "InitialLayout");
    TextAttribute(frame, "InitialLayout", "InitialLayout");
    for (const char* name : {"ShowInsert", "ShowDelete", "ShowEdit", "ShowSearch", "ShowScroll", "Navigator"})
        YesNoAttribute(frame, name, aYNAsBoolean);
    BooleanAttribute(frame, "EnableGridLayout");
    BooleanAttribute(frame, "EnableFormLayout");
    frame.AddProperty("FrameBarDef: TcFrameBarDef", false, [](HostCall& c) {
        ReturnDef(c, DefSelf<TcBaseFrameDef>(c).FrameBarDef(), "TcFrameBarDef");
    });
    frame.AddMethod("PROCEDURE DeleteActionDefByIdentifier(aIdentifier: String);", [](HostCall& c) {
        TcActionDefs& actions = DefSelf<TcBaseFrameDef>(c).ActionDefs();
        // The text is put in upper case before ByIdentifier compares it. An unknown identifier is
        // passed over without an error.
        if (TcActionDef* found = actions.ByIdentifier(UpperCase(c.Str(0)))) {
            // The run has to forget the action before Delete destroys it, while the pointer is
            // still valid. It is passed as its TcDef part, the address under which definitions are
            // bound.
            c.Exec().ForgetObject(static_cast<TcDef*>(found));
            actions.Delete(found);
        }
    });
    TextAttribute(r.AddClass("TcFrameDef", "TcBaseFrameDef"), "Location", "Location");
    // Adds nothing of its own, so a page offers what TcFrameDef and TcBaseFrameDef declare.
    r.AddClass("TcPageDef", "TcFrameDef");

    DefinitionList<TcDatasetDef>(r, "TcDatasetDefs", "TcDatasetDef",
                                 "FUNCTION FindByIdentifier(CONST aIdentifier: String): %s;");
    auto& frames = DefinitionList<TcFrameDef>(r, "TcFrameDefs", "TcFrameDef",
                                              "FUNCTION FindByIdentifier(CONST aIdentifier: String): %s;");
    frames.AddMethod("PROCEDURE DeleteIdentifier(CONST aIdentifier: String);", [](HostCall& c) {
        auto& list = Self<std::vector<std::unique_ptr<TcFrameDef>>>(c);
        const TcFrameDef* found = FindByIdentifier(list, c.Str(0));
        if (!found) return;
        // Must come before the erase, which destroys the frame together with its unique_ptr.
        c.Exec().ForgetObject(static_cast<TcDef*>(const_cast<TcFrameDef*>(found)));
        // Compares addresses and not identifiers, so only the frame that was found goes, even if
        // another has the same identifier.
        std::erase_if(list, [found](const auto& aFrame) { return aFrame.get() == found; });
    });
    // This list has no search method; scripts find a page through the wizard's
    // PageDefByIdentifier.
    DefinitionList<TcPageDef>(r, "TcPageDefs", "TcPageDef", nullptr);

    auto& view = r.AddClass("TcViewDef", "TcDef");
    // ID and InstanceID come from the view object itself, not from named attributes, and cannot be
    // assigned.
    view.AddProperty("ID: Integer", false, [](HostCall& c) { c.Return(DefSelf<TcViewDef>(c).ID()); });
    view.AddProperty("InstanceID: Int64", false,
                     [](HostCall& c) { c.Return(DefSelf<TcViewDef>(c).InstanceID()); });
    TextAttribute(r.AddClass("TcFormViewDef", "TcViewDef"), "Caption", "Caption");

    auto& dbView = r.AddClass("TcDBFormViewDef", "TcFormViewDef");
    dbView.AddProperty("DatasetDefs: TcDatasetDefs", false, [](HostCall& c) {
        // DatasetDefs() gives a const list, while the script class is bound to a writable one,
        // hence the const_cast. The view still owns the list and its items.
        c.ReturnObj(const_cast<std::vector<std::unique_ptr<TcDatasetDef>>*>(
                        &DefSelf<TcDBFormViewDef>(c).DatasetDefs()),
                    "TcDatasetDefs");
    });
    dbView.AddMethod("FUNCTION DatasetDefByIdentifier(aIdentifier: String): TcDatasetDef;", [](HostCall& c) {
        ReturnDef(c, FindByIdentifier(DefSelf<TcDBFormViewDef>(c).DatasetDefs(), c.Str(0)), "TcDatasetDef");
    });

    auto& form = r.AddClass("TcFormDef", "TcDBFormViewDef");
    form.AddMethod("FUNCTION FrameDefByIdentifier(aIdentifier: String): TcFrameDef;", [](HostCall& c) {
        ReturnDef(c, FindByIdentifier(DefSelf<TcFormDef>(c).FrameDefs(), c.Str(0)), "TcFrameDef");
    });
    form.AddProperty("FrameDefs: TcFrameDefs", false, [](HostCall& c) {
        c.ReturnObj(const_cast<std::vector<std::unique_ptr<TcFrameDef>>*>(&DefSelf<TcFormDef>(c).FrameDefs()),
                    "TcFrameDefs");
    });
    form.AddMethod("PROCEDURE DeleteFrameDefByIdentifier(aIdentifier: String);", [](HostCall& c) {
        auto& form = DefSelf<TcFormDef>(c);
        // The form does the deleting itself, so the frame is looked up first just to make the run
        // forget it. Both searches get the same text and must settle on the same frame; otherwise
        // the run would forget one frame and the form would delete another.
        if (const TcFrameDef* found = FindByIdentifier(form.FrameDefs(), c.Str(0)))
            c.Exec().ForgetObject(static_cast<TcDef*>(const_cast<TcFrameDef*>(found)));
        form.DeleteFrameDefByIdentifier(c.Str(0));
    });
    YesNoAttribute(form, "ReadOnly", aYNAsBoolean);

    auto& wizard = r.AddClass("TcWizardDef", "TcDBFormViewDef");
    // Same lookup as for the frames of a form, but over the wizard's pages: the first match is
    // returned and stays the wizard's property.
    wizard.AddMethod("FUNCTION PageDefByIdentifier(aIdentifier: String): TcPageDef;", [](HostCall& c) {
        ReturnDef(c, FindByIdentifier(DefSelf<TcWizardDef>(c).PageDefs(), c.Str(0)), "TcPageDef");
    });
    wizard.AddProperty("PageDefs: TcPageDefs", false, [](HostCall& c) {
        c.ReturnObj(const_cast<std::vector<std::unique_ptr<TcPageDef>>*>(&DefSelf<TcWizardDef>(c).PageDefs()),
                    "TcPageDefs");
    });
}

} // namespace vor
