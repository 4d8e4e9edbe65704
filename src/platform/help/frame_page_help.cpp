/*
 * Builds the HTML help that explains how to operate one page or screen section, in Dutch or in
 * English. PageHelpContextOf gathers what the text depends on: the language, the table and field
 * names, the colours and the buttons, which NavigatorButtonsOfDefinition derives from the
 * definition. PageHelp then hands definition and context to a TPageWriter, which picks a text by
 * frame type and collects it in fHTML. Names stay raw in the context and are escaped by the
 * writer, so a caller that fills a context itself must not escape them first.
 */
#include "platform/help/frame_page_help.hpp"

#include <set>

#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "platform/help/help.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// An empty paragraph that puts white space between two parts of a page.
constexpr const char* kSection = "<p>&nbsp;</p>\r\n";

// The class of the definition decides: a TcPageDef belongs to a wizard, other frame definitions
// count as part of a form.
bool IsWizardPage(const TcBaseFrameDef& aFrameDef) {
    return dynamic_cast<const TcPageDef*>(&aFrameDef) != nullptr;
}

// A wizard page is not a TcFrameDef, so the cast gives null and the answer is false; wizard pages
// thus get hotkeys without a Ctrl prefix.
bool IsSecondLocation(const TcBaseFrameDef& aFrameDef) {
    const auto* frame = dynamic_cast<const TcFrameDef*>(&aFrameDef);
    return frame && frame->Location() == "2";
}

//! Writes the page of one frame kind in one language.
class TPageWriter {
public:
    // Any language other than lNL gets the English text. The table names are escaped once here, so
    // the methods below can insert fN and fP directly; escaping them again would show entities to
    // the reader.
    TPageWriter(const TcBaseFrameDef& aFrameDef, const TcPageHelpContext& aContext)
        : fDef(aFrameDef), fContext(aContext), fDutch(aContext.Language == lNL),
          fN(HtmlEscape(aContext.TableName)), fP(HtmlEscape(aContext.PluralName)) {}

    // Meant to run once per writer: several branches append to fHTML, so a second call would
    // repeat their text. Branches with a fixed text assign it instead.
    std::string Page() {
        switch (fDef.Type_()) {
        case TFrameType::ftDefault:
            DefaultPage();
            break;
        case TFrameType::ftUpDown:
            // An up/down frame has everything a default frame has, so its page is the default page
            // with a part about the order added at the end.
            DefaultPage();
            UpDownPart();
            break;
        case TFrameType::ftMemo:
            FieldPage(false);
            break;
        case TFrameType::ftImage:
            FieldPage(true);
            break;
        case TFrameType::ftText:
            fHTML =
                fDutch ? "<h2>Tekst pagina:</h2>Deze pagina bevat alleen tekst en geen velden. Lees de tekst "
                         "door en voer eventuele instructies uit."
                       : "<h2>Text page:</h2>This pages contains just text and no fields. Read the text and "
                         "execute the instructions (if any).";
            break;
        case TFrameType::ftChoice:
            ChoicePage();
            break;
        case TFrameType::ftSelection:
        case TFrameType::ftStatusView:
            SelectionPage();
            break;
        case TFrameType::ftSearch:
            SearchPage();
            break;
        // Frame types without a text of their own end here, so the result is never empty.
        default:
            fHTML = fDutch ? "Geen uitleg beschikbaar voor deze pagina."
                           : "There is not information about this page.";
        }
        return fHTML;
    }

private:
    // The key is inserted without escaping, which is fine for the literal key names passed in this
    // class; text from a definition would need HtmlEscape first.
    std::string Hotkey(const std::string& aKey) const {
        return std::string(fDutch ? "<p>Sneltoets = " : "<p>Hotkey = ") + "<span class=\"highlight\">" +
               aKey + "</span></p>\r\n";
    }
    // Gives the key as it works in the frame's location: "F2" stays "F2" in location 1 and becomes
    // "Ctrl + F2" in location 2, so that two frames in one screen do not share a key.
    std::string Key(const char* aKey) const {
        return (IsSecondLocation(fDef) ? "Ctrl + " : "") + std::string(aKey);
    }
    // Appends a button picture, its explanation and its hotkey. The last two must be finished
    // HTML, because nothing is escaped here; the delete button passes a remark in place of a
    // hotkey.
    void Block(const std::string& aPicture, const std::string& aSentence, const std::string& aHotkey) {
        fHTML += "<p>" + TcHelp::GetNavButton(aPicture) + "</p>\r\n" + aSentence + aHotkey;
    }
    // Gives one row of the colour table: a sample cell with the colour as its background and the
    // meaning beside it.
    std::string ColorRow(TColor aColor, const char* aEnglish, const char* aDutch) const {
        const std::string color = TcStyleGuide::ConvertToHTMLColor(aColor);
        return "<tr><td width=\"100\" bgcolor=\"" + color + "\"><div align=\"center\">" +
               (fDutch ? "Waarde" : "Value") + "</div></td><td>" + (fDutch ? aDutch : aEnglish) +
               "</td></tr>\r\n";
    }
    // Adds nothing for a form frame; the wizard heading tells the reader which kind of page this
    // is.
    void DataPageHeading() {
        if (IsWizardPage(fDef))
            fHTML += fDutch ? "<h2>Gegevens pagina</h2>\r\n" : "<h2>Data (entry) page</h2>\r\n";
    }

    // Describes the layouts, editing, the field colours and then the buttons. The parts about
    // buttons depend on fContext.Buttons, so the help does not explain a button that the flags say
    // is absent. The flags must therefore be final before the writer starts.
    void DefaultPage() {
        const TcNavigatorButtons& b = fContext.Buttons;
        // These five keys depend on the frame's location. F3, F4 and F5 are written out further
        // down without a prefix, in both locations.
        const std::string viewKey = Key("F8"), editKey = Key("F2"), addKey = Key("F9"), priorKey = Key(","),
                          nextKey = Key(".");
        DataPageHeading();
        // Both layouts must be available, since with one of them there is nothing to switch
        // between. An initial layout of "G" means the table comes first; any other value is
        // described as the form.
        if (b.Grid && b.RecordView) {
            const bool grid = fDef.InitialLayout() == "G";
            fHTML += fDutch
                         ? "<h3>Tabel / formulier weergave:</h3>\r\n<p>De velden kunnen als tabel of als "
                           "formulier getoond worden. Eerst wordt " +
                               std::string(grid ? "de tabel" : "het formulier") + " getoond.</p>\r\n"
                         : "<h2>Tabular / form view:</h2>\r\n<p>The fields can be viewed as a table or as a "
                           "form. The " +
                               std::string(grid ? "table" : "form") + " is shown first.</p>\r\n";
            fHTML += Hotkey(viewKey) + kSection;
        }
        // Without an edit button this explanation of locked fields and of saving is left out, even
        // when records can be added.
        if (b.Edit) {
            fHTML +=
                fDutch ? "<h3>Wijzigen van gegevens:</h3>\r\n<p>De velden zijn geblokkeerd totdat u op de "
                         "wijzig knop klikt (sneltoets " +
                             editKey + "). Wijzigingen slaat u op met F3, met F4 maakt u ze ongedaan.</p>\r\n"
                       : "<h2>Changing data:</h2>\r\n<p>The fields are locked until the edit button is "
                         "clicked (hotkey " +
                             editKey + "). Changes are saved with F3 or discarded with F4.</p>\r\n";
            fHTML += kSection;
        }
        // A context without a style guide is allowed; the fixed colours in the three rows below
        // are used then, so the table is still complete.
        const TcStyleGuide* sg = fContext.SG;
        fHTML += fDutch ? "<h3>Achtergrondkleuren van velden:</h3>\r\n"
                        : "<h3>Background colors of the fields:</h3>\r\n";
        fHTML += "<table width=\"100%\" border=\"0\" cellspacing=\"2\" cellpadding=\"2\">\r\n";
        fHTML += ColorRow(sg ? sg->FieldRequiredColor() : 0xD0F0FF, "The field is required.",
                          "Dit veld is verplicht.");
        fHTML += ColorRow(sg ? sg->FieldNormalColor() : 0xFFFFFF, "The field is optional.",
                          "Dit veld is optioneel.");
        fHTML += ColorRow(sg ? sg->FieldReadOnlyColor() : 0xE8E8E8, "The field cannot be changed.",
                          "Dit veld kan niet worden ingevuld.");
        fHTML += "</table>\r\n";
        fHTML += fDutch ? "<p>Vul zo veel mogelijk gegevens in die u weet.</p>\r\n"
                        : "<p>Fill in as much as is known.</p>\r\n";
        fHTML += kSection;
        // Prior and Next are missing from this condition because they get a heading of their own
        // further down. A page with just those two buttons therefore has no empty button heading.
        if ((b.Grid && b.RecordView) || b.Search || b.Edit || b.Post || b.Cancel || b.Add || b.Delete)
            fHTML += fDutch ? "<h3>Uitleg knoppen:</h3>\r\n" : "<h3>Explanation of the buttons:</h3>\r\n";
        // The shared opening of the Dutch sentences. It leaves its paragraph open, so each
        // sentence built on it has to end with the closing tag.
        const std::string click = "<p>Klik op deze knop om ";
        if (b.Search)
            Block("SEARCH",
                  fDutch ? click + "het zoekscherm voor " + fN + " te openen.</p>"
                         : "<p>Click this button to open the " + fN + " search screen.</p>",
                  Hotkey("F5"));
        // The same pair of conditions as for the layout text above, so the two switch buttons are
        // explained exactly when that text is present. Both show the same hotkey, because one key
        // switches in either direction.
        if (b.Grid && b.RecordView) {
            Block("GRID",
                  fDutch ? click + "de velden als tabel te tonen.</p>"
                         : "<p>Click this button to display the fields as a table.</p>",
                  Hotkey(viewKey));
            Block("RECORDVIEW",
                  fDutch ? click + "de velden als formulier te tonen.</p>"
                         : "<p>Click this button to display the fields as a form.</p>",
                  Hotkey(viewKey));
        }
        if (b.Edit)
            Block("EDIT",
                  fDutch ? click + "de gegevens te wijzigen.</p>"
                         : "<p>Click this button to change the data.</p>",
                  Hotkey(editKey));
        if (b.Post)
            Block("POST",
                  fDutch ? click + "de wijzigingen op te slaan.</p>"
                         : "<p>Click this button to save the changes.</p>",
                  Hotkey("F3"));
        if (b.Cancel)
            Block("CANCEL",
                  fDutch ? click + "de wijzigingen ongedaan te maken.</p>"
                         : "<p>Click this button to discard the changes.</p>",
                  Hotkey("F4"));
        if (b.Add) {
            if (fDutch) fHTML += "<p>" + TcHelp::GetNavButton("ADD") + "</p>\r\n";
            Block("ADD",
                  fDutch ? click + "een " + fN + " toe te voegen.</p>"
                         : "<p>Click this button to add a " + fN + ".</p>",
                  Hotkey(addKey));
        }
        if (b.Delete) {
            if (fDutch) fHTML += "<p>" + TcHelp::GetNavButton("DELETE") + "</p>\r\n";
            Block("DELETE",
                  fDutch
                      ? click + "de " + fN + " te verwijderen.</p><p>Een " + fN +
                            " kan alleen verwijderd worden zolang er niets naar verwijst, vaak alleen direct "
                            "nadat hij is toegevoegd.</p>"
                      : "<p>Click this button to remove the " + fN + ".</p><p>A " + fN +
                            " can only be removed while nothing refers to it, often only right after it was "
                            "added.</p>",
                  fDutch ? "<p>Er is geen sneltoets voor deze knop.</p>\r\n"
                         : "<p>There is no hotkey for this button.</p>\r\n");
        }
        // Both flags are needed because the text speaks of two buttons.
        // NavigatorButtonsOfDefinition sets and clears them together.
        if (b.Prior && b.Next) {
            fHTML += kSection;
            fHTML +=
                fDutch
                    ? "<h3>Werken met meerdere " + fP + ":</h3>\r\n<p>Een zoekactie kan meerdere " + fP +
                          " vinden. U kunt ze allemaal in het scherm halen, dat dan de tabel toont. In de "
                          "formulier weergave ziet u één " +
                          fN + " tegelijk; met de twee knoppen bladert u erdoor.</p>\r\n"
                    : "<B>Working with multiple " + fP + ":</B><BR>\r\n<p>A search can return several " + fP +
                          "; they can all be brought into the screen, which then shows the table. In the "
                          "form view one " +
                          fN + " is shown at a time; the two buttons step through them.</p>\r\n";
            Block("PRIOR",
                  fDutch ? click + "naar de vorige " + fN + " te gaan.</p>"
                         : "<p>Click this button to go to the previous " + fN + ".</p>",
                  Hotkey(priorKey));
            Block("NEXT",
                  fDutch ? click + "naar de volgende " + fN + " te gaan.</p>"
                         : "<p>Click this button to go to the next " + fN + ".</p>",
                  Hotkey(nextKey));
        }
    }

    // Appends to what DefaultPage wrote, so it has to run after it. The flags in the context do
    // not cover the two move buttons, which are described for every up/down frame.
    void UpDownPart() {
        fHTML += kSection;
        fHTML += fDutch ? "<B>De volgorde van de " + fP +
                              " veranderen:</B><BR>\r\n<p>Met de knoppen rechts "
                              "verandert u de volgorde van de " +
                              fP + ".</p>\r\n"
                        : "<B>Changing the order of " + fP +
                              ":</B><BR>\r\n<p>The buttons on the right change the "
                              "order of the " +
                              fP + ".</p>\r\n";
        // Shared by both buttons, since neither has a hotkey.
        const std::string none =
            fDutch ? "Er is geen sneltoets voor deze knop.<BR>" : "There is no hotkey for this option.<BR>";
        fHTML += "<p>" + TcHelp::GetNavButton("UP") + "</p>\r\n" +
                 (fDutch ? "Klik op deze knop om een " + fN + " één positie omhoog te schuiven.<BR>"
                         : "Click this button to move the selected " + fN + " up.<BR>") +
                 none + "\r\n";
        fHTML += "<p>" + TcHelp::GetNavButton("DOWN") + "</p>\r\n" +
                 (fDutch ? "Klik op deze knop om een " + fN + " één positie omlaag te schuiven.<BR>"
                         : "Click this button to move the selected " + fN + " down.<BR>") +
                 none + "\r\n";
    }

    // Memo and image pages show a single field, so one sentence names it; aImage chooses the verb.
    void FieldPage(bool aImage) {
        DataPageHeading();
        // Unlike the table names, the field name is not escaped in the constructor, so it has to
        // be done here.
        const std::string f = HtmlEscape(fContext.FirstFieldName);
        if (fDutch)
            fHTML += "<p>U kunt hier het " + f + " veld van een " + fN +
                     (aImage ? " bekijken " : " invoeren ") + "of bewerken.</p>";
        else
            fHTML += "<p>This page can be used to " + std::string(aImage ? "view" : "view/change") + " the " +
                     f + " field of a " + fN + ".</p>";
    }

    // Counts distinct identifiers, not options: options that share an identifier are alternatives
    // within one choice. Example: "Kind", "KIND" and "kind" all become "KIND", the set holds 1
    // entry and the text says that one option can be chosen. With "A" and "B" the set holds 2 and
    // the text says that several can be.
    void ChoicePage() {
        std::set<std::string> identifiers;
        // The cast is there to reach OptionDefs through a const reference; the loop just reads the
        // identifiers.
        for (const auto& option : const_cast<TcBaseFrameDef&>(fDef).OptionDefs())
            identifiers.insert(UpperCase(option->Identifier()));
        const bool multiple = identifiers.size() > 1;
        if (fDutch) {
            fHTML =
                "<h2>Keuze pagina:</h2>\r\n<p>" +
                std::string(multiple ? "Op deze pagina wordt u gevraagd om een keuze te maken uit de opties."
                                     : "Op deze pagina wordt u gevraagd om een keuze te maken uit één van de "
                                       "opties.") +
                " " +
                (multiple ? "Het is hierbij mogelijk om meerdere opties selecteren."
                          : "Het is niet mogelijk om meerdere opties selecteren.") +
                "</p>\r\n<p>Elke optie heeft een onderstreepte letter; met de Alt toets en die letter "
                "selecteert "
                "u de optie.";
            // The last paragraph is still open at this point, in both languages, so this sentence
            // joins it; the line after the branches closes it.
            if (multiple) fHTML += " Nogmaals de sneltoets indrukken maakt de keuze weer ongedaan.";
        } else {
            fHTML =
                "<h2>Choice page:</h2>\r\n<p>On this page you will be asked to make a choice from the "
                "options "
                "shown. " +
                std::string(multiple ? "It is possible to select multiple choices."
                                     : "It is not possible to select multiple choices.") +
                "</p>\r\n<p>Every option has an underlined character; press it together with the Alt key to "
                "select the option.";
            if (multiple) fHTML += " Pressing the hotkey again deselects the option.";
        }
        fHTML += "</p>\r\n";
    }

    // Used for selection and status view frames alike. MultiSelect changes the first sentence
    // only; the keyboard explanation is the same for both cases.
    void SelectionPage() {
        const bool multi = fDef.MultiSelect();
        if (fDutch)
            fHTML =
                "<h2>Selectie pagina:</h2>\r\n" +
                (multi ? "<p>Op deze pagina wordt u gevraagd om één of meer van de " + fP +
                             " te selecteren.</p>"
                       : "<p>Op deze pagina wordt u gevraagd om één van de " + fP + " te selecteren.</p>") +
                "\r\n<p>U kunt de " + fP +
                " ook met het toetsenbord selecteren: met de pijltjestoetsen loopt u door de lijst, met de "
                "spatiebalk selecteert u een regel of maakt u de selectie ongedaan.</p>\r\n";
        else
            fHTML =
                "<h2>Selection page:</h2>\r\n" +
                (multi ? "<p>On this page you are requested to select one or more of the " + fP + ".</p>"
                       : "<p>On this page you are requested to select one of the " + fP + ".</p>") +
                "\r\n<p>The " + fP +
                " can be selected with the keyboard: the arrow keys walk through the list and the space bar "
                "selects or deselects a row.</p>\r\n";
    }

    void SearchPage() {
        // The row of three buttons is the same in both languages, because GetButton receives a
        // caption key and not a text. It shows what the reader sees when a search finds nothing.
        const std::string buttons = "<p>" + TcHelp::GetButton("SEARCH_CAP_ADVANCEDSEARCH") + "&nbsp;" +
                                    TcHelp::GetButton("SEARCH_CAP_SEARCHAGAIN") + "&nbsp;" +
                                    TcHelp::GetButton("SEARCH_CAP_ADD") + "</p>\r\n";
        // Captures this for Hotkey, which needs the writer's language. The text must already be
        // HTML with its names escaped.
        const auto block = [this](const char* aButton, const std::string& aText, const char* aKey) {
            return "<p>" + TcHelp::GetButton(aButton) + "</p>\r\n" + aText + Hotkey(aKey);
        };
        // The English page does not list the search fields, so it is complete here and returns
        // before they are joined. The Alt letters are written out per language, V, S and A here
        // against U, O and T in Dutch, so a change to a button's shortcut has to be made in both
        // places.
        if (!fDutch) {
            fHTML =
                "<h2>Search page:</h2>\r\n<p><a href=\"?type=searchoperators\">Click here for more "
                "information "
                "about the advanced search options.</a></p>\r\n<p>In this screen you can search " +
                fP + ". Enter the criteria in the fields and press F12. When one " + fN +
                " is found the wizard continues by itself; when several " + fP +
                " are found a screen is shown to pick the right " + fN + ".</p>\r\n" + kSection +
                "<h3>If none of the fields can be entered:</h3>\r\n<p>Use 'Advanced search'.</p>\r\n" +
                kSection + "<h3>If no " + fN +
                " matches the specified criteria:</h3>\r\n<p>A screen with these buttons is "
                "shown:</p>\r\n" +
                buttons + kSection + "<h3>Explanation of the buttons:</h3>\r\n" +
                block("SEARCH_CAP_ADVANCEDSEARCH", "<p>Search with more fields and search options.</p>\r\n",
                      "Alt + V") +
                block("SEARCH_CAP_SEARCHAGAIN", "<p>Search again with other criteria.</p>\r\n", "Alt + S") +
                block("SEARCH_CAP_ADD",
                      "<p>Add a new " + fN + ". Only do this when you are sure the " + fN +
                          " is not present yet.</p>\r\n",
                      "Alt + A");
            return;
        }
        // Joins the names into a Dutch enumeration. With three names a, b and c, the second is
        // preceded by ", " because 2 is not the size, and the third by " en/of " because 3 is,
        // which gives "a, b en/of c". One name stands alone, and no names give an empty string.
        std::string fields;
        const auto& names = fContext.SearchFieldNames;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0) fields += i + 1 == names.size() ? " en/of " : ", ";
            fields += HtmlEscape(names[i]);
        }
        fHTML =
            "<h2>Zoek pagina:</h2>\r\n<p><a href=\"type=searchoperators\">Klik hier voor informatie over "
            "uitgebreide zoekmogelijkheden.</a></p>\r\n<p>In dit scherm kunt u " +
            fP + " zoeken. Vul " + fields + " in en druk op F12. Wordt er één " + fN +
            " gevonden, dan gaat de wizard vanzelf verder; worden er meerdere " + fP +
            " gevonden, dan kiest u de juiste " + fN + " uit een lijst.</p>\r\n" + kSection +
            "<h3>Als u de gevraagde velden niet kunt invullen:</h3>\r\n<p>Kunt u " + fields +
            " niet invullen, gebruik dan 'Uitgebreid zoeken'.</p>\r\n" + kSection + "<h3>Als er geen " + fN +
            " gevonden kan worden:</h3>\r\n<p>Er verschijnt een scherm met deze knoppen:</p>\r\n" + buttons +
            kSection + "<h3>Uitleg knoppen:</h3>\r\n" +
            block("SEARCH_CAP_ADVANCEDSEARCH", "<p>Zoeken met meer velden en zoekmogelijkheden.</p>\r\n",
                  "Alt + U") +
            block("SEARCH_CAP_SEARCHAGAIN", "<p>Opnieuw zoeken met andere voorwaarden.</p>\r\n", "Alt + O") +
            block("SEARCH_CAP_ADD",
                  "<p>Een nieuwe " + fN + " toevoegen. Doe dit alleen als u zeker weet dat de " + fN +
                      " nog niet bestaat.</p>\r\n",
                  "Alt + T");
    }

    // Both are references, so the definition and the context must outlive the writer; PageHelp
    // ensures this by using it within one statement.
    const TcBaseFrameDef& fDef;
    const TcPageHelpContext& fContext;
    const bool fDutch;
    const std::string fN, fP;
    std::string fHTML;
};

} // namespace

// Works by elimination: a block of buttons is switched on first, and each later step can only
// clear flags. A new restriction can therefore be added without undoing an earlier one, as long as
// it stands before the Post and Cancel step at the end.
TcNavigatorButtons NavigatorButtonsOfDefinition(const TcBaseFrameDef& aFrameDef, bool aReadOnly,
                                                bool aHasMaster) {
    TcNavigatorButtons b;
    const TcDatasetDef* dataset = aFrameDef.DatasetDef();
    // A frame without a dataset has nothing that forbids an action, so just the frame's own Show
    // attributes count.
    const auto allowed = [dataset](int aAttribute) {
        return !dataset || dataset->GetYNAttribute(aAttribute);
    };
    b.Grid = b.RecordView = true;
    const bool wizard = IsWizardPage(aFrameDef);
    // A wizard page of a view definition below version 2 gets these buttons only when its dataset
    // has a master. Example: version 1 without a master skips the block, version 1 with a master
    // enters it, and version 2 enters it either way. Form frames do not depend on the version.
    if (aFrameDef.Navigator() && !(wizard && aFrameDef.ViewDef().Version() < 2 && !aHasMaster)) {
        // Wizard pages never get the search button, whatever the attributes say.
        b.Search = !wizard;
        b.Edit = b.Post = b.Cancel = b.Add = b.Delete = b.Prior = b.Next = true;
    }
    if (!aFrameDef.EnableGridLayout()) b.Grid = false;
    if (!aFrameDef.EnableFormLayout()) b.RecordView = false;
    // The records of a detail dataset follow its master, so a frame with a master offers no search
    // of its own.
    if (aHasMaster || !aFrameDef.GetYNAttribute(TcBaseFrameDef::idxShowSearch) ||
        !allowed(TcDatasetDef::idxAllowSearch))
        b.Search = false;
    // Read-only removes what changes data; searching, scrolling and switching the layout remain.
    if (aReadOnly) b.Edit = b.Post = b.Cancel = b.Add = b.Delete = false;
    b.Add = b.Add && allowed(TcDatasetDef::idxAllowInsert) &&
            aFrameDef.GetYNAttribute(TcBaseFrameDef::idxShowInsert);
    b.Edit = b.Edit && allowed(TcDatasetDef::idxAllowEdit) &&
             aFrameDef.GetYNAttribute(TcBaseFrameDef::idxShowEdit);
    b.Delete = b.Delete && allowed(TcDatasetDef::idxAllowDelete) &&
               aFrameDef.GetYNAttribute(TcBaseFrameDef::idxShowDelete);
    // One pair of attributes governs both directions, so Prior and Next appear or disappear
    // together.
    const bool scroll =
        allowed(TcDatasetDef::idxAllowScroll) && aFrameDef.GetYNAttribute(TcBaseFrameDef::idxShowScroll);
    b.Prior = b.Prior && scroll;
    b.Next = b.Next && scroll;
    // Has to follow the insert and edit checks, since it uses their result. Example: a dataset
    // that allows deleting but neither insert nor edit ends with Delete set and Post and Cancel
    // cleared, because there is never a change to save or discard.
    if (!b.Add && !b.Edit) b.Post = b.Cancel = false;
    return b;
}

// The dataset, its metadataset and the main table can each be absent; the table names then keep
// their initial values and the rest is still filled in. The context points at the session's style
// guide, so it must not be used after the session is gone.
TcPageHelpContext PageHelpContextOf(const TcBaseFrameDef& aFrameDef, const TcBaseSession& aSession) {
    TcPageHelpContext context;
    context.Language = aSession.Language();
    context.SG = &aSession.SG();
    const TcDatasetDef* dataset = aFrameDef.DatasetDef();
    const TcMetadataset* mds = dataset ? dataset->Dataset() : nullptr;
    if (mds && mds->MainTable()) {
        context.TableName = mds->MainTable()->Name;
        context.PluralName = mds->MainTable()->PluralName;
    }
    // Without a metadataset both arguments are false: the frame counts as writable and as having
    // no master.
    context.Buttons =
        NavigatorButtonsOfDefinition(aFrameDef, mds && mds->Readonly(), mds && mds->MasterDataset());
    // The frame's fields in the order of its field list.
    std::vector<std::string> names;
    // Prefers the column's display name. A field whose column is unknown or has no name is listed
    // under the name in the field list, so no entry is lost and the order is kept.
    for (const std::string& field : SplitPropertyValues(aFrameDef.FieldList())) {
        const TcColumnInfo* column = mds ? mds->FindColumnByFieldName(field) : nullptr;
        names.push_back(column && !column->Name.empty() ? column->Name : field);
    }
    // An empty field list falls back to the dataset's first column, again by display name and else
    // by field name, so that memo and image pages can still name a field.
    if (names.empty() && mds && !mds->Columns().empty())
        names.push_back(mds->Columns().front()->Name.empty() ? mds->Columns().front()->Fieldname
                                                             : mds->Columns().front()->Name);
    // The first name serves memo and image pages; the whole list serves the Dutch search page.
    if (!names.empty()) context.FirstFieldName = names.front();
    context.SearchFieldNames = names;
    return context;
}

// The caption differs by kind of screen, a wizard page or a form section. As in the writer,
// languages other than lNL get English.
std::string PageHelpCaption(const TcBaseFrameDef& aFrameDef, TLanguage aLanguage) {
    const bool dutch = aLanguage == lNL;
    if (IsWizardPage(aFrameDef))
        return dutch ? "Informatie over de bediening van de wizard pagina"
                     : "Information about the operation of this wizard page";
    return dutch ? "Informatie over de bediening van het schermonderdeel"
                 : "Information about the operation of this section";
}

// Each call makes a new writer, so fHTML starts empty and no text carries over from one page to
// the next.
std::string PageHelp(const TcBaseFrameDef& aFrameDef, const TcPageHelpContext& aContext) {
    return TPageWriter(aFrameDef, aContext).Page();
}

} // namespace vor
