// The frame registry: which visual frame a frame or wizard page becomes,
// looked up by its type word (the frame definition's `TypeIdentifier`,
// compared upper-case). The first registration of a word wins. Programs fill
// it at start-up (`RegisterDesktopFrames`), before any window exists.
#pragma once

#include <functional>
#include <map>
#include <string>

class QWidget;

namespace vor {

class TcBaseFrameHandler;
class TcBaseSession;
class TcVorTransaction;
class TfBaseDefault;
class TfrBase;

//! What a frame is made with: the window, the widget it sits in, the
//! session, the window's transaction, its handler, the margins and whether
//! it carries the window's close button.
struct TcFrameCreateArgs {
    TfBaseDefault* Form = nullptr;
    QWidget* Parent = nullptr;
    TcBaseSession* Session = nullptr;
    TcVorTransaction* CT = nullptr;
    TcBaseFrameHandler* Handler = nullptr;
    int LeftMargin = 0;
    int TopMargin = 0;
    bool CloseButtonRequired = false;
};

//! Makes a frame; its owner (the parent widget) frees it.
using TcFrameClass = std::function<TfrBase*(const TcFrameCreateArgs& aArgs)>;

class TcFrameManager {
public:
    //! Stores the class under the upper-cased word, unless the word has one.
    void Add(const std::string& aIdentifier, TcFrameClass aFrameClass);
    //! The class of the word (any case), or null.
    const TcFrameClass* Find(const std::string& aIdentifier) const;

private:
    std::map<std::string, TcFrameClass> fClasses;
};

//! The process's registry, made on first use.
TcFrameManager& FrameManager();
void RegisterFrameClass(const std::string& aIdentifier, TcFrameClass aFrameClass);
//! The desktop's frame kinds: "DEFAULT", "UP/DOWN", "SEARCH", "CHOICE",
//! "SELECTION" and "STATUSVIEW".
void RegisterDesktopFrames();

} // namespace vor
