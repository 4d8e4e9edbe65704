/*
 * Holds the state that a running view shares with its frames, rules and scripts: the frame
 * handlers made from its definition, the rules container and the closing flags.
 * CreateFrameHandlers has to run before a frame can be found, and SetRules before Rules is called.
 * CloseForm and ForceSilentCancel both end in Close, which marks the view closed and then raises
 * the close event; both test the closed flag before that, so the event is not raised twice.
 */
#include "platform/rules/base_handler.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/rules/frame_handlers.hpp"
#include "platform/rules/rules.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

std::string TcFrameHandler::Identifier() const {
    return fBaseFrameDef->Identifier();
}

void TcFrameHandler::SetDescription(const std::string& aText) {
    fDescription = aText;
    fDescriptionChanged = true;
}

bool TcFrameHandler::IsVisible() const {
    return fOwner->FrameIsVisible(*this);
}

TcBaseHandler::TcBaseHandler(TcBaseSession& aSession, const TcVariables* aVariables)
    : TcViewHandler(aSession) {
    if (aVariables) fVariables.AddVariables(*aVariables);
}

TcFormViewRules& TcBaseHandler::Rules() const {
    if (!fRules) RaiseInternalError("TcBaseHandler.Rules", "The handler has no rules yet.");
    return *fRules;
}

void TcBaseHandler::SetRules(std::unique_ptr<TcFormViewRules> aRules) {
    fRules = std::move(aRules);
}

void TcBaseHandler::ReleaseRules() noexcept {
    fRules.reset();
}

TcFrameHandler* TcBaseHandler::FindFrame(std::string_view aIdentifier) const {
    for (const auto& frame : fFrames)
        if (SameText(frame->Identifier(), aIdentifier)) return frame.get();
    return nullptr;
}

TcFrameHandler& TcBaseHandler::FrameByIdentifier(std::string_view aIdentifier) const {
    TcFrameHandler* frame = FindFrame(aIdentifier);
    if (!frame) RaiseDeveloperErrorFmt("Could not find frame %s", {std::string(aIdentifier)});
    return *frame;
}

bool TcBaseHandler::FrameIsVisible(const TcFrameHandler& aFrame) const {
    (void)aFrame;
    return !fClosed;
}

void TcBaseHandler::ActivateFrame(TcFrameHandler& aFrame) {
    fActiveFrame = &aFrame;
}

void TcBaseHandler::CreateFrameHandlers() {
    fFrames.clear();
    // Points into fFrames, so it may not outlive the handlers just freed.
    fActiveFrame = nullptr;
    TcDBFormViewDef* view = DBFormViewDef();
    if (auto* form = dynamic_cast<TcFormDef*>(view))
        for (const auto& frame : form->FrameDefs())
            fFrames.push_back(MakeFrameHandler(*this, *frame));
    else if (auto* wizard = dynamic_cast<TcWizardDef*>(view))
        for (const auto& page : wizard->PageDefs())
            fFrames.push_back(MakeFrameHandler(*this, *page));
    // search definitions live in the cache database: a session running
    // without one (a developer's tool on the bare database) searches nothing
    if (!Session().CacheDB()) return;
    // Needs the frame handlers made above: InitFilter receives this handler as its source of
    // search fields, and FrameColumns walks fFrames.
    for (TcMetadataset* mds : Metadatasets())
        if (mds && !mds->MasterDataset()) mds->InitFilter(this);
}

std::vector<std::vector<TcColumnInfo*>> TcBaseHandler::FrameColumns(const TcMetadataset& aDataset) const {
    std::vector<std::vector<TcColumnInfo*>> frames;
    for (const auto& frame : fFrames) {
        const TcBaseFrameDef& def = frame->BaseFrameDef();
        if (!def.DatasetDef() || def.DatasetDef()->Dataset() != &aDataset) continue;
        // Added before the fields are resolved, so a frame with no known field still contributes
        // an empty list.
        std::vector<TcColumnInfo*>& columns = frames.emplace_back();
        // the field list is comma-separated, possibly over several lines
        const std::string list = def.FieldList();
        size_t start = 0;
        // For "Name, City," the pieces are "Name", "City" and, with start equal to the size 11, an
        // empty one that is skipped; start then becomes 12 and the loop ends.
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            const std::string field = Trim(list.substr(start, end - start));
            if (!field.empty())
                if (TcColumnInfo* column = aDataset.FindColumnByFieldName(field)) columns.push_back(column);
            start = end + 1;
        }
    }
    return frames;
}

void TcBaseHandler::InitFrameHandlers() {
    for (const auto& frame : fFrames)
        frame->Init();
}

bool TcBaseHandler::CloseQuery(bool aFormCancelled) {
    // Only form rules have a close query; other rules, or none at all, let the closing go on.
    auto* formRules = dynamic_cast<TcFormRules*>(fRules.get());
    return !formRules || formRules->CloseQuery(aFormCancelled);
}

void TcBaseHandler::CloseForm(bool aFormCancelled, bool aCanAbort) {
    if (fClosed) return;
    // Set before the close query, so that rules asking FormCancelled during it see the new value;
    // a refusal resets it and the view stays open.
    fFormCancelled = aFormCancelled;
    if (aCanAbort && !CloseQuery(aFormCancelled)) {
        fFormCancelled = false;
        throw EAbort();
    }
    Close();
}

void TcBaseHandler::ForceSilentCancel() {
    if (fSilentCancelForced) return;
    fSilentCancelForced = true;
    // Set ahead of the fClosed test: a view already closed still becomes silent, but keeps the
    // cancelled flag it was closed with.
    fSilentCancel = true;
    if (fClosed) return;
    fFormCancelled = true;
    Close();
}

void TcBaseHandler::Close() {
    // Set before the event, so that a close handler calling CloseForm returns at once instead of
    // raising the event again.
    fClosed = true;
    if (fRules) fRules->CallEventHandler(frOnClose);
}

} // namespace vor
