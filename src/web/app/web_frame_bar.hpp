// The frame bar of a web frame: a strip above the frame's content where the
// user picks a sort order, a named field list and filter values. Each choice
// posts to an update item of its own, which re-opens the frame's dataset.
//
// What the request carries is only ever an index into the frame bar's own
// definitions (sort orders, field lists), the name of one of a filter's
// options, or a filter value that reaches the statement as a parameter:
// the SQL text comes from the view definition alone.
#pragma once

#include <string>

#include "web/app/edit_controls.hpp"
#include "web/app/web_lookup_controls.hpp"

namespace vor {

class TcFilterFieldDef;
class TcwiBaseFrame;

//! The sort order chosen: an index into the frame bar's order-by definitions.
class TctoComboUpdateItemFrameBarOrderBy : public TctoComboUpdateItem {
public:
    TctoComboUpdateItemFrameBarOrderBy(TctoBaseCombo& aCombo, TcWebItem* aParent, TcBaseWebSession& aSession);
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    std::string fName;
};

//! The field list chosen: an index into the frame bar's field-list definitions.
class TctoComboUpdateItemFrameBarFieldList : public TctoComboUpdateItem {
public:
    TctoComboUpdateItemFrameBarFieldList(TctoBaseCombo& aCombo, TcWebItem* aParent,
                                         TcBaseWebSession& aSession);
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    std::string fName;
};

//! A filter's value chosen from its options or from the column's lookup.
class TctoComboUpdateItemFrameBarFilterField : public TctoComboUpdateItem {
public:
    TctoComboUpdateItemFrameBarFilterField(TctoBaseCombo& aCombo, TcWebItem* aParent,
                                           TcBaseWebSession& aSession, TcFilterFieldDef& aFilterFieldDef);
    TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) override;

private:
    std::string fName;
    TcFilterFieldDef* fFilterFieldDef;
};

//! A filter's value typed: Enter posts it to the edit's update item.
class TctoEditUnbounded : public TctoBaseEdit {
public:
    TctoEditUnbounded(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, TcwiBaseFrame& aFrame,
                      TcFilterFieldDef& aFilterFieldDef, double aWidth);
    bool IsEditable() const override { return true; }
    bool IsRequired() const override { return false; }
    bool IsReadonly() const override { return false; }
    int GetMaxLength() const override { return 0; }
    //! The filter's current value (a date as a date text).
    std::string GetText() const override;
    std::string GetExtraAttributes() const override;

private:
    TcwiBaseFrame* fFrame;
    TcFilterFieldDef* fFilterFieldDef;
    TcWebItem* fUpdateItem;
};

//! The frame bar of aFrame's definition into its main generator; the
//! filter values then apply to the dataset.
void BuildFrameBar(TcwiBaseFrame& aFrame);

} // namespace vor
