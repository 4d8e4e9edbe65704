/*
 * Builds HTML fragments that list processes, tasks, documents and users or show one process or
 * action in detail, from queries on the transaction given at construction. A page begins with
 * Head, which opens a FONT element, then gathers tables in one string and closes that element
 * last. The list pages hand a title and SQL text to shared builders, while the two detail pages
 * run a query per section and wrap the result in a labelled row. Database texts are escaped on the
 * way in, but titles, labels and sections are taken as markup. Building a page changes no member,
 * so pages can be asked for in any order.
 */
#include "platform/workflow/browser_pages.hpp"

#include <utility>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"

namespace vor {

namespace {

// The table constants hold opening tags only, so whoever appends one must also append "</TABLE>".
constexpr const char* kListTable =
    "<TABLE Width=\"100%\" Border=\"0\" Cellspacing=\"0\" Cellpadding=\"2\">\r\n";
constexpr const char* kGridTable =
    "<TABLE Width=\"100%\" Border=\"1\" Cellspacing=\"0\" Cellpadding=\"4\" BorderColor=#000000>\r\n";
constexpr const char* kPageTable =
    "<TABLE Width=\"100%\" Border=\"1\" Cellspacing=\"0\" Cellpadding=\"6\">\r\n";
constexpr const char* kKindTable =
    "<TABLE Width=\"100%\" Border=\"0\" Cellspacing=\"0\" Cellpadding=\"0\">\r\n";
// The character reads as an arrow only in the Wingdings font, so the FONT element has to stay
// around it. The spaces keep it apart from the condition before it and the name after it.
constexpr const char* kArrow = " <FONT Face=\"Wingdings\">&eth;</FONT> ";
constexpr const char* kNoEntries = "-<BR>\r\n";
// Leaves the row, the cell and the DIV open: the text that follows supplies the symbol and then
// "</DIV></TD>", the text cell and "</TR>".
constexpr const char* kBulletCell = "<TR><TD Width=\"20\" VAlign=\"baseline\"><DIV Align=\"center\">";
constexpr const char* kSpacerRow = "<TR><TD>&nbsp;</TD></TR>\r\n";

// Escape a text once, where it enters the markup. A second pass would turn the "&" of an entity
// into "&amp;" and show the entity's code on the page.
std::string Esc(std::string_view aText) {
    return HtmlEscape(aText);
}

//! An escaped cell text, "&nbsp;" when empty.
std::string Cell(std::string_view aText) {
    return aText.empty() ? std::string("&nbsp;") : Esc(aText);
}

std::string Field(TcQuery& aQuery, const char* aName) {
    return aQuery.FieldByName(aName).AsString();
}

bool IsNull(TcQuery& aQuery, const char* aName) {
    return aQuery.FieldByName(aName).IsNull();
}

std::string Join(const std::vector<std::string>& aParts, std::string_view aSeparator) {
    std::string s;
    // The separator goes before each part but the first, so "Bevoegd" and "Taak" with ", " give
    // "Bevoegd, Taak", a single part stands alone and an empty vector gives an empty text.
    for (size_t i = 0; i < aParts.size(); ++i)
        s += (i ? std::string(aSeparator) : std::string()) + aParts[i];
    return s;
}

//! The entries joined by "<BR>\r\n", the last one ended by "\r\n".
std::string JoinList(const std::vector<std::string>& aEntries) {
    // An empty list gives an empty text, not a dash. Callers that want kNoEntries shown test the
    // vector themselves before calling.
    std::string s;
    for (size_t i = 0; i < aEntries.size(); ++i)
        s += aEntries[i] + (i + 1 < aEntries.size() ? "<BR>\r\n" : "\r\n");
    return s;
}

//! One labelled row of a process or action page; the label is markup.
std::string PageRow(std::string_view aLabel, std::string_view aSection) {
    // The section is inserted as it stands, like the label, because it usually holds tables or
    // lists already built. Plain text from the database must be escaped before it gets here.
    std::string s = "  <TR>\r\n    <TD>\r\n    <FONT Size=1 Color=#7F0000>";
    s += aLabel;
    s += "</FONT><BR>\r\n    <FONT Size=2>";
    s += aSection;
    s += "</FONT>\r\n    </TD>\r\n  </TR>\r\n";
    return s;
}

//! A row of the views and measurements tables.
std::string KindRow(std::string_view aKind, std::string_view aText) {
    // Only aText is escaped here, so callers pass it raw. aKind goes in unescaped, which holds as
    // long as it is one of the fixed words from ViewKindText or QueryKindText.
    return std::string("<TR><TD Width=\"100\" VAlign=\"baseline\"><FONT Size=2>") + std::string(aKind) +
           "</FONT></TD><TD VAlign=\"baseline\">" + Esc(aText) + "</TD></TR>\r\n";
}

//! The four-character line markers.
bool IsLineMarker(std::string_view aText) {
    // Taking the first four characters works for shorter texts too, as substr shortens the count.
    // The comparison is made in upper case, so "<ld>" counts as a marker as well.
    const std::string marker = UpperCase(aText.substr(0, 4));
    return marker == "<LD>" || marker == "<LS>" || marker == "<LQ>" || marker == "<LA>";
}

//! A step's text without its line marker (where it is a label, not a line).
std::string WithoutMarker(const std::string& aText) {
    // Cutting at 4 cannot run past the end, since a text that matched a marker has at least four
    // characters. "<LD>Check order" gives "Check order".
    return IsLineMarker(aText) ? aText.substr(4) : aText;
}

// The codes are compared exactly, so the caller trims padding off the database value first. An
// unknown code gives an empty word and the row is still shown, with its first cell blank.
std::string ViewKindText(const std::string& aKind) {
    if (aKind == "STAT") return "Overzicht";
    if (aKind == "WIZA") return "Wizard";
    if (aKind == "FORM") return "Scherm";
    return "";
}

std::string QueryKindText(const std::string& aKind) {
    if (aKind == "P") return "Productie";
    if (aKind == "Q") return "Kwaliteit";
    if (aKind == "S") return "Snelheid";
    if (aKind == "W") return "Werkdruk";
    return "";
}

} // namespace

std::string RemoveNamePrefix(std::string_view aName) {
    // In "(2) Sales" the ") " is found at 2, so the result starts at 4 and reads "Sales". A name
    // such as "Sales (North)" has no space after the bracket and comes back whole.
    const size_t close = aName.find(") ");
    if (close == std::string_view::npos || aName.find('(') == std::string_view::npos)
        return std::string(aName);
    return std::string(aName.substr(close + 2));
}

// Each line becomes one row of a three-column table. A marked bullet, question or arrow takes the
// first column and its text spans the other two; a dash line leaves the first column empty, which
// indents it; an unmarked line spans all three.
std::string FormatLines(std::string_view aText, std::string_view aFallback) {
    // The fallback is used only for a text of length zero. A text of blanks still gives a table,
    // so a caller can tell from an empty result that there was no text, provided it passed an
    // empty fallback.
    if (aText.empty()) return std::string(aFallback);
    std::string s = kListTable;
    for (const std::string& line : SplitLines(aText)) {
        const std::string marker = UpperCase(std::string_view(line).substr(0, 4));
        // The size test is needed because substr throws when its start lies beyond the end, as it
        // would for a line of two characters. For "<LQ>Is it paid?" the rest is "Is it paid?"; a
        // bare marker gives an empty rest and still draws its symbol.
        const std::string rest = Esc(line.size() > 4 ? std::string_view(line).substr(4) : std::string_view());
        if (marker == "<LD>")
            s += std::string(kBulletCell) +
                 "<FONT Face=\"Wingdings\">&sect;</FONT></DIV></TD><TD Colspan=2>" + rest + "</TD></TR>";
        else if (marker == "<LS>")
            s += "<TR><TD Width=\"20\"></TD><TD Width=\"20\" VAlign=\"baseline\"><DIV "
                 "Align=\"center\">-</DIV></TD>"
                 "<TD>" +
                 rest + "</TD></TR>";
        else if (marker == "<LQ>")
            s += std::string(kBulletCell) + "<B>?</B></DIV></TD><TD Colspan=2>" + rest + "</TD></TR>";
        else if (marker == "<LA>")
            s += std::string(kBulletCell) +
                 "<FONT Face=\"Wingdings\" Color=#FF0000>&eth;</FONT></DIV></TD><TD Colspan=2><FONT "
                 "Color=#FF0000>" +
                 rest + "</FONT></TD></TR>";
        else
            s +=
                "<TR><TD Colspan=3>" + (Trim(line).empty() ? std::string("&nbsp") : Esc(line)) + "</TD></TR>";
        s += "\r\n";
    }
    return s + "</TABLE>";
}

// The transaction is kept as a reference, not owned, so it has to outlive this object.
TcBrowserPages::TcBrowserPages(IcTransaction& aCT, bool aDutch, bool aExtraProcessInfo)
    : fCT(aCT), fDutch(aDutch), fExtraProcessInfo(aExtraProcessInfo) {}

// Opens the Arial FONT element and leaves it open for the caller to close at the end of the page.
// Title and note are inserted as markup, so a title taken from the database must be escaped first,
// as ProcessPage and ActionPage do. An empty note leaves out its line.
std::string TcBrowserPages::Head(std::string_view aTitle, std::string_view aNote) const {
    std::string s =
        "<FONT Face=\"Arial\"><FONT Size=4 Color=#7F0000><B>" + std::string(aTitle) + "</B></FONT><BR>\r\n";
    if (!aNote.empty()) s += "<FONT Size=2>" + std::string(aNote) + "</FONT><BR>\r\n";
    return s;
}

// The query must deliver a column called Name and do its own sorting. The sort works on the stored
// name while the page shows it without its prefix, so names with a prefix are ordered by that
// prefix.
std::string TcBrowserPages::NameList(const std::string& aTitle, const std::string& aNote,
                                     const std::string& aSQL) {
    std::string s = Head(aTitle, aNote) + kListTable;
    for (auto q = fCT.ExecQry(aSQL); !q->Eof(); q->Next())
        s += "<TR><TD Width=\"100%\">" + Esc(RemoveNamePrefix(Field(*q, "Name"))) + "</TD></TR>\r\n";
    return s + "</TABLE></FONT>";
}

// Needs a query with the columns Role_ and Name, sorted so that the rows of one role follow each
// other. A heading is written whenever the role differs from the row before, so unsorted rows
// would repeat headings.
std::string TcBrowserPages::GroupedList(const std::string& aTitle, const std::string& aSQL) {
    std::string s = Head(aTitle, "") + kListTable;
    std::string role;
    // The flag makes the first row write a heading even when its role name is empty and so equals
    // the initial value of role. It also keeps the spacer row from appearing above the first
    // group.
    bool first = true;
    for (auto q = fCT.ExecQry(aSQL); !q->Eof(); q->Next()) {
        // Roles are compared without their prefix, so two neighbouring roles that differ only in
        // the prefix share one heading.
        const std::string next = RemoveNamePrefix(Field(*q, "Role_"));
        if (first || next != role) {
            if (!first) s += kSpacerRow;
            s += "<TR><TD Colspan=2><B>" + Esc(next) + "</B></TD></TR>\r\n";
            role = next;
            first = false;
        }
        s += "<TR><TD Width=\"20\">&nbsp</TD><TD>" + Esc(RemoveNamePrefix(Field(*q, "Name"))) +
             "</TD></TR>\r\n";
    }
    return s + "</TABLE></FONT>";
}

// Groups like GroupedList, but on the login name, because two users may have the same full name.
// The inner joins leave out users without a role, and blocked users are filtered out by the query.
std::string TcBrowserPages::UsersPage(const std::string& aTitle, const std::string& aNote) {
    std::string s = Head(aTitle, aNote) + kListTable;
    std::string login;
    bool first = true;
    for (auto q =
             fCT.ExecQry("SELECT    U.LoginName, U.Name Username, R.Name Role_ FROM    Orv$User U    JOIN "
                         "Orv$UserRole UR ON (U.ID=UR.Orv$User)    JOIN Orv$Role R ON (R.ID=UR.Orv$Role) "
                         "WHERE    Blocked='N' ORDER BY    U.LoginName, R.Rank, R.Name ");
         !q->Eof(); q->Next()) {
        const std::string next = Field(*q, "LoginName");
        if (first || next != login) {
            if (!first) s += kSpacerRow;
            s += "<TR><TD Colspan=2><B>(" + Esc(next) + ") " + Esc(Field(*q, "Username")) +
                 "</B></TD></TR>\r\n";
            login = next;
            first = false;
        }
        s += "<TR><TD>&nbsp;</TD><TD>" + Esc(RemoveNamePrefix(Field(*q, "Role_"))) + "</TD></TR>\r\n";
    }
    return s + "</TABLE></FONT>";
}

// Reads the columns by position: code, name, then description. The order in the SELECT therefore
// matters, not the column names.
std::string TcBrowserPages::DocumentsTable(const std::string& aTitle, const std::string& aNote,
                                           const std::string& aSQL, bool aWithDescription) {
    std::string s = Head(aTitle, aNote) + kGridTable +
                    "<TR BgColor=#E0E0E0><TD Width=\"80\"><B>Code</B></TD><TD Width=\"350\"><B>Naam</B></TD>"
                    "<TD><B>Omschrijving</B></TD></TR>\r\n";
    for (auto q = fCT.ExecQry(aSQL); !q->Eof(); q->Next()) {
        const std::string code = q->Fields(0).AsString();
        const std::string name = RemoveNamePrefix(q->Fields(1).AsString());
        // Without a description the third column is not read at all, so the query may have just
        // two. The cell is then filled with "&nbsp;" and the table keeps its three columns.
        const std::string description = aWithDescription ? q->Fields(2).AsString() : "";
        s += "<TR><TD VAlign=\"baseline\">" + Cell(code) + "</TD><TD VAlign=\"baseline\">" + Cell(name) +
             "</TD><TD VAlign=\"baseline\">" + Cell(description) + "</TD></TR>\r\n";
    }
    return s + "</TABLE></FONT>";
}

// ---------------------------------------------------------------- the process browser

std::string TcBrowserPages::ProcessList() {
    return NameList("Werkinstructies", "(Alfabetisch gesorteerd)",
                    "SELECT ID, Name FROM Orv$Process ORDER BY Name");
}

std::string TcBrowserPages::ProcessRoles() {
    return GroupedList(
        "Werkinstructies per functie",
        "SELECT    P.ID, P.Name, R.Name Role_ FROM    Orv$Process P    JOIN Orv$ProcessRole PR ON "
        "(P.ID=PR.Orv$Process)    JOIN Orv$Role R ON (PR.Orv$Role=R.ID) ORDER BY    R.Name, P.Name ");
}

std::string TcBrowserPages::ProcessDocuments() {
    return DocumentsTable("Documenten", "(Alfabetisch gesorteerd)",
                          "SELECT Identifier, Name, Description FROM Orv$ProcessDocument ORDER BY Name",
                          true);
}

std::string TcBrowserPages::ProcessUsers() {
    return UsersPage("Gebruikers en functies", "(Alfabetisch gesorteerd)");
}

// Shows flows that lack a next process, then the processes no flow leads to, then those no flow
// leaves. Its texts are English, whatever language was chosen.
std::string TcBrowserPages::ProcessCheck() {
    std::string s = Head("Workflow check", "");
    s += kGridTable;
    s += "<TR BgColor=#E0E0E0><TD Colspan=3><B>Processes where the next process for a certain condition is "
         "not "
         "defined.</B></TD></TR>\r\n"
         "<TR><TD Width=\"40%\"><B>Process</B></TD><TD Width=\"20%\"><B>Condition</B></TD>"
         "<TD Width=\"40%\"><B>Description</B></TD></TR>\r\n";
    // A flow row may exist without a target; those are the ones listed here, each with the process
    // it leaves from.
    for (auto q = fCT.ExecQry(
             "SELECT    FP.Name FromName, PF.Condition, PF.ToDescription FROM    Orv$ProcessFlow PF "
             "   JOIN Orv$Process FP ON (PF.Orv$FromProcess=FP.ID) WHERE    PF.Orv$ToProcess IS NULL");
         !q->Eof(); q->Next())
        s += "<TR><TD>" + Cell(RemoveNamePrefix(Field(*q, "FromName"))) + "</TD><TD>" +
             Cell(Field(*q, "Condition")) + "</TD><TD>" + Cell(Field(*q, "ToDescription")) + "</TD></TR>\r\n";
    s += "</TABLE><BR><BR>\r\n";
    // NOT IN over a column with nulls is never true: the flows without a
    // next process are left out of the sub-selects.
    const std::pair<const char*, const char*> lists[] = {
        {"Start processes. (No other process reference these processes)",
         "SELECT    Name FROM    Orv$Process WHERE    ID NOT IN (SELECT DISTINCT Orv$ToProcess FROM "
         "Orv$ProcessFlow "
         "WHERE Orv$ToProcess IS NOT NULL) ORDER BY Name"},
        {"End processes. (Processes without a next process).",
         "SELECT    Name FROM    Orv$Process WHERE    ID NOT IN (SELECT DISTINCT Orv$FromProcess FROM "
         "Orv$ProcessFlow) ORDER BY Name"},
    };
    // Each check gets its own table. The blank space goes between tables only, so the last one is
    // closed without the breaks.
    for (size_t i = 0; i < std::size(lists); ++i) {
        s += kGridTable;
        s += "<TR BgColor=#E0E0E0><TD><B>" + std::string(lists[i].first) + "</B></TD></TR>\r\n";
        for (auto q = fCT.ExecQry(lists[i].second); !q->Eof(); q->Next())
            s += "<TR><TD>" + Cell(RemoveNamePrefix(Field(*q, "Name"))) + "</TD></TR>\r\n";
        s += i + 1 < std::size(lists) ? "</TABLE><BR><BR>\r\n" : "</TABLE>";
    }
    return s + "</FONT>";
}

// Builds the page from top to bottom, one PageRow per section. The process row in p stays open
// throughout, since its description fields are read between the other queries and as late as the
// remarks at the end.
std::string TcBrowserPages::ProcessPage(int32_t aProcessID) {
    auto p = fCT.ExecQry("SELECT    P.ID, P.Name, P.DateTime_Modification, P.DescriptionTiming,    "
                         "P.DescriptionActions, P.DescriptionApplication, P.DescriptionExceptions,    "
                         "P.DescriptionOrganisation,    P.DescriptionTechnical, P.DescriptionRemarks FROM    "
                         "Orv$Process P WHERE P.ID=%d",
                         {aProcessID});
    // An unknown process gives an empty text, without even a heading, so the caller can recognise
    // it.
    if (p->Eof()) return "";
    std::string s = Head(Esc(RemoveNamePrefix(Field(*p, "Name"))), "");
    // A process without a modification date keeps its version line, with nothing after the colon;
    // the null test comes before the date is read.
    const std::string version =
        IsNull(*p, "DateTime_Modification")
            ? std::string()
            : FormatDateTime("d mmmm yyyy", p->FieldByName("DateTime_Modification").AsDateTime());
    s += "<FONT Size=2>Versie: " + version + "</FONT><BR>\r\n<BR>\r\n";
    s += kPageTable;

    std::vector<std::string> roles;
    for (auto q = fCT.ExecQry("SELECT    R.Name, PR.IsAuthorized, PR.IsResponsible, PR.IsTask FROM    "
                              "Orv$ProcessRole PR    JOIN Orv$Role R ON (PR.Orv$Role=R.ID) WHERE    "
                              "PR.Orv$Process=%d ORDER BY    R.Rank ",
                              {aProcessID});
         !q->Eof(); q->Next()) {
        // The flags become a list in brackets after the role. A role "(3) Planner" that is
        // authorized and has the task reads "Planner (Bevoegd, Taak)"; with no flag set the
        // brackets are left out.
        std::vector<std::string> flags;
        if (Field(*q, "IsAuthorized") == "Y") flags.push_back("Bevoegd");
        if (Field(*q, "IsResponsible") == "Y") flags.push_back("Verantwoordelijk");
        if (Field(*q, "IsTask") == "Y") flags.push_back("Taak");
        std::string entry = Esc(RemoveNamePrefix(Field(*q, "Name")));
        if (!flags.empty()) entry += " (" + Join(flags, ", ") + ")";
        roles.push_back(entry);
    }
    s += PageRow("Uitvoering en verantwoordelijkheid:</B>", "<B>" + JoinList(roles) + "</B>");

    const std::string timing = Field(*p, "DescriptionTiming");
    // The dash for an empty timing is chosen here with its own markup, so the empty fallback
    // passed to FormatLines is never used.
    s += PageRow("Wanneer:", timing.empty() ? "<FONT Size=2>-</FONT><BR>" : FormatLines(timing, ""));
    s += PageRow("Omschrijving:", FormatLines(Field(*p, "DescriptionActions"), "-"));

    std::string views;
    for (auto q = fCT.ExecQry(
             "SELECT    V.Orv$ViewType Kind, V.Name FROM    Orv$ProcessView PV    JOIN Orv$View V "
             "ON (V.ID=PV.Orv$View) WHERE    PV.Orv$Process=%d ORDER BY    V.Orv$ViewType ",
             {aProcessID});
         !q->Eof(); q->Next()) {
        const std::string name = Field(*q, "Name");
        // Shows the view's name up to the first "[". When there is none, find returns npos and
        // substr then takes the whole name.
        views += KindRow(ViewKindText(Trim(Field(*q, "Kind"))), name.substr(0, name.find('[')));
    }
    // The empty fallback matters: a "-" here would make the test below see a text and print the
    // dash under the views.
    const std::string application = FormatLines(Field(*p, "DescriptionApplication"), "");
    std::string support;
    // A single dash stands for the whole section when there are neither views nor text. With text
    // only, the views part still shows its own dash above the text.
    if (views.empty() && Trim(application).empty())
        support = "-<br>";
    else {
        support = views.empty() ? kNoEntries : std::string(kKindTable) + views + "</TABLE>";
        if (!Trim(application).empty()) support += "<br>" + application + "<br>";
    }
    s += PageRow("Ondersteuning automatisering:", support);
    s += PageRow("Uitzonderingen:", FormatLines(Field(*p, "DescriptionExceptions"), "-"));

    std::vector<std::string> documents;
    for (auto q = fCT.ExecQry(
             "SELECT    CT.Identifier, CT.Name, CT.Description, PPD.IsUsed, PPD.IsProduced, "
             "PPD.IsTemp FROM    Orv$ProcessProcessDocument PPD    JOIN Orv$ProcessDocument CT ON "
             "(PPD.Orv$ProcessDocument=CT.ID) WHERE    PPD.Orv$Process=%d",
             {aProcessID});
         !q->Eof(); q->Next()) {
        std::vector<std::string> flags;
        if (Field(*q, "IsTemp") == "Y") flags.push_back("Tijdelijk");
        if (Field(*q, "IsUsed") == "Y") flags.push_back("Nodig");
        if (Field(*q, "IsProduced") == "Y") flags.push_back("Resultaat");
        // A used document with identifier F12 and name "Order form" reads "Nodig - F12 - Order
        // form", the flags underlined. Identifier and description are skipped together with their
        // dash when null, so no double separator appears.
        std::string entry = flags.empty() ? std::string() : "<U>" + Join(flags, ", ") + "</U>";
        if (!IsNull(*q, "Identifier")) entry += " - " + Esc(Field(*q, "Identifier"));
        entry += " - " + Esc(RemoveNamePrefix(Field(*q, "Name")));
        if (!IsNull(*q, "Description")) entry += " - " + Esc(Field(*q, "Description"));
        documents.push_back(entry);
    }
    s += PageRow("Documenten:", documents.empty() ? kNoEntries : JoinList(documents));

    // The rows are gathered first and the table put around them afterwards, so that a process
    // without measurements gets a dash and not an empty table.
    std::string measurements;
    for (auto q =
             fCT.ExecQry("SELECT    PQ.Orv$ProcessQueryType Kind, PQ.Description FROM    Orv$ProcessQuery PQ "
                         "WHERE    PQ.Orv$Process=%d ORDER BY    PQ.Orv$ProcessQueryType ",
                         {aProcessID});
         !q->Eof(); q->Next())
        measurements += KindRow(QueryKindText(Trim(Field(*q, "Kind"))), Field(*q, "Description"));
    s += PageRow("Metingen:",
                 measurements.empty() ? kNoEntries : std::string(kKindTable) + measurements + "</TABLE>");

    std::vector<std::string> flows;
    // The outer join keeps flows whose next process is not filled in; an inner join would drop
    // them and the red question marks below would never show.
    for (auto q = fCT.ExecQry(
             "SELECT    PF.Condition, P.Name, PF.ToDescription, PF.Description FROM    "
             "Orv$ProcessFlow PF    LEFT OUTER JOIN Orv$Process P ON (PF.Orv$ToProcess=P.ID) WHERE "
             "   PF.Orv$FromProcess=%d ORDER BY Condition, Name",
             {aProcessID});
         !q->Eof(); q->Next()) {
        const std::string next = Esc(RemoveNamePrefix(Field(*q, "Name")));
        std::string entry;
        if (Field(*q, "Condition").empty())
            entry = next;
        else {
            // A condition is followed by the arrow and the next process. Without a next process a
            // red question mark takes its place: condition "Approved" with description "Invoice"
            // ends in "? (Invoice)".
            entry = Esc(Field(*q, "Condition")) + kArrow;
            if (!IsNull(*q, "Name"))
                entry += next;
            else if (!Field(*q, "ToDescription").empty())
                entry += "<FONT Color=#FF0000>? (" + Esc(Field(*q, "ToDescription")) + ")</FONT>";
            else
                entry += "<FONT Color=#FF0000>?</FONT>";
        }
        if (!Trim(Field(*q, "Description")).empty())
            entry += "<br>&nbsp;&nbsp;&nbsp;Toelichting: " + Esc(Field(*q, "Description"));
        flows.push_back(entry);
    }
    s += PageRow("Vervolg:", JoinList(flows));
    s += "</TABLE>\r\n<BR><BR>\r\n";

    // The remarks form a second table, built only when the constructor was told to add them; p
    // must still be on its row here.
    if (fExtraProcessInfo) {
        s += kPageTable;
        s += PageRow("Opmerkingen m.b.t. organisatie:",
                     FormatLines(Field(*p, "DescriptionOrganisation"), "-"));
        s += PageRow("Opmerkingen m.b.t. automatisering:",
                     FormatLines(Field(*p, "DescriptionTechnical"), "-"));
        s += PageRow("Overige opmerkingen:", FormatLines(Field(*p, "DescriptionRemarks"), "-"));
        s += "</TABLE>\r\n<BR><BR>\r\n";
    }
    return s + "</FONT>";
}

// ---------------------------------------------------------------- the workflow browser

std::string TcBrowserPages::TaskList() {
    return NameList(Text("Taken", "Tasks"), Text("(Alfabetisch gesorteerd)", "(Alphabetically sorted)"),
                    "SELECT ID, Name FROM Orv$AC_Node WHERE Type_=2 ORDER BY Name");
}

std::string TcBrowserPages::TasksPerRole() {
    return GroupedList(
        Text("Taken per rol/functie", "Tasks per role/position"),
        "SELECT    N.ID, N.Name, R.Name Role_ FROM    Orv$AC_Node N    JOIN Orv$AC_NodeRole NR ON "
        "(N.ID=NR.Node)    JOIN Orv$Role R ON (NR.Role_=R.ID) WHERE N.Type_=2 ORDER BY    R.Name, "
        "N.Name ");
}

std::string TcBrowserPages::DocumentTypes() {
    return DocumentsTable(Text("Documenten", "Documents"),
                          Text("(Alfabetisch gesorteerd)", "(Alphabetically sorted)"),
                          "SELECT Code, Description FROM Orv$DocumentType ORDER BY Description", false);
}

std::string TcBrowserPages::WorkflowUsers() {
    return UsersPage(Text("Gebruikers en rollen/functies", "Users and roles/positions"),
                     Text("(Alfabetisch gesorteerd)", "(Alphabetically sorted)"));
}

// Builds the page of one workflow node: roles, the use case if there is one, documents and the
// nodes that follow. An unknown node gives an empty text, as in ProcessPage.
std::string TcBrowserPages::ActionPage(int32_t aNodeID) {
    // UseCase is read from the joined table, not from the node, so a node without a use case and
    // one whose use case cannot be found both give null and skip the scenario sections.
    auto n = fCT.ExecQry(
        "SELECT    N.ID, N.Name, U.ID UseCase FROM    Orv$AC_Node N    LEFT OUTER JOIN Orv$UC U ON "
        "(N.UseCase=U.ID) WHERE N.ID=%d",
        {aNodeID});
    if (n->Eof()) return "";
    std::string s = Head(Esc(Field(*n, "Name")), "") + "<BR>\r\n" + kPageTable;

    std::vector<std::string> roles;
    for (auto q = fCT.ExecQry("SELECT    R.Name, AIT.Name InvolvementName FROM    Orv$AC_NodeRole NR    JOIN "
                              "Orv$Role R ON (NR.Role_=R.ID)    JOIN Orv$AC_InvolvementType AIT ON "
                              "(NR.Involvement=AIT.Code) WHERE    NR.Node=%d ORDER BY    R.Rank ",
                              {aNodeID});
         !q->Eof(); q->Next()) {
        std::string entry = Esc(RemoveNamePrefix(Field(*q, "Name")));
        if (!Field(*q, "InvolvementName").empty()) entry += " (" + Esc(Field(*q, "InvolvementName")) + ")";
        roles.push_back(entry);
    }
    s += PageRow(Text("Taken en verantwoordelijkheden:", "Tasks and responsibilities:"),
                 "<B>" + JoinList(roles) + "</B>");

    if (!IsNull(*n, "UseCase")) {
        const int32_t useCase = n->FieldByName("UseCase").AsInteger();
        // The step texts are joined with line breaks and handed to FormatLines as one text, so a
        // marker at the start of a step shapes its row. No steps give an empty text and thus the
        // dash.
        std::vector<std::string> steps;
        for (auto q = fCT.ExecQry("SELECT    ST.Description FROM    Orv$UC U    JOIN Orv$UC_Scenario S ON "
                                  "(U.ID=S.UseCase AND S.Type_='MS')    JOIN Orv$UC_ScenarioStep St ON "
                                  "(S.ID=ST.Scenario) WHERE    U.ID = %d ORDER BY    ST.SeqNr ",
                                  {useCase});
             !q->Eof(); q->Next())
            steps.push_back(Field(*q, "Description"));
        s += PageRow(Text("Hoofdscenario:", "Main scenario:"), FormatLines(Join(steps, "\r\n"), "-"));

        // Each extension gets a row of its own. The outer join keeps extensions that name no
        // branch step, and the query in e stays open while an inner query reads the steps of each
        // one.
        for (auto e = fCT.ExecQry(
                 "SELECT    S.ID, ST.Description BranchStep, S.Condition FROM    Orv$UC U    JOIN "
                 "Orv$UC_Scenario S ON (U.ID=S.UseCase AND S.Type_='EX')    LEFT OUTER JOIN "
                 "Orv$UC_ScenarioStep ST ON (S.BranchStep=ST.ID) WHERE    U.ID = %d ORDER BY    "
                 "S.SeqNr ",
                 {useCase});
             !e->Eof(); e->Next()) {
            std::vector<std::string> extension;
            for (auto q = fCT.ExecQry(
                     "SELECT    Description FROM    Orv$UC_ScenarioStep WHERE    Scenario=%d ORDER "
                     "BY    SeqNr ",
                     {e->FieldByName("ID").AsInteger()});
                 !q->Eof(); q->Next())
                extension.push_back(Field(*q, "Description"));
            // The branch step serves as part of the label here, so its marker is removed; escaping
            // alone would print it as visible text. The label is markup, which is why both
            // database texts are escaped.
            s += PageRow(std::string(Text("Uitbreidings/Uitzonderingsscenarios's:",
                                          "Extension/Exception scenario's:")) +
                             " " + Esc(WithoutMarker(Field(*e, "BranchStep"))) + " " +
                             Esc(Field(*e, "Condition")),
                         FormatLines(Join(extension, "\r\n"), ""));
        }
        // The heading of each extra text is the name of its type, read from the database and so
        // escaped before it becomes a label.
        for (auto q = fCT.ExecQry("SELECT    ETT.Name, ET.Text FROM    Orv$UC_ExtraText ET    JOIN "
                                  "Orv$UC_ExtraTextType ETT ON (ET.Type_=ETT.ID) WHERE    ET.UseCase = %d ",
                                  {useCase});
             !q->Eof(); q->Next())
            s += PageRow(Esc(Field(*q, "Name")), FormatLines(Field(*q, "Text"), ""));
    }

    std::vector<std::string> documents;
    for (auto q = fCT.ExecQry(
             "SELECT    DT.Code, DT.Description, DA.Name ActionName FROM    "
             "Orv$AC_NodeDocumentType NDT    JOIN Orv$DocumentType DT ON (NDT.DocumentType=DT.Code) "
             "   JOIN Orv$AC_DocumentAction DA ON (NDT.Action=DA.Code) WHERE    NDT.Node=%d",
             {aNodeID});
         !q->Eof(); q->Next()) {
        std::string entry = "<U>" + Esc(Field(*q, "ActionName")) + "</U>";
        if (!IsNull(*q, "Code")) entry += " - " + Esc(Field(*q, "Code"));
        entry += " - " + Esc(RemoveNamePrefix(Field(*q, "Description")));
        documents.push_back(entry);
    }
    s += PageRow(Text("Documenten:", "Documents:"), documents.empty() ? kNoEntries : JoinList(documents));

    std::vector<std::string> next;
    for (auto q = fCT.ExecQry(
             "SELECT    NC.Condition, TN.Name FROM    Orv$AC_NodeCon NC    JOIN Orv$AC_Node TN ON "
             "(NC.To_=TN.ID) WHERE    NC.From_=%d ORDER BY NC.Condition, TN.Name",
             {aNodeID});
         !q->Eof(); q->Next()) {
        // A link without a condition shows just the next node; with one, the condition and the
        // arrow come first.
        const std::string condition = Field(*q, "Condition");
        next.push_back((condition.empty() ? std::string() : Esc(condition) + kArrow) +
                       Esc(RemoveNamePrefix(Field(*q, "Name"))));
    }
    s += PageRow(Text("Vervolg:", "Continuation:"), JoinList(next));
    // Closes the page table and then the FONT element that Head opened.
    return s + "</TABLE>\r\n<BR><BR>\r\n</FONT>";
}

} // namespace vor
