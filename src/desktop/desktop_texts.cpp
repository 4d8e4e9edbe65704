#include "desktop/desktop_texts.hpp"

#include <array>

#include "platform/session/base_session.hpp"

namespace vor {

namespace {

struct TTextPair {
    const char* fEN;
    const char* fNL;
};

// In the order of TDeskText.
constexpr std::array<TTextPair, 16> cTexts{{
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
}};

} // namespace

QString DeskText(TDeskText aText, TLanguage aLanguage) {
    const TTextPair& lPair = cTexts.at(static_cast<size_t>(aText));
    return QString::fromUtf8(aLanguage == lNL ? lPair.fNL : lPair.fEN);
}

TLanguage SessionLanguage(const TcBaseSession* aSession) {
    return aSession ? aSession->Language() : lEN;
}

} // namespace vor
