/*
 * Turns a window's rectangle and maximised flag into a short text and back, and keeps that text as
 * a user setting. Store writes through ToText; Restore reads through FromText and then asks
 * Reachable before it touches the window, so a refused setting leaves the window as it was. Both
 * return at once unless Active holds.
 */
#include "desktop/window_placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <charconv>

#include "core/strings.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

// The whole text must be one int: "-8" passes, while "12px", "+5", an empty part or an overflowing
// number fails.
bool ParseInt(std::string_view aText, int& aValue) {
    const char* lEnd = aText.data() + aText.size();
    auto [lPtr, lError] = std::from_chars(aText.data(), lEnd, aValue);
    return lError == std::errc() && lPtr == lEnd;
}

// True when some screen shows a good part of the rectangle's title area, so
// that the user can take hold of the window.
bool Reachable(const QRect& aRect) {
    // Only the top 30 pixels count, and 50 of their width must show, or the full width of a
    // narrower window. On a single screen 1920 wide, a window 800 wide at x 1900 shows 20 and is
    // refused.
    const QRect lTitle(aRect.left(), aRect.top(), aRect.width(), std::min(aRect.height(), 30));
    for (const QScreen* lScreen : QGuiApplication::screens()) {
        const QRect lShown = lScreen->availableGeometry().intersected(lTitle);
        if (lShown.width() >= std::min(lTitle.width(), 50) && lShown.height() > 0) return true;
    }
    return false;
}

} // namespace

std::string TWindowPlacement::ToText() const {
    std::string lText = std::to_string(fGeometry.x()) + "," + std::to_string(fGeometry.y()) + "," +
                        std::to_string(fGeometry.width()) + "," + std::to_string(fGeometry.height());
    if (fMaximized) lText += ",M";
    return lText;
}

std::optional<TWindowPlacement> TWindowPlacement::FromText(const std::string& aText) {
    std::vector<std::string_view> lParts;
    std::string_view lRest(aText);
    for (;;) {
        const size_t lComma = lRest.find(',');
        lParts.push_back(lRest.substr(0, lComma));
        if (lComma == std::string_view::npos) break;
        lRest.remove_prefix(lComma + 1);
    }
    // A trailing comma yields an empty fifth part, which is not "M", so such a text is refused.
    if (lParts.size() != 4 && !(lParts.size() == 5 && lParts[4] == "M")) return std::nullopt;
    int lValues[4];
    for (size_t i = 0; i < 4; ++i)
        if (!ParseInt(lParts[i], lValues[i])) return std::nullopt;
    if (lValues[2] <= 0 || lValues[3] <= 0) return std::nullopt;
    return TWindowPlacement{QRect(lValues[0], lValues[1], lValues[2], lValues[3]), lParts.size() == 5};
}

TcWindowPlacementKeeper::TcWindowPlacementKeeper(TcBaseSession* aSession, std::string aKey)
    : fSession(aSession), fKey(std::move(aKey)) {}

bool TcWindowPlacementKeeper::Active() const {
    return fSession && fSession->Initialized() && !fKey.empty();
}

bool TcWindowPlacementKeeper::Restore(QWidget& aWindow) const {
    if (!Active()) return false;
    const std::optional<TWindowPlacement> lPlacement =
        TWindowPlacement::FromText(fSession->GetUserSetting(SettingName(fKey), ""));
    if (!lPlacement || !Reachable(lPlacement->fGeometry)) return false;
    // The normal geometry goes in first, so that a maximised window has it to return to.
    aWindow.setGeometry(lPlacement->fGeometry);
    if (lPlacement->fMaximized) aWindow.setWindowState(aWindow.windowState() | Qt::WindowMaximized);
    return true;
}

void TcWindowPlacementKeeper::Store(const QWidget& aWindow) const {
    if (!Active()) return;
    const bool lMaximized = aWindow.isMaximized();
    // A maximised window's current geometry is the enlarged one, so the normal one is stored when
    // Qt has it.
    const QRect lGeometry =
        lMaximized && aWindow.normalGeometry().isValid() ? aWindow.normalGeometry() : aWindow.geometry();
    // In a transaction of its own: a window that shares the session's
    // transaction may be about to roll its work back.
    std::unique_ptr<TcVorTransaction> lCT = fSession->CT().Clone(true);
    if (!lCT->TA().InTransaction()) lCT->TA().StartTransaction();
    fSession->SetUserSetting(SettingName(fKey), TWindowPlacement{lGeometry, lMaximized}.ToText(), *lCT);
}

} // namespace vor
