// Stopping a run from the host (an interrupt, a deadline) and the debugger:
// line events, breakpoints, stepping, the call stack and variables in scope.
#include "pascal/executer.hpp"

#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/strings.hpp"
#include "pascal/big_set.hpp"
#include "pascal/executer_internal.hpp"
#include "pascal/lexer.hpp"

namespace vor::pascal {

using namespace detail;

// ---- stopping from the host

void Executer::Interrupt() noexcept {
    // The stop is stored before attention_, so a thread that sees attention_ through an acquire
    // load also sees the reason for it.
    interrupted_.store(true, std::memory_order_release);
    attention_.store(true, std::memory_order_release);
}

// A later call replaces the earlier deadline, but a stop already recorded in interrupted_ stays.
void Executer::InterruptAt(std::chrono::steady_clock::time_point aDeadline) noexcept {
    // 0 means no deadline: a deadline at the clock's epoch is one tick later
    deadline_.store(std::max<int64_t>(aDeadline.time_since_epoch().count(), 1), std::memory_order_release);
    attention_.store(true, std::memory_order_release);
}

// Only reads the state: unlike CheckInterrupt, it neither records a passed deadline nor throws.
// The clock is read only when no stop is recorded and a deadline is set.
bool Executer::StopDue() const noexcept {
    if (interrupted_.load(std::memory_order_acquire)) return true;
    const int64_t deadline = deadline_.load(std::memory_order_acquire);
    return deadline != 0 && std::chrono::steady_clock::now().time_since_epoch().count() >= deadline;
}

void Executer::RaiseStop() {
    // Recorded before the throw, so the stop is still pending while the error unwinds and StopDue
    // holds from here on.
    interrupted_.store(true, std::memory_order_release);
    attention_.store(true, std::memory_order_release);
    Throw(ErrorCode::Stopped, "Script stopped");
}

void Executer::CheckInterrupt() {
    if (!interrupted_.load(std::memory_order_acquire)) {
        const int64_t deadline = deadline_.load(std::memory_order_acquire);
        // attention_ is also set for a deadline still ahead, so getting here does not yet mean
        // that the run must end.
        if (deadline == 0) return;
        if (std::chrono::steady_clock::now().time_since_epoch().count() < deadline) return;
        // A passed deadline becomes a recorded stop: later checks need no clock, and a new
        // deadline cannot take it back.
        interrupted_.store(true, std::memory_order_release);
    }
    Throw(ErrorCode::Stopped, "Script stopped");
}

// ---- debugging

namespace {
// Compares without making an upper-case copy; aUpper must already be in upper case, as
// SetBreakpoint stores it. The cast to unsigned char is needed because toupper is undefined for
// negative values.
bool SameName(const std::string& aUpper, const std::string& aName) {
    if (aUpper.size() != aName.size()) return false;
    for (size_t i = 0; i < aName.size(); ++i)
        if (aUpper[i] != static_cast<char>(std::toupper(static_cast<unsigned char>(aName[i])))) return false;
    return true;
}
} // namespace

// Runs before each statement of a module with debug information; it makes
// nothing on the heap, so that a run without breakpoints stays fast.
void Executer::DebugLine(const Instr* pc) {
    if (stopRequested_) {
        // Cleared before the throw, so that one Stop aborts once and not again at the next
        // statement.
        stopRequested_ = false;
        Throw(ErrorCode::Aborted, "Operation aborted");
    }
    static const std::string kNoUnit;
    const Proc& pr = mod_->procs[static_cast<size_t>(frames_.back().proc)];
    size_t at = static_cast<size_t>(pc - pr.code.data());
    // pc points past the instruction being run, so with pc at index 5 the line is looked up at 4.
    if (at > 0) --at;
    const LineInfo* li = at < pr.lines.size() ? &pr.lines[at] : nullptr;
    const uint32_t row = li ? li->row : 0;
    const uint16_t col = li ? li->col : 0;
    const std::string& unit = li && li->unit < mod_->units.size() ? mod_->units[li->unit] : kNoUnit;
    // With stepFrame_ 3, stepping over pauses at depth 3 or 2 but not in a call at depth 4;
    // stepping out pauses only at depth 2 or less.
    bool brk = stepMode_ == Step::Into || (stepMode_ == Step::Over && frames_.size() <= stepFrame_) ||
               (stepMode_ == Step::Out && frames_.size() < stepFrame_);
    // Must come before breakAt is read, since the rebuild frees the old flag arrays.
    if (bpStale_) BuildBreakpointFlags();
    const uint8_t* breakAt = procEntries_[static_cast<size_t>(frames_.back().proc)].breakAt;
    if (breakAt && breakAt[at]) brk = true;
    // brk is settled by now, so a breakpoint or step set inside this hook counts from the next
    // statement at the earliest.
    if (hooks_.onLine) hooks_.onLine(unit, row, col);
    if (!brk) return;
    // The finished step is cleared before the pause hooks run; clearing it after them would wipe
    // out a new step chosen there.
    stepMode_ = Step::None;
    // Set before onPause, so that a Resume or step called from that hook skips the waiting loop.
    paused_ = true;
    if (hooks_.onPause) hooks_.onPause(unit, row, col);
    while (paused_ && !stopRequested_) {
        // Without an idle hook nothing in this loop could end the pause, so the run goes on at
        // once.
        if (!hooks_.onIdle) {
            paused_ = false;
            break;
        }
        hooks_.onIdle();
    }
    paused_ = false;
    // A Stop during the pause aborts before the statement runs.
    if (stopRequested_) {
        stopRequested_ = false;
        Throw(ErrorCode::Aborted, "Operation aborted");
    }
}

// Works in two passes: breakpoint rows are gathered as bits for each unit, then the instructions
// on those rows are flagged. This way an instruction costs one bit test, however many breakpoints
// there are.
void Executer::BuildBreakpointFlags() {
    bpStale_ = false;
    // Frees the arrays that breakAt points into, so the pointers are reset before the early return
    // below.
    bpAt_.clear();
    for (ProcEntry& e : procEntries_)
        e.breakAt = nullptr;
    if (!mod_ || breakpoints_.empty()) return;
    // the rows of each unit that hold a breakpoint, one bit a row
    std::vector<std::vector<uint64_t>> rows(mod_->units.size());
    for (size_t u = 0; u < rows.size(); ++u)
        for (size_t i = 0; i < breakpoints_.size(); ++i) {
            if (!SameName(bpUnits_[i], mod_->units[u])) continue;
            const uint32_t row = breakpoints_[i].second;
            // Row 130 falls in word 2, bit 2, so the unit needs at least three words.
            if (rows[u].size() <= row >> 6) rows[u].resize((row >> 6) + 1, 0);
            rows[u][row >> 6] |= uint64_t{1} << (row & 63);
        }
    auto hit = [&](const LineInfo& aLine) {
        if (aLine.unit >= rows.size() || rows[aLine.unit].size() <= aLine.row >> 6) return false;
        return (rows[aLine.unit][aLine.row >> 6] >> (aLine.row & 63) & 1u) != 0;
    };
    // Sized once, before any data pointer is taken.
    bpAt_.resize(mod_->procs.size());
    for (size_t p = 0; p < mod_->procs.size() && p < procEntries_.size(); ++p) {
        const Proc& pr = mod_->procs[p];
        for (size_t at = 0; at < pr.lines.size() && at < pr.code.size(); ++at)
            if (hit(pr.lines[at])) {
                // Covers the whole code, not just the lines table, because DebugLine indexes it by
                // instruction.
                if (bpAt_[p].empty()) bpAt_[p].assign(pr.code.size(), 0);
                bpAt_[p][at] = 1;
            }
        if (!bpAt_[p].empty()) procEntries_[p].breakAt = bpAt_[p].data();
    }
}

void Executer::SetBreakpoint(const std::string& unit, uint32_t row) {
    // bpUnits_ and breakpoints_ run in parallel by index and must change together. The unit is
    // matched only at the rebuild, so a breakpoint may be set before its module is loaded.
    bpUnits_.push_back(UpperName(unit));
    breakpoints_.push_back({0, row});
    bpStale_ = true;
}
void Executer::ClearBreakpoint(const std::string& unit, uint32_t row) {
    std::string up = UpperName(unit);
    // Goes backwards so that erasing does not shift entries still to be visited; duplicates of the
    // breakpoint all go.
    for (size_t i = breakpoints_.size(); i-- > 0;)
        if (bpUnits_[i] == up && breakpoints_[i].second == row) {
            bpUnits_.erase(bpUnits_.begin() + static_cast<long>(i));
            breakpoints_.erase(breakpoints_.begin() + static_cast<long>(i));
        }
    bpStale_ = true;
}
void Executer::ClearBreakpoints() {
    breakpoints_.clear();
    bpUnits_.clear();
    bpStale_ = true;
}
void Executer::StepOver() {
    stepMode_ = Step::Over;
    stepFrame_ = frames_.size();
    paused_ = false;
}

void Executer::StepOut() {
    stepMode_ = Step::Out;
    // From depth 1 no later statement can be shallower, so only a breakpoint or a new request
    // pauses the run.
    stepFrame_ = frames_.size();
    paused_ = false;
}

std::vector<FrameInfo> Executer::CallStack() const {
    std::vector<FrameInfo> r;
    // Innermost frame first; the engine's own procedures, named with a leading '!', are left out.
    for (size_t i = frames_.size(); i-- > 0;) {
        ErrorPosition p = PositionOf(frames_[i].proc, frames_[i].pc);
        if (p.proc.size() && p.proc[0] == '!') continue;
        r.push_back(FrameInfo{p.proc, p.unit, p.row, p.col});
    }
    return r;
}

std::string Executer::SlotText(const Slot& s, VKind k) const {
    switch (k) {
    case VKind::Int:
        return std::to_string(s.i);
    case VKind::Bool:
        return s.i ? "True" : "False";
    case VKind::Char:
        return std::string(1, static_cast<char>(s.i));
    case VKind::Double:
    case VKind::DateTime:
        return Variant(s.d).AsString();
    case VKind::Currency:
        return Variant::FromCurrency(s.i).AsString();
    case VKind::String:
        return StrOf(s);
    case VKind::Variant:
        return VarOf(s).IsNull() ? "Null" : VarOf(s).AsString();
    case VKind::Object:
        // Handle 0 is nil; a nonzero handle without an entry is shown as invalid instead of
        // raising an error.
        return s.i ? (Entry(s.i) ? "(object)" : "(invalid)") : "nil";
    case VKind::Array:
        return "(array)";
    case VKind::Record:
        return "(record)";
    case VKind::Proc:
        return s.i ? "(procedure)" : "nil";
    }
    return "";
}

// Inner scopes hide outer ones, and globals come last. The result points into a live frame or
// globals_, so it must not be kept once the run moves on.
const Slot* Executer::FindVarSlot(std::string_view name, VKind& kind, std::string& typeName) const {
    std::string up = UpperName(name);
    if (!mod_) return nullptr;
    if (!frames_.empty()) {
        // the innermost frame, then the frames of the routines it is nested in
        const Proc* p = &mod_->procs[static_cast<size_t>(frames_.back().proc)];
        const Slot* base = frames_.back().base;
        while (p && base) {
            for (auto& l : p->locals)
                if (l.name == up) {
                    kind = l.kind;
                    typeName = l.typeName;
                    // A by-reference variable's register holds the address of the real slot, which
                    // is what the caller gets.
                    return l.byRef ? base[l.reg].ref : &base[l.reg];
                }
            // The enclosing routine is found by name: A.B.C leads to A.B, then to A. A name
            // without a dot ends the walk, and the globals are searched.
            size_t dot = p->name.rfind('.');
            if (dot == std::string::npos || p->params.empty()) break;
            // a nested routine's last parameter is the base of its parent's frame
            const Slot* parentBase = base[p->params.size()].ref;
            std::string parent = p->name.substr(0, dot);
            // Stays null when no procedure has the parent's name, which ends the loop.
            p = nullptr;
            for (const Proc& q : mod_->procs)
                if (q.name == parent) p = &q;
            base = parentBase;
        }
    }
    for (size_t i = 0; i < mod_->globals.size(); ++i)
        if (mod_->globals[i].name == up) {
            kind = mod_->globals[i].kind;
            typeName = mod_->globals[i].typeName;
            return &globals_[i];
        }
    return nullptr;
}

bool Executer::GetVar(std::string_view name, VarInfo& out) const {
    return GetVarField(name, {}, out);
}

bool Executer::GetVarField(std::string_view name, const std::vector<int>& aPath, VarInfo& out) const {
    VKind kind = VKind::Int;
    std::string typeName;
    const Slot* s = FindVarSlot(name, kind, typeName);
    if (!s) return false;
    for (int field : aPath) {
        // Each step needs a record that exists: path {1, 0} takes field 1 of the variable, which
        // must itself be a record, then its field 0. On failure out is left untouched.
        if (kind != VKind::Record || !s->p) return false;
        const auto* rec = static_cast<const RecObj*>(s->p);
        if (field < 0 || static_cast<size_t>(field) >= rec->fields.size() || !rec->layout) return false;
        kind = rec->layout->fields[static_cast<size_t>(field)];
        s = &rec->fields[static_cast<size_t>(field)];
        // The layout is read only for the field's kind, so the variable's type name must not be
        // reported for the field.
        typeName.clear();
    }
    out.typeName = typeName;
    out.text = SlotText(*s, kind);
    // A nil or stale handle still succeeds, with a null object and the text telling which it was.
    const HandleEntry* e = kind == VKind::Object ? Entry(s->i) : nullptr;
    out.object = e ? e->ptr : nullptr;
    return true;
}

} // namespace vor::pascal
