// The script editor's help page: the attributes a view definition accepts,
// grouped (plain, sub-properties, methods, sub-definitions) and nested by
// sub-definition, then the note on the CSS headings of view pages.
#include <algorithm>
#include <sstream>

#include "desktop/script_editor.hpp"
#include "platform/views/attributes.hpp"
#include "platform/views/def.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

namespace {

using TDef = TcSimpleAttributeDef;

// Filters the table's attributes, sorts them into groups by a numeric key and writes them as
// nested indented blocks. Sub-definitions are printed by calling this function again with their
// own table. aSubAttribute is the attribute that led here, null for the outermost table. aSkipSelf
// is set when a table was entered from itself.
void PrintAttributeHelp(const TcViewAttributesDef& aTable, const TcSubDefAttributeDef* aSubAttribute,
                        std::ostream& aOut, bool aSkipSelf, int aDepth) {
    struct TEntry {
        int Key;
        const TDef* Def;
    };
    std::vector<TEntry> entries;
    int n = 0;
    for (int i = 0; i < aTable.Count(); ++i) {
        const TDef& d = aTable.RawDef(i);
        if (d.Has(TDef::saDeprecated) || d.Has(TDef::saInternal) || d.Has(TDef::saIsAlias) ||
            d.Has(TDef::saDisabled) || d.Has(TDef::saHidden))
            continue;
        // The base number picks the group and the running number n keeps the table's order inside
        // it. Advanced attributes move 1000 further, behind the ordinary ones of their group: the
        // third attribute kept, plain and advanced, gets 10001 + 2 + 1000 = 11003. Sub-definitions
        // have the highest base, so the loop below reaches them last.
        int key = dynamic_cast<const TcSubDefAttributeDef*>(&d)                     ? 90001
                  : dynamic_cast<const TcMethodAttributeDef*>(&d)                   ? 50001
                  : d.Has(TDef::saAllowSubProperty) || d.Has(TDef::saIsSubProperty) ? 30001
                                                                                    : 10001;
        key += n++;
        if (d.Has(TDef::saAdvancedFeature)) key += 1000;
        entries.push_back(TEntry{key, &d});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    aOut << "<div class=\"indent\">\n";
    // A nested table is headed by the help of the attribute that opens it, the outermost one by
    // its first opening keyword, if it has one.
    if (aSubAttribute) {
        aOut << "<div class=\"indent\">";
        aSubAttribute->GetHelpText(aOut, false);
        aOut << "</div>\n";
    } else if (!aTable.OpenTokens().empty()) {
        aOut << "<h2>" << ViewTokenKeyword(aTable.OpenTokens().front()) << "</h2>\n";
    }
    aOut << "<div class=\"indent\">\n";
    bool methods = false, subDefs = false;
    for (const TEntry& e : entries) {
        if (const auto* sub = dynamic_cast<const TcSubDefAttributeDef*>(e.Def)) {
            // A definition may contain itself. It is then printed one level deep: the nested call
            // gets aSkipSelf and passes over the same entry.
            const bool self = sub->AttributesDef() == &aTable;
            if (self && aSkipSelf) continue;
            if (!subDefs) aOut << "<h2>Sub definitions</h2>\n";
            subDefs = true;
            // aSkipSelf stops direct self-nesting only. Tables that contain each other in a circle
            // are ended by the depth limit.
            if (sub->AttributesDef() && aDepth < 16)
                PrintAttributeHelp(*sub->AttributesDef(), sub, aOut, self, aDepth + 1);
            continue;
        }
        // Sorting has put the methods side by side, so one flag is enough to write their heading
        // once, before the first.
        if (dynamic_cast<const TcMethodAttributeDef*>(e.Def) && !methods) {
            aOut << "<h2>Methods</h2>\n";
            methods = true;
        }
        aOut << "<div class=\"indent\">";
        e.Def->GetHelpText(aOut, false);
        aOut << "</div>\n";
    }
    aOut << "</div>\n</div>\n";
}

// The tags being explained are written as entities, so the page shows their names instead of
// applying them.
const char* const kCSSNote = "<h2>CSS Usage in scripts:</h2>"
                             "&lt;h1&gt;: Intro pages, title<br>"
                             "&lt;h2&gt;: Intro pages, text<br>"
                             "&lt;h3&gt;: Default heading for wizardpages and forms<br>"
                             "&lt;h4&gt;: Warning large<br>"
                             "&lt;h5&gt;: Intro pages, text end line<br>"
                             "&lt;h6&gt;: Warning small (as a &lt;p&gt;)<br>"
                             "<br><br>"
                             "Intro page/End page:<br>&lt;h1&gt;<br>&lt;h2&gt;<br>&lt;h5&gt;<br><br>"
                             "Default page/Search page<br>&lt;h3&gt;<br>&lt;p&gt;<br><br>"
                             "Error page<br>&lt;h1&gt;<br>&lt;h4&gt;<br>&lt;h5&gt;<br><br>"
                             "Form<br>&lt;h3&gt;<br>&lt;p&gt;<br>"
                             "<br><br>"
                             "Ephasize text (red):<br>"
                             "&lt;span class=&quot;emphasize&quot;&gt;text&lt;/span&gt;<br>";

} // namespace

// Without a definition the text is the CSS note alone.
std::string ScriptEditorHelpText(const TcDef* aDef) {
    std::ostringstream out;
    if (aDef) PrintAttributeHelp(aDef->AttributesDef(), nullptr, out, false, 0);
    out << kCSSNote;
    return out.str();
}

} // namespace vor
