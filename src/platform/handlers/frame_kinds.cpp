// The handler class of each frame type, and the class scripts see it as.
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/handlers/default_frame_handlers.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/handlers/selection_frame_handlers.hpp"
#include "platform/handlers/status_view_frame_handler.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

// Decides from a frame definition's type which handler object is created and, separately, which
// class name scripts see. MakeFrameHandler builds the handler and passes its ownership to the
// caller; FrameHandlerScriptClass only puts a name together and creates nothing. Both switch on
// Type_(), but neither consults the other, so a new frame type with its own script class needs a
// case in each.
std::unique_ptr<TcBaseFrameHandler> MakeFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef) {
    using T = TFrameType;
    switch (aBaseFrameDef.Type_()) {
    case T::ftDefault:
        return std::make_unique<TcDefaultFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftMemo:
        return std::make_unique<TcMemoFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftUpDown:
        return std::make_unique<TcUpDownFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftText:
        return std::make_unique<TcTextFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftSearch:
        return std::make_unique<TcSearchFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftChoice:
        return std::make_unique<TcChoiceFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftSelection:
        return std::make_unique<TcSelectionFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftLog:
        return std::make_unique<TcLogFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftImage:
        return std::make_unique<TcImageFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftStatusView:
        return std::make_unique<TcStatusViewFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftDocument:
        return std::make_unique<TcDocumentFrameHandler>(aOwner, aBaseFrameDef);
    case T::ftHTMLEdit:
        return std::make_unique<TcHTMLEditFrameHandler>(aOwner, aBaseFrameDef);
    default:
        // A type without a case still gets a working base handler, so the result is never null.
        return std::make_unique<TcBaseFrameHandler>(aOwner, aBaseFrameDef);
    }
}

std::string FrameHandlerScriptClass(const TcBaseFrameDef& aBaseFrameDef, bool aPage) {
    const char* kind = nullptr;
    switch (aBaseFrameDef.Type_()) {
    case TFrameType::ftSelection:
        kind = "Selection";
        break;
    case TFrameType::ftStatusView:
        kind = "StatusView";
        break;
    case TFrameType::ftUpDown:
        kind = "UpDown";
        break;
    case TFrameType::ftChoice:
        kind = "Choice";
        break;
    default:
        // Leaves before a suffix is added, so these frames have one script class on forms and
        // wizard pages alike. An ftMemo frame, for example, has its own handler class but is plain
        // TcFrameHandler to scripts.
        return "TcFrameHandler";
    }
    // ftUpDown gives "TcUpDownPage" with aPage and "TcUpDownFrameHandler" without it.
    return std::string("Tc") + kind + (aPage ? "Page" : "FrameHandler");
}

} // namespace vor
