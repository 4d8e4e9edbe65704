/*
 * Keeps the breakpoints and watch expressions of a script editor, works out the watch values while
 * a script is being executed, and stores both lists in an XML settings file. A watch is first
 * looked up directly through the debugger. If that gives no value and the symbol is not a
 * variable, the expression is rewritten so that plain variables become literals and object
 * variables get a "_Watch" prefix. The result is then compiled as a small separate script that
 * works on the live objects of the debugged one. Edits in the script text must be reported to the
 * breakpoints, or they stay on their old line numbers.
 */
#include "platform/scripts/script_watches.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "core/xml_node.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/scripts/script.hpp"
#include "platform/scripts/script_debugger.hpp"

namespace vor {

// ---- breakpoints ----------------------------------------------------------------

TcScriptBreakPoint* TcScriptBreakPoints::FindBreakPoint(int32_t aLine) const {
    for (const auto& b : fItems)
        if (b->Line == aLine) return b.get();
    return nullptr;
}

TcScriptBreakPoint* TcScriptBreakPoints::Add(int32_t aLine, bool aTemporary) {
    // This check keeps at most one breakpoint per line. An existing one is returned as it stands
    // and aTemporary is then ignored, so a temporary request does not change a permanent
    // breakpoint.
    if (TcScriptBreakPoint* b = FindBreakPoint(aLine)) return b;
    // Each item has its own allocation, so a returned pointer stays valid while the list grows. It
    // ends when that breakpoint is removed or the list is reassigned.
    fItems.push_back(std::make_unique<TcScriptBreakPoint>(TcScriptBreakPoint{aLine, aTemporary}));
    return fItems.back().get();
}

void TcScriptBreakPoints::Remove(int32_t aLine) {
    std::erase_if(fItems, [&](const auto& b) { return b->Line == aLine; });
}

// The result tells the new state: true when the line now has a breakpoint. One added this way is
// permanent.
bool TcScriptBreakPoints::Toggle(int32_t aLine) {
    if (FindBreakPoint(aLine)) {
        Remove(aLine);
        return false;
    }
    Add(aLine, false);
    return true;
}

// Makes copies of the items, so later changes in one list do not show in the other. The own items
// go first, so aSource must be a different list.
void TcScriptBreakPoints::Assign(const TcScriptBreakPoints& aSource) {
    fItems.clear();
    for (const auto& b : aSource.fItems)
        fItems.push_back(std::make_unique<TcScriptBreakPoint>(*b));
}

void TcScriptBreakPoints::LinesInserted(int32_t aFirst, int32_t aCount) {
    for (auto& b : fItems)
        if (b->Line >= aFirst) b->Line += aCount;
}

void TcScriptBreakPoints::LinesDeleted(int32_t aFirst, int32_t aCount) {
    std::erase_if(fItems, [&](const auto& b) { return b->Line >= aFirst && b->Line < aFirst + aCount; });
    for (auto& b : fItems)
        if (b->Line >= aFirst + aCount) b->Line -= aCount;
}

// Shifts the line numbers stored in the map; the entries keep their positions and their count.
void LinesInsertedInLineMap(TcIntegerList& aMap, int32_t aFirst, int32_t aCount) {
    for (int32_t i = 0; i < aMap.Count(); ++i)
        if (aMap[i] >= aFirst) aMap.SetInteger(i, aMap[i] + aCount);
}

void LinesDeletedInLineMap(TcIntegerList& aMap, int32_t aFirst, int32_t aCount) {
    for (int32_t i = 0; i < aMap.Count(); ++i)
        if (aMap[i] >= aFirst) aMap.SetInteger(i, aMap[i] - aCount);
}

// ---- watches ----------------------------------------------------------------------

TcScriptWatch& TcScriptWatches::Add(std::string aIdentifier, bool aEnabled) {
    // Identifiers are not checked for duplicates, so the same expression can be watched twice. The
    // returned reference stays valid until that watch is deleted.
    fItems.push_back(std::make_unique<TcScriptWatch>(TcScriptWatch{std::move(aIdentifier), aEnabled, {}}));
    return *fItems.back();
}

void TcScriptWatches::Delete(int32_t aIndex) {
    // An index outside the list is ignored.
    if (aIndex >= 0 && aIndex < Count()) fItems.erase(fItems.begin() + aIndex);
}

namespace {

// Accepts a letter or underscore followed by letters, digits or underscores. The casts are needed
// because the character functions are undefined for negative char values.
bool IsPlainIdentifier(std::string_view s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// One leading sign is allowed but digits must follow: "-12" passes, while "-" and the empty string
// do not.
bool IsInteger(std::string_view s) {
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

//! The type name of a symbol as its declaration shows it (": T").
std::string DeclaredType(const TcScriptDebugItem& aItem) {
    // The last ": " is taken because the parameters contain the same mark: "(a: Integer): String"
    // gives "String". Without any mark the type is empty.
    size_t colon = aItem.OrgParams.rfind(": ");
    return colon == std::string::npos ? std::string() : Trim(aItem.OrgParams.substr(colon + 2));
}

// Finds the bracket that closes the one at aOpen, which must be '(' or '['. Only brackets of that
// kind are counted, and quoted text is skipped: in "(a, ')')" the quoted bracket does not count
// and the last one is returned. A doubled quote reads as two adjacent literals, which gives the
// same result. An unclosed bracket or literal gives npos.
size_t MatchingBracket(const std::string& s, size_t aOpen) {
    const char open = s[aOpen], close = open == '(' ? ')' : ']';
    int depth = 0;
    for (size_t i = aOpen; i < s.size(); ++i) {
        if (s[i] == '\'') {
            size_t end = s.find('\'', i + 1);
            if (end == std::string::npos) return std::string::npos;
            i = end;
        } else if (s[i] == open) {
            ++depth;
        } else if (s[i] == close && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// Rewrites one watch expression by recursion over its parts. The nested calls share NeedsFunction
// and the instance list, and neither is reset, so each expression needs its own object.
class TWatchRewriter {
public:
    TWatchRewriter(TcScript& aScript, std::vector<std::string>& aInstances)
        : fDebugger(aScript.GetScriptDebugger()), fInstances(aInstances) {}
    bool NeedsFunction = false;

    // With i = 3, "lOrder.Items[i].Name" becomes "_WatchlOrder.Items[3].Name". The dot makes
    // lOrder the root and registers it, the index is rewritten to its value, and the remaining
    // ".Name" passes through a nested call that leaves it as it is.
    std::string Rewrite(const std::string& aText, int aDepth) {
        std::string out = Trim(aText);
        // Limits the recursion; text nested deeper than this stays unchanged.
        if (aDepth > 32) return out;
        bool hasRoot = false, routineRoot = false;
        std::string root;
        // The root is the text before the first dot or bracket. It is empty for a continuation
        // such as ".Name", and then nothing is registered.
        auto takeRoot = [&](size_t aEnd) {
            hasRoot = true;
            root = Trim(out.substr(0, aEnd));
            if (!root.empty() && root[0] != '.') routineRoot = Register(root);
        };
        size_t i = 0, s = 0;
        while (i < out.size()) {
            const char c = out[i];
            // Dots, commas and brackets inside a literal are not syntax, so the whole literal is
            // skipped; an unclosed one runs to the end.
            if (c == '\'') {
                size_t end = out.find('\'', i + 1);
                i = end == std::string::npos ? out.size() : end + 1;
            } else if (c == '.' && !hasRoot) {
                takeRoot(i);
                s = i;
                ++i;
            } else if (c == '[' || c == '(') {
                if (!hasRoot) takeRoot(i);
                size_t close = MatchingBracket(out, i);
                // A bracket without a partner is stepped over like any other character, and the
                // remaining text starts after it.
                if (close == std::string::npos) {
                    s = ++i;
                    continue;
                }
                std::string inner = Rewrite(out.substr(i + 1, close - i - 1), aDepth + 1);
                if (inner.empty()) {
                    s = ++i;
                    continue;
                }
                out.replace(i + 1, close - i - 1, inner);
                // The replacement may differ in length from the original, so the position is
                // computed from the new text. With the bracket at 12 and an inner text "100",
                // scanning goes on at 12 + 1 + 3 + 1 = 17, just behind the closing bracket.
                i = i + 1 + inner.size() + 1;
                s = i;
            } else if (c == ',') {
                // The text since the last split point is rewritten by itself. With i = 1 and j =
                // 2, "i, j" gives "1" here and "2" in the step after the loop, together "1,2"; the
                // blank is lost in trimming.
                std::string arg = Rewrite(out.substr(s, i - s), aDepth + 1);
                if (!arg.empty()) {
                    out.replace(s, i - s, arg);
                    i = s + arg.size();
                }
                s = ++i;
            } else {
                ++i;
            }
        }
        // Handles what follows the last bracket or comma. The test for s > 0 keeps a call from
        // recursing on its own full text.
        if (s > 0 && s < out.size()) {
            std::string rest = Rewrite(out.substr(s), aDepth + 1);
            if (!rest.empty()) out.replace(s, std::string::npos, rest);
        }
        if (hasRoot) {
            NeedsFunction = true;
            // Continuations belong to a root that is handled by the calling level, and routines
            // are called under their own name, so neither gets the prefix.
            return out[0] == '.' || routineRoot ? out : "_Watch" + out;
        }
        // A routine name without brackets is still a call, so it cannot be replaced by a stored
        // value.
        if (IsRoutine(out)) {
            NeedsFunction = true;
            return out;
        }
        if (!IsPlainIdentifier(out) || IsInteger(out)) return out;
        pascal::VarInfo info;
        if (!fDebugger || !fDebugger->GetVar(out, info)) return out;
        const std::string type = UpperCase(info.typeName);
        // The value is placed into Pascal source, so text has to be quoted: abc becomes 'abc'.
        // Names the debugger cannot resolve were returned unchanged above.
        return type == "STRING" || type == "CHAR" ? QuotedStr(info.text) : info.text;
    }

private:
    bool IsRoutine(const std::string& aName) const {
        TcScriptDebugItem* item = nullptr;
        TcScriptDebugInfo* info = fDebugger ? fDebugger->DebugInfo() : nullptr;
        return info && IsPlainIdentifier(aName) && info->FindItem(aName, item) &&
               (item->Type_ == sdptProcedure || item->Type_ == sdptFunction);
    }
    //! True when the root names a routine; else it becomes an instance.
    bool Register(const std::string& aRoot) {
        if (IsRoutine(aRoot)) return true;
        // Each root is listed once, because every entry later becomes one variable declaration in
        // the watch script.
        if (std::find(fInstances.begin(), fInstances.end(), aRoot) == fInstances.end())
            fInstances.push_back(aRoot);
        return false;
    }
    TcScriptDebugger* fDebugger;
    std::vector<std::string>& fInstances;
};

//! The field positions of a chain of record fields from a variable
//! ("lLine.Code"); empty when the expression is no such chain.
std::vector<int> RecordFieldPath(const TcScriptDebugInfo& aInfo, const std::string& aExpression,
                                 std::string& aRoot) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t dot = aExpression.find('.', from);
        parts.push_back(
            Trim(aExpression.substr(from, dot == std::string::npos ? std::string::npos : dot - from)));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    std::vector<int> path;
    TcScriptDebugItem* item = nullptr;
    // A single name is no chain, and the first part has to be a variable.
    if (parts.size() < 2 || !IsPlainIdentifier(parts[0]) || !aInfo.FindItem(parts[0], item) ||
        item->Type_ != sdptVar)
        return {};
    aRoot = parts[0];
    // Walks down one level per name. The type reached so far must be a record and the next name
    // one of its fields; the field's number is added to the path. Any other step gives an empty
    // path, even if aRoot is already set.
    for (size_t i = 1; i < parts.size(); ++i) {
        int base = 0;
        if (!IsPlainIdentifier(parts[i]) || !aInfo.TypeInfos().FindHash(item->ReturnTypeHash, base) ||
            base != pascal::btRecord)
            return {};
        item = aInfo.FindMember(parts[i], item->ReturnTypeHash);
        if (!item || item->Type_ != sdptField) return {};
        path.push_back(item->Nr);
    }
    return path;
}

// Turns the global debug flag off and puts the earlier value back when the scope ends, also when
// an exception leaves it.
struct TDebugSwitchOff {
    bool Saved = gScriptDebugInfo.exchange(false);
    ~TDebugSwitchOff() { gScriptDebugInfo = Saved; }
};

std::string RunWatchFunction(TcScript& aDebugged, TcScriptDebugger& aDebugger, const TcScriptDebugItem& aItem,
                             const std::string& aExpression, const std::vector<std::string>& aInstances) {
    std::string statement;
    // The generated function returns a String, so the result type decides how the expression is
    // turned into text.
    switch (aItem.ReturnType) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 17:
        statement = "Result := IntToStr(" + aExpression + ");";
        break;
    case 7:
    case 8:
    case 9:
        statement = "Result := FloatToStr(" + aExpression + ");";
        break;
    case 10:
    case 18:
    case 28:
        statement = "Result := " + aExpression + ";";
        break;
    case 129:
        statement = "IF " + aExpression + " THEN Result := 'True' ELSE Result := 'False';";
        break;
    case 25:
        // Here the declared type name is the answer and no script is run.
        return DeclaredType(aItem);
    default:
        return "Unhandled datatype";
    }
    struct TInstance {
        std::string Name, Type;
        void* Object;
    };
    std::vector<TInstance> instances;
    TcScriptDebugInfo* info = aDebugger.DebugInfo();
    for (const std::string& root : aInstances) {
        pascal::VarInfo var;
        // Without a live object behind every root the expression cannot be run, so the watch shows
        // NIL.
        if (!aDebugger.GetVar(root, var) || !var.object) return "NIL";
        TcScriptDebugItem* rootItem = nullptr;
        // The type from the declaration is preferred; the debugger's type name is used only when
        // the debug info does not know the root.
        std::string type = info && info->FindItem(root, rootItem) ? DeclaredType(*rootItem) : var.typeName;
        instances.push_back(TInstance{"_Watch" + root, type, var.object});
    }
    // Created before the script, so it is destroyed after it: the flag stays off through
    // compiling, running and cleanup of the watch script.
    TDebugSwitchOff off;
    std::unique_ptr<TcScript> script = MakeScriptCompiler();
    script->SetIdentifier("Watch");
    (void)aDebugged;
    // The instances are needed in two steps: the first callback declares the variables for the
    // compiler, the second points them at the objects of the debugged script. Both must use the
    // same names. Since these are the live objects, a watched method call acts on the debugged
    // script's data.
    script->ScriptLibraries().RegisterLibrary(
        "Watch", 100,
        [instances](TcScript&, pascal::Registry& aCompiler) {
            for (const TInstance& i : instances) {
                if (i.Type.empty())
                    RaiseInternalError("TVorlaneScriptCompilerWin.OnCompileImport_Vorlane",
                                       "Error registering " + i.Name + "(" + i.Type + ")");
                aCompiler.AddVariable(i.Name + ": " + i.Type);
            }
        },
        [instances](TcScript&, pascal::Executer& aExecuter) {
            for (const TInstance& i : instances)
                aExecuter.SetVarToInstance(i.Name, i.Object);
        });
    script->Compile("FUNCTION WatchValue: String;    BEGIN    " + statement + "   END;", "");
    pascal::Arg result;
    script->RunProcedure("WatchValue", nullptr, &result);
    return result.value.AsString();
}

} // namespace

// Roots are appended to aInstances without clearing it, so the caller starts with an empty list;
// aNeedsFunction is overwritten.
std::string RewriteWatchExpression(const std::string& aExpression, TcScript& aDebugged,
                                   std::vector<std::string>& aInstances, bool& aNeedsFunction) {
    TWatchRewriter rewriter(aDebugged, aInstances);
    std::string result = rewriter.Rewrite(aExpression, 0);
    aNeedsFunction = rewriter.NeedsFunction;
    return result;
}

// Problems are reported as the text shown for the watch. The check for a running script comes
// first, so a disabled watch also reads "Not running" when nothing executes.
std::string WatchValue(const TcScriptWatch& aWatch, TcScript* aDebugged) {
    TcScriptDebugger* debugger = aDebugged ? aDebugged->GetScriptDebugger() : nullptr;
    if (!debugger || !debugger->Executing()) return "Not running";
    if (!aWatch.Enabled) return "Disabled";
    const std::string expression = Trim(aWatch.Identifier);
    try {
        TcScriptDebugInfo* info = debugger->DebugInfo();
        TcScriptDebugItem* item = nullptr;
        if (info && info->FindItem(expression, item) && item->Type_ != sdptType &&
            item->Type_ != sdptConstructor) {
            if (item->Type_ == sdptConstant) return "Constant";
            // This text also serves as the mark for "no value found" in the tests below, so it
            // must be the same in both places.
            std::string value = "Unknown Identifier";
            pascal::VarInfo var;
            std::string root;
            if (IsPlainIdentifier(expression)) {
                if (debugger->GetVar(expression, var)) value = var.text;
            } else if (std::vector<int> path = RecordFieldPath(*info, expression, root); !path.empty()) {
                // a field of a script record: the engine holds it
                pascal::Executer* e = debugger->Executer();
                if (e && e->GetVarField(root, path, var)) value = var.text;
            }
            if (value != "Unknown Identifier") return value;
            // The debug info knows the variable, but the debugger gave no value for it at this
            // point. Evaluating it in a separate script would not help.
            if (item->Type_ == sdptVar) return "Unknown in current context";
            std::vector<std::string> instances;
            bool needsFunction = false;
            std::string rewritten = RewriteWatchExpression(expression, *aDebugged, instances, needsFunction);
            if (!needsFunction) return value;
            // The item found for the whole expression supplies the result type, which selects the
            // conversion to text.
            return RunWatchFunction(*aDebugged, *debugger, *item, rewritten, instances);
        }
        // Reached when there is no debug info, when the expression is not in it, or when it names
        // a type or constructor; the debugger is then asked directly.
        pascal::VarInfo var;
        if (debugger->GetVar(expression, var)) return var.text;
        return "Unknown identifier";
    } catch (const std::exception& e) {
        // A failing expression shows its error message as its value, so one bad watch does not
        // stop the others.
        return e.what();
    }
}

// ---- the settings file ---------------------------------------------------------------

void SaveScriptEditorSettings(const std::string& aFileName, const TcScriptEditorSettings& aSettings) {
    std::error_code ignored;
    // With no breakpoints and no watches the file is removed, and the stored height goes with it.
    // A file that does not exist is no error.
    if (aSettings.BreakPoints.Count() == 0 && aSettings.Watches.Count() == 0) {
        std::filesystem::remove(aFileName, ignored);
        return;
    }
    TcXMLNode root("ScriptEditor");
    root.Add("Version", "1");
    root.Add("CodeWatchHeight", std::to_string(aSettings.CodeWatchHeight));
    auto* breakPoints = root.Add(std::make_unique<TcXMLNode>("BreakPoints"));
    for (int32_t i = 0; i < aSettings.BreakPoints.Count(); ++i) {
        auto* b = breakPoints->Add(std::make_unique<TcXMLNode>("BreakPoint"));
        // Only the line is stored; loading adds each breakpoint as a permanent one.
        b->Add("Line", std::to_string(aSettings.BreakPoints[i].Line));
    }
    auto* watches = root.Add(std::make_unique<TcXMLNode>("Watches"));
    for (int32_t i = 0; i < aSettings.Watches.Count(); ++i) {
        auto* w = watches->Add(std::make_unique<TcXMLNode>("Watch"));
        w->Add("Identifier", aSettings.Watches[i].Identifier);
        w->Add("Enabled", aSettings.Watches[i].Enabled ? "Y" : "N");
    }
    std::filesystem::path folder = std::filesystem::path(aFileName).parent_path();
    // The folder may already exist or be impossible to create; the save below is tried in either
    // case.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    SaveXMLToFile(root, aFileName);
}

namespace {
// Searches depth first, starting with the node itself, so the settings element is found whether it
// is the top node or lies below it.
TcXMLNode* FindElement(TcXMLNode& aNode, std::string_view aName) {
    if (aNode.Name() == aName) return &aNode;
    for (int i = 0; i < aNode.NodeCount(); ++i)
        if (TcXMLNode* found = FindElement(*aNode.GetNode(i), aName)) return found;
    return nullptr;
}
} // namespace

// Adds to aSettings without clearing it, so loading into filled settings would double the watches.
// False means that the file or its ScriptEditor element is missing.
bool LoadScriptEditorSettings(const std::string& aFileName, int32_t aLastLine,
                              TcScriptEditorSettings& aSettings) {
    std::error_code ignored;
    if (!std::filesystem::exists(aFileName, ignored)) return false;
    std::unique_ptr<TcXMLNode> doc = LoadXMLFromFile(aFileName, xrmSimplifyText);
    TcXMLNode* root = FindElement(*doc, "ScriptEditor");
    if (!root) return false;
    // The height is accepted as a value of the root or as a child element. The child is read later
    // and so wins when both are present.
    if (root->Values().HasName("CodeWatchHeight"))
        aSettings.CodeWatchHeight = StrToInt(root->Values().Values("CodeWatchHeight"));
    for (int i = 0; i < root->NodeCount(); ++i) {
        TcXMLNode* child = root->GetNode(i);
        if (child->Name() == "CodeWatchHeight") aSettings.CodeWatchHeight = StrToInt(Trim(child->Text()));
        if (child->Name() == "BreakPoints")
            for (int j = 0; j < child->NodeCount(); ++j) {
                TcXMLNode* b = child->GetNode(j);
                if (b->Name() != "BreakPoint") continue;
                int32_t line = StrToInt(b->Values().Values("Line"));
                if (line <= aLastLine) aSettings.BreakPoints.Add(line, false);
            }
        if (child->Name() == "Watches")
            for (int j = 0; j < child->NodeCount(); ++j) {
                TcXMLNode* w = child->GetNode(j);
                if (w->Name() != "Watch") continue;
                const TcValueStringlist& v = w->Values();
                // A watch counts as enabled only when the value is exactly "Y"; a missing value
                // loads it disabled.
                aSettings.Watches.Add(v.HasName("Identifier") ? v.Values("Identifier") : std::string(),
                                      v.HasName("Enabled") && v.Values("Enabled") == "Y");
            }
    }
    return true;
}

} // namespace vor
