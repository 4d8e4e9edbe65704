// The base library "IFPS": the standard classes every script knows (string
// lists, streams, data sets and fields), the system's raise routines, and
// the named variables, value lists and integer lists.
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/lists.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/value_string_list.hpp"
#include "core/variables.hpp"
#include "db/data_set_link.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_bindings.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

namespace {

// Upper limit passed to ReadStringFromStream for a string that a script reads.
constexpr int32_t kMaxStreamString = 1024000;

// Declares the classes with bases ahead of the classes that derive from them, and types ahead of
// the members that use them; keep that order when adding one. The lambdas capture nothing from the
// registry and reach the object through Self, which casts without a check, so a class name must
// always go with the C++ type used here.
void DeclareStandardClasses(pascal::Registry& r) {
    r.AddType("TColor = Integer");
    r.AddClass("TPersistent", "TObject");
    r.AddClass("TComponent", "TPersistent");

    // TStrings and TStringList are one class of the system.
    auto& strings = r.AddClass("TStrings", "TPersistent");
    // The handlers cast to TStringList although the script class is TStrings, so an object handed
    // to scripts as TStrings has to be a TStringList.
    strings.AddMethod("FUNCTION Add(S: String): Integer;",
                      [](HostCall& c) { c.Return(Self<TStringList>(c).Add(c.Str(0))); });
    strings.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TStringList>(c).Clear(); });
    // Script integers arrive wider than int and are narrowed here; the list itself deals with an
    // index out of range.
    strings.AddMethod("PROCEDURE Delete(Index: Integer);",
                      [](HostCall& c) { Self<TStringList>(c).Delete(static_cast<int>(c.Int(0))); });
    strings.AddMethod("FUNCTION IndexOf(S: String): Integer;",
                      [](HostCall& c) { c.Return(Self<TStringList>(c).IndexOf(c.Str(0))); });
    strings.AddMethod("PROCEDURE Insert(Index: Integer; S: String);",
                      [](HostCall& c) { Self<TStringList>(c).Insert(static_cast<int>(c.Int(0)), c.Str(1)); });
    strings.AddProperty("Count: Integer", false, [](HostCall& c) { c.Return(Self<TStringList>(c).Count()); });
    // For a plain property the setter finds the new value in argument 0. For an indexed one the
    // index is argument 0 and the new value argument 1, as in Strings and Values below.
    strings.AddProperty(
        "Text: String", true, [](HostCall& c) { c.ReturnStr(Self<TStringList>(c).Text()); },
        [](HostCall& c) { Self<TStringList>(c).SetText(c.Str(0)); });
    strings.AddProperty("CommaText: String", false,
                        [](HostCall& c) { c.ReturnStr(Self<TStringList>(c).CommaText()); });
    // The last argument makes this the default property, so a script can write List[0] for
    // List.Strings[0].
    strings.AddProperty(
        "Strings[Index: Integer]: String", true,
        [](HostCall& c) { c.ReturnStr(Self<TStringList>(c).Get(static_cast<int>(c.Int(0)))); },
        [](HostCall& c) { Self<TStringList>(c).Put(static_cast<int>(c.Int(0)), c.Str(1)); }, true);
    // Indexed by name instead of position and not the default property, so a script has to write
    // Values['name'] in full.
    strings.AddProperty(
        "Values[Name: String]: String", true,
        [](HostCall& c) { c.ReturnStr(Self<TStringList>(c).Values(c.Str(0))); },
        [](HostCall& c) { Self<TStringList>(c).SetValue(c.Str(0), c.Str(1)); });
    strings.AddProperty("Names[Index: Integer]: String", false, [](HostCall& c) {
        c.ReturnStr(Self<TStringList>(c).Names(static_cast<int>(c.Int(0))));
    });
    // Set on TStrings only; TStringList below declares none of its own. The cast back to
    // TStringList matches what Create allocates, since delete needs the real type and not an
    // untyped pointer.
    DestroyAs<TStringList>(strings);
    auto& list = r.AddClass("TStringList", "TStrings");
    // Allocated with new to match the delete in DestroyAs; a different allocation would need its
    // own destroy function.
    list.AddMethod("CONSTRUCTOR Create;", [](HostCall& c) { c.ReturnObj(new TStringList(), "TStringList"); });
    // Declared on TStringList only, so a script holding a variable of type TStrings does not see
    // it under that type.
    list.AddProperty(
        "Sorted: Boolean", true, [](HostCall& c) { c.ReturnBool(Self<TStringList>(c).Sorted()); },
        [](HostCall& c) { Self<TStringList>(c).SetSorted(c.Bool(0)); });

    auto& stream = r.AddClass("TStream", "TObject");
    stream.AddProperty("Size: Int64", false, [](HostCall& c) { c.Return(Self<TStream>(c).Size()); });
    // Passed as 64 bits in both directions, without the narrowing that the list indexes go
    // through.
    stream.AddProperty(
        "Position: Int64", true, [](HostCall& c) { c.Return(Self<TStream>(c).Position()); },
        [](HostCall& c) { Self<TStream>(c).SetPosition(c.Int(0)); });
    // Deletes through TStream, also for a TMemoryStream, so TStream needs a virtual destructor for
    // the derived part to be released.
    DestroyAs<TStream>(stream);
    auto& memory = r.AddClass("TMemoryStream", "TStream");
    // The object is stored as a TMemoryStream pointer but read back as TStream by the inherited
    // members, which relies on the TStream base lying at the start of the object.
    memory.AddMethod("CONSTRUCTOR Create;",
                     [](HostCall& c) { c.ReturnObj(new TMemoryStream(), "TMemoryStream"); });

    // Data sets and fields of the data-set layer.
    r.AddType("TDataSetState = (dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields)");
    // Numbered from 0 as well: daFail 0, daAbort 1, daRetry 2. Error handlers receive and return
    // the action as such a number.
    r.AddType("TDataAction = (daFail, daAbort, daRetry)");
    // No constructor or destroy function is declared for fields: the data set members below give
    // them out as parts of their data set.
    auto& field = r.AddClass("TField", "TComponent");
    field.AddProperty("FieldName: String", false,
                      [](HostCall& c) { c.ReturnStr(Self<TField>(c).FieldName); });
    field.AddProperty("IsNull: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<TField>(c).IsNull()); });
    field.AddProperty(
        "AsString: String", true, [](HostCall& c) { c.ReturnStr(Self<TField>(c).AsString()); },
        [](HostCall& c) { Self<TField>(c).SetAsString(c.Str(0)); });
    // The value is cut to 32 bits before it reaches the field, so a larger script number does not
    // arrive whole; AsVariant takes the value without this cast.
    field.AddProperty(
        "AsInteger: Integer", true, [](HostCall& c) { c.Return(Self<TField>(c).AsInteger()); },
        [](HostCall& c) { Self<TField>(c).SetAsInteger(static_cast<int32_t>(c.Int(0))); });
    field.AddProperty(
        "AsFloat: Double", true, [](HostCall& c) { c.ReturnFloat(Self<TField>(c).AsFloat()); },
        [](HostCall& c) { Self<TField>(c).SetAsFloat(c.Float(0)); });
    field.AddProperty(
        "AsVariant: Variant", true, [](HostCall& c) { c.ReturnVar(Self<TField>(c).AsVariant()); },
        [](HostCall& c) { Self<TField>(c).SetAsVariant(c.Var(0)); });
    // The same reads and writes as AsVariant under a second name; a change to one binding belongs
    // in the other too.
    field.AddProperty(
        "Value: Variant", true, [](HostCall& c) { c.ReturnVar(Self<TField>(c).AsVariant()); },
        [](HostCall& c) { Self<TField>(c).SetAsVariant(c.Var(0)); });
    // Clearing is assigning a null variant, so it takes the same path as writing Null to AsVariant
    // or Value.
    field.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TField>(c).SetAsVariant(Variant::Null()); });

    auto& dataSet = r.AddClass("TDataSet", "TComponent");
    // Data sets are released through TDataSetDeleter instead of a plain delete, so DestroyAs must
    // not be used here: it would bypass whatever the deleter does.
    dataSet.SetDestroy([](void* p) { TDataSetDeleter()(static_cast<TDataSet*>(p)); });
    // Binds a TDataSet method that has no arguments and no result. The member pointer is captured
    // by value because the handler lives on in the registry after this function returns; the
    // reference to dataSet is used only while declaring.
    auto op = [&](const char* aDecl, void (TDataSet::*aOp)()) {
        dataSet.AddMethod(aDecl, [aOp](HostCall& c) { (Self<TDataSet>(c).*aOp)(); });
    };
    op("PROCEDURE Open;", &TDataSet::Open);
    op("PROCEDURE Close;", &TDataSet::Close);
    op("PROCEDURE First;", &TDataSet::First);
    op("PROCEDURE Last;", &TDataSet::Last);
    op("PROCEDURE Next;", &TDataSet::Next);
    op("PROCEDURE Prior;", &TDataSet::Prior);
    op("PROCEDURE Insert;", &TDataSet::Insert);
    op("PROCEDURE Append;", &TDataSet::Append);
    op("PROCEDURE Edit;", &TDataSet::Edit);
    op("PROCEDURE Post;", &TDataSet::Post);
    op("PROCEDURE Cancel;", &TDataSet::Cancel);
    op("PROCEDURE Delete;", &TDataSet::Delete);
    op("PROCEDURE Refresh;", &TDataSet::Refresh);
    // The field belongs to the data set, so it is returned as a part of c.Self() and not as an
    // object the script owns. FieldByName gives a reference, so this result is never nil.
    dataSet.AddMethod("FUNCTION FieldByName(CONST FieldName: String): TField;", [](HostCall& c) {
        c.ReturnPartOf(&Self<TDataSet>(c).FieldByName(c.Str(0)), "TField", c.Self());
    });
    // Unlike FieldByName, the pointer is passed on as it comes, so a script can test the result
    // for nil.
    dataSet.AddMethod("FUNCTION FindField(CONST FieldName: String): TField;", [](HostCall& c) {
        c.ReturnPartOf(Self<TDataSet>(c).FindField(c.Str(0)), "TField", c.Self());
    });
    dataSet.AddMethod("FUNCTION IsEmpty: Boolean;",
                      [](HostCall& c) { c.ReturnBool(Self<TDataSet>(c).IsEmpty()); });
    dataSet.AddMethod(
        "FUNCTION Locate(CONST KeyFields: String; CONST KeyValues: Variant; Options: Integer): Boolean;",
        [](HostCall& c) { c.ReturnBool(Self<TDataSet>(c).Locate(c.Str(0), c.Var(1))); });
    dataSet.AddProperty("Active: Boolean", false,
                        [](HostCall& c) { c.ReturnBool(Self<TDataSet>(c).Active()); });
    dataSet.AddProperty("EOF: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<TDataSet>(c).Eof()); });
    dataSet.AddProperty("BOF: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<TDataSet>(c).Bof()); });
    dataSet.AddProperty("RecordCount: Integer", false,
                        [](HostCall& c) { c.Return(Self<TDataSet>(c).RecordCount()); });
    dataSet.AddProperty("RecNo: Integer", false, [](HostCall& c) { c.Return(Self<TDataSet>(c).RecNo()); });
    dataSet.AddProperty("FieldCount: Integer", false,
                        [](HostCall& c) { c.Return(Self<TDataSet>(c).FieldCount()); });
    // Returned as the enumeration's number, which the script reads as a TDataSetState by position.
    dataSet.AddProperty("State: TDataSetState", false,
                        [](HostCall& c) { c.Return(static_cast<int64_t>(Self<TDataSet>(c).State())); });
    // Fields by position, handed out as parts of the data set like those found by name. There is
    // no setter, but the field returned can be written to.
    dataSet.AddProperty("Fields[Index: Integer]: TField", false, [](HostCall& c) {
        c.ReturnPartOf(&Self<TDataSet>(c).Fields(static_cast<int>(c.Int(0))), "TField", c.Self());
    });
    // The default property, so DataSet['NAME'] reads a field and DataSet['NAME'] := 5 writes it.
    // Both look the field up by name on each access, and the setter finds the name in argument 0
    // and the value in argument 1.
    dataSet.AddProperty(
        "FieldValues[FieldName: String]: Variant", true,
        [](HostCall& c) { c.ReturnVar(Self<TDataSet>(c).FieldByName(c.Str(0)).AsVariant()); },
        [](HostCall& c) { Self<TDataSet>(c).FieldByName(c.Str(0)).SetAsVariant(c.Var(1)); }, true);
}

// TcVariable gets no constructor and no destroy function here: scripts obtain one from a
// TcVariables, as a part of it, and it must not be freed separately. TcVariables itself can be
// created and freed by a script.
void DeclareVariables(pascal::Registry& r) {
    auto& variable = r.AddClass("TcVariable", "TObject");
    variable.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TcVariable>(c).Clear(); });
    variable.AddProperty(
        "AsString: String", true, [](HostCall& c) { c.ReturnStr(Self<TcVariable>(c).AsString()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsString(c.Str(0)); });
    // Narrowed to 32 bits on the way in, as for the fields' AsInteger.
    variable.AddProperty(
        "AsInteger: Integer", true, [](HostCall& c) { c.Return(Self<TcVariable>(c).AsInteger()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsInteger(static_cast<int32_t>(c.Int(0))); });
    // Amounts travel as scaled values in both directions, so this binding does not take them
    // through a floating-point number as AsFloat does.
    variable.AddProperty(
        "AsCurrency: Currency", true,
        [](HostCall& c) { c.ReturnCurrencyScaled(Self<TcVariable>(c).AsCurrency()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsCurrency(c.CurrencyScaled(0)); });
    variable.AddProperty(
        "AsFloat: Double", true, [](HostCall& c) { c.ReturnFloat(Self<TcVariable>(c).AsFloat()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsFloat(c.Float(0)); });
    // Uses the same float calls as AsFloat on the script side; only the variable's own accessor
    // differs.
    variable.AddProperty(
        "AsExtended: Extended", true, [](HostCall& c) { c.ReturnFloat(Self<TcVariable>(c).AsExtended()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsExtended(c.Float(0)); });
    // A TDateTime is a floating-point count of days, with the time as the fraction: a value ending
    // in .5 is noon. Hence the float calls.
    variable.AddProperty(
        "AsDateTime: TDateTime", true, [](HostCall& c) { c.ReturnFloat(Self<TcVariable>(c).AsDateTime()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsDateTime(c.Float(0)); });
    variable.AddProperty(
        "AsVariant: Variant", true, [](HostCall& c) { c.ReturnVar(Self<TcVariable>(c).AsVariant()); },
        [](HostCall& c) { Self<TcVariable>(c).SetAsVariant(c.Var(0)); });
    variable.AddProperty("IsNull: Boolean", false,
                         [](HostCall& c) { c.ReturnBool(Self<TcVariable>(c).IsNull()); });
    variable.AddProperty("Name: String", false, [](HostCall& c) { c.ReturnStr(Self<TcVariable>(c).Name()); });

    auto& variables = r.AddClass("TcVariables", "TObject");
    DestroyAs<TcVariables>(variables);
    variables.AddMethod("CONSTRUCTOR Create;",
                        [](HostCall& c) { c.ReturnObj(new TcVariables(), "TcVariables"); });
    // Ref raises the script's nil error before Assign runs, so a nil argument leaves the target
    // unchanged.
    variables.AddMethod("PROCEDURE Assign(aVariables: TcVariables);",
                        [](HostCall& c) { Self<TcVariables>(c).Assign(Ref<TcVariables>(c, 0)); });
    // Returns the new variable as a part of the list, so the script can go on to set its value but
    // the list keeps owning it.
    variables.AddMethod("FUNCTION AddVariable(CONST aName: String): TcVariable;", [](HostCall& c) {
        c.ReturnPartOf(&Self<TcVariables>(c).AddVariable(c.Str(0)), "TcVariable", c.Self());
    });
    // The explicit string_view fixes the type of the value, so overload resolution takes it as
    // text.
    variables.AddMethod("PROCEDURE Add(CONST aName, aValue: String);",
                        [](HostCall& c) { Self<TcVariables>(c).Add(c.Str(0), std::string_view(c.Str(1))); });
    variables.AddMethod("PROCEDURE AddOrUpdate(CONST aName, aValue: String);",
                        [](HostCall& c) { Self<TcVariables>(c).AddOrUpdate(c.Str(0), c.Str(1)); });
    variables.AddMethod("FUNCTION HasVariable(CONST aName: String): Boolean;",
                        [](HostCall& c) { c.ReturnBool(Self<TcVariables>(c).HasVariable(c.Str(0))); });
    // The executer must forget the variable before it is deleted. In the other order it would
    // still know an address whose object is gone, and a later object at the same address could be
    // taken for the old one.
    variables.AddMethod("PROCEDURE DeleteVariable(CONST aVariable: TcVariable);", [](HostCall& c) {
        TcVariable& v = Ref<TcVariable>(c, 0);
        c.Exec().ForgetObject(&v);
        Self<TcVariables>(c).Delete(&v);
    });
    // Looks the variable up first, so that the executer can forget it while it still exists. With
    // an unknown name there is nothing to forget, and the list's own Delete decides what happens.
    variables.AddMethod("PROCEDURE Delete(CONST aName: String);", [](HostCall& c) {
        if (TcVariable* v = Self<TcVariables>(c).FindVariable(c.Str(0))) c.Exec().ForgetObject(v);
        Self<TcVariables>(c).Delete(c.Str(0));
    });
    // The default property, without a setter: a script writes Vars['NAME'].AsString := 'x', which
    // changes the variable found, while the variable itself cannot be replaced.
    variables.AddProperty(
        "ByName[aName: String]: TcVariable", false,
        [](HostCall& c) { c.ReturnPartOf(&Self<TcVariables>(c).ByName(c.Str(0)), "TcVariable", c.Self()); },
        {}, true);
    variables.AddProperty("Count: Integer", false,
                          [](HostCall& c) { c.Return(Self<TcVariables>(c).Count()); });
    // Access by position, returning a part of the list as ByName does; the index is narrowed to 32
    // bits and its range is left to the list.
    variables.AddProperty("Variable[aIndex: Integer]: TcVariable", false, [](HostCall& c) {
        c.ReturnPartOf(&Self<TcVariables>(c).Variable(static_cast<int32_t>(c.Int(0))), "TcVariable",
                       c.Self());
    });
    variables.AddProperty(
        "AddOnNonExistence: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcVariables>(c).AddOnNonExistence()); },
        [](HostCall& c) { Self<TcVariables>(c).SetAddOnNonExistence(c.Bool(0)); });
    variables.AddProperty(
        "IgnoreDuplicates: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcVariables>(c).IgnoreDuplicates()); },
        [](HostCall& c) { Self<TcVariables>(c).SetIgnoreDuplicates(c.Bool(0)); });
}

// Scripts know the class as TcValueStringList while the C++ type ends in a small "list". The
// strings passed to the registry use the script name, the template arguments the C++ one.
void DeclareValueStringList(pascal::Registry& r) {
    auto& values = r.AddClass("TcValueStringList", "TObject");
    DestroyAs<TcValueStringlist>(values);
    values.AddMethod("CONSTRUCTOR Create;",
                     [](HostCall& c) { c.ReturnObj(new TcValueStringlist(), "TcValueStringList"); });
    values.AddMethod("FUNCTION Add(aName, aValue: string): Integer;", [](HostCall& c) {
        c.Return(Self<TcValueStringlist>(c).Add(c.Str(0), std::string_view(c.Str(1))));
    });
    values.AddMethod("FUNCTION IndexOf(aName: String): Integer;",
                     [](HostCall& c) { c.Return(Self<TcValueStringlist>(c).IndexOf(c.Str(0))); });
    values.AddMethod("PROCEDURE Delete(aIndex: Integer);",
                     [](HostCall& c) { Self<TcValueStringlist>(c).Delete(static_cast<int32_t>(c.Int(0))); });
    values.AddMethod("FUNCTION HasName(CONST aName: String): Boolean;",
                     [](HostCall& c) { c.ReturnBool(Self<TcValueStringlist>(c).HasName(c.Str(0))); });
    // A TStrings argument is read as a TStringList, which holds because the two are one class
    // here; nil raises before anything is added.
    values.AddMethod("PROCEDURE AddStrings(aStrings: TStrings);",
                     [](HostCall& c) { Self<TcValueStringlist>(c).AddStrings(Ref<TStringList>(c, 0)); });
    // The parameter type is spelled with a small l, which names the same class because Pascal
    // ignores case in identifiers.
    values.AddMethod("PROCEDURE Assign(aValueStringlist: TcValueStringlist);",
                     [](HostCall& c) { Self<TcValueStringlist>(c).Assign(Ref<TcValueStringlist>(c, 0)); });
    // The default property: List['NAME'] goes by name. Access by position needs ValuesByIndex or
    // Names written out.
    values.AddProperty(
        "Values[aName: String]: String", true,
        [](HostCall& c) { c.ReturnStr(Self<TcValueStringlist>(c).Values(c.Str(0))); },
        [](HostCall& c) { Self<TcValueStringlist>(c).SetValue(c.Str(0), c.Str(1)); }, true);
    values.AddProperty("Count: Integer", false,
                       [](HostCall& c) { c.Return(Self<TcValueStringlist>(c).Count()); });
    // The setter changes the value at a position and leaves no way to change its name: Names below
    // is read-only.
    values.AddProperty(
        "ValuesByIndex[aIndex: Integer]: String", true,
        [](HostCall& c) {
            c.ReturnStr(Self<TcValueStringlist>(c).GetValueByIndex(static_cast<int32_t>(c.Int(0))));
        },
        [](HostCall& c) {
            Self<TcValueStringlist>(c).SetValueByIndex(static_cast<int32_t>(c.Int(0)), c.Str(1));
        });
    values.AddProperty("Names[aIndex: Integer]: String", false, [](HostCall& c) {
        c.ReturnStr(Self<TcValueStringlist>(c).Names(static_cast<int32_t>(c.Int(0))));
    });
}

void DeclareIntegerList(pascal::Registry& r) {
    auto& ints = r.AddClass("TcIntegerList", "TObject");
    DestroyAs<TcIntegerList>(ints);
    // Reads argument i as the 32-bit integer the list works with. It captures nothing and is
    // copied into the handlers, so they stay valid after this function returns.
    auto at = [](HostCall& c, size_t i) { return static_cast<int32_t>(c.Int(i)); };
    ints.AddMethod("CONSTRUCTOR Create;",
                   [](HostCall& c) { c.ReturnObj(new TcIntegerList(), "TcIntegerList"); });
    ints.AddMethod("PROCEDURE Assign(aList: TcIntegerList);",
                   [](HostCall& c) { Self<TcIntegerList>(c).Assign(Ref<TcIntegerList>(c, 0)); });
    ints.AddMethod("PROCEDURE Clear;", [](HostCall& c) { Self<TcIntegerList>(c).Clear(); });
    // The position comes first and the number second: Insert(0, 7) puts 7 at index 0.
    ints.AddMethod("PROCEDURE Insert(CONST aIndex, aInteger: Integer);",
                   [at](HostCall& c) { Self<TcIntegerList>(c).Insert(at(c, 0), at(c, 1)); });
    ints.AddMethod("PROCEDURE Add(aInteger: Integer);",
                   [at](HostCall& c) { Self<TcIntegerList>(c).Add(at(c, 0)); });
    // Takes a position, whereas Remove below takes the number itself: RemoveAt(2) and Remove(2)
    // are different requests.
    ints.AddMethod("PROCEDURE RemoveAt(CONST aIndex: Integer);",
                   [at](HostCall& c) { Self<TcIntegerList>(c).RemoveAt(at(c, 0)); });
    ints.AddMethod("PROCEDURE Remove(CONST aInteger: Integer);",
                   [at](HostCall& c) { Self<TcIntegerList>(c).Remove(at(c, 0)); });
    ints.AddMethod("FUNCTION IndexOf(CONST aInteger: Integer): Integer;",
                   [at](HostCall& c) { c.Return(Self<TcIntegerList>(c).IndexOf(at(c, 0))); });
    ints.AddMethod("FUNCTION Find(CONST aInteger: Integer; VAR aIndex: Integer): Boolean;",
                   [at](HostCall& c) {
                       // Find needs a C++ int32_t to write to, so the index goes through a local
                       // and is copied to the script's VAR argument afterwards. The copy is made
                       // for both results, so the script's variable is overwritten even when Find
                       // answers false.
                       int32_t index = 0;
                       c.ReturnBool(Self<TcIntegerList>(c).Find(at(c, 0), index));
                       c.SetInt(1, index);
                   });
    ints.AddProperty("Count: Integer", false, [](HostCall& c) { c.Return(Self<TcIntegerList>(c).Count()); });
    // The default property, so List[0] reads and List[0] := 7 writes; the index is argument 0 and
    // the number argument 1.
    ints.AddProperty(
        "Values[aIndex: Integer]: Integer", true,
        [at](HostCall& c) { c.Return(Self<TcIntegerList>(c).Values(at(c, 0))); },
        [at](HostCall& c) { Self<TcIntegerList>(c).SetInteger(at(c, 0), at(c, 1)); }, true);
    ints.AddProperty(
        "Sorted: Boolean", true, [](HostCall& c) { c.ReturnBool(Self<TcIntegerList>(c).Sorted()); },
        [](HostCall& c) { Self<TcIntegerList>(c).SetSorted(c.Bool(0)); });
    ints.AddProperty(
        "IgnoreDuplicates: Boolean", true,
        [](HostCall& c) { c.ReturnBool(Self<TcIntegerList>(c).IgnoreDuplicates()); },
        [](HostCall& c) { Self<TcIntegerList>(c).SetIgnoreDuplicates(c.Bool(0)); });
}

} // namespace

// The standard classes have to come first: TcValueStringList.AddStrings refers to TStrings, and
// ReadStringFromStream below to TStream.
void DeclareBaseLibrary(pascal::Registry& r) {
    DeclareStandardClasses(r);
    DeclareVariables(r);
    DeclareValueStringList(r);
    DeclareIntegerList(r);
    // The message is used as it stands, so a percent sign in it needs no doubling; only the
    // variants ending in F run it through Format.
    r.AddRoutine("PROCEDURE EUsr(CONST aMessage: String);", [](HostCall& c) { RaiseUserError(c.Str(0)); });
    // Format builds the text before the error is raised, so a problem with the pattern or its
    // arguments surfaces in place of the user error.
    r.AddRoutine("PROCEDURE EUsrF(CONST aMessage: String; CONST aArgs: ARRAY OF CONST);",
                 [](HostCall& c) { RaiseUserError(Format(c.Str(0), c.Array(1))); });
    r.AddRoutine("PROCEDURE EDev(CONST aMessage: String);",
                 [](HostCall& c) { RaiseDeveloperError(c.Str(0)); });
    r.AddRoutine("PROCEDURE EDevF(CONST aMessage: String; CONST aArgs: ARRAY OF CONST);",
                 [](HostCall& c) { RaiseDeveloperError(Format(c.Str(0), c.Array(1))); });
    // The method name comes before the message, as RaiseInternalError expects.
    r.AddRoutine("PROCEDURE EInt(CONST aMethod, aMessage: String);",
                 [](HostCall& c) { RaiseInternalError(c.Str(0), c.Str(1)); });
    // Only the message is a pattern: the method name is passed on unformatted, and the values are
    // therefore argument 2.
    r.AddRoutine("PROCEDURE EIntF(CONST aMethod, aMessage: String; CONST aArgs: ARRAY OF CONST);",
                 [](HostCall& c) { RaiseInternalError(c.Str(0), Format(c.Str(1), c.Array(2))); });
    // Throws a type of its own instead of using the raise helpers, so that C++ code can tell a
    // deliberate stop from an error by the exception's type.
    r.AddRoutine("PROCEDURE Abort;", [](HostCall&) { throw EScriptAbort("Operation aborted"); });
    r.AddRoutine("FUNCTION ReadStringFromStream(aStream: TStream): String;", [](HostCall& c) {
        // A nil stream raises the script's nil error here, before anything is read.
        TStream& stream = Ref<TStream>(c, 0);
        c.ReturnStr(ReadStringFromStream(stream, kMaxStreamString));
    });
    r.AddRoutine("PROCEDURE CallProcedureIfExists(CONST aProcedureName: String);", [](HostCall& c) {
        // The script is looked up at the time of the call, because these declarations belong to no
        // single script. Without a running script the call does nothing.
        if (TcScript* script = TcScript::Running()) script->CallProcedureIfExists(c.Str(0));
    });
}

} // namespace vor
