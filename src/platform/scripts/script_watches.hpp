// What a script editor keeps for debugging, without a window: its
// breakpoints (lines of the code script as the editor shows them, kept in
// step with edits), its watches and their values as the paused script
// holds them, and the settings file that keeps both between sessions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/lists.hpp"

namespace vor {

class TcScript;

struct TcScriptBreakPoint {
    int32_t Line = 0;         //!< from 1
    bool IsTemporary = false; //!< a run-to-cursor breakpoint
};

class TcScriptBreakPoints {
public:
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    TcScriptBreakPoint& operator[](int32_t i) { return *fItems[static_cast<size_t>(i)]; }
    const TcScriptBreakPoint& operator[](int32_t i) const { return *fItems[static_cast<size_t>(i)]; }
    TcScriptBreakPoint* FindBreakPoint(int32_t aLine) const;
    //! Adds one unless the line has one already (then returns that one).
    TcScriptBreakPoint* Add(int32_t aLine, bool aTemporary);
    void Remove(int32_t aLine);
    //! Removes the line's breakpoint, else adds a permanent one; true when one was added.
    bool Toggle(int32_t aLine);
    void Clear() noexcept { fItems.clear(); }
    void Assign(const TcScriptBreakPoints& aSource);
    //! aCount lines inserted at aFirst: breakpoints at or after it move down.
    void LinesInserted(int32_t aFirst, int32_t aCount);
    //! aCount lines deleted from aFirst: those on them go, those after move up.
    void LinesDeleted(int32_t aFirst, int32_t aCount);

private:
    std::vector<std::unique_ptr<TcScriptBreakPoint>> fItems;
};

//! The same edits applied to a unit's code-to-script line map.
void LinesInsertedInLineMap(TcIntegerList& aMap, int32_t aFirst, int32_t aCount);
void LinesDeletedInLineMap(TcIntegerList& aMap, int32_t aFirst, int32_t aCount);

struct TcScriptWatch {
    std::string Identifier; //!< the expression
    bool Enabled = true;
    std::string Value;
};

class TcScriptWatches {
public:
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }
    TcScriptWatch& operator[](int32_t i) { return *fItems[static_cast<size_t>(i)]; }
    const TcScriptWatch& operator[](int32_t i) const { return *fItems[static_cast<size_t>(i)]; }
    TcScriptWatch& Add(std::string aIdentifier, bool aEnabled = true);
    void Delete(int32_t aIndex);
    void Clear() noexcept { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TcScriptWatch>> fItems;
};

//! The value of a watch on the script aDebugged (null: no unit is debugged):
//! "Not running", "Disabled", "Constant", "Unknown in current context",
//! "NIL", the variable's text, the result of a watch function compiled for
//! the expression, or the message of the error that the evaluation raised.
std::string WatchValue(const TcScriptWatch& aWatch, TcScript* aDebugged);

//! The rewritten expression of a watch: roots that are no routines become
//! "_Watch" + root (their names go to aInstances); aNeedsFunction tells
//! whether the expression needs a watch function. A plain identifier is
//! replaced by aPlainValue(name).
std::string RewriteWatchExpression(const std::string& aExpression, TcScript& aDebugged,
                                   std::vector<std::string>& aInstances, bool& aNeedsFunction);

//! The per-node settings file of a script editor.
struct TcScriptEditorSettings {
    int32_t CodeWatchHeight = 0;
    TcScriptBreakPoints BreakPoints;
    TcScriptWatches Watches;
};

//! Writes the file, or deletes it when there is neither a watch nor a breakpoint.
void SaveScriptEditorSettings(const std::string& aFileName, const TcScriptEditorSettings& aSettings);
//! Reads the file when it exists; breakpoints beyond aLastLine are dropped.
//! An unreadable number raises the conversion error.
bool LoadScriptEditorSettings(const std::string& aFileName, int32_t aLastLine,
                              TcScriptEditorSettings& aSettings);

} // namespace vor
