// What a screen handler and its frame handlers know of the window or web
// item that shows them: the view (`IView`), a form (`IForm`) or wizard
// (`IWizard`) window, and the visual frames (`IBaseFrame` and one interface
// per frame kind). The desktop windows and the web items implement them;
// the headless presenter implements the view interfaces for tests and
// tools. Frames and windows are freed by their owners, never through these
// interfaces.
#pragma once

#include <functional>
#include <string>

#include "core/graphics_types.hpp"

namespace vor {

class TcBaseFrameHandler;
class TcVariables;
class TStringList;

//! Called once when a view closes, with its outcome and its variables.
using TResumeEvent = std::function<void(bool aFormCancelled, TcVariables& aVariables)>;
//! The outcome of a question dialog opened with a resume callback.
using TDialogResumeEvent = std::function<void(int aSelectedButton)>;

//! The kind of handler that opened a screen.
enum class TFormParent { fpNone, fpForm, fpWizard };

class IView {
public:
    virtual ~IView() = default;
    //! May the window close now: runs the window's checks and the handler's close-query events.
    virtual bool CloseQuery() = 0;
    //! Closes whatever the state.
    virtual void ForceClose() = 0;
    //! Closes soon without running the close events again (the handler ran them).
    virtual void ForceSilentFormClose() = 0;
    virtual void BringToFront() = 0;
    //! Only while the window is visible.
    virtual void SetFormEnabled(bool aEnabled) = 0;
    virtual TRect GetFormRect() = 0;
    virtual void SetFormRect(const TRect& aRect) = 0;
};

class IBaseFrame;

class IForm : public virtual IView {
public:
    //! The index of the frame shown in location 1 (0 when it has no tabs).
    virtual int GetActiveFrameIndex1() = 0;
    virtual int GetActiveFrameIndex2() = 0;
    virtual void SetFocussedFrame(IBaseFrame* aFrame, bool aFocusFirstControl) = 0;
};

class IWizard : public virtual IView {
public:
    //! Shows the current page and the state of the four buttons.
    virtual void UpdateInterface() = 0;
    //! A page change starts (a wait cursor, updates suspended).
    virtual void BeforePageChange() = 0;
    //! The page change ended, successfully or not.
    virtual void AfterPageChange() = 0;
};

//! The visual side of a frame handler (a desktop frame or a web item).
class IBaseFrame {
public:
    virtual ~IBaseFrame() = default;
    virtual void FocusFirstControl() = 0;
    virtual void MakeSureFrameIsVisible() = 0;
    virtual void SetShowModalIndicator(bool aValue) = 0;
    //! The handler's description (with its error block) changed.
    virtual void DescriptionUpdated() = 0;
    virtual void ActivateFrame() = 0;
    virtual void DeactivateFrame(TcBaseFrameHandler* aNewFrameHandler) = 0;
    //! The frame's columns changed: rebuild the controls.
    virtual void MetaDatasetRefresh() = 0;
    //! The record changed: the MEMO and INDICATOR buttons follow it.
    virtual void UpdateIndicatorImages() = 0;
};

class IDefaultFrame : public virtual IBaseFrame {
public:
    virtual void EnableShortCuts(bool aEnable) = 0;
    //! The handler switched between grid and record view.
    virtual void UpdateNavigatorViewType() = 0;
};
class IMemoFrame : public virtual IDefaultFrame {};
class IUpDownFrame : public virtual IDefaultFrame {};

class ITextFrame : public virtual IBaseFrame {
public:
    //! The HTML of a link with that text and parameters.
    virtual std::string GetLink(const std::string& aLinkText, TStringList& aParams) = 0;
    //! The on-click value of a submit button with those parameters.
    virtual std::string GetSubmitOnClickValue(TStringList& aParams) = 0;
};

class ISearchFrame : public virtual IBaseFrame {
public:
    //! Run the full search; may change (or clear) the page to go to.
    virtual void AdvancedSearch(TcBaseFrameHandler*& aNewHandler) = 0;
    //! Run the search of the conditions shown in the page.
    virtual void EmbeddedSearch(TcBaseFrameHandler*& aNewHandler) = 0;
};

class IChoiceFrame : public virtual IBaseFrame {
public:
    virtual void UpdateInterface() = 0;
};
class ISelectionFrame : public virtual IBaseFrame {
public:
    virtual void UpdateInterface() = 0;
};
class IImageFrame : public virtual IBaseFrame {};
class IStatusViewFrame : public virtual IBaseFrame {
public:
    //! Clears the grid's selection.
    virtual void ClearSelected() = 0;
};
class ILogFrame : public virtual IBaseFrame {};

class IDocumentFrame : public virtual IBaseFrame {
public:
    //! Loads the document itself (through the message server).
    virtual void LoadDocument(int aDocumentID) = 0;
    virtual void DocumentChanged() = 0;
    virtual void PageChanged() = 0;
    virtual void ClearDocument() = 0;
    virtual void SetImageCentered(bool aCentered) = 0;
    virtual void PrintDocument(const std::string& aPaperCode, bool aCurrentPageOnly) = 0;
    virtual void SaveToPDF(const std::string& aFileName, const std::string& aDocumentCreator,
                           const std::string& aDocumentProducer, const std::string& aDocumentAuthor,
                           const std::string& aDocumentTitle, const std::string& aDocumentSubject) = 0;
    virtual bool WaitingForDocument() = 0;
};

class IHTMLEditFrame : public virtual IBaseFrame {
public:
    //! The record changed: show its HTML.
    virtual void ReloadHTML() = 0;
};

// Text routines of frames and the page engine.

//! "&" then "<", ">" and the double quote become entities.
std::string HTMLEscapeText(const std::string& aText);
//! The reverse of `HTMLEscapeText`, "&amp;" last.
std::string HTMLUnescapeText(const std::string& aText);
//! `HTMLEscapeText`, then the apostrophe becomes "&apos;".
std::string XMLEscapeText(const std::string& aText);
//! Splits at the first occurrence of the separator; without one the whole
//! text is the part before and the part after is empty. Nothing is trimmed.
void SplitAtSubString(const std::string& aText, const std::string& aSeparator, std::string& aBefore,
                      std::string& aAfter);

} // namespace vor
