// The script steps of the cache build: the checks of the application's
// library scripts before the cache is filled, and the compile of every
// view's code into the cache's ORV$VIEW; dataset and domain views are made
// persistent on the way. RegisterPlatformScriptCompiler() installs them.
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/create_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/persistent_view_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

constexpr const char* cLocation = "TcCreateCacheDB.CompileScripts";

//! CreateCacheDB_ExecuteChecks takes the fatal flag as a var Boolean and
//! the message list as a TStringList.
bool IsExecuteChecksHead(const pascal::ProcInfo& aProc) {
    return !aProc.isFunction && aProc.params.size() == 2 && aProc.params[0].mode == pascal::ParamMode::Var &&
           SameText(aProc.params[0].typeName, "Boolean") && aProc.params[1].mode != pascal::ParamMode::Var &&
           aProc.params[1].mode != pascal::ParamMode::Out &&
           SameText(aProc.params[1].typeName, "TStringList");
}

class TcCacheBuildScripts : public IcCacheBuildScripts {
public:
    bool SwitchDebugInfo(bool aOn) override { return gScriptDebugInfo.exchange(aOn); }
    void ExecuteLibraryChecks(TcCreateCacheDB& aBuild, std::vector<std::string>& aMessages,
                              bool& aFatal) override;
    void CompileScripts(TcCreateCacheDB& aBuild, int32_t aPass) override;
};

//! A platform script compiler for the build.
std::unique_ptr<TVorlaneScriptCompiler> NewCompiler(TcTransaction& aTransaction) {
    // a front end may have installed a subclass of the platform compiler
    std::unique_ptr<TVorlaneScriptCompiler> compiler = MakePlatformScriptCompiler();
    // units are the code of the LIBR views they name
    compiler->OnGetUnitScript = [&aTransaction](TcScript*, std::string& aUnit, TStringList& aScript,
                                                std::string& aScriptType) {
        // The build reads the rows it is building from, never the session's old cache.
        GetLibraryUnitCode(aTransaction, nullptr, aUnit, aScript, aScriptType);
    };
    return compiler;
}

void TcCacheBuildScripts::ExecuteLibraryChecks(TcCreateCacheDB& aBuild, std::vector<std::string>& aMessages,
                                               bool& aFatal) {
    IcCacheDBBuildSession& buildSession = aBuild.Session();
    std::unique_ptr<TVorlaneScriptCompiler> compiler = NewCompiler(aBuild.Transaction());
    compiler->OnVerify = [](TcScript*, const pascal::ProcInfo& aProc, bool&) {
        if (SameText(aProc.name, "CREATECACHEDB_EXECUTECHECKS") && !IsExecuteChecksHead(aProc))
            RaiseDeveloperError("Function header for CreateCacheDB_ExecuteChecks does not match.");
    };
    // the application identifier is bound, not formatted into the statement
    std::unique_ptr<TcQuery> query = aBuild.Transaction().CreateQry(
        "SELECT ID, Identifier, ViewScript, CodeScript FROM Orv$View WHERE "
        "Orv$ViewType = 'LIBR' AND Identifier IN (:Application, 'APPLICATION')");
    query->ParamByName("Application").SetAsString(UpperCase(buildSession.ApplicationIdentifier()));
    query->Open();
    for (; !query->Eof(); query->Next()) {
        const std::string code = Trim(query->Fields(3).AsString());
        if (code.empty()) continue;
        const std::string identifier = TrimRight(query->Fields(1).AsString());
        compiler->SetIdentifier(identifier);
        compiler->Init(buildSession.BaseSession(), -1, "LIBR", nullptr);
        try {
            compiler->Compile(code, "LIBR");
        } catch (const Exception& error) {
            RaiseInternalErrorFmt(cLocation, "Failed when compiling %s (%s)", {identifier, error.Message()});
        }
        if (!compiler->HasProcedure("CreateCacheDB_ExecuteChecks")) continue;
        TStringList messages;
        for (const std::string& message : aMessages)
            messages.Add(message);
        std::vector<pascal::Arg> args{pascal::Arg(Variant(aFatal)),
                                      compiler->InitHeapVariant("TStringList", &messages)};
        compiler->RunProcedure("CreateCacheDB_ExecuteChecks", &args);
        aFatal = args[0].value.AsBoolean();
        aMessages.clear();
        for (int i = 0; i < messages.Count(); ++i)
            aMessages.push_back(messages[i]);
    }
}

void TcCacheBuildScripts::CompileScripts(TcCreateCacheDB& aBuild, int32_t aPass) {
    IcCacheDBBuildSession& buildSession = aBuild.Session();
    TcCacheDB* const cacheDB = aBuild.CacheDB();
    if (!cacheDB) RaiseInternalError(cLocation, "No cache is being built.");
    TcTransaction& transaction = aBuild.Transaction();
    const int32_t metaVersion = buildSession.MetaVersion();
    const bool development = buildSession.DevelopmentMode();
    const std::string sql =
        std::string("SELECT ID, Orv$ViewType, Identifier, Name, ViewScript, CodeScript ") +
        (metaVersion >= 2 ? ", ViewCodeScript" : "") + (metaVersion >= 8 ? ", Version_" : ", 3 Version_") +
        " FROM Orv$View " + "WHERE " +
        (aPass == 0 ? " Orv$ViewType IN ('DOMA', 'DATA') " : " Orv$ViewType NOT IN ('DOMA', 'DATA') ") +
        "ORDER BY " + (aPass == 0 ? " Orv$ViewType DESC, Identifier " : " Identifier ");
    std::unique_ptr<TcQuery> query = transaction.ExecQry(sql);
    const int versionField = metaVersion >= 2 ? 7 : 6;

    TcmTable* views = cacheDB->TableByIdentifier("ORV$VIEW");
    if (!views) RaiseInternalError(cLocation, "The cache has no ORV$VIEW.");
    const int32_t byID = views->IndexByIdentifier("PK_ORV$VIEW");
    const int32_t binaryColumn = views->ColumnByIdentifier("BINARYCODE");
    const int32_t codeColumn = views->ColumnByIdentifier("CODESCRIPT");
    const int32_t versionColumn = views->ColumnByIdentifier("VERSION_");

    // views are parsed as the build sees the application: every metadata
    // look-up answered by the cache being built, no permission asked
    TcSimpleViewSession viewSession;
    viewSession.fDevelopmentMode = development;
    viewSession.fSuperUser = true;
    viewSession.fLanguage = buildSession.Language();
    viewSession.fMetaVersion = metaVersion;
    viewSession.fTransaction = &transaction;
    viewSession.fCacheDB = cacheDB;
    viewSession.fApplicationIdentifier = buildSession.ApplicationIdentifier();
    if (TcBaseSession* session = buildSession.BaseSession())
        for (int i = 0; i < session->CompilerDefines.Count(); ++i)
            viewSession.AddDefine(session->CompilerDefines[i]);
    TcCacheDBViewCatalog catalog(*cacheDB, &transaction);

    std::unique_ptr<TVorlaneScriptCompiler> compiler = NewCompiler(transaction);
    for (; !query->Eof(); query->Next()) {
        const int32_t id = query->Fields(0).AsInteger();
        const std::string viewType = TrimRight(query->Fields(1).AsString());
        const std::string identifier = TrimRight(query->Fields(2).AsString());
        const std::string name = TrimRight(query->Fields(3).AsString());
        const std::string viewScript = Trim(query->Fields(4).AsString());
        const std::string code = Trim(query->Fields(5).AsString());
        const int32_t rowVersion =
            query->Fields(versionField).IsNull() ? 0 : query->Fields(versionField).AsInteger();
        auto failed = [&](const char* aText, const std::string& aMessage) {
            const std::string text = Format(aText, {viewType, identifier, aMessage});
            if (!development) RaiseDeveloperError(text);
            buildSession.ShowMessage(text);
        };

        TcmRecord* record = byID < 0 ? nullptr : views->Find(byID, std::to_string(id));
        if (!record) RaiseInternalErrorFmt(cLocation, "View %d is not in the cache.", {id});
        record->Edit();
        try {
            std::unique_ptr<TcViewDef> def;
            if (!viewScript.empty()) {
                try {
                    TViewType type;
                    ParseViewScript(&viewSession, &catalog, viewScript, def, false, true, type, true, name,
                                    identifier, id);
                } catch (const Exception& error) {
                    def.reset();
                    if (!development)
                        RaiseDeveloperErrorFmt("Error while compiling script %s.%s [%s]",
                                               {viewType, identifier, error.Message()});
                    buildSession.ShowMessage(Format("Error while parsing script %s.%s [%s]",
                                                    {viewType, identifier, error.Message()}));
                }
            }
            const std::string viewCode = def ? def->ViewCodeScript() : std::string();

            if (metaVersion >= 8 && def && versionColumn >= 0)
                record->SetAsNumeric(versionColumn, def->Version());
            if (binaryColumn >= 0) record->ClearField(binaryColumn);
            if (metaVersion >= 30) {
                if (codeColumn >= 0) record->ClearField(codeColumn);
                if (versionColumn >= 0) record->ClearField(versionColumn);
            }

            if (!code.empty() || !viewCode.empty()) {
                try {
                    // A domain's code runs in the dataset rule sets of its columns' tables,
                    // so it compiles as dataset code (with its Dataset and SC).
                    const std::string compileType = viewType == "DOMA" ? "DATA" : viewType;
                    TVorlaneScriptUnit options(compiler.get(), code, identifier, compileType);
                    options.GetScript();
                    if (options.StoreCompiledInCache()) {
                        const int32_t version = def ? def->Version() : rowVersion;
                        const std::string text = code + viewCode;
                        compiler->SetIdentifier(identifier);
                        compiler->Init(buildSession.BaseSession(), version, compileType, def.get());
                        try {
                            compiler->Compile(text, compileType, true);
                        } catch (const Exception& error) {
                            RaiseInternalErrorFmt(cLocation, "Failed when compiling %s (%s)",
                                                  {identifier, error.Message()});
                        }
                        TMemoryStream output;
                        try {
                            compiler->GetCompiledData(output);
                        } catch (const Exception&) {
                            RaiseInternalError(cLocation, "Failed when getting output " + identifier);
                        }
                        if (output.Size() > 0 && binaryColumn >= 0) {
                            output.SetPosition(0);
                            record->SetAsBlob(binaryColumn, output);
                            if (metaVersion >= 30) {
                                if (codeColumn >= 0) record->SetAsMemo(codeColumn, text);
                                if (versionColumn >= 0) record->SetAsNumeric(versionColumn, version);
                            }
                        }
                    }
                } catch (const Exception& error) {
                    failed("Error while compiling script %s.%s [%s]", error.Message());
                }
            }

            // The generated code and version are written back to the view rows by a
            // developer's build only: an application user, whose login builds a
            // missing cache, has no right to change Orv$View (and the rows are
            // derived data the next developer's build writes).
            if (development && metaVersion >= 2 && query->Fields(6).AsString() != viewCode) {
                std::unique_ptr<TcQuery> update = transaction.CreateQry(
                    "UPDATE Orv$View SET ViewCodeScript = :ViewCodeScript WHERE ID=:ID");
                update->ParamByName("ViewCodeScript").SetAsString(viewCode);
                update->ParamByName("ID").SetAsInteger(id);
                update->Execute();
            }
            if (development && metaVersion >= 8 && def && def->Version() != rowVersion) {
                std::unique_ptr<TcQuery> update =
                    transaction.CreateQry("UPDATE Orv$View SET Version_ = :Version WHERE ID=:ID");
                update->ParamByName("Version").SetAsInteger(def->Version());
                update->ParamByName("ID").SetAsInteger(id);
                update->Execute();
            }
            // A dataset or domain view writes its customisation rows (every
            // build: the application role may write them) and derives the
            // affected metadata again; only a developer's build drops the
            // customisation the view no longer names.
            if (auto* persistent = dynamic_cast<TcPersistentViewDef*>(def.get()))
                persistent->MakePersistent(development);
            record->Post();
        } catch (...) {
            record->CancelEdit();
            throw;
        }
    }
}

} // namespace

IcCacheBuildScripts& PlatformCacheBuildScripts() {
    static TcCacheBuildScripts scripts;
    return scripts;
}

} // namespace vor
