// The web frames of the frame kinds beside DEFAULT: MEMO (one text area),
// UP/DOWN (a DEFAULT frame with buttons that move the current row in its
// sequence), TEXT (the handler's HTML description, whose links and submit
// buttons come back as script events), CHOICE (radio buttons or check boxes
// of the frame's options), SELECTION (a grid whose rows are picked),
// STATUSVIEW (a grid ordered by header clicks and coloured by limit state),
// LOG (a plain grid) and SEARCH (the conditions of a search on the page;
// the wizard's Next runs it). `RegisterWebFrameKinds` installs them.
#pragma once

#include <memory>
#include <string>

#include "web/app/web_frames.hpp"
#include "web/app/web_search.hpp"

namespace vor {

class TcOptionDef;
class TcColumnInfo;
class TcChoiceFrameHandler;
class TcTextFrameHandler;
class TcUpDownFrameHandler;
class TcSearchWeb;

class TcwiMemoFrame : public TcwiDefaultFrame {
public:
    TcwiMemoFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                  TcBaseWebSession& aSession);
    void CreateFrame() override;
};

class TcwiUpDownAction : public TcWebItemTableObject {
public:
    TcwiUpDownAction(TcUpDownFrameHandler& aHandler, bool aIsUp, TcwiBaseFrame& aFrame);
    bool Enabled() const;
    void GetHTML(std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcUpDownFrameHandler* fHandler;
    bool fIsUp;
};

class TcwiUpDownFrame : public TcwiDefaultFrame {
public:
    TcwiUpDownFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                    TcBaseWebSession& aSession);
    void InitControls(TcWebConnection* aConnection) override;
};

class TcwiTextFrameEvent : public TcWebItem {
public:
    TcwiTextFrameEvent(TcTextFrameHandler& aHandler, bool aIsSubmit, TcWebItem& aParent);
    bool AnswersLink() const override { return !fIsSubmit; }
    //! The request's parameters but "WI" (and the form token) as "name=value", in order.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcTextFrameHandler* fHandler;
    bool fIsSubmit;
};

//! The picture and the HTML description of a text frame.
class TctoTextFrame : public TcTableObject {
public:
    TctoTextFrame(TcTextFrameHandler& aHandler, TcBaseWebSession& aSession)
        : fHandler(&aHandler), fSession(&aSession) {}
    void GetHTML(std::string& aHTML) override;

private:
    TcTextFrameHandler* fHandler;
    TcBaseWebSession* fSession;
};

class TcwiTextFrame : public TcwiBaseFrame, public ITextFrame {
public:
    TcwiTextFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                  TcBaseWebSession& aSession);
    void CreateFrame() override;
    std::string GetLink(const std::string& aLinkText, TStringList& aParams) override;
    std::string GetSubmitOnClickValue(TStringList& aParams) override;

private:
    TcTextFrameHandler& TextHandler() const;
    TcwiTextFrameEvent* fLinkEvent = nullptr;
    TcwiTextFrameEvent* fSubmitEvent = nullptr;
};

//! One option of a choice frame: a radio button or check box with its texts.
class TctoChoiceFrameEdit : public TcTableObject {
public:
    TctoChoiceFrameEdit(TcChoiceFrameHandler& aHandler, TcOptionDef& aOption)
        : fHandler(&aHandler), fOptionDef(&aOption) {}
    void GetHTML(std::string& aHTML) override;

private:
    TcChoiceFrameHandler* fHandler;
    TcOptionDef* fOptionDef;
};

class TcwiChoiceFrame : public TcwiBaseFrame, public IChoiceFrame {
public:
    TcwiChoiceFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                    TcBaseWebSession& aSession);
    void CreateFrame() override;
    //! Multiple choice: a box not posted clears its option; single choice: the posted value selects.
    void StoreData(TcWebConnection* aConnection) override;
    void UpdateInterface() override {}
};

//! The base of the frames that show their dataset as a grid of their own.
class TcwiGridFrame : public TcwiBaseFrame {
public:
    using TcwiBaseFrame::TcwiBaseFrame;
    ~TcwiGridFrame() override;
    void RebuildFrame(TcWebConnection* aConnection) override;
    TcWebGridDataLink* Grid() const noexcept { return fGrid.get(); }

protected:
    //! A grid over the handler's dataset with its grid field list and row count.
    TcWebGridDataLink& MakeGrid(uint8_t aOptions);
    std::unique_ptr<TcWebGridDataLink> fGrid;
};

class TcwiSelectionFrame : public TcwiGridFrame, public ISelectionFrame {
public:
    TcwiSelectionFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                       TcBaseWebSession& aSession);
    void CreateFrame() override;
    void InitControls(TcWebConnection* aConnection) override;
    void UpdateInterface() override {}
};

class TcwiStatusViewFrame : public TcwiGridFrame, public IStatusViewFrame {
public:
    TcwiStatusViewFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                        TcBaseWebSession& aSession);
    void CreateFrame() override;
    void InitControls(TcWebConnection* aConnection) override;
    void ClearSelected() override {}
    //! The first click on a header orders ascending, the next on the same one descending.
    void HeaderClicked(TcColumnInfo& aColumn);

private:
    TcColumnInfo* fLastClickedHeader = nullptr;
};

class TcwiLogFrame : public TcwiGridFrame, public ILogFrame {
public:
    TcwiLogFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                 TcBaseWebSession& aSession);
    void CreateFrame() override;
    void InitControls(TcWebConnection* aConnection) override;
};

class TcwiSearchFrame : public TcwiBaseFrame, public ISearchFrame, public IWebSearchOwner {
public:
    TcwiSearchFrame(TcBaseFrameHandler& aHandler, TcVorTransaction* aCT, TcwiBaseForm& aForm,
                    TcBaseWebSession& aSession);
    ~TcwiSearchFrame() override;
    void CreateFrame() override;
    void StoreData(TcWebConnection* aConnection) override;
    void AdvancedSearch(TcBaseFrameHandler*& aNewHandler) override { (void)aNewHandler; }
    //! Not exactly one record found: the page stays.
    void EmbeddedSearch(TcBaseFrameHandler*& aNewHandler) override;
    TcSearchWeb* OwnedSearch() const override { return fSearch.get(); }

private:
    std::unique_ptr<TcSearchWeb> fSearch;
    std::unique_ptr<TcWebMetaDataset> fFilterWeb;
};

//! Installs the web frames of the kinds above.
void RegisterWebFrameKinds();

} // namespace vor
