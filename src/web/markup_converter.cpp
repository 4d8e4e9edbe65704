/*
 * Turns stored light markup into HTML, first line by line and then over the whole text.
 * ProcessDatabaseText splits the text, lets OldLayoutTables or NewLayoutLists convert the list
 * prefixes, joins the lines with JoinLines and runs the rules from Rules one by one through
 * ApplyRule. The rules work on one string, so each sees the HTML the earlier ones wrote. Attribute
 * texts of tags go through SafeAttributeText, which leans on IsSafeUrl and AttributeEscape.
 * AbbreviateText stands apart and shortens text that still holds its markup.
 */
#include "web/markup_converter.hpp"

#include <cctype>
#include <vector>

#include "core/strings.hpp"

namespace vor {

namespace {

const std::string kCRLF = "\r\n";

bool StartsWithNoCase(std::string_view aText, std::string_view aPrefix) {
    return aText.size() >= aPrefix.size() && SameText(aText.substr(0, aPrefix.size()), aPrefix);
}

std::string Indent(int aDepth) {
    return std::string(static_cast<size_t>(aDepth) * 2, ' ');
}

// One source line on its way to HTML. Joined says that the text brings its own line end or wants
// none, so JoinLines appends it as it stands.
struct TLine {
    std::string Text;
    bool Joined = false;
};

// Consecutive lines with a list prefix share one table: the first row of a run carries the opening
// tag, and the first line after the run, or the last line of the text, carries the closing one.
void OldLayoutTables(std::vector<TLine>& aLines) {
    struct TPrefix {
        const char* Prefix;
        const char* Before;
        const char* After;
    };
    static const TPrefix prefixes[] = {
        {"[LD]",
         "<tr><td class=\"listcontent\" width=\"20\"><center>&#x2022;</center></td><td class=\"listcontent\" "
         "colspan=2>",
         "</td></tr>"},
        {"* ", "<tr><td class=\"listcontent\" width=\"20\">&#x2022;<td class=\"listcontent\" colspan=2>",
         "</td></tr>"},
        {"] ", "<tr><td width=\"20\" valign=\"baseline\">&nbsp;</td><td colspan=2>", "</td></tr>"},
        {"[LS]", "<tr><td width=\"20\"></td><td width=\"20\" valign=\"baseline\"><center>-</center></td><td>",
         "</td></tr>"},
        {" * ", "<tr><td width=\"20\"></td><td width=\"20\">&#x2022;</td><td>", "</td></tr>"},
        {"[LQ]", "<tr><td width=\"20\" valign=\"baseline\"><center><b>?</b></center></td><td colspan=2>",
         "</td></tr>"},
        {"[LA]",
         "<tr><td width=\"20\" valign=\"baseline\"><center>&#x279C</center></td><td colspan=2><font "
         "color=#FF0000>",
         "</font></td></tr>"},
    };
    bool inRun = false;
    for (auto& line : aLines) {
        const TPrefix* match = nullptr;
        for (const auto& p : prefixes)
            if (StartsWithNoCase(line.Text, p.Prefix)) {
                match = &p;
                break;
            }
        if (match) {
            std::string row =
                match->Before + line.Text.substr(std::string_view(match->Prefix).size()) + match->After;
            line.Text = (inRun ? "" : "<table>") + row;
            line.Joined = true;
            inRun = true;
        } else if (inRun) {
            line.Text = "</table>" + line.Text;
            inRun = false;
        }
    }
    if (inRun && !aLines.empty()) aLines.back().Text += "</table>";
}

// Depth comes from the blanks before the star: none is 1, one is 2, two is 3, and more make an
// ordinary line. current is the number of lists left open by the line before.
void NewLayoutLists(std::vector<TLine>& aLines) {
    int current = 0;
    for (auto& line : aLines) {
        int depth = 0;
        size_t prefix = 0;
        if (line.Text.rfind("* ", 0) == 0) {
            depth = 1;
            prefix = 2;
        } else if (line.Text.rfind(" * ", 0) == 0) {
            depth = 2;
            prefix = 3;
        } else if (line.Text.rfind("  * ", 0) == 0) {
            depth = 3;
            prefix = 4;
        }
        if (depth == 0) {
            std::string closing;
            for (int k = 0; k < current; ++k) {
                closing += Indent(k) + "</ul>";
                if (!(line.Text.empty() && k == current - 1)) closing += kCRLF;
            }
            line.Text = closing + line.Text;
            current = 0;
            continue;
        }
        std::string head;
        if (depth > current)
            for (int k = current; k < depth; ++k)
                head += Indent(k) + "<ul>" + kCRLF;
        else if (depth < current)
            for (int k = current - 1; k >= depth; --k)
                head += Indent(k) + "</ul>" + kCRLF;
        line.Text = head + Indent(depth) + "<li>" + line.Text.substr(prefix) + "</li>" + kCRLF;
        line.Joined = true;
        current = depth;
    }
    if (!aLines.empty())
        for (int k = current - 1; k >= 0; --k)
            aLines.back().Text += Indent(k) + "</ul>" + kCRLF;
}

std::string JoinLines(std::vector<TLine>& aLines, TMarkupLayout aLayout) {
    if (aLines.empty()) return {};
    if (aLayout == TMarkupLayout::mlOld || aLines.size() == 1) aLines.back().Joined = true;
    std::string result;
    for (const auto& line : aLines) {
        if (line.Joined) {
            result += line.Text;
        } else if (aLayout == TMarkupLayout::mlOld) {
            result += line.Text + kCRLF;
        } else {
            std::string trimmed = Trim(line.Text);
            // A line that starts with one of <=[ and ends with one of =>], such as "== News ==",
            // gets no paragraph around it; "[b]New[/b] today" ends in a letter and is wrapped. An
            // empty line becomes a bare line end.
            bool plain =
                trimmed.empty() || (std::string_view("<=[").find(trimmed.front()) != std::string_view::npos &&
                                    std::string_view("=>]").find(trimmed.back()) != std::string_view::npos);
            result += plain ? line.Text + kCRLF : "<p>" + line.Text + "</p>" + kCRLF;
        }
    }
    return result;
}

// One replacement. An empty Close makes Open a plain text swapped for InlineOpen; otherwise the
// two enclose a content. The Block texts replace the Inline ones when HasBlock is set and the
// markup stands alone on its line.
struct TRule {
    std::string Open, Close, InlineOpen, InlineClose, BlockOpen, BlockClose;
    bool HasBlock = false;
    bool Attributes = false;
    bool TrimSpace = false;
    bool Image = false;
};

//! The place of the first character from aFrom on that leading-space
//! removal keeps: blanks for the new layout, any white space for the old.
size_t SkipLeadingSpace(std::string_view aText, size_t aFrom, TMarkupLayout aLayout) {
    while (aFrom < aText.size() &&
           (aLayout == TMarkupLayout::mlNew ? aText[aFrom] == ' '
                                            : std::isspace(static_cast<unsigned char>(aText[aFrom]))))
        ++aFrom;
    return aFrom;
}

//! The open text with its final '>' moved behind the attribute text.
std::string OpenWith(const std::string& aOpen, const std::string& aAttributes) {
    // Only the final '>' moves, so "<p><a>" becomes "<p><a href="x">" with the attributes in the
    // inner tag. "<img" has no '>' yet; its closing text brings it.
    if (!aOpen.empty() && aOpen.back() == '>') return aOpen.substr(0, aOpen.size() - 1) + aAttributes + ">";
    return aOpen + aAttributes;
}

//! Every aFrom in aText replaced by aTo, in one pass.
void ReplaceAll(std::string& aText, std::string_view aFrom, std::string_view aTo) {
    size_t at = aText.find(aFrom);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(aText.size());
    size_t copied = 0;
    // aFrom must not be empty: copied would never move on and the loop would not end. Inserted
    // text is not searched, so aTo may contain aFrom.
    for (; at != std::string::npos; at = aText.find(aFrom, copied)) {
        out.append(aText, copied, at - copied);
        out.append(aTo);
        copied = at + aFrom.size();
    }
    out.append(aText, copied);
    aText.swap(out);
}

void ApplyRule(std::string& aText, const TRule& aRule, TMarkupLayout aLayout, const TMarkupPoll& aPoll) {
    // An attributed tag is looked for without its ']': "[a]" becomes "[a", which matches both
    // "[a]" and "[a href=x]", but also longer names that begin the same way. The order in Rules
    // allows for that.
    std::string open = aRule.Attributes ? aRule.Open.substr(0, aRule.Open.size() - 1) : aRule.Open;
    if (aRule.Close.empty()) {
        ReplaceAll(aText, open, aRule.InlineOpen);
        return;
    }
    // Each replacement consumes one opening text and adds none, and no opening
    // text starts before the place it was found: the next one is looked for
    // from the start of the replaced content on, which finds what searching
    // from the start of the text again would. The text is built in one pass;
    // only content that holds another opening text is scanned again.
    std::string source = std::move(aText);
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    size_t cur = 0;
    for (;;) {
        // The poll may raise while aText is already moved from, so a caller must not use the text
        // afterwards; in ProcessDatabaseText it is a local that goes with the exception.
        if (aPoll) aPoll();
        const size_t pos = source.find(open, cur);
        if (pos == std::string::npos) break;
        size_t contentStart = pos + open.size();
        std::string attributes;
        if (aRule.Attributes) {
            const size_t bracket = source.find(']', contentStart);
            if (bracket == std::string::npos)
                break; // this occurrence and everything after it stay as they are
            attributes =
                SafeAttributeText(std::string_view(source).substr(contentStart, bracket - contentStart));
            contentStart = bracket + 1;
            // Blanks, and in the old layout line ends too, are dropped here and again after the
            // close, so that source lines between table tags do not become <br> inside the table.
            if (aRule.TrimSpace) contentStart = SkipLeadingSpace(source, contentStart, aLayout);
        }
        size_t contentEnd, restStart;
        const size_t close = source.find(aRule.Close, contentStart);
        if (close == std::string::npos) {
            // With no close in the remaining text the markup ends at the next line end, else at a
            // <br>, else at the end of the text. The line end itself is kept.
            size_t end = source.find(kCRLF, contentStart);
            if (end == std::string::npos) end = source.find("<br>", contentStart);
            if (end == std::string::npos) end = source.size();
            contentEnd = restStart = end;
        } else {
            contentEnd = close;
            restStart = close + aRule.Close.size();
        }
        if (aRule.Attributes && aRule.TrimSpace) restStart = SkipLeadingSpace(source, restStart, aLayout);
        std::string content = source.substr(contentStart, contentEnd - contentStart);
        // For an image the content is the address: "[img width=40]a.png[/img]" becomes <img
        // width="40" src="a.png">. An empty or refused address leaves the tag without a src.
        if (aRule.Image)
            content = !content.empty() && IsSafeUrl(Trim(content))
                          ? " src=\"" + AttributeEscape(Trim(content)) + "\""
                          : "";
        out.append(source, cur, pos - cur);
        // Alone means a line end right before the opening, read from the text already in out, and
        // a line end or the end of the text behind the close. Markup at the very start of the text
        // takes the inline form.
        const bool lone = out.size() >= 2 && out.compare(out.size() - 2, 2, kCRLF) == 0 &&
                          (restStart == source.size() || source.compare(restStart, 2, kCRLF) == 0);
        const bool block = lone && aRule.HasBlock;
        out += OpenWith(block ? aRule.BlockOpen : aRule.InlineOpen, attributes);
        const std::string& closing = block ? aRule.BlockClose : aRule.InlineClose;
        // Nesting, for the text "[b]x [b]y[/b]": the content "x [b]y" holds another opening, so "x
        // [b]y</strong>" becomes the new source. The second [b] finds no close and runs to the
        // end, giving "<strong>x <strong>y</strong></strong>".
        if (content.find(open) == std::string::npos) {
            out += content;
            out += closing;
            cur = restStart;
        } else {
            std::string next = std::move(content);
            next += closing;
            next.append(source, restStart);
            source = std::move(next);
            cur = 0;
        }
    }
    out.append(source, cur);
    aText = std::move(out);
}

// Builds the rules in the order they run. A rule whose opening text also occurs inside a longer
// one must come after it, or it would eat part of the longer mark.
std::vector<TRule> Rules(TMarkupLayout aLayout) {
    bool isNew = aLayout == TMarkupLayout::mlNew;
    std::string P = isNew ? "<p>" : "", S = isNew ? "</p>" : "";
    std::vector<TRule> rules;
    auto pair = [&](std::string o, std::string c, std::string io, std::string ic, bool block = false,
                    std::string bo = {}, std::string bc = {}) {
        TRule r;
        r.Open = std::move(o);
        r.Close = std::move(c);
        r.InlineOpen = std::move(io);
        r.InlineClose = std::move(ic);
        r.HasBlock = block;
        r.BlockOpen = std::move(bo);
        r.BlockClose = std::move(bc);
        rules.push_back(r);
        return &rules.back();
    };
    auto replace = [&](std::string o, std::string with) { pair(std::move(o), "", std::move(with), ""); };
    auto attributed = [&](std::string o, std::string c, std::string io, std::string ic, bool block,
                          bool trim) {
        TRule* r = pair(std::move(o), std::move(c), std::move(io), std::move(ic), block,
                        block ? P + "<a>" : "", block ? "</a>" + S : "");
        r->Attributes = true;
        r->TrimSpace = trim;
    };
    // Images run first, so their addresses and attribute values are already written as references
    // when the rules for //, -- and __ search the text.
    pair("[img]", "[/img]", "<img", ">");
    rules.back().Attributes = true;
    rules.back().Image = true;
    attributed("[link]", "[/link]", "<a>", "</a>", true, false);
    // This has to run before the "[a]" rule, which looks for "[a" and would take "[amp]" for a
    // link with the attribute "mp".
    replace("[amp]", "&amp;");
    attributed("[a]", "[/a]", "<a>", "</a>", true, false);
    for (const char* o : {"**", "[b]", "[strong]"}) {
        std::string c = std::string(o) == "**" ? "**" : std::string(o).insert(1, "/");
        pair(o, c, "<strong>", "</strong>", true, P + "<strong>", "</strong>" + S);
    }
    pair("//", "//", "<i>", "</i>", true, P + "<em>", "</em>" + S);
    pair("[i]", "[/i]", "<em>", "</em>", true, P + "<em>", "</em>" + S);
    pair("[em]", "[/em]", "<em>", "</em>", true, P + "<em>", "</em>" + S);
    pair("__", "__", "<u>", "</u>", true, P + "<u>", "</u>" + S);
    pair("[u]", "[/u]", "<u>", "</u>", true, P + "<u>", "</u>" + S);
    // Four dashes go before two: the "--" rule would read "----" as an opening and a close with
    // nothing between.
    replace("----", "<hr>");
    std::string centerOpen = isNew ? "<div class=\"center\">" : "<center>";
    std::string centerClose = isNew ? "</div>" : "</center>";
    pair("--", "--", centerOpen, centerClose);
    pair("[center]", "[/center]", centerOpen, centerClose);
    replace("[br]", isNew ? "<p>&nbsp;</p>" : "<br>");
    pair("[p]", "[/p]", "<p>", "</p>");
    replace("[nbsp]", "&nbsp;");
    replace("[lt]", "&lt;");
    replace("[gt]", "&gt;");
    // This runs after the // rule, so "[fs][fs]" leaves a literal // that is no longer read as
    // italics.
    replace("[fs]", "/");
    replace("[bs]", "\\");
    if (isNew) {
        // The longest mark comes first because "=== " contains "== ". Five signs give h1, two give
        // h4. The inner blank belongs to the mark, so "==News" opens no heading.
        const char* marks[] = {"=====", "====", "===", "=="};
        for (int i = 0; i < 4; ++i)
            pair(std::string(marks[i]) + " ", " " + std::string(marks[i]), "<h" + std::to_string(i + 1) + ">",
                 "</h" + std::to_string(i + 1) + ">");
    } else {
        const char* marks[] = {"====", "===", "=="};
        for (int i = 0; i < 3; ++i)
            pair(std::string(marks[i]) + " ", " " + std::string(marks[i]),
                 "<span class=\"head" + std::to_string(i + 1) + "\">", "</span>");
    }
    pair("[quote]", "[/quote]", isNew ? "<p class=\"quote\">" : "<span class=\"quote\">",
         isNew ? "</p>" : "</span>");
    pair("[small]", "[/small]", "<span class=\"small\">", "</span>", true, "<p class=\"small\">", "</p>");
    pair("[highlight]", "[/highlight]", "<span class=\"highlight\">", "</span>", true,
         "<p class=\"highlight\">", "</p>");
    replace("\\\\", "//");
    attributed("[div]", "[/div]", "<div>", "</div>", false, true);
    attributed("[span]", "[/span]", "<span>", "</span>", false, true);
    attributed("[frame]", "[/frame]", "<div>", "</div>", false, true);
    attributed("[table]", "[/table]", "<table>", "</table>", false, true);
    attributed("[tr]", "[/tr]", "<tr>", "</tr>", false, true);
    attributed("[row]", "[/row]", "<tr>", "</tr>", false, true);
    attributed("[th]", "[/th]", "<th>", "</th>", false, true);
    attributed("[header]", "[/header]", "<th>", "</th>", false, true);
    attributed("[td]", "[/td]", "<td>", "</td>", false, true);
    attributed("[cell]", "[/cell]", "<td>", "</td>", false, true);
    return rules;
}

} // namespace

std::string AttributeEscape(std::string_view aText) {
    // Beyond the HTML characters, the characters the markup rules look for
    // are written as references too, so that no later rule changes a value
    // (an address's "//" is not italics).
    std::string out;
    // HtmlEscape goes first: the '&' of the references added here would otherwise be escaped
    // again. "//a-b" comes out as "&#47;&#47;a&#45;b".
    for (char c : HtmlEscape(aText)) {
        switch (c) {
        case '/':
            out += "&#47;";
            break;
        case '*':
            out += "&#42;";
            break;
        case '_':
            out += "&#95;";
            break;
        case '-':
            out += "&#45;";
            break;
        case '=':
            out += "&#61;";
            break;
        case '[':
            out += "&#91;";
            break;
        case ']':
            out += "&#93;";
            break;
        case '\\':
            out += "&#92;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool IsSafeUrl(std::string_view aUrl) {
    // Browsers ignore control characters and blanks inside a scheme.
    std::string compact;
    for (char c : aUrl)
        if (static_cast<unsigned char>(c) > 0x20)
            compact += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A ':' ends a scheme only when no '/', '?' or '#' comes before it: "page?t=10:30" is
    // relative, while "data:text/html" has the scheme "data" and is refused. An address without
    // ':', even an empty one, counts as relative.
    size_t colon = compact.find(':');
    size_t end = compact.find_first_of("/?#");
    if (colon == std::string::npos || (end != std::string::npos && end < colon)) return true; // relative
    std::string scheme = compact.substr(0, colon);
    for (const char* allowed : {"http", "https", "mailto", "ftp", "tel"})
        if (scheme == allowed) return true;
    return false;
}

// Reads names with an optional '=' and value and writes back those that pass the tests. Blanks
// around '=' are allowed: "Width = 40" becomes width="40", with a blank in front so that it can
// follow a tag name.
std::string SafeAttributeText(std::string_view aText) {
    static const char* urlAttributes[] = {"href",       "src",      "background", "action",
                                          "formaction", "lowsrc",   "dynsrc",     "poster",
                                          "cite",       "longdesc", "usemap",     "data"};
    std::string out;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < aText.size() && std::isspace(static_cast<unsigned char>(aText[i])))
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= aText.size()) break;
        size_t nameStart = i;
        // A text starting with '=' gives an empty name here; the '=' and its value are still
        // consumed below, so the loop moves on, and the name test drops them.
        while (i < aText.size() && !std::isspace(static_cast<unsigned char>(aText[i])) && aText[i] != '=')
            ++i;
        std::string name = LowerCase(aText.substr(nameStart, i - nameStart));
        skipBlanks();
        std::string value;
        bool hasValue = false;
        if (i < aText.size() && aText[i] == '=') {
            hasValue = true;
            ++i;
            skipBlanks();
            if (i < aText.size() && (aText[i] == '"' || aText[i] == '\'')) {
                char quote = aText[i++];
                size_t end = aText.find(quote, i);
                if (end == std::string::npos) end = aText.size();
                value = aText.substr(i, end - i);
                i = end < aText.size() ? end + 1 : end;
            } else {
                size_t start = i;
                while (i < aText.size() && !std::isspace(static_cast<unsigned char>(aText[i])))
                    ++i;
                value = aText.substr(start, i - start);
            }
        }
        // The tests come after the value has been read, so a dropped attribute takes its value
        // with it and that value is not read as further attributes.
        bool validName = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') validName = false;
        if (!validName || name.rfind("on", 0) == 0) continue;
        bool isUrl = false;
        for (const char* u : urlAttributes)
            if (name == u) isUrl = true;
        if (isUrl && !IsSafeUrl(value)) continue;
        if (name == "style" && (LowerCase(value).find("javascript:") != std::string::npos ||
                                LowerCase(value).find("expression(") != std::string::npos))
            continue;
        out += " " + name;
        if (hasValue) out += "=\"" + AttributeEscape(value) + "\"";
    }
    return out;
}

std::string ProcessDatabaseText(std::string_view aStr, TMarkupLayout aLayout, const TMarkupPoll& aPoll) {
    std::vector<TLine> lines;
    for (auto& l : SplitLines(aStr))
        lines.push_back({l, false});
    if (aLayout == TMarkupLayout::mlOld)
        OldLayoutTables(lines);
    else
        NewLayoutLists(lines);
    std::string text = JoinLines(lines, aLayout);
    for (const auto& rule : Rules(aLayout))
        ApplyRule(text, rule, aLayout, aPoll);
    // Line ends are turned into <br> last: the rules need them to find where unclosed markup ends
    // and whether markup stands alone on its line.
    if (aLayout == TMarkupLayout::mlOld) ReplaceAll(text, kCRLF, "<br>");
    return text;
}

bool AbbreviateText(std::string& aText, int aNrOfWords) {
    for (;;) {
        size_t open = aText.find("[img]");
        if (open == std::string::npos) break;
        size_t close = aText.find("[/img]", open + 5);
        // Without a close the address runs to the end of the text.
        std::string address =
            aText.substr(open + 5, close == std::string::npos ? std::string::npos : close - open - 5);
        std::string link = IsSafeUrl(address)
                               ? "<a target=\"_blank\" href=\"" + HtmlEscape(address) + "\">[Afbeelding]</a>"
                               : "[Afbeelding]";
        aText = aText.substr(0, open) + link + (close == std::string::npos ? "" : aText.substr(close + 6));
    }
    // Two blanks in a row give an empty piece that counts as a word; a blank at the end adds none.
    // Line ends do not separate pieces.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t blank = aText.find(' ', start);
        if (blank == std::string::npos) {
            if (start < aText.size()) pieces.push_back(aText.substr(start));
            break;
        }
        pieces.push_back(aText.substr(start, blank - start));
        start = blank + 1;
    }
    // With aNrOfWords 2, "a b c" is cut to "a b" and answers false, since 3 is not more than 2 +
    // 1; "a b c d" gives the same text and answers true.
    bool dropped = static_cast<int>(pieces.size()) > aNrOfWords + 1;
    std::string result;
    for (int i = 0; i < aNrOfWords && i < static_cast<int>(pieces.size()); ++i) {
        if (i > 0) result += ' ';
        result += pieces[static_cast<size_t>(i)];
    }
    aText = result;
    return dropped;
}

} // namespace vor
