// The routines, types and constants of the product library "Vorlane": the
// rule-engine types, the handler registration, the database routines on the
// compiler's transaction wrapper, dialogs, the referential routines, mail,
// the word dictionary, identifiers, and the routines of dataset and library
// scripts. Routines that act on the compiler's context are declared for
// each compile and bound to that compiler.
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "memdb/memory_record.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/exports/dataset_exports.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/referential/db_dictionary.hpp"
#include "platform/referential/referential.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/scripts/script_sql.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

void DeclareVorlaneTypes(pascal::Registry& r);
void DeclareVorlaneRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler);
void DeclareDatasetStateRoutines(pascal::Registry& r, std::function<TcMetadataset&()> aDataset);
void DeclareDocumentRoutines(pascal::Registry& r);

namespace {

// The values are text because they are pasted into Pascal constant declarations. Several names
// share one value, such as SW_SHOWNORMAL and SW_NORMAL, which are both 1.
constexpr const char* kShowWindowConstants[][2] = {
    {"SW_HIDE", "0"},           {"SW_SHOWNORMAL", "1"},
    {"SW_NORMAL", "1"},         {"SW_SHOWMINIMIZED", "2"},
    {"SW_SHOWMAXIMIZED", "3"},  {"SW_MAXIMIZE", "3"},
    {"SW_SHOWNOACTIVATE", "4"}, {"SW_SHOW", "5"},
    {"SW_MINIMIZE", "6"},       {"SW_SHOWMINNOACTIVE", "7"},
    {"SW_SHOWNA", "8"},         {"SW_RESTORE", "9"},
    {"SW_SHOWDEFAULT", "10"},   {"SW_MAX", "10"},
};

// Looks the transaction up when a routine is called, not when it is declared. A script without a
// session therefore still gets its database routines declared, and gets this error only when it
// calls one that comes through here.
TcVorTransaction& CTOf(const TVorlaneScriptCompiler& aCompiler) {
    TcVorTransaction* ct = aCompiler.GetCT();
    if (!ct) RaiseDeveloperError("This script has no transaction: its database routines need a session.");
    return *ct;
}

// Same late lookup as CTOf, for the dataset: the check runs on each call, so the handlers hold the
// compiler and not a dataset pointer that could change between runs.
TcMetadataset& DatasetOf(const TVorlaneScriptCompiler& aCompiler) {
    TcMetadataset* mds = aCompiler.MetaDataset();
    if (!mds) RaiseDeveloperError("This dataset script has no dataset.");
    return *mds;
}

//! The first column of the first row of a statement with format arguments
//! bound as parameters; aErrorMsg (when given) is raised for no row.
Variant FirstValueF(TcTransaction& aTA, const std::string& aSQL, const std::vector<Variant>& aArgs,
                    const std::string& aErrorMsg) {
    // The arguments travel as query parameters and are not spliced into the SQL text. The names
    // set in the loop are one-based and have to agree with the placeholders in bound.SQL: the
    // value at index 0 goes to VORP1, the one at index 1 to VORP2.
    TBoundSQL bound = BindFormatArguments(aSQL, aArgs);
    std::unique_ptr<TcQuery> query = aTA.CreateQry(bound.SQL);
    for (size_t i = 0; i < bound.Values.size(); ++i)
        query->ParamByName(Format("VORP%d", {static_cast<int64_t>(i + 1)})).SetAsVariant(bound.Values[i]);
    query->Open();
    // Only a missing row can raise aErrorMsg. A row whose first column is null is a valid result
    // and comes back as a null value. With an empty aErrorMsg both cases look the same to the
    // caller.
    if (query->Eof()) {
        if (!aErrorMsg.empty()) RaiseUserError(aErrorMsg);
        return Variant::Null();
    }
    return query->GetFields(0).AsVariant();
}

// The four script routines differ only in whether they take a dataset name and a priority. They
// all end in the one lambda, which checks the arguments and appends an entry to the compiler's
// registration list; no handler is run here.
void DeclareRegistrationRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    // The lambda is copied into each handler but keeps a reference to the compiler, so the
    // compiler must outlive the routines declared here.
    auto add = [&aCompiler](std::string aDataset, int64_t aRuleType, std::string aHandler,
                            std::string aAction, int64_t aPriority) {
        // Rule type and priority arrive as plain integers and are cast to enums below. Checking
        // both ranges first keeps values without an enumerator out of the list, and a rejected
        // call leaves the list unchanged.
        if (aRuleType < rAction || aRuleType > frOnSubmitEvent || aPriority < rpHighest || aPriority > rpLow)
            throw pascal::EScriptError(pascal::ErrorCode::RangeError, "Invalid rule type or priority");
        aCompiler.Registrations().push_back({std::move(aDataset), static_cast<TRuleType>(aRuleType),
                                             std::move(aHandler), std::move(aAction),
                                             static_cast<TRulePriority>(aPriority)});
    };
    // The forms without a dataset parameter register under an empty dataset name, and the forms
    // without a priority use rpNormal. In the dataset forms the name is argument 0, so the other
    // argument positions move up by one.
    r.AddRoutine("PROCEDURE RegisterHandler(aRuleType: TRuleType; aHandlerIdentifier: String; "
                 "aActionIdentifier: String);",
                 [add](HostCall& c) { add({}, c.Int(0), c.Str(1), c.Str(2), rpNormal); });
    r.AddRoutine("PROCEDURE RegisterHandlerWithPriority(aRuleType: TRuleType; aHandlerIdentifier: String; "
                 "aActionIdentifier: String; aPriority: TRulePriority);",
                 [add](HostCall& c) { add({}, c.Int(0), c.Str(1), c.Str(2), c.Int(3)); });
    r.AddRoutine("PROCEDURE RegisterDatasetHandler(aMDS: String; aRuleType: TRuleType; aHandlerIdentifier: "
                 "String; aActionIdentifier: String);",
                 [add](HostCall& c) { add(c.Str(0), c.Int(1), c.Str(2), c.Str(3), rpNormal); });
    r.AddRoutine("PROCEDURE RegisterDatasetHandlerWithPriority(aMDS: String; aRuleType: TRuleType; "
                 "aHandlerIdentifier: String; aActionIdentifier: String; aPriority: TRulePriority);",
                 [add](HostCall& c) { add(c.Str(0), c.Int(1), c.Str(2), c.Str(3), c.Int(4)); });
}

void DeclareDatabaseRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    // The statement routines get a function instead of a transaction, so CTOf and its check run
    // whenever that function is called and not while the routines are declared.
    DeclareStatementRoutines(r, [&aCompiler](HostCall&) -> TcTransaction& { return CTOf(aCompiler).TA(); });
    r.AddRoutine("FUNCTION GetDBStr(CONST aSQL, aErrorMsg: String): String;",
                 [&aCompiler](HostCall& c) { c.ReturnStr(CTOf(aCompiler).GetDBStr(c.Str(0), c.Str(1))); });
    // The F variants take format arguments and go through FirstValueF, whereas GetDBStr and
    // GetDBInt hand the finished SQL to the transaction's own methods.
    r.AddRoutine("FUNCTION GetDBStrF(CONST aSQL: String; CONST aParams: ARRAY OF CONST; CONST aErrorMsg: "
                 "String): String;",
                 [&aCompiler](HostCall& c) {
                     Variant value = FirstValueF(CTOf(aCompiler).TA(), c.Str(0), c.Array(1), c.Str(2));
                     // A script string has no null, so a null column and a missing row with no
                     // error message both become an empty string.
                     c.ReturnStr(value.IsNull() ? std::string() : value.AsString());
                 });
    r.AddRoutine("FUNCTION GetDBInt(aSQL, aErrorMsg: String): Integer;",
                 [&aCompiler](HostCall& c) { c.Return(CTOf(aCompiler).GetDBInt(c.Str(0), c.Str(1))); });
    r.AddRoutine("FUNCTION GetDBIntF(CONST aSQL: String; CONST aParams: ARRAY OF CONST; CONST aErrorMsg: "
                 "String): Integer;",
                 [&aCompiler](HostCall& c) {
                     Variant value = FirstValueF(CTOf(aCompiler).TA(), c.Str(0), c.Array(1), c.Str(2));
                     // Null becomes 0 for the same reason. A script that must tell a missing row
                     // from a stored 0 has to pass an error message.
                     c.Return(value.IsNull() ? 0 : value.AsInteger());
                 });
}

// Each handler captures the compiler pointer by value and asks DatasetOf for the dataset on every
// call. A call without a dataset thus ends in a developer error instead of a null access.
void DeclareDatasetRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    TVorlaneScriptCompiler* compiler = &aCompiler;
    r.AddRoutine("FUNCTION AsString(aName: String): String;", [compiler](HostCall& c) {
        c.ReturnStr(DatasetOf(*compiler).FieldByNameAsString(c.Str(0)));
    });
    DeclareDatasetStateRoutines(r, [compiler]() -> TcMetadataset& { return DatasetOf(*compiler); });
    // FieldByName yields a reference, whose address is returned here; FindField below already
    // yields a pointer, which is handed on as it comes. The text beside the object names the
    // script class it is returned as.
    r.AddRoutine("FUNCTION FieldByName(aFieldname: String): TField;", [compiler](HostCall& c) {
        c.ReturnObj(&DatasetOf(*compiler).FieldByName(c.Str(0)), "TField");
    });
    r.AddRoutine("FUNCTION FindField(aFieldname: String): TField;", [compiler](HostCall& c) {
        c.ReturnObj(DatasetOf(*compiler).FindField(c.Str(0)), "TField");
    });
    r.AddRoutine("FUNCTION MasterDataset: TcMetaDataset;", [compiler](HostCall& c) {
        c.ReturnObj(DatasetOf(*compiler).MasterDataset(), "TcMetaDataset");
    });
    r.AddRoutine("FUNCTION InEditMode: Boolean;",
                 [compiler](HostCall& c) { c.ReturnBool(DatasetOf(*compiler).InEditMode()); });
    r.AddRoutine("FUNCTION NewRecord: Boolean;",
                 [compiler](HostCall& c) { c.ReturnBool(DatasetOf(*compiler).NewRecord()); });
    // The script engine receives enum results as ordinals, hence the cast to an integer.
    r.AddRoutine("FUNCTION LastState: TDataSetState;", [compiler](HostCall& c) {
        c.Return(static_cast<int64_t>(DatasetOf(*compiler).LastState()));
    });
    // OldFieldValues is const in C++, while the script needs a plain object pointer. The cast
    // removes only the const: the script gets the dataset's own object and not a copy, so a script
    // should treat it as read-only.
    r.AddRoutine("FUNCTION OldFieldValues: TcFieldValues;", [compiler](HostCall& c) {
        c.ReturnObj(const_cast<TcFieldValues*>(&DatasetOf(*compiler).OldFieldValues()), "TcFieldValues");
    });
}

} // namespace

// The routine signatures declared by DeclareVorlaneRoutines name types from here, among them
// TRuleType, TRulePriority, TDialogResumeEvent and TcDBDictionary, so a change of name must be
// made in both places.
void DeclareVorlaneTypes(pascal::Registry& r) {
    r.AddConstant("cVariableNotifyViewOnClose: String = 'NotifyViewOnClose'");
    // The enumeration is built from the C++ rule types so that names and ordinals in scripts
    // follow the C++ enum. The separator is left out only for value 0: three names A, B and C give
    // "TRuleType = (A, B, C)". The range check in the registration routines uses the same two
    // bounds.
    std::string ruleTypes;
    for (int i = rAction; i <= frOnSubmitEvent; ++i)
        ruleTypes += (i ? ", " : "") + std::string(RuleTypeName(static_cast<TRuleType>(i)));
    r.AddType("TRuleType = (" + ruleTypes + ")");
    // The order matters, because registration casts the script's ordinal straight to the C++ enum.
    // Here rpHighest is 0, rpNormal is 4 and rpLow is 5; a new priority has to go into the same
    // position on both sides.
    r.AddType("TRulePriority = (rpHighest, rpCorrectData, rpMeta, rpMetaDesc, rpNormal, rpLow)");
    r.AddType("TRequiredState = (frsOptional, frsWarning, frsRequired)");
    r.AddType("TDataSetNotifyEvent = PROCEDURE(DataSet: TDataSet) OF OBJECT");
    r.AddType("TResumeEvent = PROCEDURE (aFormCancelled: Boolean; aVariables: TcVariables) OF OBJECT");
    r.AddType("TDialogResumeEvent = PROCEDURE(aSelectedButton: Integer) OF OBJECT");
    // Each pair becomes a declaration such as "SW_RESTORE: LongInt = 9".
    for (const auto& [name, value] : kShowWindowConstants)
        r.AddConstant(std::string(name) + ": LongInt = " + value);

    // The spell checker's word list kept in the database.
    auto& dictionary = r.AddClass("TcDBDictionary", "TObject");
    dictionary.AddMethod("PROCEDURE Init(aCT: TcVorTransaction);",
                         [](HostCall& c) { Self<TcDBDictionary>(c).Init(Ref<TcVorTransaction>(c, 0)); });
    dictionary.AddMethod("PROCEDURE LoadFromDatabase;",
                         [](HostCall& c) { Self<TcDBDictionary>(c).LoadFromDatabase(); });
    dictionary.AddMethod("PROCEDURE AddWord(aWord: String; aVerified: Boolean);",
                         [](HostCall& c) { Self<TcDBDictionary>(c).AddWord(c.Str(0), c.Bool(1)); });
    dictionary.AddMethod("FUNCTION IndexOf(aWord: String): Integer;",
                         [](HostCall& c) { c.Return(Self<TcDBDictionary>(c).IndexOf(c.Str(0))); });
    // Only a getter is supplied, so scripts can read the count but not set it.
    dictionary.AddProperty("Count: Integer", false,
                           [](HostCall& c) { c.Return(Self<TcDBDictionary>(c).Count()); });
}

// The view type and the session's meta version are read now and fix which routines this compile
// knows. Transaction, dataset and the session for dialogs are looked up later, at the time of each
// call.
void DeclareVorlaneRoutines(pascal::Registry& r, TVorlaneScriptCompiler& aCompiler) {
    TVorlaneScriptCompiler* compiler = &aCompiler;
    // A field counts as empty when it is null or when its text has no characters. The text is not
    // trimmed here.
    r.AddRoutine("FUNCTION IsEmpty(aField: TField): Boolean;", [](HostCall& c) {
        auto& field = Ref<TField>(c, 0);
        c.ReturnBool(field.IsNull() || field.AsString().empty());
    });
    // The dataset routines exist only for view type DATA and ActivateDatabase only for LIBR, so a
    // script of another kind does not get these names from here.
    if (aCompiler.ViewType() == "DATA") DeclareDatasetRoutines(r, aCompiler);
    if (aCompiler.ViewType() == "LIBR")
        r.AddRoutine("PROCEDURE ActivateDatabase(aDatabaseName :String);",
                     [compiler](HostCall& c) { compiler->ActivateDatabase(c.Str(0)); });
    DeclareRegistrationRoutines(r, aCompiler);
    DeclareDatabaseRoutines(r, aCompiler);
    // The target field comes first and the source record second, in the same order as in the C++
    // call.
    r.AddRoutine(
        "PROCEDURE AssignMemFieldToField(aField: TField; aRecord: TcmRecord; aColumnIdentifier: String);",
        [](HostCall& c) { AssignRecordValueToField(Ref<TField>(c, 0), Ref<TcmRecord>(c, 1), c.Str(2)); });
    r.AddRoutine("FUNCTION ShowDialog(aTitle, aQuestion: String; CONST aButtons: ARRAY OF String; "
                 "aResumeEvent: TDialogResumeEvent): Integer;",
                 [compiler](HostCall& c) {
                     TcBaseSession* session = compiler->Session();
                     if (!session) RaiseDeveloperError("ShowDialog needs a session.");
                     std::vector<std::string> buttons;
                     for (const Variant& button : c.Array(2))
                         buttons.push_back(button.AsString());
                     pascal::ScriptMethod resume = c.Method(3);
                     // There are two ways to get an answer. A session that answers later returns
                     // from the call at once and keeps the resume for the time the answer arrives;
                     // other sessions give the selected button directly from ShowDialog.
                     if (session->DialogsAnswerLater()) {
                         // the answer comes in a later request: the resume runs then, if the script is still
                         // there
                         std::function<void(int)> later;
                         // Without a resume event the function stays empty, and the session is
                         // still asked to show the dialog.
                         if (resume) later = compiler->DeferredResume(resume);
                         c.Return(session->ShowDialogWithResume(c.Str(0), c.Str(1), buttons, later));
                         return;
                     }
                     int selected = session->ShowDialog(c.Str(0), c.Str(1), buttons);
                     // The answer is already known here, so the script gets it twice when it
                     // passed a resume event: as the argument of the resume and as the result of
                     // the call.
                     if (resume) compiler->ResumeAfterRun(resume, selected);
                     c.Return(selected);
                 });
    // These routines work on the transaction the script passes as its first argument and not on
    // the compiler's own, which is why their handlers capture nothing.
    r.AddRoutine(
        "PROCEDURE CascadingUpdate(aCT: TcVorTransaction; aTable, aOldKeyValue, aNewKeyValue: String);",
        [](HostCall& c) { CascadingUpdate(Ref<TcVorTransaction>(c, 0), c.Str(1), c.Str(2), c.Str(3)); });
    r.AddRoutine("FUNCTION RecordIsReferenced(aCT: TcVorTransaction; aTable, aKeyValue: String): Boolean;",
                 [](HostCall& c) {
                     c.ReturnBool(RecordIsReferenced(Ref<TcVorTransaction>(c, 0), c.Str(1), c.Str(2)));
                 });
    r.AddRoutine("FUNCTION RecordIsReferencedWithExclusion(aCT: TcVorTransaction; aTable, aKeyValue, "
                 "aExcludedTable, aExcludedColumn: String): Boolean;",
                 [](HostCall& c) {
                     c.ReturnBool(RecordIsReferencedWithExclusion(Ref<TcVorTransaction>(c, 0), c.Str(1),
                                                                  c.Str(2), c.Str(3), c.Str(4)));
                 });
    r.AddRoutine(
        "FUNCTION PostwickMessage(aCT: TcVorTransaction; aSender, aRecipient, aSubject, aBody: String; "
        "aFiles: TStrings): Integer",
        [](HostCall& c) {
            auto* files = static_cast<const TStringList*>(c.Obj(5));
            c.Return(
                PostwickMessage(Ref<TcVorTransaction>(c, 0), c.Str(1), c.Str(2), c.Str(3), c.Str(4), files));
        });
    // The group fields came with meta version 33.
    TcBaseSession* session = aCompiler.Session();
    // One name is declared with one of two signatures, so a script passes six arguments above the
    // version limit and five at or below it. With no session to ask, the longer form is used. The
    // short form passes a null pointer for the group fields.
    if (!session || session->MetaVersion() > kScriptTextFlagsMetaVersion)
        r.AddRoutine("PROCEDURE ExportMDSToXls(aMDS: TcMetaDataset; aFieldList, aDisplayNames: TStringList; "
                     "aFileName: String; aHeader: String; aGroupFields: TStringList);",
                     [](HostCall& c) {
                         ExportMDSToXls(Ref<TcMetadataset>(c, 0), static_cast<const TStringList*>(c.Obj(1)),
                                        static_cast<const TStringList*>(c.Obj(2)), c.Str(3), c.Str(4),
                                        static_cast<const TStringList*>(c.Obj(5)));
                     });
    else
        r.AddRoutine("PROCEDURE ExportMDSToXls(aMDS: TcMetaDataset; aFieldList, aDisplayNames: TStringList; "
                     "aFileName: String; aHeader: String);",
                     [](HostCall& c) {
                         ExportMDSToXls(Ref<TcMetadataset>(c, 0), static_cast<const TStringList*>(c.Obj(1)),
                                        static_cast<const TStringList*>(c.Obj(2)), c.Str(3), c.Str(4),
                                        nullptr);
                     });
    // The script receives the address of an existing object and does not own it, so it must not
    // free it.
    r.AddRoutine("FUNCTION GetDBDictionary: TcDBDictionary;",
                 [](HostCall& c) { c.ReturnObj(&GetDBDictionary(), "TcDBDictionary"); });
    r.AddRoutine("FUNCTION ConvertToDBIdentifier (aIdentifier: String): String;",
                 [](HostCall& c) { c.ReturnStr(ConvertToLimitedIdentifier(c.Str(0))); });
    DeclareDocumentRoutines(r);
}

} // namespace vor
