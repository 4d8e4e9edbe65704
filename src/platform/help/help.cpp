/*
 * Builds the HTML of the built-in help pages: wizards, search forms, search results, search
 * operators, frame actions, and links to processes and workflow nodes tied to a view. The free
 * functions return HTML fragments, while the `TcHelp` methods leave their page in `fCaption` and
 * `fHTML`, overwriting what an earlier call put there. Texts follow the session language, Dutch
 * for `lNL` and English otherwise, apart from a few fixed strings. The two search form methods
 * store the search in `fSearch`, and the general search and search result pages read it from
 * there, so the form has to be prepared first for those pages to name the table.
 */
#include "platform/help/help.hpp"

#include <memory>

#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/search/search.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Returns a complete paragraph with its own line break, so callers append it between other closed
// paragraphs. `Hotkey(false, "F12")` gives `Hotkey = ` followed by F12 in a highlight span. The
// key goes in unescaped, which suits the plain key names passed here. The explicit `std::string`
// is needed because two literals cannot be joined with `+`.
std::string Hotkey(bool aDutch, const std::string& aKey) {
    return std::string(aDutch ? "<p>Sneltoets = " : "<p>Hotkey = ") + "<span class=\"highlight\">" + aKey +
           "</span></p>\r\n";
}

// The argument is ready-made HTML, usually an image tag from `GetButton`, so it must not be
// escaped here; escaping would show the tag as text.
std::string Paragraph(const std::string& aImage) {
    return "<p>" + aImage + "</p>\r\n";
}

//! The main table of the search's filter metadataset.
const TcTableInfo* SearchTable(const TcSearch* aSearch) {
    // Either step can yield null: no search, or a search without a filter metadataset. Callers
    // therefore test the returned table before reading its names.
    const TcMetadataset* filter = aSearch ? aSearch->FilterMDS() : nullptr;
    return filter ? filter->MainTable() : nullptr;
}

// One line of the operator table, with both languages side by side. `Symbol` is already HTML, for
// example `&lt;` for the less-than sign, because the page writes it out without escaping; a new
// symbol with special characters must be given as entities too.
struct TOperatorRow {
    const char* Symbol;
    const char* English;
    const char* Dutch;
};

// The order here is the order of the rows on the operators page. The explanations are also
// inserted as they stand, so they may hold markup but need entities for reserved characters. A new
// operator needs only a new row with both texts, since the page loops over the array.
constexpr TOperatorRow kOperatorRows[] = {
    {"=",
     "There will be searched for values matching the specified value exactly. \r\n      The difference "
     "between "
     "capitals and lowercase characters will be ignored.",
     "Er wordt gezocht naar velden waarvan de waarde gelijk is aan de door u opgegeven \r\n      waarde. Er "
     "wordt "
     "geen onderscheid gemaakt tussen hoofdletters en kleine \r\n      letters. "},
    {"&lt;", "There will be searched for values less than the specified value.",
     "Er wordt gezocht naar velden waarvan de waarde kleiner is dan de door u opgegeven \r\n      waarde."},
    {"&gt;", "There will be searched for values greater than the specified value.",
     "Er wordt gezocht naar velden waarvan de waarde groter is dan de door u opgegeven \r\n      waarde."},
    {"&lt;=", "There will be searched for values less than or equal to the specified value.",
     "Er wordt gezocht naar velden waarvan de waarde kleiner of gelijk is aan \r\n      de door u opgegeven "
     "waarde."},
    {"&gt;=", "There will be searched for values greater than or equal to the specified value.",
     "Er wordt gezocht naar velden waarvan de waarde groter of gelijk is aan \r\n      de door u opgegeven "
     "waarde."},
    {"x..y",
     "After selecting this symbol an extra field will appear. There will be \r\n      search for values "
     "between "
     "the specified values. \r\n      (To be precise: the values must be greater than or equal to the first "
     "value "
     "and smaller than the second value).",
     "Als u dit symbool selecteert verschijnen er twee invoer velden. Er wordt \r\n      gezocht naar velden "
     "waarvan de waarde ligt tussen de twee door u opgegeven waarden. \r\n      (Om precies te zijn: de "
     "gezochte "
     "waarde moet groter of gelijk zijn aan de \r\n      eerste waarde en kleiner of gelijk zijn aan de "
     "tweede "
     "waarde)."},
    {"%",
     "There will be searched for values containing the specified value.\r\n      There is a difference "
     "between "
     "capitals and lowercase characters.",
     "Er wordt gezocht naar velden waarin de door u opgegeven waarde voor komt. Er wordt \r\n      "
     "onderscheid "
     "gemaakt tussen hoofdletters en kleine letters."},
    {"x%",
     "There will be searched for values starting with the specified value.\r\n      There is a difference "
     "between capitals and lowercase characters.",
     "Er wordt gezocht naar velden die beginnen met de door u opgegeven waarde. Er \r\n      wordt "
     "onderscheid "
     "gemaakt tussen hoofdletters en kleine letters."},
    {"%x",
     "There will be searched for values ending with the specified value.\r\n      There is a difference "
     "between "
     "capitals and lowercase characters.",
     "Er wordt gezocht naar velden die eindigen met de door u opgegeven waarde. Er \r\n      wordt "
     "onderscheid "
     "gemaakt tussen hoofdletters en kleine letters."},
    {"x",
     "There will be searched for values. If the field is empty the record will be omitted from the search "
     "result.",
     "Er wordt gezocht naar velden die een waarde hebben. (Maakt niet uit wat \r\n      voor waarde)"},
    {"!x",
     "There will be search for empty field. If the field contains a value it will be omitted from the search "
     "result.",
     "Er wordt gezocht naar velden die leeg zijn."},
    {"&lt;&gt;",
     "There will search for values unequal to the specified value.\r\n      There is a difference between "
     "capitals and lowercase characters.",
     "Er wordt gezocht naar velden waarvan de waarde ongelijk is aan de opgegeven \r\n      waarde. Er wordt "
     "onderscheid gemaakt tussen hoofdletters en kleine letters."},
    {"==",
     "There will be searched for values matching the specified value.\r\n      There is a difference between "
     "capitals and lowercase characters.",
     "Er wordt gezocht naar velden waarvan de waarde gelijk is aan de opgegeven \r\n      waarde. Er wordt "
     "onderscheid gemaakt tussen hoofdletters en kleine letters. \r\n    "},
};

//! Links to the rows of aListSQL (ID, name) under aHeading when aCount is above 0.
std::string LinkList(TcVorTransaction& aCT, int aCount, const std::string& aHeading,
                     const std::string& aListSQL, const std::string& aType, const std::string& aEnd) {
    // With nothing to list, the heading and ending are dropped too and no list query is run, so
    // the caller can append the result unconditionally.
    if (aCount <= 0) return {};
    std::string html = aHeading;
    // The query must return the identifier in column 0 and the display name in column 1. For type
    // `process`, a row (12, `Intake`) becomes a link to `?type=process&id=12` with the text
    // Intake. Only the name is escaped.
    std::unique_ptr<TcQuery> q = aCT.CreateQry(aListSQL);
    q->Execute();
    for (; !q->Eof(); q->Next())
        html += "<p><a href=\"?type=" + aType + "&id=" + q->Fields(0).AsString() + "\">" +
                HtmlEscape(q->Fields(1).AsString()) + "</a></p>\r\n";
    q->Close();
    return html + aEnd;
}

// Expects a query whose first column holds the number, such as `SELECT Count(...)`. Only the first
// row is read, and a result without rows counts as 0.
int CountOf(TcVorTransaction& aCT, const std::string& aSQL) {
    std::unique_ptr<TcQuery> q = aCT.CreateQry(aSQL);
    q->Execute();
    const int count = q->Eof() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    return count;
}

} // namespace

// ------------------------------------------------------------------ fragments

std::string RemoveAccelerators(const std::string& aCaption) {
    // Strip the marks before escaping for HTML, as the callers here do. `&Save` becomes `Save`;
    // escaped first it would be `&amp;Save`, and removing the ampersand would then leave
    // `amp;Save`.
    return RemoveChar(aCaption, '&');
}

// Lowers a name for use in the middle of a sentence, unless a capital after the first character
// suggests an abbreviation or compound. `Customer` becomes `customer`, while `VAT` and `OrderLine`
// stay as they are. The scan starts at index 1 because an initial capital says nothing, and it
// recognises only A to Z. Empty and one-character names go straight to `LowerCase`.
std::string NameForSentence(const std::string& aName) {
    for (size_t i = 1; i < aName.size(); ++i)
        if (aName[i] >= 'A' && aName[i] <= 'Z') return aName;
    return LowerCase(aName);
}

// Explains each column that has a description, as a heading followed by text. A null `aColumns`
// means all columns of the metadataset, whereas an empty list means none and gives empty HTML.
// Callers that want the full set as a fallback must therefore pass null instead of an empty
// vector.
std::string ColumnsHelpHTML(const TcBaseSession& aSession, const TcMetadataset* aMetadataset,
                            const std::vector<TcColumnInfo*>* aColumns) {
    if (!aMetadataset) return {};
    // Holds plain pointers only; the column objects stay with the metadataset or the caller's
    // list, and nothing here frees them.
    std::vector<TcColumnInfo*> columns;
    if (aColumns) {
        columns = *aColumns;
    } else {
        for (const auto& column : aMetadataset->Columns())
            columns.push_back(column.get());
    }
    std::string html;
    for (const TcColumnInfo* column : columns) {
        // Null entries and columns whose description is blank are left out altogether, heading
        // included, so the page shows no empty sections.
        if (!column || Trim(column->Description).empty()) continue;
        // The field name stands in when a column has no display name. The heading keeps this
        // spelling, while the running text uses the sentence form from `NameForSentence`.
        const std::string name = column->Name.empty() ? column->Fieldname : column->Name;
        const std::string field = NameForSentence(name);
        // A column without a table gives empty table and plural names instead of dereferencing a
        // null pointer.
        const std::string table = column->Table ? NameForSentence(column->Table->Name) : std::string();
        const std::string plural = column->Table ? NameForSentence(column->Table->PluralName) : std::string();
        // The two lists are matched by position: three aliases for the field, three for the table,
        // three for the plural, then the application name. Adding or moving a placeholder means
        // changing both lists in the same way. Escaping comes later, on the completed text, so
        // inserted names are covered as well.
        std::string text = FormatName(
            column->Description,
            {"FieldName", "ColumnName", "AttributeName", "TableName", "DatasetName", "Classname",
             "TablePluralName", "DatasetPluralName", "ClassPluralName", "AppName"},
            {field, field, field, table, table, table, plural, plural, plural, aSession.ApplicationName},
            true);
        // Trailing blanks go first so that the last character is the real end of the sentence. A
        // description `The date. ` then keeps its single full stop, and `The date` gains one. The
        // empty test has to come before `back()`, which is undefined on an empty string.
        text = TrimRight(text);
        if (text.empty()) continue;
        if (text.back() != '.') text += '.';
        html += "<h2>" + HtmlEscape(name) + "</h2>" + HtmlEscape(text) + "<p>&nbsp;</p>";
    }
    return html;
}

// Produces one heading and one paragraph per action, with a standard sentence when the action has
// no help text, so a button is still listed when nobody described it.
std::string ActionHelpHTML(const TcBaseSession& aSession, const TcActionDef& aActionDef) {
    const bool dutch = aSession.Language() == lNL;
    // A grid action is titled by the gesture that starts it, a double click, and its caption is
    // ignored. Other actions show their caption without the accelerator mark, removed before
    // escaping.
    const std::string title = aActionDef.GridAction()
                                  ? (dutch ? "Dubbelklikken op het grid" : "Doubleclick on the grid")
                                  : HtmlEscape(RemoveAccelerators(aActionDef.Caption()));
    std::string html = "<h4>" + title + ":</h4>";
    if (!aActionDef.HelpText().empty())
        html += "<p>" + HtmlEscape(aActionDef.HelpText()) + "</p>";
    else
        html += dutch ? "<p>Er is geen uitleg beschikbaar over deze knop.</p>"
                      : "<p>There is no information available about this button.</p>";
    return html;
}

// Lists the action groups first, each with its own actions indented below it, and then the actions
// that belong to no group. Within both parts the order of `ActionDefs()` is kept. The link between
// action and group is the identifier text, so renaming a group identifier means renaming it in its
// actions too.
std::string FrameActionsHelpHTML(const TcBaseSession& aSession, TcBaseFrameDef& aFrameDef) {
    const bool dutch = aSession.Language() == lNL;
    std::string html;
    TcActionGroupDefs& groups = aFrameDef.ActionGroupDefs();
    for (int i = 0; i < groups.Count(); ++i) {
        const TcActionGroupDef& group = groups.GetObject(i);
        html += "<h3>" + HtmlEscape(RemoveAccelerators(group.Caption())) + ":</h3>";
        // The fallback sentence introduces the options that follow, so a group without help text
        // still reads as a button that opens a list.
        if (!group.HelpText().empty())
            html += "<p>" + HtmlEscape(group.HelpText()) + "</p>";
        else
            html += dutch ? "<p>Klik op deze knop voor de volgende opties:</p>"
                          : "<p>Click this button to access the options below:</p>";
        html += "<div style=\"margin-left: 20px\">\r\n";
        // Scans all actions of the frame once per group. An action appears here only when its
        // group text equals the identifier exactly.
        for (const auto& action : aFrameDef.ActionDefs())
            if (action->Group() == group.Identifier()) html += ActionHelpHTML(aSession, *action);
        html += "</div>\r\n";
    }
    // Picks up the actions with an empty group, which stand on their own outside the indented
    // blocks.
    for (const auto& action : aFrameDef.ActionDefs())
        if (action->Group().empty()) html += ActionHelpHTML(aSession, *action);
    return html;
}

std::string ProcessHelpHTML(TcVorTransaction& aCT, const TcViewDef& aViewDef) {
    // A negative identifier ends the work before any SQL is run; 0 and above are looked up.
    if (aViewDef.ID() < 0) return {};
    const std::string id = std::to_string(aViewDef.ID());
    // The count and the list share this one clause, so they select the same rows. The trailing
    // space matters to keep the clause separate from anything appended to it.
    const std::string from =
        "FROM    Orv$Process P    JOIN Orv$ProcessView PV ON (P.ID=PV.Orv$Process) WHERE    "
        "PV.Orv$View=" +
        id + " ";
    // The number does more than decide whether there is a section: above 1 it also adds the plural
    // `s`, so 1 gives `werkinstructie` and 3 gives `werkinstructies`.
    const int count = CountOf(aCT, "SELECT    Count(P.ID) " + from);
    // The heading is Dutch in both languages.
    return LinkList(aCT, count,
                    std::string("<h2>Bijbehorende werkinstructie") + (count > 1 ? "s" : "") + ":</h2>",
                    "SELECT    P.ID, P.Name " + from, "process", "<p>&nbsp</p>");
}

// A node can belong to a view in two ways: through a row in the link table, or through the view
// column of the node itself. Both are gathered into one list of links.
std::string WorkflowHelpHTML(TcVorTransaction& aCT, const TcViewDef& aViewDef) {
    if (aViewDef.ID() < 0) return {};
    const std::string id = std::to_string(aViewDef.ID());
    const std::string linked =
        "FROM    Orv$AC_Node N    JOIN Orv$AC_NodeView NV ON (N.ID=NV.Node) WHERE    NV.View_=" + id;
    const std::string own = "FROM    Orv$AC_Node N WHERE    N.View_=" + id;
    // This sum may exceed the number of links. A node found in both ways counts as 1 + 1 = 2,
    // while the `UNION` in the list query drops the duplicate and shows it once. `LinkList` only
    // checks for more than 0, and the heading says `(s)`, so the exact number is not needed; do
    // not display it.
    const int count = CountOf(aCT, "SELECT    Count(N.ID) " + linked + " ") +
                      CountOf(aCT, "SELECT    Count(N.ID) " + own + " ");
    const bool dutch = aCT.Session().Language() == lNL;
    return LinkList(aCT, count,
                    dutch ? "<h2>Bijbehorende werkinstructie(s):</h2>"
                          : "<h2>Relevant task description(s):</h2>",
                    "SELECT    N.ID, N.Name " + linked + " UNION SELECT    N.ID, N.Name " + own, "workflow",
                    "<p>&nbsp;</p>");
}

// ---------------------------------------------------------------------- TcHelp

std::string TcHelp::GetButton(const std::string& aIdentifier) {
    // The identifier is appended to a fixed prefix: `WIZARD_CAP_NEXT` yields an image whose source
    // is `DUMP_BTN_WIZARD_CAP_NEXT`. It is a name, not a file path, and has to match the
    // identifier letter for letter.
    return "<img src=\"DUMP_BTN_" + aIdentifier + "\">";
}

std::string TcHelp::GetNavButton(const std::string& aIdentifier) {
    // Same scheme as `GetButton` but with the navigator prefix, so identifiers of the two sets are
    // not interchangeable.
    return "<img src=\"BMP_NAVIGATOR_" + aIdentifier + "\">";
}

bool TcHelp::Dutch() const {
    // Reads the session without a null test, so `fSession` must be set before a page is prepared
    // that depends on the language.
    return fSession->Language() == lNL;
}

bool TcHelp::PrepareBaseFrameHandler(int aIndex) {
    // Valid indexes run from 0 to `FrameHelpCount()` - 1. On false, caption and HTML keep their
    // earlier contents, so the caller must look at the result before showing them.
    if (!fHandler || aIndex < 0 || aIndex >= fHandler->FrameHelpCount()) return false;
    fCaption = fHandler->GetPageHelpCaption(aIndex);
    fHTML = fHandler->GetPageHelp(aIndex);
    return true;
}

void TcHelp::PrepareDefaultWizardHelp() {
    const std::string back = GetButton("WIZARD_CAP_BACK"), next = GetButton("WIZARD_CAP_NEXT"),
                      cancel = GetButton("WIZARD_CAP_CANCEL"), close = GetButton("WIZARD_CAP_CLOSE");
    // Closes the paragraph that the text in front of it opens with `<p>`; both language versions
    // must therefore end in an open `<p>` just before this string.
    const std::string buttons = back + "&nbsp;" + next + "&nbsp;" + cancel + "</p>" + "<p>&nbsp;</p>\r\n";
    // The English and Dutch pages are separate texts in the same order: next, back, cancel, close.
    // A change in a button or hotkey has to be made in both, and the keys can differ, as with
    // cancel: Alt + C in English and Alt + A in Dutch.
    if (!Dutch()) {
        fCaption = "Common information about the operation of wizards";
        fHTML =
            "<h2>Common information about the operation of wizards:</h2>\r\n<p>Wizards help you to execute "
            "tasks. Every wizard consists of a series of pages.You will be guided through these pages step "
            "by "
            "step. A page might ask you to search something, to enter information or to make a "
            "choice.</p>\r\n<p>A wizard is controlled using the buttons on the bottom of the "
            "screen:</p>\r\n<p>" +
            buttons + "<h3>Explanation of the buttons:</h3>\r\n" + Paragraph(next) +
            "<p>Select this option to go to the next page. As soon as you press the button," +
            "the page will be checked for errors and the next page will be displayed if everything is "
            "ok.</p>" +
            Hotkey(false, "F12") + Paragraph(back) +
            "<p>Select this option to return to the previous page.</p>\r\n" + Hotkey(false, "Ctrl + F12") +
            Paragraph(cancel) +
            "<p>Select this option to cancel the wizard. All data you have entered will be lost." +
            "If this wizard was started from within another wizard, the data entered in both wizards will be "
            "lost.</p>\r\n" +
            Hotkey(false, "Alt + C") + Paragraph(close) +
            "<p>Select this option to close the wizard and permanently save the changes." +
            "This button is only visible in the last page. If you would like to cancel the wizard, return to "
            "the previous page en press cancel.</p>\r\n" +
            Hotkey(false, "Enter");
        return;
    }
    fCaption = "Algemene informatie over de bediening van wizards";
    fHTML =
        "<h2>Algemene informatie over de bediening van wizards:</h2>\r\n<p>Wizards helpen bij het uitvoeren "
        "van taken. Een wizard bestaat uit een aantal pagina'sdie u stap voor stap doorloopt. Op een pagina "
        "wordt bijvoorbeeld gevraagd iets te zoeken, informatie in te voeren of een keuze te "
        "maken.</p>\r\n<p>De "
        "wizard wordt bediend met behulp een aantal knoppen aan de onderkantvan het scherm:</p>\r\n<p>" +
        buttons + "<h3>Uitleg knoppen:</h3>\r\n" + Paragraph(next) +
        "<p>Selecteer deze optie om naar de volgende pagina te gaan. Zodra u op de knop drukt wordt" +
        "eerst de huidige pagina gecontroleerd op fouten, pas daarna wordt de volgende pagina "
        "getoond.</p>\r\n" +
        Hotkey(true, "F12") + Paragraph(back) +
        "<p>Selecteer deze optie om naar de vorige pagina te gaan.</p>\r\n" + Hotkey(true, "Ctrl + F12") +
        Paragraph(cancel) +
        "<p>Selecteer deze optie om de gehele wizard te annuleren. Alle gegevens die u in deze wizard" +
        "gemaakt heeft gaan verloren. Als er vanuit de wizard andere wizard gestart is, gaan" +
        "ook daarvan de gegevens verloren.</p>\r\n" + Hotkey(true, "Alt + A") + Paragraph(close) +
        "<p>Selecteer deze optie om de wizard af te sluiten en de wijzigingen definitief op te slaan. Deze" +
        "knop is alleen zichtbaar in het laatste scherm. Wilt u de wizard alsnog annuleren? Ga" +
        "dan een pagina terug en selecteer annuleren.</p>\r\n" +
        "<p>Sneltoets = <span class=\"highlight\">Enter</span></p>";
}

// Returns the plural first and the singular second, already escaped, so callers insert them
// directly and must not escape again. Without a filter metadataset or main table both come back
// empty, and the sentences are built without a name.
void TcHelp::SearchNames(std::string& aPlural, std::string& aName) const {
    const TcTableInfo* table = SearchTable(fSearch);
    aPlural = table ? HtmlEscape(table->PluralName) : std::string();
    aName = table ? HtmlEscape(table->Name) : std::string();
}

void TcHelp::PrepareDefaultSearch_Help() {
    // This test comes before the first call to `Dutch()`, so the placeholder page is in English
    // whatever the session language.
    if (!fSearch) {
        fCaption = "Search";
        fHTML = "<p>Search context not set.</p>";
        return;
    }
    std::string p, n;
    SearchNames(p, n);
    if (!Dutch()) {
        fCaption = "Common information about helpscreens";
        fHTML = "<h2>Common information about helpscreens:</h2>\r\n<p>Use this screen to search for " + p +
                ". " + "The search criteria should be specified in the fields." +
                "After clicking the 'search' button the database will be search to find matching " + p +
                "</p>\r\n";
        // The optional paragraphs follow the settings of this particular search, so the page
        // mentions searching without criteria or the extra options only where the search has them.
        if (fSearch->FullTableScanAllowed())
            fHTML += "<p>It is allowed to ommit the search criteria and directly click the 'Search' button. "
                     "Every " +
                     p + " will be selected.</p>\r\n";
        if (fSearch->fExtraOptions)
            fHTML += "<p>Less common fields will be shown when the 'extra options' is clicked.</p>\r\n";
        fHTML +=
            "<p>Click <a href=\"?type=searchoperators\">here</a> for information about more advanced search "
            "techniques.</p>";
        return;
    }
    fCaption = "Algemene informatie over zoekschermen";
    fHTML = "<h2>Algemene informatie over zoekschermen:</h2>\r\n<p>U kunt in dit scherm " + p +
            " zoeken. In de velden voert u één of meerdere voorwaarden in waarop " +
            "u wilt zoeken. Zodra u op de 'zoek' knop klikt zullen alle " + p + " gezocht " +
            "worden die aan de opgegeven voorwaarden voldoen.</p>\r\n";
    if (fSearch->FullTableScanAllowed())
        fHTML += "<p>U kunt in dit scherm ook zoeken zonder voorwaarden op te geven. U klikt dan "
                 "direct op de 'zoek' knop. Alle " +
                 p + " zullen dan getoond worden.</p>";
    if (fSearch->fExtraOptions)
        fHTML += "<p>Wanneer u een veld wilt invullen dat niet in het scherm staat, kunt u op de knop "
                 "'extra opties' klikken. Onder in het scherm verschijnen dan extra velden.</p>\r\n";
    fHTML += "<p>Klik <a href=\"?type=searchoperators\">hier</a> voor informatie over uitgebreide "
             "zoekmogelijkheden.</p>";
}

void TcHelp::PrepareDefaultSearchResult_Help() {
    if (!fSearch) {
        fCaption = "Search";
        fHTML = "<p>Search context not set.</p>";
        return;
    }
    // `p` receives the plural and `n` the singular, but only the plural is used on this page.
    std::string p, n;
    SearchNames(p, n);
    // Each image is wrapped in its own paragraph here, so the texts below can place it directly
    // between the explanations.
    const std::string again = Paragraph(GetButton("SEARCHRESULT_CAP_AGAIN")),
                      all = Paragraph(GetButton("SEARCHRESULT_CAP_SELECTALL")),
                      select = Paragraph(GetButton("SEARCHRESULT_CAP_SELECT")),
                      cancel = Paragraph(GetButton("SEARCHRESULT_CAP_CANCEL"));
    // Selecting all uses the plural `p`, selecting one uses the singular `n`. The hotkey for
    // searching again depends on the language, Alt + S or Alt + O, so it is written separately in
    // each text.
    if (!Dutch()) {
        fCaption = "Common information about the search result screen";
        fHTML =
            "<h2>Common information about the search result screen:</h2>\r\n<p>The search result screen is "
            "displayed after the search was completed. The screen will show every " +
            p + " matching the specified search criteria. " +
            "The buttons below are shown at the bottom of the screen:</p>\r\n" + again +
            "<p>Click this button to search again with different criteria.</p>\r\n" +
            Hotkey(false, "Alt + S") + all + "<p>Click this button to select all matching " + p +
            " and transfer these to the active screen.</p>\r\n" +
            "<p>There is not hotkey for this option.</p>\r\n" + select + "<p>Click this button to select a " +
            n + " and transfer it to the active screen.</p>\r\n" + Hotkey(false, "Enter") + cancel +
            "<p>Click this button to cancel the search and return to the active screen.</p>" +
            "<p>Hotkey = <span class=\"highlight\">Esc</span></p>\r\n";
        return;
    }
    fCaption = "Algemene informatie over het zoekresultaatscherm";
    fHTML =
        "<h2>Algemene informatie over het zoekresultaatscherm:</h2>\r\n<p>Het zoekresultaatscherm verschijnt "
        "zodra de zoekactie uitgevoerd is. In het scherm ziet u de " +
        p + " die aan de opgegeven zoekvoorwaarden " +
        "voldoen. Onder in het scherm kunt u met behulp van de knoppen een keuze " +
        "maken uit de volgende opties:</p>\r\n" + again +
        "<p>Klik op deze knop om opnieuw te zoeken met andere zoekvoorwaarden.</p>\r\n" +
        Hotkey(true, "Alt + O") + all + "<p>Klik op deze knop om alle gevonden " + p +
        " te selecteren en over te nemen " + "naar het scherm waarin u aan het werk was.</p>\r\n" +
        "<p>Er is geen sneltoets voor deze knop.</p>\r\n" + select + "<p>Klik op deze knop om een " + n +
        " te selecteren en over te nemen " + "naar het scherm waarin u aan het werk was.</p>\r\n" +
        Hotkey(true, "Enter") + cancel +
        "<p>Klik op deze knop om het zoeken te annuleren en terug te keren naar het vorige scherm.</p>" +
        "<p>Sneltoets = <span class=\"highlight\">Esc</span></p>\r\n";
}

// Needs the session for the language but no search, since the contents come entirely from
// `kOperatorRows`. It can be opened without a search form having been prepared.
void TcHelp::PrepareDefaultSearchOperators_Help() {
    const bool dutch = Dutch();
    fCaption = dutch ? "Uitgebreide zoekmogelijkheden" : "Advanced search options";
    fHTML =
        dutch
            ? "<h2>Uitgebreide zoekmogelijkheden:</h2>\r\n<p>Tussen de naam van het veld (bijvoorbeeld "
              "'Nummer') en het veld staansymbolen zoals '=' en '=='. Deze symbolen geven aan op welke "
              "manier "
              "u kunt zoeken.Wanneer u met de muis op een symbool klikt, verschijnen de volgende "
              "opties:</p>\r\n"
            : "<h2>Advanced search options:</h2>\r\n<p>Between the name of the field (e.g. 'Number') and the "
              "field itself there are symbols like  '=' and '=='. These symbol indicate how the value in the "
              "field will be compared to the actual data.When the symbol is clicked one of the options below "
              "will appear:</p>\r\n";
    // The same narrow cell is used in the heading row and the operator rows, which keeps both at
    // three cells so that the columns line up.
    const std::string spacer = "<td width=\"10\">&nbsp;</td>";
    fHTML += "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\">";
    fHTML +=
        std::string(
            "<tr bgcolor=\"#660000\"><td width=\"70\"><div align=\"center\"><font color=\"#FFFFFF\"><b>") +
        (dutch ? "Symbool" : "Symbol") + "</b></font></div></td>" + spacer +
        "<td><font color=\"#FFFFFF\"><b>" + (dutch ? "Uitleg" : "Explanation") + "</b></font></td></tr>\r\n";
    // Symbol and explanation are written without escaping because the array already holds HTML;
    // escaping here would turn `&lt;` into visible entity text.
    for (const TOperatorRow& row : kOperatorRows)
        fHTML += std::string(
                     "<tr><td width=\"70\"><div align=\"center\"><font face=\"Courier New, Courier, mono\" "
                     "size=\"2\"><b>") +
                 row.Symbol + "</b></font></div></td>" + spacer + "<td>" + (dutch ? row.Dutch : row.English) +
                 "</td></tr>\r\n";
    fHTML += "</table><p>&nbsp;</p>";
}

void TcHelp::PrepareDefaultSearchForm_Help(TcSearch* aSearchObj) {
    // Keeps the pointer, not a copy, and replaces the previous search even when null is passed.
    // The page links to `?type=search`, whose text is built from this pointer, so the search
    // object must still exist when that page is prepared.
    fSearch = aSearchObj;
    const bool dutch = Dutch();
    fCaption = dutch ? "Zoeken" : "Search";
    fHTML =
        dutch
            ? "<h2>Algemene uitleg:</h2><p>Klik <a href=\"?type=search\">hier</a> voor algemene informatie "
              "over zoekschermen.</p><p>Klik <a href=\"?type=searchoperators\">hier</a> voor informatie over "
              "uitgebreide zoekmogelijkheden.</p>"
            : "<h2>Common information:</h2><p>Click <a href=\"?type=search\">here</a> for common information "
              "about helpscreens.</p><p>Click <a href=\"?type=searchoperators\">here</a> for information "
              "about "
              "advanced search options.</p>";
    // Without a search or filter metadataset the page consists of just the general links.
    // `FilterFieldList()` is reached only after the null test.
    if (fSearch && fSearch->FilterMDS()) {
        // The fields the search form shows; a front end that lists none
        // gets every condition column explained.
        const std::vector<TcColumnInfo*>& fields = fSearch->FilterFieldList();
        fHTML += dutch ? "<h2>Uitleg over de velden:</h2>" : "<h2>Information about the fields:</h2>";
        // The empty list is turned into null on purpose: `ColumnsHelpHTML` reads null as all
        // columns, while an empty vector would give no explanations.
        fHTML += ColumnsHelpHTML(*fSession, fSearch->FilterMDS(), fields.empty() ? nullptr : &fields);
    }
}

void TcHelp::PrepareDefaultSearchResultForm_Help(TcSearch* aSearchObj) {
    // Sets the same `fSearch` as the search form does, so the general result page opened through
    // the link can name the table of this search.
    fSearch = aSearchObj;
    const bool dutch = Dutch();
    fCaption = dutch ? "Zoek resultaat" : "Search result";
    fHTML =
        dutch
            ? "<h2>Algemene uitleg:</h2><p><a href=\"?type=searchresult\">Klik hier voor algemene informatie "
              "over zoekresultaatschermen.</a></p>"
            : "<h2>Common information:</h2><p><a href=\"?type=searchresult\">Click here for common "
              "information "
              "about search result screens.</a></p>";
    if (fSearch && fSearch->FilterMDS()) {
        const std::vector<TcColumnInfo*>& fields = fSearch->ResultFieldList();
        fHTML += dutch ? "<h2>Uitleg over de velden:</h2>" : "<h2>Information about fields:</h2>";
        // The explanations come from the result fields and result metadataset here, not the filter
        // ones. With an empty field list all result columns are explained, and a null result
        // metadataset adds nothing below the heading.
        fHTML += ColumnsHelpHTML(*fSession, fSearch->ResultMDS(), fields.empty() ? nullptr : &fields);
    }
}

} // namespace vor
