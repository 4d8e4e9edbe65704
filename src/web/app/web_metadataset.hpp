// The web side of a screen's metadataset and the web style guide.
//
// `TcWebMetaDataset` stands beside one `TcMetadataset` of a web screen: it
// chooses the control of each column and its width in em, lays out the
// record view of a frame as HTML rows, takes posted values into the fields
// and keeps the field errors the next page shows. A post is checked against
// each column's type and size before any field is written: a refused value
// leaves every field of the row as it was, so a bad post is a set of field
// errors on the form and never a half-written row.
//
// `TcStyleGuideWeb` counts lengths in characters of width 1 and turns them
// into em.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/variables.hpp"
#include "platform/session/style_guide.hpp"
#include "web/app/edit_controls.hpp"

namespace vor {

class TcBaseWebSession;
class TcwiBaseFrame;

enum TFieldViewType { fvVertical, fvHorizontal };

class TcStyleGuideWeb : public TcStyleGuide {
public:
    //! The base fonts, then the web measures and colours.
    void InitFonts() override;
    void InitColors() override;
    //! An empty style sheet: the look of the pages comes from the site's files.
    TStream& GetHTMLCSSStream() override;
    int CalcEditHeight(int aLines, float aCharHeight) const override;
    int CalcEditWidth(int aLength, int aButtons, float aCharWidth) const override;
    void ReInitFonts() override;
    //! The same sizes in em without rounding: 20 characters are 9 em.
    double EditWidthEm(int aLength, int aButtons, float aCharWidth) const;
    double EditHeightEm(int aLines, float aCharHeight) const;
};

class TcWebMetaDataset {
public:
    //! Adds its rules to the dataset's (they take effect when the dataset's
    //! rules are activated): a post is refused while errors are listed, and
    //! cancel, close and scroll empty the list.
    TcWebMetaDataset(TcMetadataset& aDataset, TcBaseWebSession& aSession);
    TcWebMetaDataset(const TcWebMetaDataset&) = delete;
    TcWebMetaDataset& operator=(const TcWebMetaDataset&) = delete;

    TcMetadataset& Dataset() const noexcept { return *fDataset; }
    //! The frame whose controls are being made: the web items of combos,
    //! references and file controls go under it. Set by the frames.
    TcwiBaseFrame* ControlFrame = nullptr;
    TcBaseWebSession& Session() const noexcept { return *fSession; }
    //! The web binding of the column (made on first use).
    TcColumnInfoWeb& Column(TcColumnInfo& aColumn);

    //! The control of the column, made on aTableGenerator; its width in em
    //! in aControlWidth. With aDetermineSizeOnly nothing is made (null).
    TctoEditableObject* CreateEditControl(double& aControlWidth, double aMinimalWidth,
                                          bool aDetermineSizeOnly, TcColumnInfoWeb& aColumnInfo,
                                          TcTableGenerator& aTableGenerator);
    TctoLabel& CreateFixedSizeLabel(TcTableGenerator& aTableGenerator, TcColumnInfoWeb& aColumnInfo,
                                    const std::string& aClassName, double aWidth, bool aUseShortName);
    //! The record view of the columns (null entries: separators), in a
    //! field-view div.
    void CreateFieldView(const std::vector<TcColumnInfo*>& aColumns, TFieldViewType aType,
                         TcTableGenerator& aTableGenerator);

    //! Takes the posted values of the editable columns. Every value is
    //! checked first; when one is refused no field changes, the refusals are
    //! listed as field errors and raised together as one user error.
    void SetPostData(const TcVariables& aParams);
    //! Lists the error (and focuses the column).
    void FieldError(TcColumnInfo* aColumn, const std::string& aErrorMessage);
    void FocusColumn(TcColumnInfo* aColumn) noexcept { fFocussedColumn = aColumn; }
    void ClearErrors() noexcept;
    bool HasError(const TcColumnInfo* aColumn) const noexcept;
    const std::vector<std::pair<std::string, TcColumnInfo*>>& Errors() const noexcept { return fErrors; }
    TcColumnInfo* FocussedColumn() const noexcept { return fFocussedColumn; }
    //! The text last posted for the column and refused, kept in its box beside
    //! the message until the errors are cleared; null when there is none.
    const std::string* RefusedText(const TcColumnInfo* aColumn) const noexcept;
    //! The refusal of a posted text for the column ("" when it fits its type and size).
    std::string CheckPostedText(const TcColumnInfo& aColumn, const std::string& aText) const;

    //! Refuses (a user error) a post of a row that another user changed or
    //! deleted since this edit began: the post would overwrite that change.
    void CheckRowUnchangedSinceEdit();

private:
    void CreateVerticalView(const std::vector<TcColumnInfo*>& aColumns, TcTableGenerator& aTableGenerator);
    void CreateHorizontalView(const std::vector<TcColumnInfo*>& aColumns, TcTableGenerator& aTableGenerator);

    TcMetadataset* fDataset;
    TcBaseWebSession* fSession;
    std::map<const TcColumnInfo*, std::unique_ptr<TcColumnInfoWeb>> fColumns;
    std::vector<std::pair<std::string, TcColumnInfo*>> fErrors;
    TcColumnInfo* fFocussedColumn = nullptr;
    std::map<const TcColumnInfo*, std::string> fRefusedTexts;
};

} // namespace vor
