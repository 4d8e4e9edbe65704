// The library "IFPS_DB": the database layer for scripts. The statement
// helpers that take format arguments (the …F forms) never paste the values
// into the SQL text: every placeholder becomes a parameter and the value is
// bound to it (see BindFormatArguments), so a value cannot change what the
// statement does.
#include "platform/scripts/script_sql.hpp"

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/data_set_link.hpp"
#include "db/database.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/params.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "platform/scripts/script_bindings.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vor {

using pascal::HostCall;
using namespace script_binding;

namespace {

// The SQL of a query as a string list. A query keeps its statement as one
// text, so the list lives beside it (made when a script first asks for it,
// freed with the query when the script frees it) and is reconciled on each
// use of the query: a changed list goes into the query, and a query whose
// text changed otherwise (SetSQL by the program) refreshes the list.
struct TQuerySQL {
    // The script keeps working with the list it was given, so the object must stay the same one as
    // long as the entry lives; changes from the program's side refill it with SetText and do not
    // replace it.
    std::unique_ptr<TStringList> List;
    // Two snapshots tell which side has changed since. They are kept apart because the list may
    // give its text back in another form than it received, for example with a line break after the
    // last line.
    std::string ListText, QueryText; // as they were at the last reconciling
};
std::mutex gQuerySQLLock;
// A query gets an entry only when a script reads its SQL property; for the others Query finds
// nothing here and has nothing to reconcile.
std::unordered_map<const TcQuery*, TQuerySQL> gQuerySQL;

// The caller must hold gQuerySQLLock. The list is looked at first, so when both sides have
// changed, the script's edit wins and the program's text is overwritten.
void Reconcile(TcQuery& aQuery, TQuerySQL& aSQL) {
    std::string listText = aSQL.List->Text();
    if (listText != aSQL.ListText) {
        aQuery.SetSQL(listText);
    } else if (aQuery.GetSQL() != aSQL.QueryText) {
        aSQL.List->SetText(aQuery.GetSQL());
        // Read back from the list, not taken from the query, so that the snapshot has the form the
        // next comparison will see.
        listText = aSQL.List->Text();
    }
    // Both snapshots are renewed on each pass. If a script changes the list from A to B, B goes
    // into the query and both snapshots become B, so the next pass finds no difference; with a
    // stale snapshot it would report the same change again.
    aSQL.ListText = listText;
    aSQL.QueryText = aQuery.GetSQL();
}

// Gives the list for a query, made on the first call and reused later. The reference stays valid
// until ForgetQuerySQL erases the entry.
TStringList& QuerySQL(TcQuery& aQuery) {
    std::lock_guard lock(gQuerySQLLock);
    auto [it, made] = gQuerySQL.try_emplace(&aQuery);
    if (made) {
        it->second.List = std::make_unique<TStringList>();
        // A new list starts from the statement the query already has, and both snapshots are taken
        // at once, so the Reconcile below finds nothing to do for it.
        it->second.List->SetText(aQuery.GetSQL());
        it->second.ListText = it->second.List->Text();
        it->second.QueryText = aQuery.GetSQL();
    }
    Reconcile(aQuery, it->second);
    return *it->second.List;
}

// Frees the list with its entry. A query without an entry is fine, since erasing an absent key
// does nothing.
void ForgetQuerySQL(const TcQuery* aQuery) {
    std::lock_guard lock(gQuerySQLLock);
    gQuerySQL.erase(aQuery);
}

//! The query a method runs on, with the script's edits of its SQL applied.
TcQuery& Query(HostCall& c) {
    // The TcQuery bindings other than the SQL property come through here, so even a plain read
    // such as EOF or Active first puts a pending edit of the list into the query.
    TcQuery& query = Self<TcQuery>(c);
    std::lock_guard lock(gQuerySQLLock);
    if (auto it = gQuerySQL.find(&query); it != gQuerySQL.end()) Reconcile(query, it->second);
    return query;
}

//! An object inside the query (a field, a parameter, its SQL list).
void ReturnPart(HostCall& c, void* aObject, const char* aClass) {
    // The query's own handle goes along as the owner, because a field, a parameter or the SQL list
    // belongs to the query and not to the script.
    c.ReturnPartOf(aObject, aClass, c.Self());
}

// Names count from 1 while the index counts from 0: index 0 gives VORP1. BindFormatArguments
// writes these names into the statement and BindQuery and CreateDSF build them again from the
// position, so they must all use this function.
std::string ParamName(size_t aIndex) {
    return "VORP" + std::to_string(aIndex + 1);
}

//! Reads a format specifier at aText[i] (just after '%'); returns its end.
size_t SkipSpecifier(std::string_view aText, size_t i) {
    // Skips width, precision and similar signs. In %-10.2f it passes over -10.2, accepts the f and
    // returns the position after it. The cast to unsigned char is needed because isdigit and
    // isalpha are undefined for negative char values.
    while (i < aText.size() && (std::isdigit(static_cast<unsigned char>(aText[i])) || aText[i] == '-' ||
                                aText[i] == '.' || aText[i] == ':' || aText[i] == '*'))
        ++i;
    // A percent sign with no letter after its signs raises, as in "50% of" or at the end of the
    // text; a literal percent sign must be written as %%.
    if (i >= aText.size() || !std::isalpha(static_cast<unsigned char>(aText[i])))
        RaiseDeveloperErrorFmt("Invalid format specifier in %s", {std::string(aText)});
    // Which letter it is does not matter: %s and %d are skipped alike, since the value is bound as
    // the Variant it is and is not formatted.
    return i + 1;
}

} // namespace

// Copies the statement and puts a named parameter in place of each placeholder, collecting the
// values in the same order. With the arguments 5 and x, "A = %d AND B = '%s'" becomes "A = :VORP1
// AND B = :VORP2", with Values holding 5 and x.
TBoundSQL BindFormatArguments(std::string_view aSQL, const std::vector<Variant>& aArgs) {
    TBoundSQL bound;
    // Takes the next argument and returns its parameter with the leading colon. The number of
    // values collected so far serves as the position in aArgs, so no separate counter is needed.
    // Running out of arguments raises; surplus ones are ignored.
    auto next = [&] {
        if (bound.Values.size() >= aArgs.size())
            RaiseDeveloperErrorFmt("Too few arguments for the statement %s", {std::string(aSQL)});
        bound.Values.push_back(aArgs[bound.Values.size()]);
        // The value has just been added, so its index is the size less one: the first call returns
        // :VORP1.
        return ":" + ParamName(bound.Values.size() - 1);
    };
    // Refers to the field inside the result, so whatever is appended here is what gets returned.
    std::string& out = bound.SQL;
    size_t i = 0;
    while (i < aSQL.size()) {
        char ch = aSQL[i];
        if (ch == '\'') {
            // A literal: its text pieces stay literals, its placeholders
            // become parameters joined to them.
            std::vector<std::string> pieces; // literal texts (quoted) and parameter names
            std::string text;
            bool params = false;
            size_t j = i + 1;
            bool closed = false;
            while (j < aSQL.size()) {
                // Must be tested before the single quote below, or the first quote of a pair would
                // end the literal. The pair is kept doubled because the text goes back between
                // quotes: O''Brien stays O''Brien.
                if (aSQL[j] == '\'' && j + 1 < aSQL.size() && aSQL[j + 1] == '\'') {
                    text += "''";
                    j += 2;
                } else if (aSQL[j] == '\'') {
                    closed = true;
                    ++j;
                    break;
                } else if (aSQL[j] == '%' && j + 1 < aSQL.size() && aSQL[j + 1] == '%') {
                    // Only one percent sign remains, so LIKE '%%abc' reaches the database as LIKE
                    // '%abc'.
                    text += '%';
                    j += 2;
                } else if (aSQL[j] == '%') {
                    // The text so far becomes a piece of its own. Empty text is left out, so a
                    // placeholder at the start of a literal brings no empty string into the
                    // concatenation.
                    if (!text.empty()) pieces.push_back("'" + text + "'");
                    text.clear();
                    // A parameter piece starts with a colon and a text piece with a quote; the
                    // joining step below tells them apart by that first character.
                    pieces.push_back(next());
                    params = true;
                    j = SkipSpecifier(aSQL, j + 1);
                } else {
                    text += aSQL[j++];
                }
            }
            // The loop ran to the end of the statement without meeting the closing quote.
            if (!closed) RaiseDeveloperErrorFmt("Unterminated string in %s", {std::string(aSQL)});
            if (!text.empty()) pieces.push_back("'" + text + "'");
            // Pieces are split only at placeholders, so without one there is at most a single
            // piece. Its quotes are taken off and put on again, and an empty literal comes out as
            // two quotes.
            if (!params) {
                out +=
                    "'" + (pieces.empty() ? std::string() : pieces[0].substr(1, pieces[0].size() - 2)) + "'";
            } else if (pieces.size() == 1) {
                // The literal was nothing but one placeholder, as in '%s'. The parameter replaces
                // it together with its quotes and without a cast; left between quotes it would be
                // plain text and not a parameter.
                out += pieces[0];
            } else {
                // Mixed pieces are concatenated in their order: '%s%%' becomes CAST(:VORP1 AS
                // VARCHAR(8191)) || '%'. The cast gives the parameter a character type, which a
                // bare parameter in a concatenation does not state.
                for (size_t k = 0; k < pieces.size(); ++k) {
                    if (k) out += " || ";
                    if (pieces[k][0] == ':')
                        out += "CAST(" + pieces[k] + " AS VARCHAR(8191))";
                    else
                        out += pieces[k];
                }
            }
            // At this point j is just behind the closing quote, so the scan goes on with the text
            // after the literal.
            i = j;
        } else if (ch == '%' && i + 1 < aSQL.size() && aSQL[i + 1] == '%') {
            out += '%';
            i += 2;
        } else if (ch == '%') {
            // Outside a literal the parameter stands alone, without cast or quotes, and takes its
            // type from the expression around it.
            out += next();
            i = SkipSpecifier(aSQL, i + 1);
        } else {
            out += ch;
            ++i;
        }
    }
    return bound;
}

namespace {

// The query must have been made from aBound.SQL, because the parameters are looked up by the names
// that statement contains.
void BindQuery(TcQuery& aQuery, const TBoundSQL& aBound) {
    for (size_t i = 0; i < aBound.Values.size(); ++i)
        aQuery.ParamByName(ParamName(i)).SetAsVariant(aBound.Values[i]);
}

std::unique_ptr<TcQuery> CreateQryF(TcTransaction& aTa, const std::string& aSQL,
                                    const std::vector<Variant>& aArgs) {
    TBoundSQL bound = BindFormatArguments(aSQL, aArgs);
    // The query is made from the rewritten statement, so its parameters exist before BindQuery
    // looks for them. It is returned bound but not run; ExecSQLF and ExecQryF do that themselves.
    std::unique_ptr<TcQuery> query = aTa.CreateQry(bound.SQL);
    BindQuery(*query, bound);
    return query;
}

TDataSetPtr CreateDSF(TcTransaction& aTa, const std::string& aSQL, const std::vector<Variant>& aArgs) {
    TBoundSQL bound = BindFormatArguments(aSQL, aArgs);
    TDataSetPtr ds = aTa.CreateDS(bound.SQL);
    // The parameters of a dataset are reached through the interface the dataset layer gives for
    // it, not through TDataSet itself.
    IcDataSet& link = DataSetLayer().DatasetInterface(*ds);
    for (size_t i = 0; i < bound.Values.size(); ++i)
        link.ParamByName(ParamName(i)).SetValue(bound.Values[i]);
    // Returned with its values bound but still closed: CreateDSF hands it to the script like that,
    // while OpenDSF opens it first.
    return ds;
}

using TTransactionOf = std::function<TcTransaction&(HostCall&)>;
using TAddRoutine = std::function<void(std::string aDeclaration, pascal::HostFn aFn)>;

// The ten statement helpers, on a transaction given by aTransaction,
// declared through aAdd (as methods of a class or as routines).
void DeclareStatementHelpers(const TAddRoutine& aAdd, const TTransactionOf& aTransaction) {
    // The functions registered here copy aTransaction because they run long after this declaration
    // has returned. The transaction is therefore found anew on each call, and release passes the
    // result on to the script.
    aAdd("FUNCTION CreateDS(CONST aStatement: String): TDataSet;", [aTransaction](HostCall& c) {
        ReturnOwned(c, aTransaction(c).CreateDS(c.Str(0)).release(), "TDataSet");
    });
    aAdd("FUNCTION CreateDSF(CONST aStatement: String; CONST aParams: ARRAY OF CONST): TDataSet;",
         [aTransaction](HostCall& c) {
             ReturnOwned(c, CreateDSF(aTransaction(c), c.Str(0), c.Array(1)).release(), "TDataSet");
         });
    aAdd("FUNCTION OpenDS(CONST aStatement: String): TDataSet;", [aTransaction](HostCall& c) {
        ReturnOwned(c, aTransaction(c).OpenDS(c.Str(0)).release(), "TDataSet");
    });
    aAdd("FUNCTION OpenDSF(CONST aStatement: String; CONST aParams: ARRAY OF CONST): TDataSet;",
         [aTransaction](HostCall& c) {
             TDataSetPtr ds = CreateDSF(aTransaction(c), c.Str(0), c.Array(1));
             // Opened while the smart pointer still holds the dataset, so it is freed if Open
             // raises; only an open dataset reaches the script.
             ds->Open();
             ReturnOwned(c, ds.release(), "TDataSet");
         });
    aAdd("PROCEDURE ExecSQL(CONST aStatement: String);",
         [aTransaction](HostCall& c) { aTransaction(c).ExecSQL(c.Str(0)); });
    // The query is a temporary: it is freed as soon as Execute returns or raises, and the script
    // gets no object to look after.
    aAdd("PROCEDURE ExecSQLF(CONST aStatement: String; CONST aParams: ARRAY OF CONST);",
         [aTransaction](HostCall& c) { CreateQryF(aTransaction(c), c.Str(0), c.Array(1))->Execute(); });
    aAdd("FUNCTION ExecQry(CONST aStatement: String): TcQuery;", [aTransaction](HostCall& c) {
        ReturnOwned(c, aTransaction(c).ExecQry(c.Str(0)).release(), "TcQuery");
    });
    aAdd("FUNCTION ExecQryF(CONST aStatement: String; CONST aParams: ARRAY OF Const): TcQuery;",
         [aTransaction](HostCall& c) {
             std::unique_ptr<TcQuery> query = CreateQryF(aTransaction(c), c.Str(0), c.Array(1));
             // As in OpenDSF, the query stays with its smart pointer until Open has succeeded.
             query->Open();
             ReturnOwned(c, query.release(), "TcQuery");
         });
    aAdd("FUNCTION CreateQry(CONST aStatement: String): TcQuery;", [aTransaction](HostCall& c) {
        ReturnOwned(c, aTransaction(c).CreateQry(c.Str(0)).release(), "TcQuery");
    });
    aAdd("FUNCTION CreateQryF(CONST aStatement: String; CONST aParams: ARRAY OF Const): TcQuery;",
         [aTransaction](HostCall& c) {
             ReturnOwned(c, CreateQryF(aTransaction(c), c.Str(0), c.Array(1)).release(), "TcQuery");
         });
}

// The six typed value properties of fields and parameters.
template <class T> void DeclareValueProperties(pascal::HostClass& aClass) {
    // Works for any T that has these accessors under the same names; TcQueryField and TcQueryParam
    // are the two it is used with. In the setters argument 0 is the new value.
    aClass.AddProperty(
        "AsString: String", true, [](HostCall& c) { c.ReturnStr(Self<T>(c).AsString()); },
        [](HostCall& c) { Self<T>(c).SetAsString(c.Str(0)); });
    aClass.AddProperty(
        "AsInteger: Integer", true, [](HostCall& c) { c.Return(Self<T>(c).AsInteger()); },
        [](HostCall& c) { Self<T>(c).SetAsInteger(static_cast<int32_t>(c.Int(0))); });
    aClass.AddProperty(
        "AsFloat: Double", true, [](HostCall& c) { c.ReturnFloat(Self<T>(c).AsFloat()); },
        [](HostCall& c) { Self<T>(c).SetAsFloat(c.Float(0)); });
    // Currency passes in both directions as a scaled value and not through ReturnFloat, so its
    // decimals are not rounded on the way.
    aClass.AddProperty(
        "AsCurrency: Currency", true, [](HostCall& c) { c.ReturnCurrencyScaled(Self<T>(c).AsCurrency()); },
        [](HostCall& c) { Self<T>(c).SetAsCurrency(c.CurrencyScaled(0)); });
    // Date and time values travel as floating-point numbers, so they use the same calls as
    // AsFloat.
    aClass.AddProperty(
        "AsDateTime: TDateTime", true, [](HostCall& c) { c.ReturnFloat(Self<T>(c).AsDateTime()); },
        [](HostCall& c) { Self<T>(c).SetAsDateTime(c.Float(0)); });
    aClass.AddProperty(
        "AsDate: TDateTime", true, [](HostCall& c) { c.ReturnFloat(Self<T>(c).AsDate()); },
        [](HostCall& c) { Self<T>(c).SetAsDate(c.Float(0)); });
    aClass.AddProperty("IsNull: Boolean", false, [](HostCall& c) { c.ReturnBool(Self<T>(c).IsNull()); });
}

} // namespace

void DeclareDatabaseLibrary(pascal::Registry& r) {
    auto& field = r.AddClass("TcQueryField", "TObject");
    field.AddMethod("PROCEDURE Clear; VIRTUAL;", [](HostCall& c) { Self<TcQueryField>(c).Clear(); });
    field.AddMethod("PROCEDURE SaveToStream(aStream: TStream); VIRTUAL;",
                    [](HostCall& c) { Self<TcQueryField>(c).SaveToStream(Ref<TStream>(c, 0)); });
    field.AddMethod("PROCEDURE SaveToFile(CONST aFileName: String); VIRTUAL;",
                    [](HostCall& c) { Self<TcQueryField>(c).SaveToFile(c.Str(0)); });
    DeclareValueProperties<TcQueryField>(field);
    field.AddProperty("FieldName: String", false,
                      [](HostCall& c) { c.ReturnStr(Self<TcQueryField>(c).FieldName()); });

    auto& param = r.AddClass("TcQueryParam", "TObject");
    param.AddMethod("PROCEDURE Clear; VIRTUAL;", [](HostCall& c) { Self<TcQueryParam>(c).InternalClear(); });
    param.AddMethod("PROCEDURE AssignParam(aSource: TcQueryParam);",
                    [](HostCall& c) { Self<TcQueryParam>(c).Assign(Ref<TcQueryParam>(c, 0)); });
    param.AddMethod("PROCEDURE AssignField(aSource: TcQueryField);",
                    [](HostCall& c) { Self<TcQueryParam>(c).Assign(Ref<TcQueryField>(c, 0)); });
    param.AddMethod("PROCEDURE LoadFromStream(aStream: TStream);",
                    [](HostCall& c) { Self<TcQueryParam>(c).LoadFromStream(Ref<TStream>(c, 0)); });
    param.AddMethod("PROCEDURE LoadFromFile(CONST aFileName: String);",
                    [](HostCall& c) { Self<TcQueryParam>(c).LoadFromFile(c.Str(0)); });
    DeclareValueProperties<TcQueryParam>(param);
    param.AddProperty("ParamName: String", false,
                      [](HostCall& c) { c.ReturnStr(Self<TcQueryParam>(c).ParamName()); });

    auto& query = r.AddClass("TcQuery", "TObject");
    query.SetDestroy([](void* p) {
        // The entry must go before the query is freed. Afterwards the address may already belong
        // to a new query, and erasing then could hit the list of that one.
        ForgetQuerySQL(static_cast<TcQuery*>(p));
        delete static_cast<TcQuery*>(p);
    });
    query.AddMethod("FUNCTION FieldByName(CONST aFieldName: String): TcQueryField;",
                    [](HostCall& c) { ReturnPart(c, &Query(c).FieldByName(c.Str(0)), "TcQueryField"); });
    // FindField gives a pointer where FieldByName gives a reference; it is handed on as it comes,
    // with no check here.
    query.AddMethod("FUNCTION FindField(CONST aFieldName: String): TcQueryField;",
                    [](HostCall& c) { ReturnPart(c, Query(c).FindField(c.Str(0)), "TcQueryField"); });
    query.AddMethod("FUNCTION ParamByName(CONST aParamName: String): TcQueryParam;",
                    [](HostCall& c) { ReturnPart(c, &Query(c).ParamByName(c.Str(0)), "TcQueryParam"); });
    query.AddMethod("FUNCTION FindParam(CONST aParamName: String): TcQueryParam;",
                    [](HostCall& c) { ReturnPart(c, Query(c).FindParam(c.Str(0)), "TcQueryParam"); });
    query.AddMethod("FUNCTION ParamCount: Integer;", [](HostCall& c) { c.Return(Query(c).ParamCount()); });
    query.AddMethod("FUNCTION FieldCount: Integer;", [](HostCall& c) { c.Return(Query(c).FieldCount()); });
    query.AddMethod("PROCEDURE Execute;", [](HostCall& c) { Query(c).Execute(); });
    query.AddMethod("PROCEDURE Next;", [](HostCall& c) { Query(c).Next(); });
    query.AddMethod("PROCEDURE Prepare;", [](HostCall& c) { Query(c).Prepare(); });
    query.AddMethod("PROCEDURE Close;", [](HostCall& c) { Query(c).Close(); });
    query.AddMethod("PROCEDURE ClearParams;", [](HostCall& c) { Query(c).ClearParams(); });
    query.AddMethod("FUNCTION GetGeneratorValue(CONST aGeneratorName: String): Integer;",
                    [](HostCall& c) { c.Return(Query(c).GetGeneratorValue(c.Str(0))); });
    query.AddMethod("FUNCTION GetIDAndExecute(CONST aGeneratorName: String): Integer;",
                    [](HostCall& c) { c.Return(Query(c).GetIDAndExecute(c.Str(0))); });
    query.AddMethod("FUNCTION RowsAffected: Integer;",
                    [](HostCall& c) { c.Return(Query(c).RowsAffected()); });
    query.AddProperty("BOF: Boolean", false, [](HostCall& c) { c.ReturnBool(Query(c).Bof()); });
    query.AddProperty("EOF: Boolean", false, [](HostCall& c) { c.ReturnBool(Query(c).Eof()); });
    // More rows to come while the query is not at its end, and the other way round.
    query.AddProperty("HasNext: Boolean", false, [](HostCall& c) { c.ReturnBool(!Query(c).Eof()); });
    query.AddProperty("HasPrevious: Boolean", false, [](HostCall& c) { c.ReturnBool(!Query(c).Bof()); });
    query.AddProperty("Active: Boolean", false, [](HostCall& c) { c.ReturnBool(Query(c).Active()); });
    query.AddProperty("Prepared: Boolean", false, [](HostCall& c) { c.ReturnBool(Query(c).Prepared()); });
    query.AddProperty("Fields[aIndex: Integer]: TcQueryField", false, [](HostCall& c) {
        ReturnPart(c, &Query(c).Fields(static_cast<int>(c.Int(0))), "TcQueryField");
    });
    query.AddProperty("Params[aIndex: Integer]: TcQueryParam", false, [](HostCall& c) {
        ReturnPart(c, &Query(c).Params(static_cast<int>(c.Int(0))), "TcQueryParam");
    });
    query.AddProperty(
        "FieldsByName[aFieldName: String]: TcQueryField", false,
        [](HostCall& c) { ReturnPart(c, &Query(c).FieldByName(c.Str(0)), "TcQueryField"); }, {}, true);

    // The statement as a string list the script edits; its text goes into
    // the query before the query's next use.
    query.AddProperty("SQL: TStrings", false,
                      [](HostCall& c) { ReturnPart(c, &QuerySQL(Self<TcQuery>(c)), "TStringList"); });

    // Named ahead of its members because the Database property of TcTransaction refers to this
    // class; the members follow below.
    r.AddClass("TcDatabase", "TObject");
    auto& transaction = r.AddClass("TcTransaction", "TObject");
    // A transaction the script made is its own; the database's default one is not.
    transaction.SetDestroy([](void* p) {
        // The default transaction is recognised by its address. It belongs to the database, so
        // deleting it here would leave the database with a dangling transaction.
        auto* ta = static_cast<TcTransaction*>(p);
        if (ta != &ta->Database().Transaction()) delete ta;
    });
    // Capturing the class by reference is enough, as the adding function is used only while
    // DeclareStatementHelpers runs. The helpers work on the transaction they are called on.
    DeclareStatementHelpers(
        [&transaction](std::string aDecl, pascal::HostFn aFn) { transaction.AddMethod(aDecl, aFn); },
        [](HostCall& c) -> TcTransaction& { return Self<TcTransaction>(c); });
    transaction.AddMethod("PROCEDURE StartTransaction;",
                          [](HostCall& c) { Self<TcTransaction>(c).StartTransaction(); });
    transaction.AddMethod("PROCEDURE Commit(aStartNew: Boolean);",
                          [](HostCall& c) { Self<TcTransaction>(c).Commit(c.Bool(0)); });
    transaction.AddMethod("PROCEDURE CommitRetaining;",
                          [](HostCall& c) { Self<TcTransaction>(c).CommitRetaining(); });
    transaction.AddMethod("PROCEDURE Rollback(aStartNew: Boolean);",
                          [](HostCall& c) { Self<TcTransaction>(c).Rollback(c.Bool(0)); });
    transaction.AddMethod("PROCEDURE RollbackRetaining;",
                          [](HostCall& c) { Self<TcTransaction>(c).RollbackRetaining(); });
    transaction.AddMethod("FUNCTION InTransaction: Boolean;",
                          [](HostCall& c) { c.ReturnBool(Self<TcTransaction>(c).InTransaction()); });
    transaction.AddMethod("FUNCTION NativeHandle: Integer;", [](HostCall& c) {
        c.Return(static_cast<int64_t>(reinterpret_cast<intptr_t>(Self<TcTransaction>(c).NativeHandle())));
    });
    // Returned with ReturnObj and not ReturnOwned, because the database does not become the
    // script's by being looked up.
    transaction.AddProperty("Database: TcDatabase", false, [](HostCall& c) {
        c.ReturnObj(&Self<TcTransaction>(c).Database(), "TcDatabase");
    });

    auto& database = r.AddClass("TcDatabase", "TObject");
    database.AddMethod(
        "PROCEDURE Connect(CONST aDatabaseConnectString, aUserName, aPassword, aRole: String);",
        [](HostCall& c) { Self<TcDatabase>(c).Connect(c.Str(0), c.Str(1), c.Str(2), c.Str(3)); });
    database.AddMethod("PROCEDURE Disconnect;", [](HostCall& c) { Self<TcDatabase>(c).Disconnect(); });
    // The new transaction belongs to the script. When the script frees it, the destroy function
    // above sees that it is not the default one and deletes it.
    database.AddMethod("FUNCTION CreateTransaction: TcTransaction;", [](HostCall& c) {
        ReturnOwned(c, Self<TcDatabase>(c).CreateTransaction().release(), "TcTransaction");
    });
    // The same helpers on a database run on its default transaction, so they share it with
    // everything else that uses it, and a rollback there undoes their changes too.
    DeclareStatementHelpers(
        [&database](std::string aDecl, pascal::HostFn aFn) { database.AddMethod(aDecl, aFn); },
        [](HostCall& c) -> TcTransaction& { return Self<TcDatabase>(c).Transaction(); });
    database.AddMethod("FUNCTION NativeHandle: Integer;", [](HostCall& c) {
        c.Return(static_cast<int64_t>(reinterpret_cast<intptr_t>(Self<TcDatabase>(c).NativeHandle())));
    });
    // Scripts get the default transaction without owning it; the address test in the destroy
    // function of TcTransaction guards it as well.
    database.AddProperty("Transaction: TcTransaction", false, [](HostCall& c) {
        c.ReturnObj(&Self<TcDatabase>(c).Transaction(), "TcTransaction");
    });
    database.AddProperty("Connected: Boolean", false,
                         [](HostCall& c) { c.ReturnBool(Self<TcDatabase>(c).Connected()); });
}

// Declares the helpers as plain routines with no object before them. Self has nothing to offer
// here, so aTransaction must find the transaction from the call itself.
void DeclareStatementRoutines(pascal::Registry& r,
                              std::function<TcTransaction&(pascal::HostCall&)> aTransaction) {
    DeclareStatementHelpers([&r](std::string aDecl, pascal::HostFn aFn) { r.AddRoutine(aDecl, aFn); },
                            aTransaction);
}

void DeclareStatementRoutines(
    pascal::Registry& r, std::function<TcTransaction&(pascal::HostCall&)> aTransaction,
    std::function<void(pascal::HostCall&, const std::function<void(pascal::HostCall&)>&)> aAround) {
    DeclareStatementHelpers(
        [&r, aAround](std::string aDecl, pascal::HostFn aFn) {
            // The helper runs only when aAround calls the function it is given, so aAround can do
            // work before and after it, or catch what it raises. Both are captured by value,
            // because the routine is called after this declaration has ended.
            r.AddRoutine(aDecl, [aAround, aFn](HostCall& c) { aAround(c, aFn); });
        },
        aTransaction);
}

} // namespace vor
