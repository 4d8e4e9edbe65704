/*
 * Rebuilds a piece of HTML in one pass from left to right and writes out only what the tables
 * below allow. TSanitizer::Run alternates between text, which AppendText escapes, and markup,
 * which Markup hands to Tag; Tag then calls Open, Close or SkipContentOf by the element's name.
 * These methods share a read position that only moves forward, the output and a stack of open
 * elements, which Run empties at the end. No tag is copied through as it stands: names must match
 * a table entry, and attribute values are decoded, checked and escaped again.
 */
#include "web/app/html_sanitizer.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/strings.hpp"
#include "web/app/html.hpp"

namespace vor {

namespace {

struct TAllowedElement {
    const char* Name;
    bool Void; //!< has no end tag
};
// Tag asks for kDroppedWithContent first, so a name put in both lists would be dropped with its
// content in spite of its entry here.
constexpr TAllowedElement kElements[] = {
    {"a", false},   {"b", false},     {"blockquote", false}, {"br", true},      {"code", false},
    {"div", false}, {"em", false},    {"h1", false},         {"h2", false},     {"h3", false},
    {"h4", false},  {"h5", false},    {"h6", false},         {"hr", true},      {"i", false},
    {"img", true},  {"li", false},    {"ol", false},         {"p", false},      {"pre", false},
    {"s", false},   {"span", false},  {"strike", false},     {"strong", false}, {"sub", false},
    {"sup", false}, {"table", false}, {"tbody", false},      {"td", false},     {"tfoot", false},
    {"th", false},  {"thead", false}, {"tr", false},         {"u", false},      {"ul", false},
};

//! Elements dropped together with everything up to their end tag.
constexpr const char* kDroppedWithContent[] = {
    "applet",  "embed",    "frame",    "frameset", "head",      "iframe", "math",
    "noembed", "noframes", "noscript", "object",   "plaintext", "script", "select",
    "style",   "svg",      "template", "textarea", "title",     "xmp",
};

//! Attributes by element ("*": every element). Addresses are checked apart.
struct TAllowedAttribute {
    const char* Element;
    const char* Name;
    // Sends the value through SafeAddress. An added attribute that the browser loads or follows
    // needs true here, or its scheme goes unchecked.
    bool Address;
};
constexpr TAllowedAttribute kAttributes[] = {
    {"*", "title", false},    {"a", "href", true},      {"img", "src", true},     {"img", "alt", false},
    {"img", "width", false},  {"img", "height", false}, {"td", "colspan", false}, {"td", "rowspan", false},
    {"th", "colspan", false}, {"th", "rowspan", false},
};

// Expects the lower-cased name that Name gives, as the comparison is exact; null makes Tag leave
// the tag out.
const TAllowedElement* AllowedElement(const std::string& aName) {
    for (const TAllowedElement& element : kElements)
        if (aName == element.Name) return &element;
    return nullptr;
}

bool DroppedWithContent(const std::string& aName) {
    return std::any_of(std::begin(kDroppedWithContent), std::end(kDroppedWithContent),
                       [&](const char* name) { return aName == name; });
}

// Returns the first entry that fits the element or "*". Null makes Open leave the attribute out,
// which is how event handlers and "style" go, as neither has an entry.
const TAllowedAttribute* AllowedAttribute(const std::string& aElement, const std::string& aName) {
    for (const TAllowedAttribute& attribute : kAttributes)
        if ((aElement == attribute.Element || std::string_view(attribute.Element) == "*") &&
            aName == attribute.Name)
            return &attribute;
    return nullptr;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

//! A character reference's code point; none, surrogates and past Unicode read as U+FFFD.
void AppendCodePoint(std::string& aText, uint32_t aCode) {
    if (aCode == 0 || aCode > 0x10FFFF || (aCode >= 0xD800 && aCode <= 0xDFFF)) aCode = 0xFFFD;
    AppendUtf8(aText, static_cast<char32_t>(aCode));
}

//! An attribute value as the browser reads it: numeric references and the
//! named ones that can hide an address's scheme decoded. aUnresolved tells
//! whether another named reference is left (an address with one is refused).
std::string DecodeAttribute(std::string_view aValue, bool& aUnresolved) {
    // The keys are lower case because the name read is lower-cased first, so "&NewLine;" finds
    // "newline".
    static constexpr std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"},   {"lt", "<"},   {"gt", ">"},       {"quot", "\""}, {"apos", "'"},
        {"colon", ":"}, {"tab", "\t"}, {"newline", "\n"}, {"sol", "/"},   {"nbsp", "\xC2\xA0"},
        {"lpar", "("},  {"rpar", ")"}, {"period", "."},   {"num", "#"},
    };
    aUnresolved = false;
    std::string text;
    for (size_t i = 0; i < aValue.size();) {
        if (aValue[i] != '&') {
            text.push_back(aValue[i++]);
            continue;
        }
        size_t j = i + 1;
        if (j < aValue.size() && aValue[j] == '#') {
            ++j;
            const bool hex = j < aValue.size() && (aValue[j] == 'x' || aValue[j] == 'X');
            if (hex) ++j;
            uint32_t code = 0;
            size_t digits = 0;
            for (; j < aValue.size(); ++j, ++digits) {
                const char c = aValue[j];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0) break;
                // Clamping at 0x110000, one past the last code point, keeps a long run of digits
                // from wrapping round to some other character; AppendCodePoint turns it into
                // U+FFFD. For "&#x3A;" the code is 3, then 3 * 16 + 10 = 58, a colon.
                code = std::min<uint32_t>(code * (hex ? 16 : 10) + uint32_t(digit), 0x110000);
            }
            // "&#" without digits is no reference: the "&" is taken as it stands and reading goes
            // on behind it.
            if (digits == 0) {
                text.push_back(aValue[i++]);
                continue;
            }
            if (j < aValue.size() && aValue[j] == ';') ++j;
            AppendCodePoint(text, code);
            i = j;
            continue;
        }
        while (j < aValue.size() && (IsLetter(aValue[j]) || (aValue[j] >= '0' && aValue[j] <= '9')))
            ++j;
        const std::string name = LowerCase(std::string(aValue.substr(i + 1, j - i - 1)));
        const bool closed = j < aValue.size() && aValue[j] == ';';
        bool known = false;
        for (const auto& [entity, replacement] : kNamed)
            if (name == entity) {
                text += replacement;
                known = true;
                break;
            }
        if (!known) {
            // A lone "&", as in "a & b", has an empty name and does not count as unresolved.
            if (!name.empty()) aUnresolved = true;
            text.push_back(aValue[i++]);
            continue;
        }
        i = closed ? j + 1 : j;
    }
    return text;
}

//! An address a link or picture may have: http, https, mailto (links) or
//! none (relative); blanks and control characters, which browsers skip, do
//! not hide a scheme.
bool SafeAddress(const std::string& aElement, const std::string& aValue) {
    // Blanks and control characters are taken out of a copy used only for this check, so "java", a
    // tab and "script:x" read as "javascript:x" and are refused.
    std::string address;
    for (char c : aValue)
        if (static_cast<unsigned char>(c) > 0x20) address.push_back(c);
    const size_t end = address.find_first_of(":/?#");
    // A colon ends a scheme only when it comes before any "/", "?" or "#": "page?t=1:2" stops at
    // the "?" and counts as relative.
    if (end == std::string::npos || address[end] != ':') return true;
    const std::string scheme = LowerCase(address.substr(0, end));
    return scheme == "http" || scheme == "https" || (scheme == "mailto" && aElement == "a");
}

//! Text between tags: "<" and ">" escaped, references kept, any other "&" escaped.
void AppendText(std::string& aOut, std::string_view aText) {
    for (size_t i = 0; i < aText.size(); ++i) {
        const char c = aText[i];
        if (c == '<') {
            aOut += "&lt;";
        } else if (c == '>') {
            aOut += "&gt;";
        } else if (c == '&') {
            size_t j = i + 1;
            if (j < aText.size() && aText[j] == '#') ++j;
            const size_t start = j;
            while (j < aText.size() && j - start < 32 &&
                   (IsLetter(aText[j]) || (aText[j] >= '0' && aText[j] <= '9')))
                ++j;
            // A reference needs at least one letter or digit, at most 32, and a closing semicolon:
            // "&eacute;" and "&#65;" stay, while in "AT&T" the "&" becomes "&amp;".
            const bool reference = j > start && j < aText.size() && aText[j] == ';';
            aOut += reference ? "&" : "&amp;";
        } else {
            aOut.push_back(c);
        }
    }
}

// Good for one Run, which uses up the input and leaves position and output behind. Markup must
// move fPos on whenever it is called, since Run's loop ends only when the input does.
class TSanitizer {
public:
    // Void elements are not counted, as they never enter fOpen.
    static constexpr size_t kMaxDepth = 100;

    explicit TSanitizer(std::string_view aHTML) : fIn(aHTML) {}

    std::string Run() {
        while (fPos < fIn.size()) {
            const size_t lt = fIn.find('<', fPos);
            AppendText(fOut,
                       fIn.substr(fPos, lt == std::string_view::npos ? std::string_view::npos : lt - fPos));
            if (lt == std::string_view::npos) break;
            fPos = lt;
            Markup();
        }
        // Elements the input left open are closed from the innermost outward, so the tags written
        // stay balanced.
        while (!fOpen.empty()) {
            fOut += "</" + fOpen.back() + ">";
            fOpen.pop_back();
        }
        return fOut;
    }

private:
    //! At a "<": a comment, a declaration, an end tag, a start tag or text.
    void Markup() {
        const std::string_view rest = fIn.substr(fPos);
        if (rest.substr(0, 4) == "<!--") {
            const size_t end = fIn.find("-->", fPos + 4);
            fPos = end == std::string_view::npos ? fIn.size() : end + 3;
        } else if (rest.size() > 1 && (rest[1] == '!' || rest[1] == '?')) {
            const size_t end = fIn.find('>', fPos);
            fPos = end == std::string_view::npos ? fIn.size() : end + 1;
        } else if (rest.size() > 2 && rest[1] == '/' && IsLetter(rest[2])) {
            // Steps over "<" so that Tag, which skips one character, starts the name behind the
            // "/".
            ++fPos;
            Tag(true);
        } else if (rest.size() > 1 && IsLetter(rest[1])) {
            Tag(false);
        } else {
            // A "<" that starts no tag, as in "1 < 2" or "</3", is text.
            fOut += "&lt;";
            ++fPos;
        }
    }

    // Serves tags and attributes alike and gives an empty name when it stands on a delimiter.
    // Quotes and "<" are taken into the name, which then matches no table entry.
    std::string Name() {
        std::string name;
        while (fPos < fIn.size() && !IsBlank(fIn[fPos]) && fIn[fPos] != '/' && fIn[fPos] != '>' &&
               fIn[fPos] != '=')
            name.push_back(fIn[fPos++]);
        return LowerCase(name);
    }

    void SkipBlanks() {
        while (fPos < fIn.size() && IsBlank(fIn[fPos]))
            ++fPos;
    }

    //! From "<" (or "</") to its ">"; a tag the text ends in is dropped with the rest.
    void Tag(bool aEnd) {
        ++fPos;
        const std::string name = Name();
        std::vector<std::pair<std::string, std::string>> attributes;
        for (;;) {
            // A "/" counts as a blank here, so "<br/>" and "<a/href=x>" read like their spaced
            // forms.
            while (fPos < fIn.size() && (IsBlank(fIn[fPos]) || fIn[fPos] == '/'))
                ++fPos;
            if (fPos >= fIn.size()) return;
            if (fIn[fPos] == '>') {
                ++fPos;
                break;
            }
            std::string attribute = Name();
            // Blanks, "/" and ">" are handled above, so only "=" gives an empty name; taking it as
            // the name keeps the loop moving.
            if (attribute.empty()) attribute.push_back(fIn[fPos++]); // a stray "="
            SkipBlanks();
            std::string value;
            if (fPos < fIn.size() && fIn[fPos] == '=') {
                ++fPos;
                SkipBlanks();
                if (fPos < fIn.size() && (fIn[fPos] == '"' || fIn[fPos] == '\'')) {
                    const size_t end = fIn.find(fIn[fPos], fPos + 1);
                    if (end == std::string_view::npos) {
                        fPos = fIn.size();
                        return;
                    }
                    value = std::string(fIn.substr(fPos + 1, end - fPos - 1));
                    fPos = end + 1;
                } else {
                    while (fPos < fIn.size() && !IsBlank(fIn[fPos]) && fIn[fPos] != '>')
                        value.push_back(fIn[fPos++]);
                }
            }
            attributes.emplace_back(attribute, value);
        }
        if (aEnd) {
            Close(name);
        } else if (DroppedWithContent(name)) {
            SkipContentOf(name);
        } else if (const TAllowedElement* element = AllowedElement(name)) {
            Open(*element, attributes);
        }
    }

    void Open(const TAllowedElement& aElement,
              const std::vector<std::pair<std::string, std::string>>& aAttributes) {
        const std::string name = aElement.Name;
        // Deeper nesting than a page could show is dropped, which also bounds the list of open elements.
        if (!aElement.Void && fOpen.size() >= kMaxDepth) return;
        // Element and attribute names written here equal table entries, so the input reaches the
        // tag only as values that went through DecodeAttribute and HTMLAttributeEscape.
        fOut += "<" + name;
        for (const auto& [attribute, raw] : aAttributes) {
            const TAllowedAttribute* allowed = AllowedAttribute(name, attribute);
            if (!allowed) continue;
            bool unresolved = false;
            const std::string value = DecodeAttribute(raw, unresolved);
            if (allowed->Address && (unresolved || !SafeAddress(name, value))) continue;
            fOut += " " + attribute + "=\"" + HTMLAttributeEscape(value) + "\"";
        }
        fOut += ">";
        if (!aElement.Void) fOpen.push_back(name);
    }

    //! Closes the innermost open element of that name and those within it; nothing when none is open.
    void Close(const std::string& aName) {
        const auto open = std::find(fOpen.rbegin(), fOpen.rend(), aName);
        if (open == fOpen.rend()) return;
        // With "b", "i" and "u" open and "i" to close, rend - open is 2, so keep is 1: "u" and "i"
        // are closed in that order and "b" stays.
        const size_t keep = static_cast<size_t>(fOpen.rend() - open) - 1;
        while (fOpen.size() > keep) {
            fOut += "</" + fOpen.back() + ">";
            fOpen.pop_back();
        }
    }

    //! Past the end tag of aName (the rest of the text when there is none).
    void SkipContentOf(const std::string& aName) {
        while (fPos < fIn.size()) {
            // Only end tags are looked for, so nesting is not counted: the first matching one ends
            // the skip, and what follows goes through Run as usual.
            const size_t lt = fIn.find("</", fPos);
            if (lt == std::string_view::npos) break;
            size_t j = lt + 2;
            std::string name;
            while (j < fIn.size() && (IsLetter(fIn[j]) || (fIn[j] >= '0' && fIn[j] <= '9')))
                name.push_back(fIn[j++]);
            if (LowerCase(name) == aName && (j >= fIn.size() || !IsLetter(fIn[j]))) {
                const size_t end = fIn.find('>', j);
                fPos = end == std::string_view::npos ? fIn.size() : end + 1;
                return;
            }
            fPos = lt + 2;
        }
        fPos = fIn.size();
    }

    // A view, not a copy: the text given to the constructor must outlive Run.
    std::string_view fIn;
    size_t fPos = 0;
    std::string fOut;
    // Names of the non-void elements written and not yet closed, innermost last.
    std::vector<std::string> fOpen;
};

} // namespace

std::string SanitizeHTML(std::string_view aHTML) {
    return TSanitizer(aHTML).Run();
}

} // namespace vor
