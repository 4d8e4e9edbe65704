// Page production: an HTML template filled by its page script. The scripter
// compiles the page script (or loads its compiled code from the cache
// folder), runs its entry procedures in their fixed order (DEBUG,
// the session's initialisation methods, WEBINITIALIZATION, ONSUBMIT, the
// template, WEBFINALIZATION) and fills each template tag "<#Name a=b>" with
// what the script procedure of that name writes to the output buffer.
//
// The compiled-code cache file holds a digest of the source it was compiled
// from; it is used only when that digest matches the source at hand (and its
// time matches the script file's), so a file that was changed, swapped or
// damaged in the cache folder is never run. Cache files are written to a
// temporary name and renamed, so a reader never sees half a file.
//
// What reaches a visitor of a failed page: the text of a user error (the
// visitor can act on it), HTML-escaped; every other error (database, script,
// internal) only on a debug server, otherwise it goes to the webmaster's log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date_time.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/db_pools.hpp"
#include "pascal/host.hpp"
#include "platform/scripts/script.hpp"
#include "web/page_engines.hpp"
#include "web/web_connection.hpp"

namespace vor {

class TcWebConnection;
class TcWebScripter;

inline constexpr int kMaxOutputLines = 50000;
inline constexpr int kMaxTemplatePasses = 9;
inline constexpr int kErrorPageMinimumLength = 512;

//! The template processor: copies text and replaces each tag through the scripter.
class TcWebPageProducer {
public:
    TcWebPageProducer(TcWebScripter& aWebScripter, TcWebConnection& aConnection, std::string aHTML);
    virtual ~TcWebPageProducer() = default;

    void SetHTML(std::string aHTML) { fHTML = std::move(aHTML); }
    //! One pass over the template.
    std::string Content();

    //! The names the template syntax reserves: replaced by nothing.
    static bool IsReservedTag(std::string_view aName);

protected:
    virtual std::string HandleTag(const std::string& aTagName,
                                  const std::vector<std::pair<std::string, std::string>>& aParams);

    TcWebScripter& fWebScripter;
    TcWebConnection& fConnection;
    std::string fHTML;
};

class TcWebScripter {
public:
    TcWebScripter(std::string aIdentifier, TcWebConnection& aConnection, IcDBPools* aPools);
    virtual ~TcWebScripter();
    TcWebScripter(const TcWebScripter&) = delete;
    TcWebScripter& operator=(const TcWebScripter&) = delete;

    //! Produces the response of the connection; failures become the error page.
    void Execute();
    //! The production itself; failures propagate.
    virtual void InternalExecute();

    void Echo(std::string_view aLine) { AddOutput(aLine, false); }
    void EchoN(std::string_view aLine) { AddOutput(aLine, true); }
    //! Returns the buffer (CR LF after each line not written by EchoN) and empties it.
    std::string GetMethodOutput();
    void Redirect(std::string_view aLocation);
    void Reparse() noexcept { fReparse = true; }
    void StopParse() noexcept { fStopParse = true; }

    //! The template and the page script as lists of lines.
    TStringList& HTML();
    TStringList& Script();
    //! The same from a whole text, which a page run then reads as it is,
    //! without taking it apart into lines (the lists are made when asked for).
    void SetHTMLText(std::string aText);
    void SetScriptText(std::string aText);
    const std::string& Identifier() const noexcept { return fIdentifier; }
    //! The page-script routines on aRegistry for a script that is compiled
    //! outside a page run (the script editor's check): run, they reach the
    //! page aContext names and raise while it names none.
    static void DeclarePageRoutines(pascal::Registry& aRegistry, TcPageRunContext& aContext);
    TcWebConnection& Connection() const noexcept { return fConnection; }
    IcDBPools* Pools() const noexcept { return fPools; }
    TcScript* Compiler() noexcept { return fCompiler; }
    bool StopParseSet() const noexcept { return fStopParse; }

    //! The page's cache key and the script file's time (set by `TcWebScripterFile::Init`).
    void SetScriptIdentifier(std::string aIdentifier) { fScriptIdentifier = std::move(aIdentifier); }
    const std::string& ScriptIdentifier() const noexcept { return fScriptIdentifier; }
    void SetScriptDateTime(TDateTime aTime) noexcept { fScriptDateTime = aTime; }
    void SetCanCacheCompiledScript(bool aValue) noexcept { fCanCacheCompiledScript = aValue; }
    bool CanCacheCompiledScript() const noexcept { return fCanCacheCompiledScript; }
    //! The cache file of this page ("" when caching is off).
    std::string CacheFileName() const;
    void SetSuppressStatsPageHit(bool aValue) noexcept { fSuppressStatsPageHit = aValue; }
    void SetStatsPageHitName(std::string aName) { fStatsPageHitName = std::move(aName); }

    TcScript::TGetUnitScriptEvent OnGetUnitScript;

protected:
    //! Where the page-script routines find the page that runs now.
    TcPageRunContext* RunContext() const noexcept { return fRunContext; }
    //! A unit or include file the page's program is being compiled with.
    //! A unit the page's compile read: a kept engine is made again when its
    //! file changes, and the cache file of the compiled code names it with the
    //! digest of aText (a unit that is no file, from the database, is named
    //! with no digest: code that used one is never loaded from the file).
    void NoteSourceFile(const std::string& aPath, std::string_view aText, bool aIsFile = true);
    //! Declares and binds the page-script routines of this request.
    virtual void DeclareWebScripterFunctions(pascal::Registry& aRegistry);
    virtual void SetScriptVariables(TcScript& aScript);
    virtual void RunFinalization();
    virtual void RunOnSubmit();
    virtual void RunInitialization();
    //! The transaction of the script's database work; none here.
    virtual TcTransaction* GetTransaction() { return nullptr; }
    virtual void CommitTransaction() {}
    //! A new compiler for this page.
    virtual std::unique_ptr<TcScript> CreateCompiler();
    //! Binds a page run to its engine before the run (the engine may have run
    //! other pages before); nothing here.
    virtual void BeginEngineRun(TcScript& aEngine) { (void)aEngine; }
    //! After the run, once the engine was reset: what the run held goes back; nothing here.
    virtual void EndEngineRun(TcScript& aEngine) { (void)aEngine; }
    //! From the page deadlines' thread once the page's time limit has passed:
    //! cancels the database statement the page waits in; nothing here.
    virtual void CancelStatements() noexcept {}
    //! On the page's thread after the run (before `PageRunFailed` and
    //! `PageRunEnded`), when no cancel runs any more: whether statements were
    //! cancelled (a cancel that found none running is dropped); false here.
    virtual bool SettleCancelledStatements() noexcept { return false; }
    //! After a failed page run (before `PageRunEnded`); nothing here.
    virtual void PageRunFailed() {}
    //! After every page run, also a failed one: the transaction's commit.
    virtual void PageRunEnded() { CommitTransaction(); }
    //! Queues the page hit for the statistics.
    virtual void StatsPageHit(const std::string& aPageName);

private:
    friend class TcWebPageProducer;
    void AddOutput(std::string_view aLine, bool aNoBreak);
    //! Fills one tag: parameters into the request, then the procedure of that name.
    std::string RunTag(const std::string& aTagName,
                       const std::vector<std::pair<std::string, std::string>>& aParams);
    std::string SourceDigest() const;
    bool LoadCachedCode(const std::string& aFileName);
    void StoreCachedCode(const std::string& aFileName, bool aExisted);
    void ErrorPage(const std::exception& aError);
    //! The name this thread keeps the page's engine under ("" when it is not kept).
    std::string EnginePage() const;
    //! What the page's program is made from now: aSource (the digest of its
    //! source) and the state of its cache file.
    static std::string EngineVersion(const std::string& aCacheFile, const std::string& aSource);
    //! The kept engine or a new one with the page routines; fCompiler set, bound to this page.
    bool PrepareEngine(const std::string& aPage, const std::string& aVersion);
    //! Resets the engine after the run and keeps it for the next when it can run again.
    void ReleaseEngine(const std::string& aPage, std::string aVersion);

    //! The page's engine: kept by this thread between runs of the page, or made for this run.
    std::unique_ptr<TcPageEngine> fEngine;
    //! The units of the last compile: path (or name) and digest ("" for none, "-" for a missing file).
    std::vector<std::pair<std::string, std::string>> fUnitDigests;
    TcScript* fCompiler = nullptr; //!< the engine's script while the page runs
    TcPageRunContext* fRunContext = nullptr;
    std::string fIdentifier;
    TStringList fHTML;
    TStringList fScript;
    //! Set by SetHTMLText / SetScriptText until the list is asked for.
    std::optional<std::string> fHTMLSource, fScriptSource;
    //! The template's text as its list gives it, without the line break after its last line.
    std::string HTMLText() const;
    //! The page script's text as its list gives it.
    std::string ScriptText() const;
    bool ScriptEmpty() const;
    IcDBPools* fPools;
    bool fCanCacheCompiledScript = true;
    std::vector<std::pair<std::string, bool>> fMethodOutput;
    TcWebConnection& fConnection;
    TDateTime fScriptDateTime = 0;
    std::string fScriptIdentifier;
    bool fReparse = false;
    bool fStopParse = false;
    int32_t fScriptExecuteElapsedMillisecondThreshold = 200;
    bool fSuppressStatsPageHit = false;
    std::string fStatsPageHitName;

    // State of the page-script routines for this execution.
    void DeclareFormHelpers(pascal::Registry& aRegistry);
    void DeclareSessionClasses(pascal::Registry& aRegistry);
    //! Sending files, downloads from the content stream, uploads.
    void DeclareFileRoutines(pascal::Registry& aRegistry);
    //! The request's value of aName as text (created empty when absent).
    std::string ParamValue(const std::string& aName);
    //! " " + fAddToInput when one is set.
    std::string ExtraAttributes() const;
    std::string WrappedParamError(const std::string& aName) const;
    //! The site's "ForumLayoutVersion" is set and below 2.
    bool OldForumLayout() const;
    std::string fAddToInput;
    std::unique_ptr<TStringList> fParamErrors; //!< name=error text
    int fRedirectStart = -1;
    std::optional<std::chrono::steady_clock::time_point> fTimerStart;
    TcCookieList fCookiesInList; //!< the request's cookies as objects
};

//! The scripter of a page-script file: the cache key from the file's name,
//! units resolved as files below the site's root or as library views.
class TcWebScripterFile : public TcWebScripter {
public:
    using TcWebScripter::TcWebScripter;

    //! Sets the cache key and the file's time, and installs the unit handler.
    void Init(const std::string& aScriptFileName);
    //! aFileName below the site's root; "Invalid filename" when it leads outside.
    std::string GetFullFilePath(const std::string& aFileName) const;
    //! Whether the file exists below the site's root (never raises).
    bool WebFileExists(const std::string& aFileName) const;

private:
    void DoGetUnitScript(TcScript* aScriptCompiler, std::string& aUnitIdentifier, TStringList& aScript,
                         std::string& aScriptType);
    std::string RootFolder() const;

    std::string fScriptFileName;
};

//! The classes a host replaces (the web server program registers its own).
using TcWebScripterFactory = std::function<std::unique_ptr<TcWebScripterFile>(
    std::string aIdentifier, TcWebConnection& aConnection, IcDBPools* aPools)>;
using TcWebPageProducerFactory = std::function<std::unique_ptr<TcWebPageProducer>(
    TcWebScripter& aWebScripter, TcWebConnection& aConnection, std::string aHTML)>;
//! Installs a host's classes; an empty factory keeps the default.
void RegisterWebScripterClass(TcWebScripterFactory aFactory);
void RegisterWebPageProducerClass(TcWebPageProducerFactory aFactory);
std::unique_ptr<TcWebScripterFile> CreateWebScripter(std::string aIdentifier, TcWebConnection& aConnection,
                                                     IcDBPools* aPools);
std::unique_ptr<TcWebPageProducer> CreateWebPageProducer(TcWebScripter& aWebScripter,
                                                         TcWebConnection& aConnection, std::string aHTML);

//! The part of aText before its first "?".
std::string StripQuery(std::string_view aText);

} // namespace vor
