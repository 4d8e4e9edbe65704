// The help page of a frame or wizard page: its caption and HTML by the frame
// kind, the navigator buttons the frame offers, the main table's names and
// the style guide's field colours, in the session's language. A frame
// handler answers its page help with these routines; `PageHelpContextOf`
// gathers what they need from the definition tree alone.
#pragma once

#include <string>
#include <vector>

#include "firebird/services/database_vor.hpp"

namespace vor {

class TcBaseFrameDef;
class TcBaseSession;
class TcStyleGuide;

//! The navigator buttons a default frame offers.
struct TcNavigatorButtons {
    bool Search = false, Grid = false, RecordView = false, Edit = false, Post = false, Cancel = false,
         Add = false, Delete = false, Prior = false, Next = false;
};

//! The buttons a default frame offers by its definition: "Navigator" N
//! leaves the two views; a wizard page offers no search (and only the views
//! before script version 2 without master); disabled layouts drop their
//! view; search needs ShowSearch and AllowSearch and no master; a read-only
//! dataset offers no editing; each editing button needs its Allow and Show
//! attributes; without add and edit there is no post or cancel.
TcNavigatorButtons NavigatorButtonsOfDefinition(const TcBaseFrameDef& aFrameDef, bool aReadOnly,
                                                bool aHasMaster);

struct TcPageHelpContext {
    TLanguage Language = lEN;
    const TcStyleGuide* SG = nullptr;
    //! The main table's name (N) and plural name (P).
    std::string TableName;
    std::string PluralName;
    TcNavigatorButtons Buttons;
    //! The name of the frame's first column (memo and image pages).
    std::string FirstFieldName;
    //! The names of the search page's fields.
    std::vector<std::string> SearchFieldNames;
};

//! The context from the definition, the session and the metadataset the
//! frame's dataset definition made (when it made one).
TcPageHelpContext PageHelpContextOf(const TcBaseFrameDef& aFrameDef, const TcBaseSession& aSession);

std::string PageHelpCaption(const TcBaseFrameDef& aFrameDef, TLanguage aLanguage);
std::string PageHelp(const TcBaseFrameDef& aFrameDef, const TcPageHelpContext& aContext);

} // namespace vor
