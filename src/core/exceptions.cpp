/*
 * Builds error texts, throws the matching classes and keeps a copy of each thread's last
 * re-raiseable exception. Constructing such an exception is enough to store it: StoreCopy finds or
 * creates the thread's record and replaces the copy there. ReraiseLastException can then throw it
 * after other code swallowed the original. The records share one process-wide list under a mutex,
 * and lookups also drop idle records of other threads.
 */
#include "core/exceptions.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "core/date_time.hpp"

namespace vor {

std::string NormalizeErrorText(std::string_view aText) {
    // Only whole CR LF pairs go: "Failed\r\n\r\n" becomes "Failed.", while a lone "\n" at the end
    // stays and gets the full stop after it.
    while (aText.size() >= 2 && aText.substr(aText.size() - 2) == "\r\n")
        aText.remove_suffix(2);
    std::string r(aText);
    if (!r.empty() && r.back() != '.') r.push_back('.');
    return r;
}

void RaiseUserError(std::string_view aText) {
    throw EUser(NormalizeErrorText(aText));
}
void RaiseUserErrorFmt(std::string_view aText, FormatArgs aArgs) {
    // The full stop is added to the format text before the arguments go in: "No %s" becomes "No
    // %s." first.
    throw EUser(Format(NormalizeErrorText(aText), aArgs));
}
void RaiseDeveloperError(std::string_view aText) {
    throw EDeveloper(NormalizeErrorText(aText));
}
void RaiseDeveloperErrorFmt(std::string_view aText, FormatArgs aArgs) {
    throw EDeveloper(Format(NormalizeErrorText(aText), aArgs));
}
void RaiseInternalError(std::string_view aLocation, std::string_view aText) {
    throw EInternal("Internal error. Location: " + std::string(aLocation) +
                    ". Message: " + NormalizeErrorText(aText));
}
void RaiseInternalErrorFmt(std::string_view aLocation, std::string_view aText, FormatArgs aArgs) {
    // The location is part of the format text here, so Format also reads any percent sign in it;
    // RaiseInternalError takes it literally.
    throw EInternal(Format(std::string(aLocation) + " - " + NormalizeErrorText(aText), aArgs));
}
void RaiseListCapacityError() {
    throw EcList_CapacityError("List capacity error");
}
void RaiseListIndexOutOfBounds() {
    throw EcList_IndexOutOfBounds("List index out of bounds");
}
void RaiseObjectNotInList() {
    throw EcList_ObjectNotInList("Object not in list");
}
void RaiseCannotChangeDuplicatesState() {
    throw EcList_CannotChangeDuplicatesState("Cannot change duplicates state");
}
void RaiseDuplicateObject() {
    throw EcList_AttemptToInsertDuplicateObject("Attempt to insert duplicate object");
}

// ---- the per-thread store ----

namespace {

//! The record of one thread: its last copy and when it last looked.
struct TcExceptionObject {
    std::thread::id ThreadID;
    // True while the copy is being made: it keeps the sweep off this record and makes a nested
    // StoreCopy return at once.
    bool InitingException = false;
    std::unique_ptr<Exception> Copy;
    TDateTime LastAction = 0;
};

struct ExceptionStore {
    std::recursive_mutex Lock;
    std::vector<std::unique_ptr<TcExceptionObject>> Records;
    std::function<double()> Clock;
};

ExceptionStore& Store() {
    // Never destroyed: exceptions may be constructed while other statics die.
    static ExceptionStore* store = new ExceptionStore;
    return *store;
}

TDateTime StoreNow() {
    ExceptionStore& s = Store();
    return s.Clock ? s.Clock() : Now();
}

// The calling thread's record, sweeping other threads' records that have
// been idle for over a minute on the way (from the last record backwards).
TcExceptionObject* FindExceptionObject(bool aCreate) {
    ExceptionStore& s = Store();
    const auto self = std::this_thread::get_id();
    const TDateTime now = StoreNow();
    {
        std::lock_guard guard(s.Lock);
        // Counting down keeps the indexes still to visit valid after an erase. The walk stops at
        // the caller's own record, so those before it are not swept this time.
        for (size_t i = s.Records.size(); i-- > 0;) {
            TcExceptionObject* record = s.Records[i].get();
            if (record->ThreadID == self) {
                record->LastAction = now;
                return record;
            }
            // Times are in days, so 1.0 / 1440 is one minute: a record last used at 12:00 can go
            // once it is past 12:01.
            if (!record->InitingException && now - 1.0 / 1440 > record->LastAction)
                s.Records.erase(s.Records.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (!aCreate) return nullptr;
    auto record = std::make_unique<TcExceptionObject>();
    record->ThreadID = self;
    record->LastAction = now;
    std::lock_guard guard(s.Lock);
    s.Records.push_back(std::move(record));
    // The list holds pointers, so the record stays at this address when the vector grows.
    return s.Records.back().get();
}

} // namespace

void EReraiseable::StoreCopy() {
    TcExceptionObject* record = FindExceptionObject(true);
    if (record->InitingException) return;
    record->Copy.reset();
    record->InitingException = true;
    try {
        // Called from a constructor body, Clone resolves to the class being constructed. It builds
        // through the NoStore constructor, which does not store again.
        record->Copy = Clone();
    } catch (...) {
        record->InitingException = false;
        throw;
    }
    record->InitingException = false;
}

bool HasLastException() {
    return FindExceptionObject(false) != nullptr;
}

void ClearLastException() {
    TcExceptionObject* record = FindExceptionObject(false);
    if (!record) return;
    ExceptionStore& s = Store();
    std::lock_guard guard(s.Lock);
    // The lookup has released the lock, and sweeps by other threads may have shifted positions, so
    // the record is found again by address.
    auto it =
        std::find_if(s.Records.begin(), s.Records.end(), [&](const auto& r) { return r.get() == record; });
    if (it != s.Records.end()) s.Records.erase(it);
}

void ReraiseLastException() {
    TcExceptionObject* record = FindExceptionObject(false);
    if (!record || !record->Copy) return;
    // Taken out before throwing, so a second call does nothing, though the record stays and
    // HasLastException remains true.
    std::unique_ptr<Exception> copy = std::move(record->Copy);
    if (dynamic_cast<EScriptAbort*>(copy.get())) throw EAbort();
    copy->Throw();
}

int ExceptionObjectCount() {
    ExceptionStore& s = Store();
    std::lock_guard guard(s.Lock);
    return static_cast<int>(s.Records.size());
}

void SetExceptionStoreClock(std::function<double()> aNow) {
    ExceptionStore& s = Store();
    std::lock_guard guard(s.Lock);
    s.Clock = std::move(aNow);
}

} // namespace vor
