// `TfExportMDS`: the user chooses and orders the columns of a metadataset on
// an exchange panel and exports its records to a workbook (opened with the
// program the desktop associates with it), to a workbook queued as mail to
// the user, or to a CSV file. Workbooks are .xlsx files.
#pragma once

#include <QGroupBox>
#include <QRadioButton>

#include "core/strings.hpp"
#include "desktop/dialog_box.hpp"
#include "desktop/exchange_lists.hpp"

namespace vor {

class TcMetadataset;
class TcColumnInfo;

class TfExportMDS : public TfBaseDialogBox {
public:
    TfExportMDS(QWidget* aOwner, TcBaseSession* aSession);

    //! Offers the columns of aAllowedFields (comma-separated field names;
    //! names that are no column are dropped), or without it every visible
    //! column, all selected; shows the dialog and exports on OK.
    void Execute(TcMetadataset& aMDS, const std::string& aAllowedFields);
    //! The column list of `Execute`, display names with their columns.
    static TStringList OfferedColumns(TcMetadataset& aMDS, const std::string& aAllowedFields);
    //! Fills the dialog without showing it (`Execute` up to the modal show).
    void Prepare(TcMetadataset& aMDS, const std::string& aAllowedFields);
    //! Exports as the chosen output says (after OK).
    void Export();
    //! The chosen columns' field names in their shown order.
    TStringList ChosenFieldNames() const;

    TmExchangePanel* mItems;
    QGroupBox* rgOutput;
    QRadioButton* rgExportExcel;
    QRadioButton* rgExportPrinter;
    QRadioButton* rgExportExcelEmail;
    QRadioButton* rgExportCSV;

protected:
    //! OK without a column or an output stays open with "No option selected.".
    void done(int aResult) override;

private:
    TcMetadataset* fMDS = nullptr;
    TStringList fOffered;
};

//! The script procedure ExportMDS: the dialog over aMDS, owned by the active window.
void ExportMDS(TcMetadataset& aMDS, const std::string& aAllowedFields);

} // namespace vor
