// The help pages of forms and wizards: what the screen is for and how its
// sections, fields and buttons work, from the definitions, with links to the
// page help of each frame (the front end answers "?type=frame&index=N").
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/help/help.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// Builds the help HTML of forms and wizards from the definitions and the open frame handlers. Both
// GetHelpText methods extend the base handler's text with the view's process and workflow links
// and with frame help; a form covers each of its frames, a wizard just its current page. Links to
// a frame's own help carry its position in Frames(), so they depend on the order of that list.
// Wording is Dutch when the session language is lNL and English otherwise.
bool Dutch(const TcBaseSession& aSession) {
    return aSession.Language() == lNL;
}

//! The caption without "&", trimmed, without one final ".".
std::string FrameTitle(const TcBaseFrameDef& aDef) {
    // The trim comes before the test for a final dot, so "&Orders. " becomes "Orders", while
    // "Orders..." keeps two dots. The title is not escaped yet; callers do that when they insert
    // it.
    std::string title = Trim(RemoveAccelerators(aDef.Caption()));
    if (!title.empty() && title.back() == '.') title.pop_back();
    return title;
}

//! A help text of the definition, escaped: it is text, never markup.
std::string HelpTextOf(const TcDef& aDef, int aIndex) {
    // Callers insert the result as it is; escaping it again would show the entities as text.
    return HtmlEscape(aDef.GetStringAttribute(aIndex));
}

//! The text of the frame's dataset: its definition's help text, else its main table's description.
std::string DatasetHelpText(const TcMetadataset& aDataset) {
    if (const TcDatasetDef* def = aDataset.DatasetDef()) {
        const std::string text = HelpTextOf(*def, TcDatasetDef::idxHelpText);
        if (!text.empty()) return text;
    }
    // Reached when there is no definition or its help text is empty. Without a main table the
    // result is empty too, and the form page then leaves out the paragraph.
    return aDataset.MainTable() ? HtmlEscape(aDataset.MainTable()->Description) : std::string();
}

//! The help of the fields the frame's help list names.
std::string FieldsHelp(const TcBaseSession& aSession, const TcBaseFrameHandler& aFrame,
                       const TcMetadataset& aDataset) {
    std::vector<TcColumnInfo*> columns;
    // The frame handler picks the columns. The base version copies its field list, so null
    // separator entries can be among those passed on.
    aFrame.AssignHelpFieldList(columns);
    return ColumnsHelpHTML(aSession, &aDataset, &columns);
}

//! The work instructions and workflow tasks of the view.
std::string ViewLinks(TcBaseHandler& aHandler) {
    // ViewDefinition() is only asked for once the handler confirms it has one; otherwise the links
    // add nothing to the page.
    if (!aHandler.HasViewDefinition()) return {};
    return ProcessHelpHTML(aHandler.CT(), aHandler.ViewDefinition()) +
           WorkflowHelpHTML(aHandler.CT(), aHandler.ViewDefinition());
}

bool HasActions(TcBaseFrameDef& aDef) {
    // Either list is enough. Callers test this first so that no buttons heading appears above an
    // empty section.
    return aDef.ActionDefs().Count() > 0 || aDef.ActionGroupDefs().Count() > 0;
}

} // namespace

std::string TcFormHandler::GetHelpText() {
    std::string html = TcBaseHandler::GetHelpText();
    TcBaseSession& session = Session();
    const bool dutch = Dutch(session);
    if (TcFormDef* def = FormDef()) {
        const std::string text = HelpTextOf(*def, TcFormViewDef::idxHelpText);
        if (!text.empty()) html += text + "<br><br>";
    }
    html += ViewLinks(*this);
    const auto& frames = Frames();
    // A single frame needs no list of contents, as its section follows directly.
    if (frames.size() > 1) {
        html += std::string("<p class=\"highlight\">") +
                (dutch ? "Klik hier voor meer informatie over een bepaald schermonderdeel"
                       : "Click here for more information about sections of the screen") +
                ":<br>";
        // The number must match the anchor written by the section loop below: "#LINK0" jumps to
        // the heading named "LINK0". Both loops count through the same list, so keep their order
        // equal.
        for (size_t i = 0; i < frames.size(); ++i)
            html += "<a href=\"#LINK" + std::to_string(i) + "\">" +
                    HtmlEscape(FrameTitle(frames[i]->BaseFrameDef())) + "</a><br>";
        html += "</p>";
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        TcBaseFrameHandler& frame = *frames[i];
        TcBaseFrameDef& def = frame.BaseFrameDef();
        const std::string index = std::to_string(i);
        html += "<h2><a name=\"LINK" + index + "\">" + HtmlEscape(FrameTitle(def)) + "</a></h2>\r\n";
        html += "<p><a href=\"?type=frame&index=" + index + "\">" +
                (dutch ? "Klik hier voor informatie over de bediening van dit schermonderdeel."
                       : "Click here for more information about the operation of this screen section") +
                "</a></p>\r\n";
        // Null for a frame without a dataset, which then gets neither the dataset text nor field
        // help.
        const TcMetadataset* dataset = frame.GetHelpDataset();
        const std::string frameText = HelpTextOf(def, TcBaseFrameDef::idxHelpText);
        std::string body;
        // The frame's own text wins; the dataset's text is only a fallback, so the two are never
        // shown together.
        const std::string text = !frameText.empty() ? frameText : dataset ? DatasetHelpText(*dataset) : "";
        if (!text.empty()) body = "<p class=\"highlight\">" + text + "</p>";
        if (dataset) body += FieldsHelp(session, frame, *dataset);
        // The body is collected first so that the heading is written only when there is something
        // below it.
        if (!body.empty())
            html += std::string("<h2>") +
                    (dutch ? "Uitleg over het schermonderdeel" : "Explanation about the screen section") +
                    ":</h2>" + body;
        if (HasActions(def))
            html += std::string("<h3>") +
                    (dutch ? "Uitleg over de knoppen in dit schermonderdeel"
                           : "Explanation about the buttons in this section") +
                    ":</h3>" + FrameActionsHelpHTML(session, def);
    }
    return html;
}

std::string TcWizardHandler::GetHelpText() {
    std::string html = TcBaseHandler::GetHelpText();
    TcBaseFrameHandler* current = CurrentFrameHandler();
    // With no current page the help is the base text alone, without the wizard links or the view's
    // links.
    if (!current) return html;
    TcBaseSession& session = Session();
    const bool dutch = Dutch(session);
    size_t index = 0;
    // Finds the page's position by comparing addresses, because the help link needs a number. If
    // the third entry is current, the loop stops at index 2; if none matches, it stops at the
    // list's size.
    while (index < Frames().size() && Frames()[index].get() != current)
        ++index;
    html += std::string("<h2>") + (dutch ? "Algemene uitleg" : "Common instructions") + ":</h2>";
    html += std::string("<p><a href=\"?type=wizard\">") +
            (dutch ? "Klik hier voor algemene informatie over de bediening van wizards."
                   : "Click here for more information about the operation of wizards.") +
            "</a></p>";
    html += "<p><a href=\"?type=frame&index=" + std::to_string(index) + "\">" +
            (dutch ? "Klik hier voor informatie over de bediening van de huidige pagina."
                   : "Click here for more information about the operation of the current wizard page.") +
            "</a></p>";
    html += ViewLinks(*this);
    TcBaseFrameDef& def = current->BaseFrameDef();
    const TcMetadataset* dataset = current->GetHelpDataset();
    const std::string pageText = HelpTextOf(def, TcBaseFrameDef::idxHelpText);
    // A dataset alone is enough for the heading, even when the page has no text. Unlike on a form,
    // the dataset's own help text is not used as a substitute here; the dataset only supplies the
    // field help.
    if (dataset || !pageText.empty()) {
        html += std::string("<h2>") +
                (dutch ? "Uitleg over de huidige pagina" : "Information about the current page") + ":</h2>";
        if (!pageText.empty()) html += pageText + "<br><br>";
        if (dataset) html += FieldsHelp(session, *current, *dataset);
    }
    // Stands outside the block above, so a page with buttons but no text or dataset still gets its
    // buttons explained.
    if (HasActions(def))
        html += std::string("<h2>") +
                (dutch ? "Uitleg over de knoppen op de huidige pagina"
                       : "Information about the buttons on the current page") +
                ":</h2>" + FrameActionsHelpHTML(session, def);
    return html;
}

} // namespace vor
