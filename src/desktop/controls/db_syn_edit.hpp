// `TmiDBSynEdit`: the syntax editor bound to one text field of a data
// source, as memo frames and HTML edit frames show their column. Typing
// puts the dataset into edit mode (a read-only column or dataset takes no
// key); the text goes into the field when the dataset asks for the record.
#pragma once

#include "desktop/controls/edit_controls.hpp"
#include "desktop/syntax_editor.hpp"

namespace vor {

class TmiDBSynEdit : public TcSyntaxEditor, public TmiGenericEdit {
public:
    TmiDBSynEdit(QWidget* aOwner, TcColumnInfoWin* aData);
    ~TmiDBSynEdit() override;
    using TcSyntaxEditor::Text;
    QWidget& Widget() override { return *this; }
    std::string AsString() const override { return TcSyntaxEditor::Text(); }
    void SetAsString(const std::string& aValue) override;
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool aValue) override { setReadOnly(aValue); }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
};

} // namespace vor
