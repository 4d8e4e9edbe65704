/*
 * Walks a parsed view definition recursively and writes it to a stream as nested, indented blocks.
 * PrintViewTree picks the root keyword and hands the definition to PrintBlock, which writes the
 * attributes first and then finds the child definitions by testing the node's runtime type with
 * dynamic_cast. Frames and pages go through PrintFrameParts, which calls back into PrintBlock for
 * their children. The functions share no state except the output stream; depth travels as an
 * indent string that grows by two spaces per level. Parse messages are printed separately by
 * PrintViewMessages.
 */
#include "platform/views/view_tree_printer.hpp"

#include "platform/views/menu_defs.hpp"
#include "platform/views/persistent_view_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

namespace {

// Walks the attribute table by index and uses the same index to fetch the definition's own data,
// so table and data must stay aligned. The runtime type of the data decides how a value becomes
// text; an empty value gives no line.
void PrintAttributes(TcDef& aDef, std::ostream& aOut, const std::string& aIndent) {
    const TcViewAttributesDef& table = aDef.AttributesDef();
    for (int i = 0; i < table.Count(); ++i) {
        const TcSimpleAttributeDef& def = table.RawDef(i);
        // HasData is tested here so that GetData below is reached just for attributes that hold
        // data. Internal attributes, sub-properties and those with a target index give no line of
        // their own.
        if (def.TargetIndex() >= 0 || def.Has(TcSimpleAttributeDef::saInternal) ||
            def.Has(TcSimpleAttributeDef::saIsSubProperty) || !aDef.Attributes().HasData(i) ||
            dynamic_cast<const TcSubDefAttributeDef*>(&def)) // sub-definitions print as blocks
            continue;
        const TcAttributeData& data = aDef.Attributes().GetData(i);
        std::string value;
        if (auto* list = dynamic_cast<const TcStringListAttributeData*>(&data)) {
            if (list->fStringList.Empty()) continue;
            value = "[" + list->fStringList.DelimitedText(',') + "]";
        } else if (auto* vars = dynamic_cast<const TcVariablesAttributeData*>(&data)) {
            if (vars->fVariables.Count() == 0) continue;
            // The separator depends on the text built so far: variables A = 1 and B = 2 give
            // "A=1", then "A=1, B=2".
            for (const auto& v : vars->fVariables)
                value += (value.empty() ? "" : ", ") + v->Name() + "=" + v->AsString();
        } else if (dynamic_cast<const TcFieldPropertiesAttributeData*>(&data)) {
            // Field properties are left to PrintFieldProperties, which PrintBlock calls for
            // datasets and dataset views.
            continue;
        } else {
            if (data.fValue.empty()) continue;
            // A CR LF pair becomes the two characters \n, so a value with such breaks stays on one
            // output line.
            value = StringReplace(data.fValue, "\r\n", "\\n");
            // Parentheses set a method value that is not a code script apart from a script body.
            if (auto* m = dynamic_cast<const TcMethodAttributeData*>(&data); m && !m->fIsCodeScriptMethod)
                value = "(" + value + ")";
        }
        aOut << aIndent << def.Name() << " = " << value << "\n";
    }
}

// Declared ahead because PrintFrameParts and PrintBlock call each other.
void PrintBlock(TcDef& aDef, std::string_view aKeyword, std::ostream& aOut, const std::string& aIndent);

//! What a frame or page holds besides its attributes: its kind, custom
//! parameters, reroute rules, action groups, options, actions and bar.
void PrintFrameParts(TcBaseFrameDef& aFrame, std::ostream& aOut, const std::string& aIndent) {
    aOut << aIndent << "(kind " << TcBaseFrameDef::FrameTypeIdentifier(aFrame.Type_()) << ", handler "
         << aFrame.GetFrameHandlerClass() << ")\n";
    for (const auto& p : aFrame.CustomParams())
        aOut << aIndent << "(custom " << p->Name() << " = " << p->AsString() << ")\n";
    if (auto* page = dynamic_cast<TcPageDef*>(&aFrame)) {
        for (const auto& r : page->RerouteNextDefs())
            aOut << aIndent << "(reroute next " << r->Identifier() << " = " << r->Value() << " -> "
                 << r->PageIdentifier() << ")\n";
        for (const auto& r : page->RerouteBackDefs())
            aOut << aIndent << "(reroute back " << r->Identifier() << " = " << r->Value() << " -> "
                 << r->PageIdentifier() << ")\n";
    }
    for (const auto& g : aFrame.ActionGroupDefs())
        PrintBlock(*g, "ACTIONGROUP", aOut, aIndent);
    for (const auto& o : aFrame.OptionDefs())
        PrintBlock(*o, "OPTION", aOut, aIndent);
    for (const auto& a : aFrame.ActionDefs())
        PrintBlock(*a, "ACTION", aOut, aIndent);
    if (TcFrameBarDef* bar = aFrame.FrameBarDef()) PrintBlock(*bar, "FRAMEBAR", aOut, aIndent);
}

// Prefixes each line with its section, so a line L in section S prints as "[S] L". The list is
// created anew per section, and a section without lines prints nothing.
void PrintFieldProperties(TcIniStringList& aProperties, std::ostream& aOut, const std::string& aIndent) {
    const TStringList sections = aProperties.Sections();
    for (const auto& s : sections) {
        TStringList lines;
        aProperties.ReadSectionValues(s.Str, lines);
        for (const auto& l : lines)
            aOut << aIndent << "[" << s.Str << "] " << StringReplace(l.Str, "\r\n", "\\n") << "\n";
    }
}

// The type tests are independent ifs, not an else chain: a definition that matches several types
// prints the parts of each, in the order of the tests. A new kind of child needs its own test
// here, or it will be missing from the output.
void PrintBlock(TcDef& aDef, std::string_view aKeyword, std::ostream& aOut, const std::string& aIndent) {
    aOut << aIndent << aKeyword << "\n";
    const std::string inner = aIndent + "  ";
    PrintAttributes(aDef, aOut, inner);
    if (auto* d = dynamic_cast<TcDatasetDef*>(&aDef)) PrintFieldProperties(d->FieldProperties(), aOut, inner);
    if (auto* d = dynamic_cast<TcDatasetViewDef*>(&aDef)) {
        PrintFieldProperties(d->FieldProperties(), aOut, inner);
        for (const auto& c : d->ColumnDefs())
            PrintBlock(*c, "COLUMN", aOut, inner);
    }
    // Tested a second time so that field properties come before the column blocks.
    if (auto* d = dynamic_cast<TcDatasetDef*>(&aDef)) {
        for (const auto& c : d->VirtualColumnDefs())
            PrintBlock(*c, "VIRTUALCOLUMN", aOut, inner);
        for (const auto& c : d->ColumnDefs())
            PrintBlock(*c, "COLUMN", aOut, inner);
    }
    if (auto* f = dynamic_cast<TcBaseFrameDef*>(&aDef)) PrintFrameParts(*f, aOut, inner);
    // Any item that is not itself a menu is labelled ACTION.
    if (auto* m = dynamic_cast<TcMenuDef*>(&aDef))
        for (TcDef* item : m->Items())
            PrintBlock(*item, dynamic_cast<TcMenuDef*>(item) ? "MENU" : "ACTION", aOut, inner);
    if (auto* v = dynamic_cast<TcDBFormViewDef*>(&aDef))
        for (const auto& d : v->DatasetDefs())
            PrintBlock(*d, "DATASET", aOut, inner);
    if (auto* bar = dynamic_cast<TcFrameBarDef*>(&aDef)) {
        for (const auto& o : bar->OrderByDefs())
            PrintBlock(*o, "ORDERBY", aOut, inner);
        for (const auto& l : bar->FieldListDefs())
            PrintBlock(*l, "FIELDLIST", aOut, inner);
        for (const auto& f : bar->FilterFieldDefs())
            PrintBlock(*f, "FILTERFIELD", aOut, inner);
    }
    if (auto* filter = dynamic_cast<TcFilterFieldDef*>(&aDef))
        for (const auto& o : filter->Options())
            aOut << inner << "(option " << o.Name << ": " << o.WhereClause << ")\n";
    if (auto* f = dynamic_cast<TcFormDef*>(&aDef))
        for (const auto& fr : f->FrameDefs())
            PrintBlock(*fr, "FRAME", aOut, inner);
    if (auto* w = dynamic_cast<TcWizardDef*>(&aDef))
        for (const auto& p : w->PageDefs())
            PrintBlock(*p, "PAGE", aOut, inner);
    aOut << aIndent << "END\n";
}

// The first matching cast wins, so a type derived from another one listed here must be tested
// before its base. A definition that matches none prints as VIEW.
std::string_view RootKeyword(const TcViewDef& aDef) {
    if (dynamic_cast<const TcStatusviewDef*>(&aDef)) return "STATUSVIEW";
    if (dynamic_cast<const TcFormDef*>(&aDef)) return "FORM";
    if (dynamic_cast<const TcWizardDef*>(&aDef)) return "WIZARD";
    if (dynamic_cast<const TcMenuDef*>(&aDef)) return "MENU";
    if (dynamic_cast<const TcDatasetViewDef*>(&aDef)) return "DATASET";
    if (dynamic_cast<const TcDomainViewDef*>(&aDef)) return "DOMAIN";
    return "VIEW";
}

} // namespace

std::string_view ViewParseMessageTypeName(TViewParseMessageType aType) {
    switch (aType) {
    case vpmWarning:
        return "warning";
    case vpmError:
        return "error";
    case vpmDeprecated:
        return "deprecated";
    }
    // Reached just for a value outside the three enumerators.
    return "";
}

void PrintViewTree(TcViewDef& aViewDef, std::ostream& aOutput) {
    aOutput << "VERSION " << aViewDef.Version() << "\n";
    PrintBlock(aViewDef, RootKeyword(aViewDef), aOutput, "");
}

void PrintViewMessages(const TcViewDef& aViewDef, std::ostream& aOutput) {
    for (const auto& m : aViewDef.Messages())
        aOutput << m->fLine << ": " << ViewParseMessageTypeName(m->fType) << ": " << m->fMessage << "\n";
}

} // namespace vor
