/*
 * Looks up a fixed caption by identifier in a table with a Dutch and an English text per row. The
 * session overload only supplies the language.
 */
#include "platform/session/lan_str.hpp"

#include <array>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

struct TLanEntry {
    const char* Identifier;
    const char* Dutch;
    const char* English;
};

// The count must equal the number of rows: too small does not compile, too large leaves null
// identifiers that the lookup would compare against. Identifiers must be in upper case, because
// only the requested one is converted. "&" marks the access key of a caption.
constexpr std::array<TLanEntry, 17> kCaptions = {{
    {"WIZARD_CAP_BACK", "V&orige", "&Back"},
    {"WIZARD_CAP_NEXT", "&Volgende", "&Next"},
    {"WIZARD_CAP_CLOSE", "&Sluiten", "&Close"},
    {"WIZARD_CAP_CANCEL", "&Annuleren", "&Cancel"},
    {"SEARCH_CAP_ADVANCEDSEARCH", "&Uitgebreid zoeken", "Ad&vanced search"},
    {"SEARCH_CAP_SEARCHAGAIN", "&Opnieuw zoeken", "&Search again"},
    {"SEARCH_CAP_ADD", "&Toevoegen", "&Add"},
    {"SEARCH_CAP_APPEND", "&Bijvoegen", "A&ppend"},
    {"SEARCH_CAP_LOCATE", "&Opzoeken", "&Locate"},
    {"SEARCH_CAP_RESET", "&Reset", "&Reset"},
    {"SEARCHRESULT_CAP", "Zoek resultaat", "Search result"},
    {"SEARCHRESULT_CAP_AGAIN", "<< &Opnieuw", "<< &Again"},
    {"SEARCHRESULT_CAP_SELECT", "&Selecteer", "&Select"},
    {"SEARCHRESULT_CAP_CANCEL", "&Annuleren", "&Cancel"},
    {"SEARCHRESULT_CAP_SELECTALL", "Se&lecteer alles", "Se&lect all"},
    {"BLOBLOADSAVEDIALOG_SUBMIT", "Opslaan", "Submit"},
    {"BLOBLOADSAVEDIALOG_CANCEL", "Annuleren", "Cancel"},
}};

} // namespace

std::string LanStr(TLanguage aLanguage, const std::string& aIdentifier) {
    const std::string identifier = UpperCase(aIdentifier);
    // Any language other than lNL gets the English text.
    for (const TLanEntry& entry : kCaptions)
        if (identifier == entry.Identifier) return aLanguage == lNL ? entry.Dutch : entry.English;
    // Has to throw, as no value is returned after it; the message shows the upper-cased
    // identifier.
    RaiseUserErrorFmt("Unknown Language identifier %s.", {identifier});
}

std::string LanStr(const TcBaseSession& aSession, const std::string& aIdentifier) {
    return LanStr(aSession.Language(), aIdentifier);
}

} // namespace vor
