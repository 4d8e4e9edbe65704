/*
 * Maps type words to functions that make frames, and fills that map with the desktop's own frame
 * kinds. Words are upper-cased both when stored and when looked up, so "Graph" in a definition
 * finds "GRAPH". One map serves the whole process, so registration has to run before the first
 * lookup that relies on it. Each maker returns a bare pointer to a new frame built from the
 * arguments it is handed; the graph frame also gets a second initialisation step before it is
 * returned.
 */
#include "desktop/frames/frame_registry.hpp"

#include "core/strings.hpp"
#include "desktop/frames/default_frame.hpp"
#include "desktop/frames/document_frame.hpp"
#include "desktop/frames/graph_frame.hpp"
#include "desktop/frames/html_edit_frame.hpp"
#include "desktop/frames/image_frame.hpp"
#include "desktop/frames/log_bar_frame.hpp"
#include "desktop/frames/log_frame.hpp"
#include "desktop/frames/memo_frame.hpp"
#include "desktop/frames/search_frames.hpp"
#include "desktop/frames/status_view_frame.hpp"
#include "desktop/frames/text_frame.hpp"
#include "desktop/frames/updown_frame.hpp"

namespace vor {

void TcFrameManager::Add(const std::string& aIdentifier, TcFrameClass aFrameClass) {
    // `emplace` leaves an existing entry alone, so a second registration of "MEMO" is dropped
    // without an error. To replace a built-in kind, a program has to register its own before
    // `RegisterDesktopFrames` runs.
    fClasses.emplace(UpperCase(aIdentifier), std::move(aFrameClass));
}

const TcFrameClass* TcFrameManager::Find(const std::string& aIdentifier) const {
    // The pointer leads into the map's own node, and `std::map` does not move nodes on insertion,
    // so it stays valid while further classes are added.
    const auto lIt = fClasses.find(UpperCase(aIdentifier));
    return lIt == fClasses.end() ? nullptr : &lIt->second;
}

TcFrameManager& FrameManager() {
    static TcFrameManager sManager;
    return sManager;
}

void RegisterFrameClass(const std::string& aIdentifier, TcFrameClass aFrameClass) {
    FrameManager().Add(aIdentifier, std::move(aFrameClass));
}

void RegisterDesktopFrames() {
    RegisterFrameClass("DEFAULT",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefault(aArgs); });
    RegisterFrameClass("MEMO",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultMemo(aArgs); });
    RegisterFrameClass("TEXT",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultText(aArgs); });
    RegisterFrameClass("IMAGE",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultImage(aArgs); });
    RegisterFrameClass("DOCUMENT",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDocument(aArgs); });
    RegisterFrameClass("LOG",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultLog(aArgs); });
    RegisterFrameClass(
        "LOGBAR", [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultLogBar(aArgs); });
    RegisterFrameClass("HTMLEDIT",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrHTMLEdit(aArgs); });
    // custom frames by their type identifier; the hook runs once they are made
    RegisterFrameClass("GRAPH", [](const TcFrameCreateArgs& aArgs) -> TfrBase* {
        auto* lFrame = new TfrGraph(aArgs);
        // Called here and not from a base constructor, because a virtual call made there would
        // reach the empty `TfrDefaultCustom::CustomInit` and the chart would stay blank.
        lFrame->CustomInit();
        return lFrame;
    });
    RegisterFrameClass(
        "UP/DOWN", [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultUpDown(aArgs); });
    RegisterFrameClass(
        "SEARCH", [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultSearch(aArgs); });
    RegisterFrameClass(
        "CHOICE", [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrDefaultChoice(aArgs); });
    RegisterFrameClass("SELECTION", [](const TcFrameCreateArgs& aArgs) -> TfrBase* {
        return new TfrDefaultSelection(aArgs);
    });
    RegisterFrameClass("STATUSVIEW",
                       [](const TcFrameCreateArgs& aArgs) -> TfrBase* { return new TfrStatusView(aArgs); });
}

} // namespace vor
