/*
 * Finds stored views, writes the texts of new and generated ones, and hands scripts to the parser.
 * LoadViewDef is the main path: it picks the catalog, reads the row, falls back on
 * NewFormViewScript for a form without a script and returns the definition that ParseViewScript
 * built. BuildCustomFormsMenuScript goes the same way with a menu text made from two kinds of
 * queries. Every view script generated here starts with a version line, because the parser refuses
 * one that does not.
 */
#include "platform/views/view_loading.hpp"

#include "core/exceptions.hpp"
#include "core/variables.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/view_parser.hpp"

namespace vor {

namespace {

// Joins lines with CR LF and puts no break after the last one. The constructor writes the version
// line and an empty line, so callers start with the root keyword.
class TScriptWriter {
public:
    explicit TScriptWriter(IViewSession& aSession) {
        Line(Format("Version = %d", {GetViewScriptVersion(aSession.MetaVersion())}));
        Line("");
    }
    void Line(std::string_view aText) {
        // A flag decides and not fText.empty(), so an empty first line would still count as a
        // line.
        if (!fFirst) fText += "\r\n";
        fText += aText;
        fFirst = false;
    }
    //! Two blanks, "// --- ", the word, a blank, dashes up to the 79th character.
    void Section(std::string_view aWord) {
        std::string s = "  // --- " + std::string(aWord) + " ";
        // "Datasets" makes 18 characters, so 61 dashes follow; a word that already reaches 79
        // characters gets none.
        if (s.size() < 79) s.append(79 - s.size(), '-');
        Line(s);
    }
    std::string Text() const { return fText; }

private:
    std::string fText;
    bool fFirst = true;
};

// aVariables may be null, which counts as no variables. aExists tells an absent variable from one
// with an empty value, since callers use a default only for the absent one.
std::string VariableValue(const TcVariables* aVariables, std::string_view aName, bool& aExists) {
    const TcVariable* v = aVariables ? aVariables->FindVariable(aName) : nullptr;
    aExists = v != nullptr;
    return v ? v->AsString() : std::string();
}

} // namespace

// The identifier is upper-cased before the look-up, the view type is passed on as given.
int FindViewID(IViewCatalog& aCatalog, std::string_view aViewType, std::string_view aIdentifier) {
    auto row = aCatalog.FindView(aViewType, UpperCase(aIdentifier));
    return row ? row->ID : -1;
}

std::unique_ptr<TcViewDef> LoadViewDef(IViewSession& aSession, IViewCatalog& aDatabaseCatalog,
                                       std::string_view aViewType, std::string_view aIdentifier,
                                       const TcVariables* aVariables, TViewVariablesOrigin aOrigin) {
    // a session with a cache database answers every look-up from it
    std::optional<TcCacheDBViewCatalog> cached;
    // The wrapper lives in this function, and the reference on the next line points into it, so it
    // has to be declared outside the if.
    if (TcCacheDB* cacheDB = aSession.CacheDB()) cached.emplace(*cacheDB, aSession.Transaction());
    IViewCatalog& catalog = cached ? static_cast<IViewCatalog&>(*cached) : aDatabaseCatalog;
    // Only the two variables that bypass the permission check depend on the origin;
    // AutoCreateDetails and Scripttype are read from outside input as well.
    const bool trusted = aOrigin == TViewVariablesOrigin::vvoDefinitions;
    bool exists = false;
    const bool defaultForm = trusted && VariableValue(aVariables, "DefaultForm", exists) == "Y";
    const bool overrule = trusted && VariableValue(aVariables, "OverrulePermissions", exists) == "Y";
    const std::string autoCreate = VariableValue(aVariables, "AutoCreateDetails", exists);
    // Details are created when the variable is absent; when it is present, anything but exactly
    // "Y", the empty value included, turns them off.
    const bool autoCreateDetails = !exists || autoCreate == "Y";
    const std::string identifier = UpperCase(aIdentifier);

    TcViewRow row;
    // A forced default form does not look for a stored view, so the row keeps its initial values
    // and a stored script cannot get in the way.
    if (!defaultForm)
        if (auto found = catalog.FindView(aViewType, identifier)) row = *found;
    std::string script = row.ViewScript;
    // A script of blanks counts as empty. Only the type "FORM" gets a generated script; the
    // identifier must then be that of a table, whose columns the form shows.
    if (defaultForm || (Trim(script).empty() && aViewType == "FORM")) {
        auto table = catalog.FindTable(identifier);
        if (!table) RaiseUserErrorFmt("Unknown view identifier %s.", {identifier});
        std::string scriptType = VariableValue(aVariables, "Scripttype", exists);
        // A given Scripttype wins, even an empty one. Otherwise a lookup table gets the lookup
        // layout from meta version 6 on: with IsLookup "Y", version 5 gives "" and version 6 gives
        // "LOOKUP".
        if (!exists) scriptType = aSession.MetaVersion() < 6 ? "" : (table->IsLookup == "Y" ? "LOOKUP" : "");
        script = NewFormViewScript(aSession, identifier, scriptType, autoCreateDetails);
    }
    // Reached with an empty script only by types other than "FORM", whether the row was not found
    // or has no script.
    if (Trim(script).empty()) return nullptr;
    std::unique_ptr<TcViewDef> def;
    TViewType type = vtForm;
    // The two flags mean no warnings and no definition on error: a script error leaves here as an
    // exception, never as a half-built view.
    ParseViewScript(&aSession, &catalog, script, def, false, true, type, overrule, row.Name, identifier,
                    row.ID);
    return def;
}

int GetViewScriptVersion(int aMetaVersion) {
    return aMetaVersion > 7 ? 5 : 3;
}

// The dataset and the frame are tied together by the same identifier, so both must be written from
// aIdentifier. The lookup layout leaves out AutoCreateDetails, so aAutoCreateDetails has no effect
// there.
std::string NewFormViewScript(IViewSession& aSession, std::string_view aIdentifier,
                              std::string_view aScriptType, bool aAutoCreateDetails) {
    TScriptWriter w(aSession);
    const std::string id(aIdentifier);
    if (SameText(aScriptType, "Lookup")) {
        for (const char* l : {"Form", ""})
            w.Line(l);
        w.Section("Datasets");
        w.Line("");
        for (const std::string& l :
             {std::string("  Dataset"), "    Identifier = " + id, std::string("    FullTableScan = Yes"),
              std::string("    OrderBy = 1"), std::string("  End"), std::string("")})
            w.Line(l);
        w.Section("Frames");
        w.Line("");
        for (const std::string& l :
             {std::string("  Frame"), "    Dataset = " + id, std::string("    Location = Top"),
              std::string("    EnableFormLayout = No"), std::string("  End"), std::string(""),
              std::string("End")})
            w.Line(l);
        return w.Text();
    }
    w.Line("Form");
    w.Line(std::string("  AutoCreateDetails = ") + (aAutoCreateDetails ? "Yes" : "No"));
    w.Line("");
    w.Section("Datasets");
    w.Line("");
    for (const std::string& l :
         {std::string("  Dataset"), "    Identifier = " + id, std::string("  End"), std::string("")})
        w.Line(l);
    w.Section("Frames");
    w.Line("");
    for (const std::string& l : {std::string("  Frame"), "    Dataset = " + id,
                                 std::string("    Location = Top"), std::string("    LayoutStyle = Vertical"),
                                 std::string("  End"), std::string(""), std::string("End")})
        w.Line(l);
    return w.Text();
}

// The template names no summary statement. That passes TcStatusviewDef::Check because the version
// written is at least 3, so UseAsStage and UseAsAction keep their default "N" instead of becoming
// "Y".
std::string NewStatusViewScript(IViewSession& aSession) {
    TScriptWriter w(aSession);
    for (const char* l : {"Statusview",
                          "  Caption = ",
                          "",
                          "",
                          "  Dataset",
                          "    Identifier = Detail",
                          "    Table = ",
                          "    Readonly = Yes",
                          "    SQL = [",
                          "    ]",
                          "  End",
                          "",
                          "  Frame",
                          "    Dataset = Detail",
                          "    Location = Top",
                          "    Type = StatusView",
                          "    Description = ",
                          "",
                          "  End",
                          "",
                          "End"})
        w.Line(l);
    return w.Text();
}

// Two text pages to be filled in: Intro gets an open NextPage, Finalize an open BackPage. Unlike
// the other templates, this text ends with a line break.
std::string NewWizardViewScript(IViewSession& aSession) {
    TScriptWriter w(aSession);
    for (const char* l : {"Wizard", "  Caption = ", ""})
        w.Line(l);
    w.Section("Datasets");
    for (const char* l : {"", "  Dataset", "    Identifier = ", "  End", ""})
        w.Line(l);
    w.Section("Pages");
    w.Line("");
    for (const char* page : {"Intro", "Finalize"}) {
        w.Line(std::string("  // ") + page);
        for (const std::string& l :
             {std::string("  Page"), std::string("    Identifier = ") + page, std::string("    Type = Text"),
              std::string("    Description = ["), std::string("      <h1></h1>"),
              std::string("      <h2></h2>"), std::string("      <h5></h5>"), std::string("    ]"),
              std::string(page == std::string("Intro") ? "    NextPage = " : "    BackPage = "),
              std::string("  End"), std::string("")})
            w.Line(l);
    }
    w.Line("End");
    return w.Text() + "\r\n";
}

std::string NewMenuViewScript(IViewSession& aSession) {
    TScriptWriter w(aSession);
    for (const char* l : {"Menu", "", "End"})
        w.Line(l);
    return w.Text();
}

std::string NewDatasetViewScript(IViewSession& aSession) {
    TScriptWriter w(aSession);
    for (const char* l : {"Dataset", "End"})
        w.Line(l);
    return w.Text();
}

std::string NewDomainViewScript(IViewSession& aSession) {
    TScriptWriter w(aSession);
    for (const char* l : {"Domain", "End"})
        w.Line(l);
    return w.Text();
}

// An opening character without a closing one drops the rest of the text: "Save [all" becomes "Save
// ". Testing the inside state first is what lets the same character open and close.
std::string RemoveBetween(std::string_view aText, char aOpen, char aClose) {
    std::string result;
    bool inside = false;
    for (char c : aText) {
        if (!inside) {
            if (c == aOpen)
                inside = true;
            else
                result += c;
        } else if (c == aClose) {
            inside = false;
        }
    }
    return result;
}

// Parameters go first, so a bracket inside one disappears with it. "Edit %NAME% [F2]" becomes
// "Edit  [F2]", then "Edit  ", and the trim leaves "Edit".
std::string StripActionCaption(std::string_view aText) {
    return Trim(RemoveBetween(RemoveBetween(aText, '%', '%'), '[', ']'));
}

// Once the row has a permission, aAllowWhenNoPermission and the super-user flag are not looked at
// here; the session's answer for that permission ID decides alone.
bool HasViewRowPermission(IViewSession& aSession, const TcViewRow& aViewRow, bool aAllowWhenNoPermission) {
    if (!aViewRow.Permission) return aAllowWhenNoPermission || aSession.UserIsSuperUser();
    return aSession.UserHasPermissionID(*aViewRow.Permission);
}

std::unique_ptr<TcMenuDef> BuildCustomFormsMenuScript(IViewSession& aSession, IViewCatalog* aCatalog,
                                                      const std::string& aExtraLines,
                                                      const std::string& aIdentifier) {
    // Callers must expect null here. The test comes before the one for the transaction, so an
    // older database needs none.
    if (aSession.MetaVersion() < 7) return nullptr;
    TcTransaction* ta = aSession.Transaction();
    if (!ta) RaiseDeveloperError("The generated menu needs the session's transaction.");
    std::string text = Format("Version = %d", {GetViewScriptVersion(aSession.MetaVersion())}) + "\r\nMenu";
    auto line = [&](const std::string& aLine) { text += "\r\n" + aLine; };
    struct TKind {
        const char* Type;
        const char* Menu;
        const char* Word;
    };
    for (const TKind& kind :
         {TKind{"FORM", "Custom Forms", "Form"}, TKind{"WIZA", "Custom Wizards", "Wizard"},
          TKind{"STAT", "Custom Status Views", "StatusView"}}) {
        line("  Menu");
        line(std::string("    Identifier = ") + kind.Menu);
        line("    Icon = VOR_ICON_CUSTOMFORMS");
        // The query is prepared anew for each kind, with the view type as parameter. A kind
        // without views still gets its submenu, only with no actions in it.
        std::unique_ptr<TcQuery> views =
            ta->CreateQry("SELECT Identifier, Name FROM Orv$View WHERE Orv$ViewType = :ViewType AND IsSystem "
                          "= 'N' ORDER BY Name");
        views->ParamByName("ViewType").SetAsString(kind.Type);
        // A form CUST named Customers gives: Action = Form, "CUST", "Customers",,,
        // VOR_ICON_CUSTOMFORMS.
        for (views->Open(); !views->Eof(); views->Next())
            line(Format(
                "    Action = %s, \"%s\", \"%s\",,, VOR_ICON_CUSTOMFORMS",
                {kind.Word, TrimRight(views->Fields(0).AsString()), TrimRight(views->Fields(1).AsString())}));
        views->Close();
        line("  End");
    }
    struct TTables {
        const char* Menu;
        const char* Icon;
        const char* Type;
        const char* Lookup;
    };
    for (const TTables& kind :
         {TTables{"Default main forms", "VOR_ICON_DEFAULTMAINFORMS", "Form", "N"},
          TTables{"Default lookup forms", "VOR_ICON_DEFAULTLOOKUPFORMS", "LookupForm", "Y"}}) {
        line("  Action = Separator");
        line("  Menu");
        line(std::string("    Identifier = ") + kind.Menu);
        line(std::string("    Icon = ") + kind.Icon);
        // COALESCE makes a flag that is NULL count as "N", so such a table is listed among the
        // main forms.
        std::unique_ptr<TcQuery> tables = ta->CreateQry(
            "SELECT Identifier, Name FROM Orv$Table WHERE COALESCE(IsVirtual, 'N') = 'N' AND "
            "COALESCE(IsSystem, 'N') = 'N' AND COALESCE(IsLookup, 'N') = :IsLookup ORDER BY Name");
        tables->ParamByName("IsLookup").SetAsString(kind.Lookup);
        for (tables->Open(); !tables->Eof(); tables->Next()) {
            line("    Action");
            line(std::string("      Type = ") + kind.Type);
            line("      Identifier = " + TrimRight(tables->Fields(0).AsString()));
            line("      Caption = " + TrimRight(tables->Fields(1).AsString()));
            line(std::string("      Icon = ") + kind.Icon);
            // When this variable reaches LoadViewDef from a definition, it generates the form from
            // the table even if a stored form has the same identifier.
            line("      Variable = DefaultForm=Y");
            line("    End");
        }
        tables->Close();
        line("  End");
    }
    // The extra text may span several lines; it is split together with the rest when the menu is
    // parsed.
    if (!aExtraLines.empty()) line(aExtraLines);
    line("End");
    std::unique_ptr<TcViewDef> def;
    TViewType type = vtMenu;
    // Here warnings are asked for, and an error still raises. The menu has no row, so its name is
    // empty and its ID is 0.
    ParseViewScript(&aSession, aCatalog, text, def, true, true, type, false, "", aIdentifier, 0);
    auto* menu = dynamic_cast<TcMenuDef*>(def.get());
    if (!menu) return nullptr;
    // Ownership is given up only after the cast has succeeded; on the null return above, def still
    // deletes the object.
    def.release();
    return std::unique_ptr<TcMenuDef>(menu);
}

} // namespace vor
