// `TcBaseTransformation`: the base of every model transformation. It holds
// the produced script, an indented progress log, the developer log, a count
// of the statements run, the two transactions a transformation works in and
// whether the cache database must be rebuilt afterwards.
//
// It reads on the caller's transaction (`TAS`) and writes on a transaction of
// its own (`TAM`), started by the constructor on the same database. The
// destructor commits `TAM`; a run that must leave no trace rolls it back
// first (`TAM().Rollback()`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "core/strings.hpp"

namespace vor {

class TcBaseSession;
class TcQuery;
class TcTransaction;
class IcTransaction;

//! The meta version of a project database (registry key VORLANE/METAVERSION), 0 when absent.
int32_t ReadMetaVersion(IcTransaction& aTA);

class TcBaseTransformation {
public:
    using TUpdateQueryCounter = std::function<void(int32_t aCounter)>;
    using TAddToLog = std::function<void(const std::string& aLine)>;

    //! A transformation in a session: its meta version and cache flag.
    TcBaseTransformation(TcTransaction& aTA, TcBaseSession& aSession);
    //! A transformation without a session (developer tools): the meta version is given.
    TcBaseTransformation(TcTransaction& aTA, int32_t aMetaVersion);
    virtual ~TcBaseTransformation();
    TcBaseTransformation(const TcBaseTransformation&) = delete;
    TcBaseTransformation& operator=(const TcBaseTransformation&) = delete;

    //! Runs the transformation; nothing in the base.
    virtual void Execute() {}

    int32_t MetaVersion() const noexcept { return fMetaVersion; }
    const TStringList& Script() const noexcept { return fScript; }
    TStringList& Script() noexcept { return fScript; }
    TcBaseSession* Session() const noexcept { return fSession; }
    TcTransaction& TAS() const noexcept { return *fTAS; }
    TcTransaction& TAM() const noexcept { return *fTAM; }

    bool VerboseLogging = false;
    bool SuppressScriptHeader = false;
    bool SketchMode = false;
    bool SuppressCreateCache = false;
    bool ManualInterventionRequired = false;
    TUpdateQueryCounter OnUpdateQueryCounter;
    TAddToLog OnAddToLog;

    //! True when marked here or when the session marked its cache database as changed.
    bool CacheIsDirty() const noexcept;
    void SetCacheIsDirty(bool aValue) noexcept { fCacheIsDirty = aValue; }
    void SetCacheDirty() noexcept { fCacheIsDirty = true; }
    int32_t QueryCounter() const noexcept { return fQueryCounter; }
    const std::string& LogIndent() const noexcept { return fLogIndent; }

    void IncQueryCounter();
    void ResetQueryCounter() noexcept { fQueryCounter = 0; }
    void AddToLog(const std::string& aLine);
    void AddToLogFmt(std::string_view aFormat, FormatArgs aArgs);
    void AddToLogVerbose(const std::string& aLine);
    void AddToLogVerboseFmt(std::string_view aFormat, FormatArgs aArgs);
    //! Appends aCount blanks to the indent, or for a negative count removes
    //! that many (never below empty).
    void ChangeIndent(int32_t aCount);
    void IncIndent() { ChangeIndent(2); }
    void DecIndent() { ChangeIndent(-2); }
    //! A row of Orv$Developerlog, written on `TAM`.
    void AddToDeveloperLog(const std::string& aAction, const std::string& aText);
    //! Raises "Cannot transform model. Model misses information. " + aText
    //! when aIsMissing and sketch mode is off.
    void CheckModelInformation(bool aIsMissing, const std::string& aText) const;
    //! The generator's next value, read on `TAS` (not undone by a rollback of `TAM`).
    int32_t NewID(const std::string& aGeneratorName);
    //! While a scope lives, the transformation reads on its own transaction
    //! too: the reads of a step see the writes of the steps before, and a
    //! failure rolls back every change of the operation as one.
    class TcOwnReadsScope {
    public:
        explicit TcOwnReadsScope(TcBaseTransformation& aTransformation)
            : fTransformation(aTransformation), fCaller(aTransformation.fTAS) {
            aTransformation.fTAS = aTransformation.fTAM.get();
        }
        ~TcOwnReadsScope() { fTransformation.fTAS = fCaller; }
        TcOwnReadsScope(const TcOwnReadsScope&) = delete;
        TcOwnReadsScope& operator=(const TcOwnReadsScope&) = delete;

    private:
        TcBaseTransformation& fTransformation;
        TcTransaction* fCaller;
    };
    bool ReadsOwnWrites() const noexcept { return fTAS == fTAM.get(); }
    //! Commits both transactions with retaining, unless the reads run on the own one.
    void CommitRetainingBoth();
    //! True when the identifier begins with ORV$ or ODB$ (any case).
    static bool IsSystemIdentifier(std::string_view aIdentifier) noexcept;

protected:
    TcTransaction* fTAS;
    std::unique_ptr<TcTransaction> fTAM;
    int32_t fMetaVersion;
    TStringList fScript;

private:
    TcBaseSession* fSession = nullptr;
    std::map<std::pair<TcTransaction*, std::string>, std::unique_ptr<TcQuery>> fNewIDStatements;
    bool fCacheIsDirty = false;
    int32_t fQueryCounter = 0;
    std::string fLogIndent;
};

} // namespace vor
