// Help pages of generated screens, composed at run time as HTML from the
// view definitions, the metadata and fixed texts in Dutch and English (the
// session's language): `TcHelp`, the page builder a handler or window owns,
// and the routines of the recurring fragments (columns, action buttons,
// work instructions, workflow tasks).
//
// Design notes:
// - Every text taken from a definition or from the database (captions,
//   help texts, column names and descriptions, table names, process and
//   task names) is HTML-escaped where it is written; the fixed texts are
//   HTML as they stand.
// - A handler offers its frames' help to `TcHelp` through the small
//   interface `IcFrameHelpSource`.
#pragma once

#include <string>
#include <vector>

namespace vor {

class TcBaseSession;
class TcVorTransaction;
class TcMetadataset;
class TcColumnInfo;
class TcActionDef;
class TcBaseFrameDef;
class TcViewDef;
class TcSearch;

//! What a screen handler offers its help: the help page of each frame (or wizard page).
class IcFrameHelpSource {
public:
    virtual ~IcFrameHelpSource() = default;
    virtual int FrameHelpCount() const = 0;
    virtual std::string GetPageHelpCaption(int aIndex) const = 0;
    virtual std::string GetPageHelp(int aIndex) const = 0;
};

class TcHelp {
public:
    explicit TcHelp(TcBaseSession& aSession) : fSession(&aSession) {}

    const std::string& Caption() const noexcept { return fCaption; }
    const std::string& HTML() const noexcept { return fHTML; }
    void SetHandler(IcFrameHelpSource* aHandler) noexcept { fHandler = aHandler; }
    IcFrameHelpSource* Handler() const noexcept { return fHandler; }
    TcSearch* Search() const noexcept { return fSearch; }

    //! "<img src=\"DUMP_BTN_" + identifier + "\">": a button with that caption.
    static std::string GetButton(const std::string& aIdentifier);
    //! "<img src=\"BMP_NAVIGATOR_" + identifier + "\">": a navigator button.
    static std::string GetNavButton(const std::string& aIdentifier);

    //! False without handler or for an index past its frames; otherwise the
    //! frame's page help, true.
    bool PrepareBaseFrameHandler(int aIndex);
    void PrepareDefaultWizardHelp();
    void PrepareDefaultSearch_Help();
    void PrepareDefaultSearchResult_Help();
    void PrepareDefaultSearchOperators_Help();
    //! The help of the search dialog and of its result dialog; remember aSearchObj.
    void PrepareDefaultSearchForm_Help(TcSearch* aSearchObj);
    void PrepareDefaultSearchResultForm_Help(TcSearch* aSearchObj);

private:
    bool Dutch() const;
    //! The search's main table's plural name (P) and name (N).
    void SearchNames(std::string& aPlural, std::string& aName) const;

    TcBaseSession* fSession;
    std::string fCaption;
    std::string fHTML;
    IcFrameHelpSource* fHandler = nullptr;
    TcSearch* fSearch = nullptr;
};

//! The caption with every "&" removed.
std::string RemoveAccelerators(const std::string& aCaption);
//! The name unchanged when its characters after the first hold a capital
//! (an acronym), else all lower case.
std::string NameForSentence(const std::string& aName);
//! A heading and the description of each column that has one, its
//! placeholders (%FieldName%, %TableName%, %TablePluralName%, %AppName%, ...)
//! filled in; aColumns nullptr: every column of aMetadataset.
std::string ColumnsHelpHTML(const TcBaseSession& aSession, const TcMetadataset* aMetadataset,
                            const std::vector<TcColumnInfo*>* aColumns);
//! The heading and help text of an action button.
std::string ActionHelpHTML(const TcBaseSession& aSession, const TcActionDef& aActionDef);
//! The frame's action groups with their actions, then the actions without a group.
std::string FrameActionsHelpHTML(const TcBaseSession& aSession, TcBaseFrameDef& aFrameDef);
//! Links to the work instructions of the view; empty without a view ID.
std::string ProcessHelpHTML(TcVorTransaction& aCT, const TcViewDef& aViewDef);
//! Links to the workflow tasks of the view; empty without a view ID.
std::string WorkflowHelpHTML(TcVorTransaction& aCT, const TcViewDef& aViewDef);

} // namespace vor
