/*
 * Checks a permission expression and evaluates it against what the caller says is granted. The
 * list form wraps its list in a lookup and hands over to the callback form, so both share one
 * syntax and one error. The work runs in three passes: split, check, evaluate.
 */
#include "platform/session/permission_expression.hpp"

#include "core/exceptions.hpp"

namespace vor {

bool IsPermissionIdentifier(std::string_view aText) noexcept {
    if (aText.empty()) return false;
    for (const char c : aText) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '$' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool EvaluatePermissionExpression(std::string_view aExpression, const TStringList& aGranted) {
    return EvaluatePermissionExpression(aExpression, [&aGranted](std::string_view aName) {
        int index = 0;
        return aGranted.Find(aName, index);
    });
}

bool EvaluatePermissionExpression(std::string_view aExpression,
                                  const std::function<bool(std::string_view)>& aIsGranted) {
    // The granted names are in upper case, so the expression must be as well before any lookup.
    const std::string expression = UpperCase(aExpression);
    if (expression.empty()) return false;
    // Split at every blank; the pieces are trimmed and empty ones kept.
    std::vector<std::string> terms;
    size_t start = 0;
    while (true) {
        const size_t blank = expression.find(' ', start);
        // For the last term blank is npos, and npos minus start is at least what remains, so
        // substr takes the rest.
        terms.push_back(Trim(std::string_view(expression).substr(start, blank - start)));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    // Every term is checked before any is evaluated, so a malformed term is
    // reported whatever the grants.
    for (const std::string& term : terms) {
        if (term.empty()) continue;
        const std::string_view name =
            term[0] == '!' ? std::string_view(term).substr(1) : std::string_view(term);
        if (!IsPermissionIdentifier(name)) {
            RaiseDeveloperErrorFmt("Invalid permission term \"%s\" in permission expression \"%s\".",
                                   {term, std::string(aExpression)});
        }
    }
    for (const std::string& term : terms) {
        // A blank at either end also leaves an empty term: "A " splits into "A" and "", and is
        // false even when A is granted.
        if (term.empty()) return false;
        const bool negated = term[0] == '!';
        const bool granted = aIsGranted(negated ? std::string_view(term).substr(1) : std::string_view(term));
        // Equal values mean the term fails: "!A" with A granted is true and true, "A" not granted
        // is false and false.
        if (granted == negated) return false;
    }
    return true;
}

} // namespace vor
