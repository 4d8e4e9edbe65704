/*
 * Cuts a script in one pass into alternating parts, plain script text and marked model updates,
 * with a flag that tells whether the current line belongs to an update.
 */
#include "transform/script_parts.hpp"

namespace vor {

bool IsModelUpdateMarker(const std::string& aLine) {
    return aLine.starts_with("// Do not remove the next line!");
}

std::vector<TcScriptPart> SplitModelUpdates(const TStringList& aScript) {
    std::vector<TcScriptPart> parts(1);
    bool inUpdate = false;
    int32_t line = 0;
    for (const auto& item : aScript) {
        const std::string& text = item.Str;
        ++line;
        if (!inUpdate && IsModelUpdateMarker(text)) {
            // The counter has already moved past the marker, so a marker at index 4 gives
            // FirstLine 5; the marker line itself lands in no part.
            parts.push_back({true, {}, line});
            inUpdate = true;
            continue;
        }
        if (inUpdate) {
            const std::string trimmed = TrimRight(text);
            parts.back().Text += (parts.back().Text.empty() ? "" : " ") + trimmed;
            if (trimmed.ends_with(";")) {
                parts.back().Text.pop_back();
                parts.push_back({false, {}, line});
                inUpdate = false;
            }
            continue;
        }
        parts.back().Text += text + "\r\n";
    }
    return parts;
}

} // namespace vor
