// The platform's search as web screens: `TcSearchWeb` builds the condition
// form (an operator list and a value per condition) and the result list,
// takes the posted conditions and carries out the user's choice; it is the
// installed search class of the web server, so every search the platform
// makes there is a web search. `TcSearchInfoWeb` is one condition with a
// single value. The condition form owns its search.
//
// What a user types is only ever a parameter value of the search statement
// (the platform's search binds every condition); an operator is read as a
// number and must be one the column accepts.
//
// Searches start from the search button of a DEFAULT frame (the result
// opens the frame's dataset on the keys found), from a reference control
// (the key found is written into the column) and from search frames.
#pragma once

#include <memory>
#include <string>

#include "platform/search/search.hpp"
#include "web/app/web_dialogs.hpp"
#include "web/app/web_lookup_controls.hpp"
#include "web/app/web_metadataset.hpp"

namespace vor {

class TcDefaultFrameHandler;
class TcWebGridDataLink;
class TcwiSearchForm;
class TcwiSearchResultForm;
class TcwiBaseFrame;
class TcwiWizard;

class TcSearchInfoWeb : public TcSearchInfo {
public:
    using TcSearchInfo::TcSearchInfo;
    //! A value is entered; "is empty" and "is not empty" need none.
    bool HasData() const override {
        return !fFromValue.empty() || fOperator == soIsNull || fOperator == soIsNotNull;
    }
    std::string GetFromValue() const override { return fFromValue; }
    std::string GetToValue() const override { return {}; }
    //! A date or time, read in the request's date and time formats, as its
    //! date-time number (anything else is refused, the message names the
    //! format); an integer column takes only a plain integer ("%s is not a
    //! valid integer"); a lookup column's text becomes the display value of
    //! the key.
    void SetFromValue(const std::string& aValue);
    //! The display text, else the value (a date as date-time text).
    std::string GetFromText() const;

private:
    std::string fFromValue;
    std::string fFromText;
};

enum TcwiSearchResultFormButtonType { srfSelectAll, srfSelect, srfCancel };

class TcSearchWeb : public TcSearch {
public:
    using TcSearch::TcSearch;
    ~TcSearchWeb() override;
    //! The base's filter dataset; every condition a web condition (whatever class is installed).
    void CreateSearchDialog() override;
    //! The web search opens its form (`StartWebSearch`); answered later.
    TSearchDialogResult SearchKey() override { return sdrUnknown; }
    TSearchDialogResult ShowSearchResult() override { return sdrUnknown; }
    //! A web search runs even without a condition.
    bool AllowExecSearch() const override { return true; }

    //! The conditions (defaults shown first) and the buttons into aTG.
    void BuildSearchInterface(TcTableGenerator& aTG, TcWebItem& aButtonParent, TcWebMetaDataset& aFilterWeb,
                              bool aWithButtons);
    //! The value control of one condition, by the column's kind.
    TctoEditableObject& MakeConditionControl(TcTableGenerator& aTG, TcWebMetaDataset& aFilterWeb,
                                             TcColumnInfoWeb& aColumn, TcSearchInfoWeb& aCondition,
                                             TcWebItem& aOwner);
    //! The posted values and operators; false (the message shown) when one is refused.
    bool SetPostData(const TcVariables& aParams);
    //! The base dataset back on its standard statement.
    void HandleSearchCancel();
    //! 1: one record found and applied; 0: the result list, a message, or nothing.
    int HandleSearchResult();
    int HandleSearchResultResult(TcwiSearchResultFormButtonType aType);
    //! The key found goes into the searched condition or the searched
    //! column's field, else the base dataset opens on it.
    void ApplyKey(const std::string& aKeyValue);
    //! The condition of a filter column (by field name); null when there is none.
    TcSearchInfoWeb* Condition(const std::string& aFieldName) const;

    TcwiSearchForm* SearchForm() const noexcept { return fSearchForm; }
    TcwiSearchResultForm* SearchResultForm() const noexcept { return fSearchResultForm; }
    void SetSearchForm(TcwiSearchForm* aForm) noexcept { fSearchForm = aForm; }
    void SetSearchResultForm(TcwiSearchResultForm* aForm) noexcept { fSearchResultForm = aForm; }
    //! The column (of aDataset) that receives the chosen key.
    void SetSearchedColumn(TcWebMetaDataset* aDataset, TcColumnInfo* aColumn) noexcept {
        fSearchedDataset = aDataset;
        fSearchedColumnInfo = aColumn;
    }
    //! The condition that receives the chosen key: of the search owned by
    //! the web item aOwnerID (a condition form or a search frame, looked up
    //! when the key comes, so an owner gone meanwhile is no harm).
    void SetSearchedCondition(const std::string& aOwnerID, const std::string& aFieldName) {
        fConditionOwnerID = aOwnerID;
        fConditionFieldName = aFieldName;
    }
    //! The web side of the result dataset; it lives as long as that dataset (its rules refer to it).
    TcWebMetaDataset& ResultWeb(TcBaseWebSession& aSession);
    //! The search frame the conditions stand in (a search on a form or wizard page).
    void SetEmbeddingFrame(TcwiBaseFrame* aFrame) noexcept { fEmbeddingFrame = aFrame; }
    //! The wizard whose page holds the conditions; null elsewhere.
    TcwiWizard* EmbeddingWizard() const;
    //! The not-found question of a search on a wizard page, answered later
    //! through `HandleNoResultAnswer` (the frame looked up by its identifier
    //! then, so a wizard closed meanwhile is no harm).
    void AskNoResult(TcBaseWebSession& aSession);
    //! 2 (add): a new record in the active dataset and the wizard's next
    //! page; any other answer stays on the page.
    void HandleNoResultAnswer(int aButtonIndex);
    //! The embedding wizard to its next page without searching again: a
    //! record was chosen or added (errors go to the request's handling).
    void StepEmbeddingWizard(TcWebConnection* aConnection);
    //! While the wizard steps on a record chosen or added, Next does not search.
    bool StepsWithoutSearch() const noexcept { return fStepWithoutSearch; }
    bool WaitingForResultBox() const noexcept { return fWaitingForResultBox; }
    //! The DEFAULT frame the search was started from (it shows the grid after "select all").
    TcDefaultFrameHandler* fStartFrame = nullptr;
    TcwiBaseFrame* fStartWebFrame = nullptr;

private:
    TcwiSearchForm* fSearchForm = nullptr;
    TcwiSearchResultForm* fSearchResultForm = nullptr;
    TcWebMetaDataset* fSearchedDataset = nullptr;
    TcColumnInfo* fSearchedColumnInfo = nullptr;
    std::string fConditionOwnerID;
    std::string fConditionFieldName;
    TcwiBaseFrame* fEmbeddingFrame = nullptr;
    bool fStepWithoutSearch = false;
    std::unique_ptr<TcWebMetaDataset> fResultWeb;
};

//! A web item that owns a search (the condition form, a search frame).
class IWebSearchOwner {
public:
    virtual ~IWebSearchOwner() = default;
    virtual TcSearchWeb* OwnedSearch() const = 0;
};

//! The operator list of a condition.
class TctoComboSearchOperator : public TctoBaseCombo {
public:
    TctoComboSearchOperator(TcWebMetaDataset& aDataset, TcSearchInfoWeb& aCondition, double aWidth);
    std::string GetSelectedValue() const override;

private:
    TcSearchInfoWeb* fCondition;
};

//! The value list of a condition on a lookup column (with an empty choice).
class TctoComboSearch : public TctoBaseCombo {
public:
    TctoComboSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcSearchInfoWeb& aCondition,
                    double aWidth);
    std::string GetSelectedValue() const override { return fCondition->GetFromValue(); }

private:
    TcSearchInfoWeb* fCondition;
};

//! The value of any other condition, as text.
class TctoEditSearch : public TctoBaseEdit {
public:
    TctoEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcSearchInfoWeb& aCondition,
                   double aWidth);
    bool IsEditable() const override { return true; }
    bool IsRequired() const override { return false; }
    bool IsReadonly() const override { return false; }
    int GetMaxLength() const override { return 0; }
    std::string GetText() const override { return fCondition->GetFromText(); }

private:
    TcSearchInfoWeb* fCondition;
};

//! A condition on a reference column: the key in a hidden input, the
//! referenced record's display text beside it, the button opens the search
//! of the referenced table, whose key becomes the condition's value.
class TctoFKEditSearch : public TctoFKEdit {
public:
    TctoFKEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcWebItem& aOwner,
                     TcSearchInfoWeb& aCondition, double aWidth);
    bool IsEditable() const override { return true; }
    bool IsRequired() const override { return false; }
    bool IsReadonly() const override { return false; }
    void GetValueAndText(std::string& aValue, std::string& aText) const override;
    bool SearchAllowed() const override { return true; }
    void StartSearch(TcWebItem& aFrom) override;

private:
    TcSearchInfoWeb* fCondition;
    std::string fOwnerID;
};

//! A condition on a date, time or date-time column: a date input showing
//! the condition's value in the request's formats.
class TctoDateTimeEditSearch : public TcTOBaseDateTimeEdit {
public:
    TctoDateTimeEditSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo,
                           TcSearchInfoWeb& aCondition, double aWidth);
    bool IsEditable() const override { return true; }
    bool IsRequired() const override { return false; }
    bool IsReadonly() const override { return false; }
    std::string GetText() const override { return fCondition->GetFromText(); }

private:
    TcSearchInfoWeb* fCondition;
};

//! A condition on a blob column: its text compared with the stored content.
//! A file cannot be a condition's value, so there are no file buttons.
class TctoBlobSearch : public TctoEditableObject {
public:
    TctoBlobSearch(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcSearchInfoWeb& aCondition,
                   double aWidth);
    void GetHTML(std::string& aHTML) override;
    bool IsEditable() const override { return true; }
    bool IsRequired() const override { return false; }
    bool IsReadonly() const override { return false; }

private:
    TcSearchInfoWeb* fCondition;
};

class TcwiSearchFormButton : public TcWebItemTableObject {
public:
    TcwiSearchFormButton(TcSearchWeb& aSearch, bool aIsCancel, const std::string& aCaption,
                         TcWebItem& aParent);
    void GetHTML(std::string& aHTML) override;
    void ClassNameCell(std::string& aResult) override { aResult = "label"; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    bool TakesPostedValues() const override { return false; }

private:
    TcSearchWeb* fSearch;
    bool fIsCancel;
    std::string fCaption;
};

class TcwiSearchResultFormButton : public TcWebItemTableObject {
public:
    TcwiSearchResultFormButton(TcwiSearchResultForm& aForm, TcwiSearchResultFormButtonType aType,
                               const std::string& aCaption);
    void GetHTML(std::string& aHTML) override;
    void ClassNameCell(std::string& aResult) override { aResult = "label"; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TcwiSearchResultForm* fForm;
    TcwiSearchResultFormButtonType fType;
    std::string fCaption;
};

//! The condition form; it owns the search.
class TcwiSearchForm : public TcwiScreen, public IWebSearchOwner {
public:
    TcwiSearchForm(TcWebConnection* aConnection, std::unique_ptr<TcSearchWeb> aSearch,
                   TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem, TcBaseWebSession& aSession);
    ~TcwiSearchForm() override;
    std::string GetURL() const override { return "form.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 13; }
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    //! A post runs the pressed button.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    TcSearchWeb& Search() const noexcept { return *fSearch; }
    TcSearchWeb* OwnedSearch() const override { return fSearch.get(); }
    TcWebMetaDataset& FilterWeb() const noexcept { return *fFilterWeb; }

private:
    std::unique_ptr<TcSearchWeb> fSearch;
    std::unique_ptr<TcWebMetaDataset> fFilterWeb;
};

//! The records found: a grid to pick one, and the buttons.
class TcwiSearchResultForm : public TcwiScreen {
public:
    TcwiSearchResultForm(TcWebConnection* aConnection, TcSearchWeb& aSearch, TcWebItem* aRequestingWebItem,
                         TcWebItem* aParentWebItem, TcBaseWebSession& aSession);
    ~TcwiSearchResultForm() override;
    std::string GetURL() const override { return "form.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 13; }
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    TcSearchWeb& Search() const noexcept { return *fSearch; }
    TcWebGridDataLink* Grid() const noexcept { return fGrid.get(); }

private:
    TcSearchWeb* fSearch;
    std::unique_ptr<TcWebGridDataLink> fGrid;
};

//! Opens the condition form of a search made by the installed class (under the session's lock).
TcwiSearchForm* StartWebSearch(const TcSearchArgs& aArgs, TcBaseWebSession& aSession,
                               const std::function<void(TcSearchWeb&)>& aPrepare = {});
//! The search of a reference column: the column's search definition, else
//! the referenced table's. The key found goes into the column's field, or
//! where aTarget points the search (`SetSearchedCondition`).
void StartReferenceSearch(TcWebMetaDataset& aDataset, TcColumnInfo& aColumn, TcWebItem& aFrom,
                          const std::function<void(TcSearchWeb&)>& aTarget = {});
//! The search button of a DEFAULT frame: over the frame's dataset and its search definition.
void StartFrameSearch(TcDefaultFrameHandler& aHandler, TcwiBaseFrame& aFrame);
//! Installs the web search and condition classes (once).
void RegisterWebSearchClasses();

} // namespace vor
