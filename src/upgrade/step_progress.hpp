// The progress of a step that commits between its scripts. Such a step
// cannot be undone when it fails half way, so every commit inside it also
// writes, in the same transaction, which statements of which of its scripts
// are committed now. The record is a registry key beside the version
// ("<version key>_STEP" in the list's section); the next run of the step
// reads it and skips the statements that are done (client commands such as
// SET TERM still run, as they only set up the engine), so that it goes on
// where the failed run stopped. The record is deleted together with the write
// of the step's version.
//
// A script is known by its position among the step's scripts and its text:
// a step that builds its scripts from what it finds in the database (and so
// may build other ones on the next run) simply runs those again.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vor {

class TcTransaction;

class TcStepProgress {
public:
    TcStepProgress(std::string aSection, std::string aKey, int32_t aVersion);

    //! Reads the record of an earlier run of this step on aTA.
    void Load(TcTransaction& aTA);
    //! True when an earlier run committed part of this step.
    bool Resumed() const noexcept { return fResumed; }
    //! True when this run committed part of the step (or an earlier run had).
    bool PartlyApplied() const noexcept { return fResumed || fCommittedAny; }

    //! The next script of the step begins; returns how many of its first
    //! statements an earlier run committed.
    int BeginScript(const std::string& aScript);
    //! Statement aIndex (from 0) of the current script is about to run.
    void StatementStarted(int aIndex);
    //! The statement to run just before a commit: everything started so far
    //! is committed by it.
    std::string CommitSQL();
    //! Deletes the record (run with the write of the version).
    std::string FinishSQL() const;

    //! The version of the step that an earlier run left partly applied, from
    //! the registry of a database; nullopt when there is none.
    static std::optional<int32_t> PartlyAppliedVersion(TcTransaction& aTA, const std::string& aSection,
                                                       const std::string& aKey);
    //! The record's key for a list's version key.
    static std::string RecordKey(const std::string& aKey) { return aKey + "_STEP"; }

private:
    struct TScript {
        std::string Id;
        int Started = 0;
    };
    std::string Serialised() const;

    std::string fSection, fKey;
    int32_t fVersion;
    std::map<std::string, int> fDone; // script id -> statements committed
    std::vector<TScript> fScripts;
    bool fResumed = false;
    bool fCommittedAny = false;
};

} // namespace vor
