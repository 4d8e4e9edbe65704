// The frame kinds whose run-time behaviour does not need a window: the
// selection of records of a SELECTION (and STATUSVIEW) frame, the options
// of a CHOICE frame and the renumbering of an ordered (UP/DOWN) frame. Every other frame kind gets the
// base frame handler. `MakeFrameHandler` makes the one of a frame's type;
// `FrameHandlerScriptClass` names the class scripts see it as.
#pragma once

#include <memory>
#include <string>

#include "core/lists.hpp"
#include "platform/rules/base_handler.hpp"

namespace vor {

class TField;
class TcMetadataset;

//! A frame over its dataset's metadataset.
class TcDatasetFrameHandler : public TcFrameHandler {
public:
    using TcFrameHandler::TcFrameHandler;
    //! The metadataset of the frame's dataset; developer error "Frame %s has no dataset." without one.
    TcMetadataset& Metadataset() const;
    //! The text of the field of that name when the dataset is open and has
    //! one, else of the owner's variable ("Variable %s not found." without).
    std::string GetFieldOrVariableValue(const std::string& aIdentifier) const;
    //! Writes the field (only while the dataset is open, editing it first)
    //! or, without such a field, the owner's variable.
    void SetFieldOrVariableValue(const std::string& aIdentifier, const std::string& aValue);

private:
    TField* Field(const std::string& aIdentifier) const;
};

class TcOptionDef;

//! One identifier among the options: radio buttons; several: check boxes.
class TcChoiceFrameHandler : public TcDatasetFrameHandler {
public:
    TcChoiceFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    //! The first option of that identifier (any case) and, when given, that
    //! checked value; developer error "Option %s not found.".
    TcOptionDef& GetOption(const std::string& aIdentifier, const std::string& aCheckedValue) const;
    //! The option's field or variable holds its checked value.
    bool OptionSelected(TcOptionDef& aOption) const;
    //! Writes the checked (aSelect) or unchecked value.
    void SelectOption(TcOptionDef& aOption, bool aSelect);
    //! Each option is selected when its checked value is the frame's
    //! DefaultOption (when it has one) or the current value; radio buttons
    //! write only the chosen one, check boxes every one.
    void Init() override;
    bool MultipleChoice() const noexcept { return fMultipleChoice; }

private:
    bool fMultipleChoice = false;
};

class TcSelectionFrameHandler : public TcDatasetFrameHandler {
public:
    //! A reopened dataset starts unselected.
    TcSelectionFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    bool CurrentRecordIsSelected() const;
    //! Adds the current key when it is not empty and not selected yet; a
    //! frame of one selected record at most lets go of the other first.
    void SelectCurrentRecord();
    void UnSelectCurrentRecord();
    TStringList& SelectedRecords() noexcept { return fSelectedRecords; }

private:
    TStringList fSelectedRecords;
};

class TcStatusViewFrameHandler : public TcSelectionFrameHandler {
public:
    using TcSelectionFrameHandler::TcSelectionFrameHandler;
};

class TcUpDownFrameHandler : public TcDatasetFrameHandler {
public:
    using TcDatasetFrameHandler::TcDatasetFrameHandler;
    //! Renumbers the sequence field 1..n in the order of the rows (per value
    //! of the sequence master field when the frame has one), writing only
    //! the rows whose number changes; internal error "Dataset readonly" on a
    //! read-only dataset. The current row stays current.
    void MakeSequential();
};

std::unique_ptr<TcFrameHandler> MakeFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
//! "TcSelectionFrameHandler", "TcStatusViewFrameHandler", "TcUpDownFrameHandler"
//! (a wizard page: "TcSelectionPage", …) or "TcFrameHandler".
std::string FrameHandlerScriptClass(const TcBaseFrameDef& aBaseFrameDef, bool aPage);

} // namespace vor
