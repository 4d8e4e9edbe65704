// Where a window stood and how large it was, kept per user: a window with a
// placement key stores its normal geometry (and whether it was maximised) in
// the user setting "Placement." + key when it closes, and takes it back the
// next time it is shown. A stored place that no screen shows any more is
// ignored, so a window never comes back where the user cannot reach it.
#pragma once

#include <QRect>
#include <optional>
#include <string>

class QWidget;

namespace vor {

class TcBaseSession;

struct TWindowPlacement {
    QRect fGeometry;
    bool fMaximized = false;

    //! "left,top,width,height" with ",M" when maximised.
    std::string ToText() const;
    //! Nothing for a text that is not four whole numbers (and the optional
    //! mark) or whose size is not positive.
    static std::optional<TWindowPlacement> FromText(const std::string& aText);
};

class TcWindowPlacementKeeper {
public:
    //! The user setting of a key.
    static std::string SettingName(const std::string& aKey) { return "Placement." + aKey; }

    //! Without a logged-in session or a key nothing is kept.
    TcWindowPlacementKeeper(TcBaseSession* aSession, std::string aKey);

    //! Gives the window its stored place; false when there was none it could take.
    bool Restore(QWidget& aWindow) const;
    //! Stores the window's normal geometry and maximised state, committed in
    //! a transaction of its own.
    void Store(const QWidget& aWindow) const;
    bool Active() const;

private:
    TcBaseSession* fSession;
    std::string fKey;
};

} // namespace vor
