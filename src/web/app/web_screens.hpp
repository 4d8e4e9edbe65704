// Web screens: a screen is a web item that is a whole page. The page
// templates of the site hold tags ("Header", "BodyTag", "Content", ...); the
// server asks the screen of the current item to write each tag.
// `TcwiForm` (FORM and STATUSVIEW definitions) and `TcwiWizard` (WIZARD)
// are driven by the platform's form and wizard handlers exactly as the
// desktop windows are: they are the handlers' `IForm` / `IWizard`, make one
// web frame per frame or page, and write the page's form element, tabs,
// frame containers and buttons. Posting the page addresses the form itself;
// the posted values go into the datasets in edit mode before any button
// runs, and a refused value stops the button (nothing is posted).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/handlers/base_handler.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcBaseFrameHandler;
class TcFormHandler;
class TcWizardHandler;
class TcMetadataset;
class TcWebMetaDataset;
class TcwiBaseFrame;
class TcwiFormFrameSelection;
class TcwiHelpForm;
class TcVorTransaction;

class TcwiScreen : private TcOwnSpaces, public TcWebItem {
public:
    //! aInitialIndent: the screen's `GetInitialIndent`.
    TcwiScreen(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
               TcBaseWebSession& aSession, int aInitialIndent);
    ~TcwiScreen() override;

    TcTableGenerator& TableGenerator() noexcept { return fTableGenerator; }
    //! The item addressed when the screen was made, while it lives.
    TcWebItem* SpawnedFrom() const;
    //! The screen most recently spawned from this one, while it lives.
    TcwiScreen* OpenedSubScreen() const;

    //! The alert of the session's waiting messages (which it clears).
    virtual std::string GetBodyOnLoad();
    virtual std::string GetHeaderHTML() { return {}; }
    virtual int GetInitialIndent() const { return 0; }
    virtual std::string GetURL() const = 0;
    bool IsPage() const override { return true; }
    //! Header, BodyTag, ApplicationTitle and Footer.
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;

private:
    TcTableGenerator fTableGenerator;
    // kept by identifier: either side may be freed first
    std::string fSpawnedFrom;
    std::string fOpenedSubScreen;
};

class TcwiBaseForm : public TcwiScreen, public virtual IView {
public:
    TcwiBaseForm(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                 TcBaseWebSession& aSession, int aInitialIndent);
    //! The handler is finalised (its transaction ended) and freed first.
    ~TcwiBaseForm() override;

    TcBaseHandler& Handler() const noexcept { return *fHandler; }
    const std::vector<TcwiBaseFrame*>& Frames() const noexcept { return fFrames; }
    //! The web side of one of the handler's datasets.
    TcWebMetaDataset& WebMDS(TcMetadataset& aDataset);
    //! Every posted value into the datasets in edit mode; false (with the
    //! field errors listed) when one was refused.
    bool SetDataInEditableMDS(const TcVariables& aParams);
    //! The required columns of the editing datasets that are empty, as field
    //! errors; false when there was one.
    bool CheckRequiredFields();
    //! Field errors and the frames' errors as a list; empty when none.
    std::string ErrorsHTML();
    //! Closes through the handler; a refusal (or a failure) stays on the form.
    void CloseByUser(bool aCancelled);
    //! After a close whose finishing (the commit, the workflow's resumption)
    //! failed: the screen stays to show why, and its handler ends unfinished as
    //! a desktop window's does, its own transaction rolled back and not retried.
    void KeepUnfinished();

    //! The frames' parts of the page header.
    std::string GetHeaderHTML() override;
    std::string GetBodyOnLoad() override;
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;

    // IView
    bool CloseQuery() override;
    void ForceClose() override;
    void ForceSilentFormClose() override { ForceClose(); }
    void BringToFront() override {}
    void SetFormEnabled(bool) override {}
    TRect GetFormRect() override { return {}; }
    void SetFormRect(const TRect&) override {}
    virtual TcColumnInfo* GetFocussedColumn() { return nullptr; }

protected:
    //! The frame handlers' web frames; then the form's own furniture.
    virtual void CreateFrames() = 0;
    //! Takes a closing screen off the session's list of items to free: it is
    //! the page of this request again.
    void StayOpen();
    //! Runs the build steps of a handler made by the descendant.
    void Build(std::unique_ptr<TcBaseHandler> aHandler);
    TcwiBaseFrame& AddFrame(TcBaseFrameHandler& aFrameHandler, const char* aLocation);
    //! The posted item among the screen's descendants (an image input's ".x"
    //! and ".y" dropped); null when the post names none.
    TcWebItem* PostedItem(const TcVariables& aParams);
    //! A post to the screen: the posted values (unless the item refuses
    //! them), then the posted item's request.
    TcWebItem* HandlePost(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem);

    std::map<TcMetadataset*, std::unique_ptr<TcWebMetaDataset>> fWebDatasets;
    std::unique_ptr<TcBaseHandler> fHandler; // after the web datasets: freed before them
    std::vector<TcwiBaseFrame*> fFrames;
    TcwiHelpForm* fHelp = nullptr; // a child: freed with the children
    bool fClosing = false;
    bool fUnfinished = false; // the close failed to finish: the handler is never finalised
};

class TcwiForm : public TcwiBaseForm, public IForm {
public:
    TcwiForm(TcWebConnection* aConnection, const TResumeEvent& aResumeEvent, TcVariables& aVariables,
             TcVorTransaction* aParentCT, TcBaseHandler* aParentHandler, std::unique_ptr<TcViewDef> aFormDef,
             TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem, TcBaseWebSession& aSession);

    TcFormHandler& GetHandler() const;
    bool IsFirstRequest() const noexcept { return fIsFirstRequest; }
    std::string GetURL() const override { return "form.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 8; }
    //! The first request only clears the first-request flag; later ones
    //! take the posted values, then run the posted button or tab, else
    //! refresh the data.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    TcColumnInfo* GetFocussedColumn() override;

    // IForm
    int GetActiveFrameIndex1() override { return fActiveFrameLocation1; }
    int GetActiveFrameIndex2() override { return fActiveFrameLocation2; }
    void SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) override;
    //! The frame shown in a location; null when none.
    TcwiBaseFrame* ActiveFrame(bool aLocation1) const;

protected:
    void CreateFrames() override;

private:
    void AddTabs(const std::vector<TcwiBaseFrame*>& aFrames);

    int fActiveFrameLocation1 = 0;
    int fActiveFrameLocation2 = -1;
    std::vector<TcwiBaseFrame*> fFramesInLocation1, fFramesInLocation2;
    std::vector<TcwiFormFrameSelection*> fTabs;
    bool fIsFirstRequest = true;
    IBaseFrame* fFocussedFrame = nullptr;
};

class TcwiWizard : public TcwiBaseForm, public IWizard {
public:
    TcwiWizard(TcWebConnection* aConnection, const TResumeEvent& aResumeEvent, TcVariables& aVariables,
               TcVorTransaction* aParentCT, TcBaseHandler* aParentHandler,
               std::unique_ptr<TcViewDef> aWizardDef, TcWebItem* aRequestingWebItem,
               TcWebItem* aParentWebItem, TcBaseWebSession& aSession);

    TcWizardHandler& GetHandler() const;
    std::string GetURL() const override { return "wizard.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 6; }
    //! The posted values into the current page, then the posted button.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    TcColumnInfo* GetFocussedColumn() override;

    // IWizard: the page is written anew at every request
    void UpdateInterface() override {}
    void BeforePageChange() override {}
    void AfterPageChange() override {}

protected:
    void CreateFrames() override;
};

//! The number of grid rows of a frame.
int GridRowCount(TcBaseWebSession& aSession, TcBaseFrameHandler& aFrameHandler);

} // namespace vor
