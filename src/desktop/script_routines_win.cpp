// The desktop-only script routines that reach the session: the combo
// questions over SQL and over a cached lookup, the quick-find dialog, the
// data-type text, the experimental-feature question, the message server's
// locks and commands, the export dialog, the report band templates and the
// embedded SQL window.
#include <QApplication>
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/export_dialog.hpp"
#include "desktop/input_dialogs.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/script_compiler_win.hpp"
#include "desktop/session/win_session.hpp"
#include "desktop/vorlane_sql_window.hpp"
#include "memdb/datatype_conversion.hpp"
#include "memdb/memdb_types.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/exports/report_bands.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

using pascal::HostCall;

namespace {

//! A cached lookup query of the session's cache database by identifier.
TcmCachedQuery& CachedQueryOf(TcBaseSession* aSession, const std::string& aIdentifier) {
    // A null session, a cache database of another class and an identifier the cache does not know
    // all leave the query null, so the three cases share the one error below.
    auto* cache = aSession ? dynamic_cast<TcSessionCacheDB*>(aSession->CacheDB()) : nullptr;
    // The identifier is upper-cased for the search, so a script may write "Customers" or
    // "CUSTOMERS" alike; the error text keeps the script's own spelling.
    TcmCachedQuery* query =
        cache ? cache->CacheDatabase().GetCachedQueryByIdentifier(UpperCase(aIdentifier)) : nullptr;
    if (!query) RaiseDeveloperErrorFmt("Unknown Lookup %s.", {aIdentifier});
    return *query;
}

// Null means there is no session or its message server is of another class. The lock routines then
// fall back on the session itself, while the sending routines go through RequireCEClient, which
// raises.
TcSessionCEClient* CEClientOf(TcBaseSession* aSession) {
    return aSession ? dynamic_cast<TcSessionCEClient*>(aSession->MessageServer()) : nullptr;
}

// aRoutine is the script routine's name; it goes into the message so the script's author can see
// which call failed.
TcSessionCEClient& RequireCEClient(TcBaseSession* aSession, const char* aRoutine) {
    TcSessionCEClient* client = CEClientOf(aSession);
    if (!client)
        RaiseDeveloperErrorFmt("%s needs the message server of a desktop session.", {std::string(aRoutine)});
    return *client;
}

TcBaseSession& RequireSession(TcBaseSession* aSession, const char* aRoutine) {
    if (!aSession) RaiseDeveloperErrorFmt("%s needs a session.", {std::string(aRoutine)});
    return *aSession;
}

} // namespace

// The first registration adds the one listener that serves all handlers; a listener per handler
// would run each of them several times for one event. The listener holds a plain `this`, so it
// must be gone before the compiler is destroyed. The same method registered twice for a command is
// kept twice and runs twice.
void TVorlaneScriptCompilerWin::RegisterCEHandler(int32_t aCommandNr, const std::string& aMethodIdentifier) {
    if (!fCEListening) {
        fCEListening = true;
        DesktopMessageDispatch().AddListener(
            this, [this](const void* aSender, int32_t aEvent, int32_t, bool& aHandled, int32_t&) {
                DispatchCECommand(aSender, aEvent, aHandled);
            });
    }
    // The method is kept by name and nothing checks it here; the name is first used when the
    // command arrives.
    fCEScriptHandlers.emplace_back(aMethodIdentifier, aCommandNr);
}

void TVorlaneScriptCompilerWin::DispatchCECommand(const void* aSender, int32_t aEvent, bool& aHandled) {
    // the client re-broadcasts the server's command n as event base + n, its data readable meanwhile
    TcSessionCEClient* client = CEClientOf(Session());
    // The data is taken only when the event came from this session's own client. For another
    // sender, or without a client, handlers still run but get a nil stream.
    TStream* data = client && aSender == &client->Client() ? client->Client().CurrentData() : nullptr;
    // every handler of the command runs, in the order registered (a copy: a handler may register more)
    const std::vector<std::pair<std::string, int32_t>> handlers = fCEScriptHandlers;
    for (const auto& [method, command] : handlers) {
        // The sum is made in 64 bits, since a script may register any 32-bit number and adding the
        // base to a large one could overflow.
        if (int64_t{command} + kCECommandEventBase != aEvent) continue;
        // Set before the handler runs, so the event counts as handled whatever the handler does.
        // Without a matching command the flag keeps the value it came with.
        aHandled = true;
        // Handlers of one command share one stream; without the rewind the second would start
        // reading where the first stopped.
        if (data) data->SetPosition(0);
        RunGuarded([&] {
            std::vector<pascal::Arg> args{pascal::Arg::Object(data, "TStream")};
            RunProcedure(method, &args);
        });
    }
}

// Each routine pairs a Pascal header with a lambda that reads its arguments by position, counted
// from 0, so a change to a header's parameters needs the same change in the indexes. The lambdas
// ask `self` for the session or transaction when the script calls them, not when they are
// declared, so `self` must live as long as the declarations are used.
void TVorlaneScriptCompilerWin::DeclareDesktopRoutines(pascal::Registry& aCompiler) {
    TVorlaneScriptCompilerWin* self = this;
    // the session's class with the desktop's one method
    auto& winSession = aCompiler.AddClass("TcBaseWinSession", "TcBaseSession");
    // the platform's session class lives in the shared class declarations
    winSession.SetParentClass(PlatformClassDeclarations(false).FindClass("TcBaseSession"));
    winSession.AddMethod(
        "PROCEDURE ExperimentalFeature(aIdentifier, aCaption, aMessage: String);", [](HostCall& c) {
            // The static cast takes the script's object as the declared base class; the dynamic
            // cast then tests for the desktop class and gives null for nil or any other session.
            auto* session = dynamic_cast<TcBaseWinSession*>(static_cast<TcBaseSession*>(c.Self()));
            if (!session) RaiseDeveloperError("ExperimentalFeature needs the desktop session.");
            session->ExperimentalFeature(c.Str(0), c.Str(1), c.Str(2));
        });
    // GenerateReport below takes a method of this type as its third parameter and wraps it in a
    // C++ callback.
    aCompiler.AddType(
        "TGenerateReport_ResolveCustomVariable = FUNCTION (aVariable: String): String OF OBJECT;");

    AddFunction(
        aCompiler,
        "FUNCTION InputComboQuerySQL(aCaption, aTitle: String; aSQL: String; aOptionRequired: Boolean; VAR "
        "aOption: String): Boolean;",
        [self](HostCall& c) {
            TcVorTransaction* ct = self->GetCT();
            if (!ct) RaiseDeveloperError("InputComboQuerySQL needs a transaction.");
            // The VAR argument is read first, so the dialog receives the script's current value,
            // and it is written back whatever the result. The C++ function takes the option before
            // the required flag, the reverse of the script header.
            std::string option = c.Str(4);
            bool ok = InputComboQuerySQL(c.Str(0), c.Str(1), c.Str(2), option, c.Bool(3), ct->TA());
            c.SetStr(4, option);
            c.ReturnBool(ok);
        });
    AddFunction(aCompiler,
                "FUNCTION InputComboQueryCC(aCaption, aTitle: String; aCachedQuery: String; aOptionRequired: "
                "Boolean; "
                "VAR aOption: String): Boolean;",
                [self](HostCall& c) {
                    // The lookup is resolved before the dialog opens, so an unknown identifier
                    // raises without showing a window.
                    TcmCachedQuery& query = CachedQueryOf(self->Session(), c.Str(2));
                    std::string option = c.Str(4);
                    bool ok = InputComboQueryCC(c.Str(0), c.Str(1), query, option, c.Bool(3));
                    c.SetStr(4, option);
                    c.ReturnBool(ok);
                });
    AddFunction(aCompiler,
                "PROCEDURE ShowQuickFindDialog(aCaption, aTitle, aCachedQuery: String; aField: TField);",
                [self](HostCall& c) {
                    auto* field = static_cast<TField*>(c.Obj(3));
                    TfQuickFindSelection dialog(QApplication::activeWindow(), MainWindowSession());
                    TcmCachedQuery& query = CachedQueryOf(self->Session(), c.Str(2));
                    // Execute stands first in the condition, so the dialog is shown even when the
                    // field is nil; the choice is then dropped, as it is when Execute returns
                    // false.
                    if (!dialog.Execute(c.Str(0), c.Str(1), false, query) || !field || !field->DataSet())
                        return;
                    const TDataSetState state = field->DataSet()->State();
                    // The value is written only while the dataset is being edited or inserted
                    // into. In any other state the choice is discarded silently, so the script
                    // must start the edit itself.
                    if (state == dsEdit || state == dsInsert) field->SetText(dialog.SelectedValue());
                });
    AddFunction(aCompiler, "PROCEDURE ExportMDS(aMDS: TcMetaDataset; aAllowedFields: String);",
                [](HostCall& c) {
                    auto* mds = static_cast<TcMetadataset*>(c.Obj(0));
                    if (!mds) RaiseDeveloperError("ExportMDS needs a dataset.");
                    ExportMDS(*mds, c.Str(1));
                });
    AddFunction(aCompiler, "PROCEDURE SetGenerateReportSeparator(aSeparator: String);",
                [](HostCall& c) { SetGenerateReportSeparator(c.Str(0)); });
    AddFunction(aCompiler,
                "FUNCTION GenerateReport(aFilename: String; aDatasets: ARRAY OF TcMetaDataset; "
                "aResolveCustomVariable: "
                "TGenerateReport_ResolveCustomVariable): TStringlist;",
                [](HostCall& c) {
                    std::vector<TcMetadataset*> datasets;
                    for (const pascal::Arg& a : c.ArrayArgs(1))
                        datasets.push_back(static_cast<TcMetadataset*>(a.object));
                    // The whole list is checked before the report starts: a list of A, nil, B
                    // raises and produces nothing. An empty list passes this check.
                    if (std::find(datasets.begin(), datasets.end(), nullptr) != datasets.end())
                        RaiseDeveloperError("GenerateReport: a dataset of the list is nil.");
                    const pascal::ScriptMethod resolve = c.Method(2);
                    TGenerateReport_ResolveCustomVariable resolver;
                    // With a nil method the resolver stays empty. Otherwise the callback holds its
                    // own copy of the script method.
                    if (resolve)
                        resolver = [resolve](const std::string& aVariable) {
                            std::vector<pascal::Arg> args{pascal::Arg(Variant(aVariable))};
                            pascal::Arg result;
                            // A failed script call is reported by its return value. The original
                            // exception is thrown on when there is one, so its type survives;
                            // otherwise only the message is left to raise.
                            if (!resolve.exec->Call(resolve, args, &result)) {
                                if (std::exception_ptr e = resolve.exec->LastException())
                                    std::rethrow_exception(e);
                                RaiseDeveloperError(resolve.exec->LastErrorMessage());
                            }
                            return result.value.AsString();
                        };
                    // release() hands the list over without freeing it; a pointer still owned here
                    // would delete the list at the end of this statement, leaving the script with
                    // a dead object.
                    c.ReturnNewObj(GenerateReport(c.Str(0), datasets, resolver).release(), "TStringList");
                });
    AddFunction(
        aCompiler,
        "FUNCTION RequestLock(aLockIdentifier, aLockValue: String; aWaitForLock: Boolean; VAR aLockID: "
        "Integer): Boolean;",
        [self](HostCall& c) {
            TcBaseSession& session = RequireSession(self->Session(), "RequestLock");
            bool ok = false;
            // This is the ID the script receives if the chosen lock call does not set one.
            int64_t id = -1;
            if (TcSessionCEClient* client = CEClientOf(&session)) {
                // The client fills a 32-bit ID, so it needs its own variable, widened afterwards
                // for the script.
                int32_t lockID = -1;
                ok = client->RequestCELock(c.Str(0), c.Str(1), c.Bool(2), lockID);
                id = lockID;
            } else {
                std::string lockedBy;
                // The session's own lock takes no wait argument, so aWaitForLock matters only with
                // a message server client. The holder's name is not passed to the script.
                ok = session.RequestLock(c.Str(0), c.Str(1), id, lockedBy);
            }
            // The ID is written back even when the lock was refused, so a script must test the
            // result and not the ID.
            c.SetInt(3, id);
            c.ReturnBool(ok);
        });
    AddFunction(aCompiler, "PROCEDURE ReleaseLock(aLockID: Integer);", [self](HostCall& c) {
        TcBaseSession& session = RequireSession(self->Session(), "ReleaseLock");
        // The choice between client and session must match the one in RequestLock, because an ID
        // has to go back to the side that gave it.
        if (TcSessionCEClient* client = CEClientOf(&session))
            client->ReleaseCELock(static_cast<int32_t>(c.Int(0)));
        else
            session.ReleaseLock(c.Int(0));
    });
    // the embedded SQL window on the session's database
    AddFunction(aCompiler, "PROCEDURE Teq_Connect;",
                [self](HostCall&) { ShowOISQLWindow(RequireSession(self->Session(), "Teq_Connect")); });
    AddFunction(aCompiler, "PROCEDURE Teq_ExecSQL(aStatement: String);", [self](HostCall& c) {
        ExecuteInOISQLWindow(RequireSession(self->Session(), "Teq_ExecSQL"), c.Str(0));
    });
    AddFunction(aCompiler, "PROCEDURE Teq_OpenSQL(aStatement: String);", [self](HostCall& c) {
        // This calls the window's set-text function, unlike Teq_ExecSQL, which calls the execute
        // function.
        SetOISQLWindowText(RequireSession(self->Session(), "Teq_OpenSQL"), c.Str(0));
    });
    AddFunction(aCompiler, "PROCEDURE Teq_Disconnect;", [self](HostCall&) {
        DisconnectOISQLWindow(RequireSession(self->Session(), "Teq_Disconnect"));
    });
    // the message server's commands
    AddFunction(aCompiler, "PROCEDURE RegisterCEHandler(aCommandNr: Integer; aMethodIdentifier: String);",
                [self](HostCall& c) { self->RegisterCEHandler(static_cast<int32_t>(c.Int(0)), c.Str(1)); });
    AddFunction(aCompiler, "PROCEDURE CESendLine(aCommandNr: Integer; aLine: String);", [self](HostCall& c) {
        // Sending has no fallback as the locks have: without a message server client this raises.
        RequireCEClient(self->Session(), "CESendLine")
            .Client()
            .SendLine(static_cast<int32_t>(c.Int(0)), c.Str(1));
    });
    AddFunction(aCompiler, "PROCEDURE CESendStream(aCommandNr: Integer; aStream: TStream);",
                [self](HostCall& c) {
                    auto* stream = static_cast<TStream*>(c.Obj(1));
                    if (!stream) RaiseDeveloperError("CESendStream needs a stream.");
                    RequireCEClient(self->Session(), "CESendStream")
                        .Client()
                        .SendStream(static_cast<int32_t>(c.Int(0)), *stream);
                });
    AddFunction(aCompiler,
                "PROCEDURE CommandToSendToCEAfterCommit(aCT: TcVorTransaction; aCommandNr: Integer)",
                [](HostCall& c) {
                    // A nil transaction and one of another class both give null here, and the
                    // script gets the error of a failed class cast.
                    auto* ct = dynamic_cast<TcVorTransactionWin*>(static_cast<TcVorTransaction*>(c.Obj(0)));
                    if (!ct)
                        throw pascal::EScriptError(pascal::ErrorCode::InvalidCast, "Invalid class typecast");
                    // Nothing is sent here; the number is only noted on the transaction. There is
                    // one place for it, so calls with 5 and then 7 leave 7.
                    ct->CommandToSendToCEAfterCommit = static_cast<int32_t>(c.Int(1));
                });
    AddFunction(
        aCompiler,
        "FUNCTION ConvertDataTypeToSQLStr(aDatatype: String; aFldLength, aFldScale: Integer): String;",
        [](HostCall& c) {
            // The type's text is first turned into a logical datatype, which together with length
            // and scale gives the SQL text.
            c.ReturnStr(ConvertLogicalDatatypeToSQLStr(StrToLogicalDatatype(c.Str(0)),
                                                       static_cast<int32_t>(c.Int(1)),
                                                       static_cast<int32_t>(c.Int(2))));
        });
}

} // namespace vor
