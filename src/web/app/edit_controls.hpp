// The building blocks that show one column of a metadataset on a page: a
// label, a one-line text input, a text area and a date input, each as an
// input while the column can be edited and as plain text otherwise, and the
// small layout objects (verbatim text, text cell, line break, line end,
// indentation). Every value written is escaped for its context here.
//
// `TcColumnInfoWeb` binds a column to the controls that show it; a posted
// value goes back through it into the field.
#pragma once

#include <string>

#include "memdb/memdb_types.hpp"
#include "web/app/web_item.hpp"

namespace vor {

class TcColumnInfo;
class TcMetadataset;
class TcWebMetaDataset;
class TctoEditableObject;
class TctoLabel;
class TField;

//! The web side of one column: its record-view control and its label (weak).
struct TcColumnInfoWeb {
    TcColumnInfo* Column = nullptr;
    TctoEditableObject* fEdit = nullptr;
    TctoLabel* fDisplayLabel = nullptr;
    //! The column's own state, and always for a reference lookup (type 'L').
    bool Readonly() const;
    //! The text converted by the record-view control, stored as the field's text.
    void SetValueToField(TField& aField, const std::string& aValue) const;
};

// ---- layout objects --------------------------------------------------------

//! Its text (HTML already) without line end.
class TctoEchoN : public TcTableObject {
public:
    explicit TctoEchoN(const std::string& aHTML) : TcTableObject(aHTML) {}
    void GetHTML(std::string& aHTML) override { aHTML += fText; }
};
//! Its text (HTML already) and a line end.
class TctoEcho : public TctoEchoN {
public:
    using TctoEchoN::TctoEchoN;
    void GetHTML(std::string& aHTML) override {
        aHTML += fText;
        aHTML += '\n';
    }
};
//! A div of its class with the text (escaped here).
class TctoText : public TcTableObject {
public:
    TctoText(const std::string& aClassName, const std::string& aText) : TcTableObject(aText) {
        ClassnameCell = aClassName;
    }
    void GetHTML(std::string& aHTML) override;
};
class TctoLineBreak : public TcTableObject {
public:
    void GetHTML(std::string& aHTML) override;
};
class TctoNewLine : public TcTableObject {
public:
    void GetHTML(std::string& aHTML) override { aHTML += '\n'; }
};
//! The blanks of the indentation at which it was made.
class TctoIndent : public TcTableObject {
public:
    void GetHTML(std::string& aHTML) override { aHTML += Indent(); }
};

// ---- labels and inputs -------------------------------------------------------

class TctoLabel : public TcTableObject {
public:
    TctoLabel(const std::string& aClassName, TcColumnInfoWeb& aColumnInfo, double aHeight, double aWidth);
    void GetHTML(std::string& aHTML) override;
    bool fUseShortName = false;

private:
    TcColumnInfoWeb* fColumnInfo;
};

//! The base of every input control of a column.
class TctoEditableObject : public TcTableObject {
public:
    TctoEditableObject(TcWebMetaDataset& aDataset, TcColumnInfoWeb* aColumnInfo, double aHeight,
                       double aWidth);
    //! Not editable: "field" and the datatype class, so the value stands in
    //! a div with the size; editable: none (the input carries the style).
    void ClassNameCell(std::string& aResult) override;
    virtual bool IsEditable() const;
    virtual bool IsRequired() const;
    virtual bool IsReadonly() const;
    //! "edit error", "edit readonly", "edit required" or "edit", then the datatype class.
    virtual std::string GetEditClass() const;
    //! The posted text as the field takes it; the base: unchanged.
    virtual std::string ConvertValueToFieldValue(const std::string& aValue) const { return aValue; }
    //! The converted value is the stored value itself (a lookup's key), not a text to read as typed.
    virtual bool PostsStoredValue() const { return false; }
    //! The posted field name: the identifier, else the column's field name.
    std::string GetIdentifier() const;
    std::string GetReadonlyAttribute() const { return IsReadonly() ? " readonly" : ""; }
    std::string GetDatatypeClass() const;
    TcColumnInfoWeb* ColumnInfo() const noexcept { return fColumnInfo; }
    std::string fIdentifier;

protected:
    //! The field's edit text (editable) or display text; empty without field.
    std::string FieldText(bool aEditable) const;
    TField* Field() const;

    TcWebMetaDataset* fDataset;
    TcColumnInfoWeb* fColumnInfo;
};

//! A one-line text input.
class TctoBaseEdit : public TctoEditableObject {
public:
    using TctoEditableObject::TctoEditableObject;
    void GetHTML(std::string& aHTML) override;
    virtual int GetMaxLength() const;
    virtual std::string GetExtraAttributes() const { return {}; }
    //! The text shown, not yet escaped.
    virtual std::string GetText() const = 0;
};

class TctoEdit : public TctoBaseEdit {
public:
    using TctoBaseEdit::TctoBaseEdit;
    std::string GetText() const override { return FieldText(IsEditable()); }
};

//! A text area (as text with line breaks when not editable).
class TctoMemo : public TctoEditableObject {
public:
    using TctoEditableObject::TctoEditableObject;
    void GetHTML(std::string& aHTML) override;
};

//! A date, time or date-time input with the page's date picker.
class TcTOBaseDateTimeEdit : public TctoEditableObject {
public:
    using TctoEditableObject::TctoEditableObject;
    void GetHTML(std::string& aHTML) override;
    virtual std::string GetText() const = 0;
};

class TctoDateTimeEdit : public TcTOBaseDateTimeEdit {
public:
    using TcTOBaseDateTimeEdit::TcTOBaseDateTimeEdit;
    std::string GetText() const override { return FieldText(IsEditable()); }
};

//! "SIN", "INT", ... of the logical datatype ("STR" for a lookup column).
std::string WebDatatypeCode(const TcColumnInfo& aColumn);

} // namespace vor
