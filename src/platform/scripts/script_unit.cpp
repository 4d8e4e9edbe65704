/*
 * Strips a unit's own directives from its text on first demand, hands the library names found
 * there to the owning script, and translates line numbers across the removed lines. GetScript
 * drives this: Preparse rewrites fScript in place, filling the line map and the library list, and
 * the translation methods trigger the same run if the map is not there yet. The stepping methods
 * are separate from this and all reach the engine through Debugger.
 */
#include "platform/scripts/script_unit.hpp"

#include <vector>

#include "core/exceptions.hpp"
#include "platform/scripts/script.hpp"

namespace vor {

TcScriptUnit::TcScriptUnit(TcScript* aScriptCompiler, std::string_view aScript, std::string_view aIdentifier,
                           std::string_view aViewType)
    : fIdentifier(aIdentifier), fViewType(aViewType), fScriptCompiler(aScriptCompiler) {
    fScript.SetText(aScript);
}

std::string TcScriptUnit::GetScript() {
    // Preparse overwrites fScript, so a second run would read the stripped text: the map would
    // become one-to-one and a removed {$CACHE-} would be forgotten.
    if (!fPreparsed) {
        Preparse();
        for (int i = 0; i < fRequiredLibraries.Count(); ++i)
            fScriptCompiler->RequireLibrary(fRequiredLibraries[i]);
        fPreparsed = true;
    }
    return fScript.Text();
}

pascal::Executer& TcScriptUnit::Debugger() {
    pascal::Executer* debugger = fScriptCompiler ? fScriptCompiler->GetDebugCompExec() : nullptr;
    if (!debugger) RaiseDeveloperError("The script was compiled without debug information");
    // Runs only once a debug executer is found, and before the caller's step, so every stepping
    // method gets the hook by going through here.
    fScriptCompiler->BeforeDebugStep();
    return *debugger;
}

void TcScriptUnit::StepOver() {
    Debugger().StepOver();
}

void TcScriptUnit::StepInto() {
    Debugger().StepInto();
}

void TcScriptUnit::Resume() {
    Debugger().Resume();
}

void TcScriptUnit::Reset() {
    Debugger().Stop();
}

TcIntegerList& TcScriptUnit::GetCodeToScriptLines() {
    // Preparse sets fLineMapMade before GetScript requires the libraries, so asking for the map
    // during that phase does not start a second run.
    if (!fLineMapMade) GetScript();
    return fCodeToScriptLines;
}

int32_t TcScriptUnit::TranslateLineFromCodeToScript(int32_t aLine) {
    TcIntegerList& map = GetCodeToScriptLines();
    return aLine >= 0 && aLine < map.Count() ? map[aLine] : 0;
}

int32_t TcScriptUnit::TranslateLineFromScriptToCode(int32_t aLine) {
    if (fScriptCompiler && fScriptCompiler->MainUnit() == this)
        aLine += fScriptCompiler->MainScriptLineOffset();
    TcIntegerList& map = GetCodeToScriptLines();
    for (int32_t i = 1; i < map.Count(); ++i)
        if (map[i] == aLine) return i;
    return 0;
}

void TcScriptUnit::Preparse() {
    struct TDefine {
        std::string Name;
        bool FilterLines;
    };
    std::vector<TDefine> open;
    fStoreCompiledInCache = true;
    fCodeToScriptLines.Clear();
    // Lines count from 1, so this filler makes the index equal the code line.
    fCodeToScriptLines.Add(0);
    int32_t removed = 0;
    TStringList kept;
    const TStringList& defines = fScriptCompiler->Defines();
    auto excluded = [&] { return !open.empty() && open.back().FilterLines; };
    for (int i = 0; i < fScript.Count(); ++i) {
        std::string line = Trim(fScript[i]);
        bool isIfdef = line.rfind("{$IFDEF", 0) == 0;
        bool isIfndef = line.rfind("{$IFNDEF", 0) == 0;
        if (isIfdef || isIfndef) {
            size_t blank = line.find(' ');
            std::string name =
                blank == std::string::npos || line.size() < blank + 2 ? "" : line.substr(blank + 1);
            // Drops the closing brace: "{$IFDEF DEBUG}" leaves "DEBUG}" after the blank, then
            // "DEBUG".
            if (!name.empty()) name.pop_back();
            name = UpperCase(Trim(name));
            bool defined = defines.IndexOf(name) >= 0;
            // excluded() still sees the enclosing block here, so a nested block inherits its
            // exclusion and checking the innermost entry is enough.
            open.push_back({name, excluded() || (isIfdef ? !defined : defined)});
        } else if (line == "{$ENDIF}") {
            if (open.empty())
                RaiseDeveloperErrorFmt("{$ENDIF} without {$IFDEF} in line %d of %s.",
                                       {static_cast<int64_t>(i + 1), fIdentifier});
            open.pop_back();
        } else if (SameText(line, "{$CACHE-}")) {
            fStoreCompiledInCache = false;
            ++removed;
            continue;
        } else if (SameText(line, "USES")) {
            // The directive runs up to the first line holding a semicolon.
            std::string text;
            int last = i;
            bool closed = false;
            for (int j = i + 1; j < fScript.Count(); ++j) {
                std::string part = Trim(fScript[j]);
                text += part;
                if (part.find(';') != std::string::npos) {
                    last = j;
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                // Only the word itself is removed; the rest stays as it is.
                text.clear();
                for (int j = i + 1; j < fScript.Count(); ++j)
                    text += Trim(fScript[j]);
                last = i;
            }
            if (!excluded()) {
                // A later active USES replaces the earlier list; one in an excluded block is
                // removed from the text but leaves the list alone.
                fRequiredLibraries.Clear();
                std::string names;
                for (char c : text)
                    if (c != ';') names += c;
                size_t start = 0;
                while (start <= names.size()) {
                    size_t comma = names.find(',', start);
                    std::string name = Trim(
                        names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (!name.empty()) fRequiredLibraries.Add(name);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            removed += last - i + 1;
            i = last;
            continue;
        }
        kept.Add(fScript[i]);
        fCodeToScriptLines.Add(kept.Count() + removed);
    }
    fScript.Assign(kept);
    fLineMapMade = true;
}

} // namespace vor
