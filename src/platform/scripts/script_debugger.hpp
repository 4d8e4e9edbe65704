// The script debugger: the symbol table of a compiled script (for the
// editor's completion, parameter hints and watches) and the debugger engine
// over the executer's line, pause and idle hooks. A script compiled while the
// script layer's debug switch is on has one (`TcScript::GetScriptDebugger`);
// it captures the compiler's symbols at the end of every compile into its
// `TcScriptDebugInfo`.
//
// Symbols are found by `NameHash` of their names (case-blind); members of a
// record or class carry the hash of their owner's type name as ParentHash,
// and every type item records its ancestor class, element or base type
// hash as SubType, so that member lookups walk up to the ancestors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascal/executer.hpp"
#include "pascal/symbols.hpp"

namespace vor {

class TcScript;

enum TcScriptDebuggerItemType : uint8_t {
    sdptProcedure = 0,
    sdptFunction = 1,
    sdptType = 2,
    sdptVar = 3,
    sdptConstant = 4,
    sdptField = 5,
    sdptConstructor = 6,
};

//! The bit of a kind in the masks of `FillAutoComplete`.
constexpr uint32_t KindBit(TcScriptDebuggerItemType aKind) {
    return 1u << aKind;
}

//! Lower case, then h := (h rotated left by 7) + byte for each byte; "" is 0.
uint32_t NameHash(std::string_view aName) noexcept;

struct TcScriptDebugItem {
    uint32_t IdentifierHash = 0;
    std::string Identifier;
    TcScriptDebuggerItemType Type_ = sdptVar;
    uint32_t ParentHash = 0;
    std::string Params;    //!< the parameter hint: "\"aName: String\", \"aValue: Integer\": Boolean"
    std::string OrgParams; //!< as the completion list shows it: " (aName: String): Boolean"
    uint32_t ReturnTypeHash = 0;
    uint8_t ReturnType = 0; //!< base type code of the symbol's type
    bool HasAttributes = false;
    uint32_t SubType = 0; //!< type items: ancestor, element or base type hash
    int32_t Nr = 0;       //!< field position, or a constant's value word
    TcScriptDebugItem* DefaultProperty = nullptr;
};

//! Type-name hash -> base type code.
class TcScriptDebugHashMap {
public:
    void Insert(uint32_t aHash, int aBaseType) { fList.emplace(aHash, aBaseType); }
    bool FindHash(uint32_t aHash, int& aBaseType) const;
    void Clear() noexcept { fList.clear(); }

private:
    std::unordered_map<uint32_t, int> fList;
};

//! What the completion popup shows (its lines) and inserts (the identifiers).
struct TcCompletionProposal {
    std::vector<std::string> ItemList;
    std::vector<std::string> InsertList;
};

class TcScriptDebugInfo {
public:
    //! Replaces the table by the symbols of a compile.
    void LoadFromCompiler(const pascal::Symbols& aSymbols);

    bool FindItem(std::string_view aName, TcScriptDebugItem*& aItem) const;
    //! The first top-level item of that hash.
    bool FindItem(uint32_t aHash, TcScriptDebugItem*& aItem) const;
    //! A member of the type aOwnerHash, or of one of its ancestors.
    TcScriptDebugItem* FindMember(std::string_view aName, uint32_t aOwnerHash) const;
    //! The expression that ends at aEndPos (characters 0 .. aEndPos - 1 of
    //! aLine): a name, a dotted chain, calls and indexes; "" when a bracket
    //! group is open.
    static std::string FindIdentifier(std::string_view aLine, size_t aEndPos);
    //! The call whose arguments the caret (line aCaretLine, column aCaretCol,
    //! both from 0) stands in: its routine, type or constructor item and the
    //! number of commas before the caret. aLines: the editor's text.
    bool ScanParameters(const std::vector<std::string>& aLines, int aCaretLine, int aCaretCol,
                        TcScriptDebugItem*& aItem, int& aArgumentNr) const;
    //! Fills the popup with the items of the kinds in aMask owned by
    //! aOwnerHash (0: top level), those fitting aExpectedType first.
    void FillAutoComplete(TcCompletionProposal& aProposal, uint32_t aMask, std::string_view aExpectedType,
                          uint32_t aOwnerHash) const;
    static bool BaseTypeCompatible(int aP1, int aP2) noexcept;
    bool TypeHashCompatible(uint32_t aExpected, uint32_t aCandidate, std::string_view aExpectedName) const;
    bool HasCompatibleMember(uint32_t aExpected, uint32_t aOwnerHash, int aDepth = 0) const;

    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    const TcScriptDebugItem& Item(int32_t aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
    const TcScriptDebugHashMap& TypeInfos() const noexcept { return fTypeInfos; }

private:
    //! Appends the item unless its name is empty or begins with a blank, "!" or "_".
    TcScriptDebugItem* Add(std::unique_ptr<TcScriptDebugItem> aItem);
    void Clear();
    void Fill(TcCompletionProposal& aProposal, uint32_t aMask, uint32_t aExpected,
              std::string_view aExpectedName, uint32_t aOwnerHash, int aDepth) const;
    //! aItem, or the default property of its type when aIndexed and it has members.
    TcScriptDebugItem* Indexed(TcScriptDebugItem* aItem) const;

    std::vector<std::unique_ptr<TcScriptDebugItem>> fItems;
    TcScriptDebugHashMap fTypeInfos;
    //! (owner hash, identifier hash) -> the first item of that pair
    std::unordered_map<uint64_t, TcScriptDebugItem*> fIndex;
};

//! The debugger engine of one script: the symbol table of its last compile
//! and the executer's debugging, with events for the window side.
class TcScriptDebugger {
public:
    explicit TcScriptDebugger(TcScript& aScript);
    virtual ~TcScriptDebugger();
    TcScriptDebugger(const TcScriptDebugger&) = delete;
    TcScriptDebugger& operator=(const TcScriptDebugger&) = delete;

    //! Hands the symbol table to the caller, who frees it from then on; the
    //! coming compile still fills it, so the caller keeps it at least that long.
    void GetDebugInfo(std::unique_ptr<TcScriptDebugInfo>& aDebugInfo);
    //! The table (owned or handed over); null after the holder freed it is the holder's affair.
    TcScriptDebugInfo* DebugInfo() const noexcept { return fDebugInfo; }
    bool MaintainDebugInfo() const noexcept { return fMaintainDebugInfo; }

    //! Where the compile writes its symbols; `LoadFromCompiler` reads them.
    pascal::Symbols& SymbolSink() noexcept { return fSymbols; }
    //! The before-cleanup hook of the compiler: fills the table.
    void LoadFromCompiler();
    //! Installs the hooks on the executer the script just loaded.
    void Attach(pascal::Executer& aExecuter);

    //! A variable of the paused script (locals, parameters, globals); false when unknown.
    bool GetVar(std::string_view aName, pascal::VarInfo& aInfo) const;
    void ClearBreakPoints();
    void SetBreakPoint(const std::string& aUnit, uint32_t aCodeLine);
    void StepInto();
    void StepOver();
    void StepOut();
    void Resume();
    void Pause();
    //! Ends the run at its next line ("Operation aborted", silent for the caller).
    void Stop();
    bool Executing() const;
    bool Paused() const;
    std::vector<pascal::FrameInfo> CallStack() const;
    pascal::Executer* Executer() const;

    //! Before each line (not paused), and at a pause (paused true).
    std::function<void(const std::string& aUnit, uint32_t aRow, uint16_t aCol, bool aPaused)> OnLineInfo;
    //! Repeatedly while paused; it must give the user a way to resume.
    std::function<void()> OnIdle;

private:
    TcScript& fScript;
    TcScriptDebugInfo* fDebugInfo;
    bool fMaintainDebugInfo = true;
    pascal::Symbols fSymbols;
};

} // namespace vor
