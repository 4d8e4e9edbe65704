/*
 * Keeps the restart record of an upgrade step as one short text in the registry table. Load parses
 * it into fDone, where BeginScript looks up how far a script got, so Load has to come first.
 * StatementStarted counts on from there, and CommitSQL merges the counts into fDone and returns
 * the statement that stores them. The SQL for writing and deleting is only built here; the caller
 * runs it.
 */
#include "upgrade/step_progress.hpp"

#include <algorithm>
#include <cstdio>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {

// Value2 of a registry key holds at most this many characters.
constexpr size_t kMaxRecord = 255;

std::string ScriptId(size_t aOrdinal, const std::string& aScript) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](char c) {
        // Plain char may be signed; without the cast, bytes above 127 would be sign-extended and
        // the id could differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    };
    for (char c : std::to_string(aOrdinal))
        mix(c);
    // Separates position and text: without it, position 1 with text "2x" and position 12 with text
    // "x" would give the same id.
    mix('\n');
    for (char c : aScript)
        mix(c);
    char text[17];
    // The two halves of the hash are folded into 32 bits, so an id takes eight hex digits and many
    // entries fit in one record.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash ^ (hash >> 32)));
    return text;
}

std::optional<std::string> ReadRecord(TcTransaction& aTA, const std::string& aSection,
                                      const std::string& aKey) {
    auto query = aTA.CreateQry(
        "SELECT K.Value2 FROM Orv$RegistryKey K JOIN Orv$RegistrySection S ON S.ID = K.Orv$RegistrySection "
        "WHERE Upper(S.Name) = :Section AND Upper(K.Name) = :KeyName");
    query->ParamByName("Section").SetAsString(UpperCase(aSection));
    query->ParamByName("KeyName").SetAsString(UpperCase(TcStepProgress::RecordKey(aKey)));
    query->Open();
    std::optional<std::string> value;
    if (!query->Eof()) value = query->Fields(0).AsString();
    query->Close();
    return value;
}

//! The version a record belongs to: the text before its first ";".
std::optional<int32_t> RecordVersion(const std::string& aRecord) {
    int32_t version = 0;
    // "12;0a1b2c3d:4" gives 12. Without a ";" find returns npos and the whole text is tried.
    if (!TryStrToInt(aRecord.substr(0, aRecord.find(';')), version)) return std::nullopt;
    return version;
}

} // namespace

TcStepProgress::TcStepProgress(std::string aSection, std::string aKey, int32_t aVersion)
    : fSection(std::move(aSection)), fKey(std::move(aKey)), fVersion(aVersion) {}

void TcStepProgress::Load(TcTransaction& aTA) {
    fDone.clear();
    fResumed = false;
    const std::optional<std::string> record = ReadRecord(aTA, fSection, fKey);
    // a record of another step is stale: this step starts from its beginning
    if (!record || RecordVersion(*record) != fVersion) return;
    const size_t start = record->find(';');
    const std::string entries = start == std::string::npos ? std::string() : record->substr(start + 1);
    size_t at = 0;
    // From "0a1b2c3d:4,99ff00aa:2" fDone gets 4 and 2 under the two ids. An entry without a colon
    // or a positive count is dropped, so its script starts again from its first statement.
    while (at < entries.size()) {
        size_t end = entries.find(',', at);
        if (end == std::string::npos) end = entries.size();
        const std::string entry = entries.substr(at, end - at);
        const size_t colon = entry.find(':');
        int32_t count = 0;
        if (colon != std::string::npos && TryStrToInt(entry.substr(colon + 1), count) && count > 0)
            fDone[entry.substr(0, colon)] = count;
        at = end + 1;
    }
    fResumed = true;
}

int TcStepProgress::BeginScript(const std::string& aScript) {
    TScript& script = fScripts.emplace_back();
    script.Id = ScriptId(fScripts.size() - 1, aScript);
    const auto done = fDone.find(script.Id);
    return done == fDone.end() ? 0 : done->second;
}

void TcStepProgress::StatementStarted(int aIndex) {
    // Started is a count, not an index: index 2 gives 3. It does not go back for a lower index,
    // and before the first script the call does nothing.
    if (!fScripts.empty()) fScripts.back().Started = std::max(fScripts.back().Started, aIndex + 1);
}

std::string TcStepProgress::Serialised() const {
    std::string record = std::to_string(fVersion) + ";";
    bool first = true;
    for (const auto& [id, count] : fDone) {
        if (!first) record += ",";
        record += id + ":" + std::to_string(count);
        first = false;
    }
    // With version 12 and one-digit counts, "12;" and 23 entries fill exactly 255 characters, and
    // a 24th raises the error. Cutting the text instead would lose entries and make committed
    // statements run again.
    if (record.size() > kMaxRecord)
        RaiseDeveloperErrorFmt("Step %d has too many scripts to record its progress.", {fVersion});
    return record;
}

std::string TcStepProgress::CommitSQL() {
    for (const TScript& script : fScripts) {
        if (script.Started == 0) continue;
        int& done = fDone[script.Id];
        // The higher count stays: with 5 loaded from an earlier run and only 2 started in this
        // one, 5 is written.
        done = std::max(done, script.Started);
    }
    fCommittedAny = true;
    const std::string record = QuotedStr(Serialised());
    const std::string key = QuotedStr(UpperCase(RecordKey(fKey)));
    // The section's row must already exist, because the MERGE takes its ID from there. The values
    // are quoted into the text since the caller receives plain SQL without parameters.
    return Format(
        "MERGE INTO Orv$RegistryKey K USING (SELECT ID FROM Orv$RegistrySection WHERE Upper(Name) = "
        "%s) S ON K.Orv$RegistrySection = S.ID AND Upper(K.Name) = %s WHEN MATCHED THEN UPDATE SET "
        "Value2 = %s WHEN NOT MATCHED THEN INSERT (Orv$RegistrySection, Name, Value1, Value2) "
        "VALUES (S.ID, %s, '-', %s)",
        {QuotedStr(UpperCase(fSection)), key, record, key, record});
}

std::string TcStepProgress::FinishSQL() const {
    return Format("DELETE FROM Orv$RegistryKey WHERE Upper(Name) = %s AND Orv$RegistrySection IN (SELECT ID "
                  "FROM Orv$RegistrySection WHERE Upper(Name) = %s)",
                  {QuotedStr(UpperCase(RecordKey(fKey))), QuotedStr(UpperCase(fSection))});
}

std::optional<int32_t> TcStepProgress::PartlyAppliedVersion(TcTransaction& aTA, const std::string& aSection,
                                                            const std::string& aKey) {
    const std::optional<std::string> record = ReadRecord(aTA, aSection, aKey);
    // A record whose version cannot be read as a number counts as none.
    return record ? RecordVersion(*record) : std::nullopt;
}

} // namespace vor
