// The controls of columns whose value is chosen rather than typed: a combo
// over a lookup query (a select element, or a text input with a data list
// when the lookup accepts other values), a reference to a record of another
// table picked through a search screen, and a file stored in a blob column
// that is uploaded through a dialog and downloaded again.
//
// Each talks back to the server through a small web item of its own: the
// combo's update item takes a post when the selection changes, the
// reference's search action opens the search, the file buttons open the
// upload dialog or deliver the file.
//
// A blob column keeps its file's name in the dataset's column named like
// the blob's field with "_FILENAME" after it, when the dataset has one; the
// download's content type is the one of that name's extension, sent as such
// only for types a browser cannot run as a page or script (pictures, plain
// text, PDF); everything else goes out as an attachment of
// "application/octet-stream", and every download says "nosniff".
#pragma once

#include <string>

#include "platform/cachedb/table_info.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_screens.hpp"

namespace vor {

class TcwiBaseFrame;
class TctoBaseCombo;

//! The item a combo's change of selection posts to: the frame takes the
//! posted values of the whole frame and the combo's column gets the focus.
class TctoComboUpdateItem : public TcWebItem {
public:
    TctoComboUpdateItem(TctoBaseCombo& aCombo, TcWebItem* aParent, TcBaseWebSession& aSession);
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    //! The combo went with a rebuild of its frame (the item stays, a stale page may post to it).
    void ComboGone() noexcept { fCombo = nullptr; }

protected:
    TctoBaseCombo* fCombo;
    TcwiBaseFrame* fFrame;
};

class TctoBaseCombo : public TctoEditableObject {
public:
    //! aFrame may be null (no update item then).
    TctoBaseCombo(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcwiBaseFrame* aFrame,
                  const std::string& aCustomClassNameEdit, double aHeight, double aWidth);
    ~TctoBaseCombo() override;

    void GetHTML(std::string& aHTML) override;
    std::string GetEditClass() const override;
    bool IsEditable() const override { return true; }
    bool IsReadonly() const override { return false; }
    bool IsRequired() const override { return false; }
    //! A restricted lookup posts its key; else the display text is looked up
    //! among the items and its key stored, a free text as typed.
    std::string ConvertValueToFieldValue(const std::string& aValue) const override;
    bool PostsStoredValue() const override { return true; }
    double GetWidth() override { return fWidth + (IsEditable() ? 1.2 : 0); }

    virtual std::string GetSelectedValue() const { return SelectedKeyValue; }
    virtual bool GetRequireNullValueOption() const { return RequireNullValueOption; }
    virtual bool GetSubmitOnChange() const { return SubmitOnChange; }
    //! The custom items when there are any, else the lookup's (read again when stale).
    virtual TcCachedQueryLookupItems* GetItems() const;
    //! A new update item on the frame (none without frame).
    void CreateUpdateItem();
    //! An update item of another kind, made by the caller on the combo's frame.
    void SetUpdateItem(TctoComboUpdateItem* aItem) noexcept { fUpdateItem = aItem; }
    //! The lookup only accepts its own keys (no lookup: a closed list of the custom items).
    bool Restricted() const;

    TcCachedQueryLookupItems& CustomItems() noexcept { return fCustomItems; }
    TctoComboUpdateItem* UpdateItem() const noexcept { return fUpdateItem; }
    TcwiBaseFrame* Frame() const noexcept { return fFrame; }
    std::string SelectedKeyValue;
    bool SubmitOnChange = false;
    bool RequireNullValueOption = false;

protected:
    TcwiBaseFrame* fFrame;
    mutable TcCachedQueryLookupItems fCustomItems;
    TctoComboUpdateItem* fUpdateItem = nullptr;
    std::string fCustomClassNameEdit;
};

//! The combo bound to the record's field.
class TctoComboMDS : public TctoBaseCombo {
public:
    TctoComboMDS(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcwiBaseFrame* aFrame,
                 double aHeight, double aWidth);
    std::string GetSelectedValue() const override;
    bool GetRequireNullValueOption() const override;
    bool GetSubmitOnChange() const override;
    bool IsEditable() const override { return TctoEditableObject::IsEditable(); }
    bool IsReadonly() const override { return TctoEditableObject::IsReadonly(); }
    bool IsRequired() const override { return TctoEditableObject::IsRequired(); }
};

class TctoFKEdit;

//! Opens the search of the referenced table for a reference control.
class TctoFKEditSearchAction : public TcWebItem {
public:
    TctoFKEditSearchAction(TctoFKEdit& aEdit, TcWebItem* aParent, TcBaseWebSession& aSession);
    bool AnswersLink() const override { return true; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    //! The control is gone with a rebuild: the action does nothing then.
    void EditGone() noexcept { fEdit = nullptr; }

private:
    TctoFKEdit* fEdit;
};

//! A reference to a record of another table: the key travels in a hidden
//! input, the text beside it is not posted, the button opens the search.
class TctoFKEdit : public TctoEditableObject {
public:
    TctoFKEdit(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcWebItem& aParent, double aHeight,
               double aWidth);
    ~TctoFKEdit() override;
    void GetHTML(std::string& aHTML) override;
    virtual void GetValueAndText(std::string& aValue, std::string& aText) const;
    //! The search may open: the record is being edited.
    virtual bool SearchAllowed() const;
    //! Opens the referenced table's search; its key goes into the column's field.
    virtual void StartSearch(TcWebItem& aFrom);
    TcWebMetaDataset& WebMDS() const noexcept { return *fDataset; }

private:
    TctoFKEditSearchAction* fAction;
};

class TctoBlob;
enum TbbType { bbLoad, bbSave };

//! A file control's upload (opens the dialog) or download button.
class TctoBlobButton : public TcWebItem {
public:
    TctoBlobButton(TctoBlob& aEdit, TbbType aType, TcWebItem* aParent, TcBaseWebSession& aSession);
    bool AnswersLink() const override { return true; }
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;
    //! The stored file of the save button, as a download.
    void GenerateDownload(TcWebConnection* aConnection) override;
    void EditGone() noexcept { fEdit = nullptr; }

private:
    TctoBlob* fEdit;
    TbbType fType;
    //! What the download needs, kept apart from the control (a rebuild frees it).
    TcWebMetaDataset* fDataset;
    TcColumnInfo* fColumn;
};

class TctoBlob : public TctoEditableObject {
public:
    TctoBlob(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcWebItem& aParent, double aHeight,
             double aWidth);
    ~TctoBlob() override;
    void GetHTML(std::string& aHTML) override;
    //! The stored file name (escaped); empty without one.
    virtual std::string GetValueText() const;
    TcWebMetaDataset& WebMDS() const noexcept { return *fDataset; }

private:
    TctoBlobButton* fBtnLoad;
    TctoBlobButton* fBtnSave;
};

//! The screen that takes a file for a blob column.
class TcwiBlobLoadSaveDialog : public TcwiScreen {
public:
    TcwiBlobLoadSaveDialog(TcWebConnection* aConnection, TbbType aType, TcWebMetaDataset& aDataset,
                           TcColumnInfo& aColumn, TcWebItem* aRequestingWebItem, TcWebItem* aParentWebItem,
                           TcBaseWebSession& aSession);
    std::string GetURL() const override { return "form.html?WI=" + WebIdentifier(); }
    int GetInitialIndent() const override { return 8; }
    void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                         std::string& aHTML) override;
    //! A post stores the file; "Action=cancel" drops the dialog; both go back.
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    TbbType fType;
    TcWebMetaDataset* fDataset;
    TcColumnInfo* fColumn;
};

//! The column of a blob's file name in its dataset; null when it has none.
TcColumnInfo* BlobFileNameColumn(TcMetadataset& aDataset, const TcColumnInfo& aBlobColumn);
//! The content type a download of aFileName is sent with, and whether it
//! may be shown inline: only pictures, plain text and PDF are.
std::string SafeDownloadContentType(const std::string& aFileName, bool& aInline);

} // namespace vor
