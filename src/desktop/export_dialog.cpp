/*
 * Turns a choice of dataset columns into an export. ExportMDS builds the dialog and calls Execute,
 * which has Prepare fill the exchange panel from OfferedColumns, shows the dialog and runs Export
 * once OK has passed the check in done. The list items carry pointers to the dataset's own column
 * objects, so the dataset must outlive the dialog; ChosenFieldNames turns them back into field
 * names for the export functions. While Export runs, a TExportBusy keeps the dataset's controls
 * disabled and the wait cursor up.
 */
#include "desktop/export_dialog.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "core/date_time.hpp"
#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/panel.hpp"
#include "desktop/session/system_info.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/exports/dataset_exports.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/referential/referential.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/progress.hpp"

namespace vor {

namespace {

QString Q(const std::string& aText) {
    return QString::fromStdString(aText);
}

//! The hourglass, the dataset's controls and the progress display for the
//! time of an export, restored on every way out.
class TExportBusy {
public:
    TExportBusy(TcMetadataset& aMDS, TcBaseSession& aSession) : fMDS(aMDS), fSession(aSession) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        fMDS.DisableControls();
    }
    void ShowProgress() {
        // A session may have no progress object, and the export then runs without a display.
        // fShown tells the destructor whether there is one to hide.
        if (IProgress* progress = fSession.Progress()) {
            progress->Show();
            progress->SetState("Exporteren", "");
            fShown = true;
        }
    }
    ~TExportBusy() {
        // Undoes the steps in reverse order. When the user cancels the file prompt, ShowProgress
        // has not run yet and there is no display to hide.
        if (fShown) fSession.Progress()->Hide();
        fMDS.EnableControls();
        QApplication::restoreOverrideCursor();
    }
    // A copy would enable the controls and restore the cursor a second time.
    TExportBusy(const TExportBusy&) = delete;
    TExportBusy& operator=(const TExportBusy&) = delete;

private:
    TcMetadataset& fMDS;
    TcBaseSession& fSession;
    bool fShown = false;
};

// Empty when the dataset has no main table. Export passes the result to the workbook export and
// also builds the mailed file's name from it.
std::string PluralName(const TcMetadataset& aMDS) {
    if (const TcTableInfo* table = aMDS.MainTable())
        return table->PluralName.empty() ? table->Name : table->PluralName;
    return {};
}

} // namespace

TfExportMDS::TfExportMDS(QWidget* aOwner, TcBaseSession* aSession) : TfBaseDialogBox(aOwner, aSession) {
    const bool english = Language() != lNL;
    setWindowTitle("Exporteren");
    auto* layout = new QVBoxLayout(pnlMain());
    mItems = new TmExchangePanel(pnlMain());
    mItems->setObjectName("mItems");
    mItems->SetHasUpDown(true);
    mItems->SetHasTransfer(true);
    mItems->SetCaptionUsed(english ? "Selected:" : "Geselecteerd:");
    mItems->SetCaptionAvailable(english ? "Available:" : "Beschikbaar:");
    mItems->setMinimumSize(420, 260);
    layout->addWidget(mItems, 1);
    rgOutput = new QGroupBox(english ? "Export to: " : "Exporteren naar: ", pnlMain());
    rgOutput->setObjectName("rgOutput");
    auto* choices = new QHBoxLayout(rgOutput);
    rgExportExcel = new QRadioButton("Excel", rgOutput);
    rgExportPrinter = new QRadioButton("Printer", rgOutput);
    // Export has no report to print and raises an error for this choice, so the button is shown
    // but cannot be picked.
    rgExportPrinter->setEnabled(false);
    rgExportExcelEmail = new QRadioButton("Excel e-mail", rgOutput);
    rgExportCSV = new QRadioButton("CSV", rgOutput);
    // No button starts out checked, which is why done has to test for an output.
    for (QRadioButton* button : {rgExportExcel, rgExportPrinter, rgExportExcelEmail, rgExportCSV})
        choices->addWidget(button);
    layout->addWidget(rgOutput);
}

// Columns named in aAllowedFields are offered even when they are not visible; the Visible test
// applies only when that list is blank. The objects in the result point into aMDS and are valid as
// long as its columns are.
TStringList TfExportMDS::OfferedColumns(TcMetadataset& aMDS, const std::string& aAllowedFields) {
    TStringList columns;
    if (!Trim(aAllowedFields).empty()) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Cuts at each comma; the piece after the last one is added below the loop. For "A, B" the
        // loop yields "A" and the tail " B", which is trimmed when the column is looked up.
        for (size_t comma; (comma = aAllowedFields.find(',', start)) != std::string::npos; start = comma + 1)
            parts.push_back(aAllowedFields.substr(start, comma - start));
        parts.push_back(aAllowedFields.substr(start));
        // walked from the last to the first, each found column put in front
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            if (TcColumnInfo* column = aMDS.FindColumnByFieldName(Trim(*part)))
                columns.Insert(0, column->Name.empty() ? column->Fieldname : column->Name, column);
    } else {
        for (const auto& column : aMDS.Columns())
            if (column->Visible)
                columns.AddObject(column->Name.empty() ? column->Fieldname : column->Name, column.get());
    }
    return columns;
}

void TfExportMDS::Prepare(TcMetadataset& aMDS, const std::string& aAllowedFields) {
    Initialize(Buttons({mbOK, mbCancel}), TButtonAlignment::baRight);
    // Export reads the dataset from here, so Prepare must come before it.
    fMDS = &aMDS;
    fOffered = OfferedColumns(aMDS, aAllowedFields);
    mItems->SetUsedItems(fOffered);
    mItems->SetAvailableItems({});
}

void TfExportMDS::Execute(TcMetadataset& aMDS, const std::string& aAllowedFields) {
    Prepare(aMDS, aAllowedFields);
    if (TfBaseDialogBox::Execute() == ModalResultOf(mbOK)) Export();
}

void TfExportMDS::done(int aResult) {
    // Only OK is checked; Cancel always closes. Returning without calling the base leaves the
    // dialog open with the user's choices intact.
    if (aResult == ModalResultOf(mbOK) && (mItems->UsedItems().Count() == 0 ||
                                           !(rgExportExcel->isChecked() || rgExportPrinter->isChecked() ||
                                             rgExportExcelEmail->isChecked() || rgExportCSV->isChecked()))) {
        RunGuarded([] { RaiseUserError("No option selected."); });
        return;
    }
    TfBaseDialogBox::done(aResult);
}

TStringList TfExportMDS::ChosenFieldNames() const {
    TStringList names;
    // The cast holds because the panel was filled from OfferedColumns, which attaches a
    // TcColumnInfo to each item.
    const TStringList used = mItems->UsedItems();
    for (int i = 0; i < used.Count(); ++i)
        names.Add(static_cast<const TcColumnInfo*>(used.Objects(i))->Fieldname);
    return names;
}

void TfExportMDS::Export() {
    if (!fMDS) return;
    TcBaseSession& session = *Session();
    const TStringList fields = ChosenFieldNames();
    // Declared ahead of the branches so that a cancelled prompt, an exception and a normal end all
    // restore the screen.
    TExportBusy busy(*fMDS, session);
    const std::string plural = PluralName(*fMDS);
    if (rgExportExcel->isChecked()) {
        std::string file;
        if (!PromptForSaveFileName("Exporteren", ".xlsx", "", "Excel files (*.xlsx)|*.xlsx", file)) return;
        busy.ShowProgress();
        ExportMDSToXls(*fMDS, &fields, nullptr, file, plural, nullptr);
        // A workbook that cannot be opened is still saved, so this gives a message and not an
        // error.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file))))
            session.ShowMessage("Unable to launch file.");
    } else if (rgExportPrinter->isChecked()) {
        RaiseDeveloperError("No reports available.");
    } else if (rgExportExcelEmail->isChecked()) {
        busy.ShowProgress();
        // "yyyymmss" of a date without time: the year, the month and two zeros
        const std::string file =
            TcSystem().TempFolder() + FormatDateTime("yyyymm", Date()) + "00 - " + plural + ".xlsx";
        ExportMDSToXls(*fMDS, &fields, nullptr, file, plural, nullptr);
        // Deletes the temporary workbook when the branch ends, also when the export or the mail
        // throws. The error_code overload keeps a failed delete from throwing out of the
        // destructor. PostwickMessage must be done with the file by the time it returns.
        struct TRemove {
            std::string File;
            ~TRemove() {
                std::error_code error;
                std::filesystem::remove(File, error);
            }
        } remove{file};
        TStringList attachments;
        attachments.Add(file);
        // The subject is the file name without folder and extension: in March 2024, with the
        // plural name "Orders", it is "20240300 - Orders".
        const std::string subject = std::filesystem::path(file).stem().string();
        PostwickMessage(fMDS->CT(), session.User().Username, session.User().Username, subject, "",
                        &attachments);
        session.ShowMessage("Het kan enkele minuten duren voordat het bericht ontvangen wordt.");
    } else if (rgExportCSV->isChecked()) {
        std::string file;
        if (!PromptForSaveFileName("Exporteren", ".csv", "", "CSV files (*.csv)|*.csv", file)) return;
        busy.ShowProgress();
        ExportMDSToCSV(*fMDS, &fields, nullptr, file);
    }
}

void ExportMDS(TcMetadataset& aMDS, const std::string& aAllowedFields) {
    TfExportMDS dialog(QApplication::activeWindow(), &aMDS.Session());
    dialog.Execute(aMDS, aAllowedFields);
}

} // namespace vor
