/*
 * Looks up the desktop's fixed texts by using the TDeskText value as an index into a table of
 * English and Dutch pairs. The enum and the table are tied together by position alone, so a text
 * is added, moved or removed at the same place in both. The lookup with an argument builds on the
 * plain one and then fills in the placeholder.
 */
#include "desktop/desktop_texts.hpp"

#include <array>

#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// Both pointers refer to string literals, which live as long as the program, so nothing has to be
// freed.
struct TTextPair {
    const char* fEN;
    const char* fNL;
};

// In the order of TDeskText.
constexpr std::array<TTextPair, 48> cTexts{{
    {"&Yes", "&Ja"},
    {"&No", "&Nee"},
    {"&OK", "&OK"},
    {"&Cancel", "&Annuleren"},
    {"&Abort", "A&fbreken"},
    {"&Retry", "&Opnieuw"},
    {"&Ignore", "&Negeren"},
    {"&All", "&Alle"},
    {"NoToAll", "Nee voor alle"},
    {"YesToAll", "Ja voor alle"},
    {"Help", "&Help"},
    {"Close", "&Sluiten"},
    {"&Select", "&Selecteren"},
    {"&Cancel", "&Annuleren"},
    {"Selected", "Geselecteerd"},
    {"Available", "Beschikbaar"},
    {"The data must be saved or cancelled before this screen can be closed.",
     "Voordat dit scherm gesloten kan worden moeten de gegevens opgeslagen of geannuleerd worden."},
    {"Information about \"%s\"", "Informatie over \"%s\""},
    {"<p class=\"highlight\">There is no extra information available for the \"%s\" screen.</p>",
     "<p class=\"highlight\">Er is over het \"%s\" scherm geen extra informatie aanwezig.</p>"},
    {"Warning", "Waarschuwing ivm annuleren"},
    {"The information below will be lost when this screen is cancelled.",
     "De onderstaande informatie zal bij het annuleren verloren gaan."},
    {"This form has been started by another form.\r\nCancelling this form will cancel both forms.\r\nThe "
     "changes below will be lost when cancelling this form:",
     "Dit scherm is gestart als onderdeel van een ander scherm.\r\nWanneer u dit scherm annuleert, annuleert "
     "u "
     "ook automatisch het hoofdscherm.\r\nDe onderstaande informatie zal bij het annuleren verloren gaan."},
    {"Are you sure you want to cancel?", "Doorgaan met annuleren?"},
    {"Unknown internal changes", "Onbekende interne wijzigingen."},
    {"Active users", "Actieve gebruikers"},
    {"Users", "Gebruikers"},
    {"Select", "Selecteren"},
    {"Cancel", "Annuleren"},
    {"Special characters", "Speciale tekens"},
    {"Character", "Teken"},
    {"Keep the Alt key pressed and enter the number from the first column,",
     "Houd de Alt toets ingedrukt en type het getal uit de eerste kolom in,"},
    {"the character from the second column will appear.", "het teken in de tweede kolom zal verschijnen."},
    {"Open windows", "Geopende vensters"},
    {"History", "Historie"},
    {"User maintenance", "Gebruikersbeheer"},
    {"Create/update user", "Gebruiker aanmaken/wijzigen"},
    {"Deactivate user", "Gebruiker deactiveren"},
    {"Create/Update", "Toevoegen/Wijzigen"},
    {"Deactivate", "Deactivate"},
    {"Remake all users", "Maak alle gebruikers"},
    {"&Close", "&Sluiten"},
    {"Deactivate user %s?", "Gebruiker %s deactiveren?"},
    {"Updating", "Bijwerken"},
    {"Phone", "Tel."},
    {"Address", "Adres"},
    {"Development tools", "Ontwikeltools"},
    {"Components and libraries", "Componenten en bibliotheken"},
    {"This client does not have the window \"%s\" yet.", "Deze client heeft het venster \"%s\" nog niet."},
}};

// Counts on dtMissingWindow staying the last enumerator: its value 47 plus 1 gives the 48 pairs.
// Only the number is checked; two pairs in the wrong order still compile and show the wrong
// captions.
static_assert(cTexts.size() == static_cast<size_t>(TDeskText::dtMissingWindow) + 1,
              "one pair of texts per TDeskText");

} // namespace

QString DeskText(TDeskText aText, TLanguage aLanguage) {
    // at() throws std::out_of_range for a number cast to TDeskText that lies outside the table.
    const TTextPair& lPair = cTexts.at(static_cast<size_t>(aText));
    // Every language other than lNL gets the English text.
    return QString::fromUtf8(aLanguage == lNL ? lPair.fNL : lPair.fEN);
}

QString DeskText(TDeskText aText, TLanguage aLanguage, const QString& aArgument) {
    QString lText = DeskText(aText, aLanguage);
    // Only the first placeholder is filled, and the argument is not searched again, so a "%s"
    // inside it stays as it is. "Deactivate user %s?" has it at index 16 and becomes "Deactivate
    // user Jan?" for Jan. A text without a placeholder comes back unchanged.
    const qsizetype lAt = lText.indexOf(QStringLiteral("%s"));
    if (lAt >= 0) lText.replace(lAt, 2, aArgument);
    return lText;
}

TLanguage SessionLanguage(const TcBaseSession* aSession) {
    return aSession ? aSession->Language() : lEN;
}

} // namespace vor
