/*
 * Runs the dialog that writes chosen metadata to an XML file. The export button calls Export,
 * which asks for a file name and hands it to ExportTo; that goes through the ticked kinds in a
 * fixed order, gets the IDs of each from Choose and lets one TcMetadataExport add them under a
 * shared root element. The file is saved last, so an exception during collection leaves it
 * unwritten.
 */
#include "desktop/export_meta_window.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/dialogs.hpp"
#include "core/strings.hpp"
#include "desktop/exchange_lists.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TfExportMeta::TfExportMeta(TcBaseSession& aSession, QWidget* aParent) : QDialog(aParent), fSession(aSession) {
    setWindowTitle(QStringLiteral("Export meta"));
    auto* form = new QFormLayout;
    auto box = [&](const char* aCaption) {
        auto* check = new QCheckBox(this);
        form->addRow(QString::fromUtf8(aCaption), check);
        return check;
    };
    cbViews = box("Views:");
    cbLookups = box("Lookups:");
    cbConfig = box("Config:");
    cbFilters = box("Filters:");
    cbExportSystem = box("Export system:");
    cbExportAll = box("Export all:");
    btnExport = new QPushButton(QStringLiteral("&Export"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Only the four kinds decide whether there is something to export; the system and all boxes
    // merely change how a kind is exported, so they need no connection.
    for (QCheckBox* kind : {cbViews, cbLookups, cbConfig, cbFilters})
        connect(kind, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot, so a failed export has to end here as a
        // message.
        try {
            Export();
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
    UpdateButtons();
}

void TfExportMeta::UpdateButtons() {
    btnExport->setEnabled(cbViews->isChecked() || cbLookups->isChecked() || cbConfig->isChecked() ||
                          cbFilters->isChecked());
}

bool TfExportMeta::Choose(const std::string& aCaption, const TcExportCandidates& aCandidates,
                          std::vector<int32_t>& aIDs) {
    // Takes precedence over OnSelect as well, so with this box ticked no selection is asked for.
    if (cbExportAll->isChecked()) {
        for (const TcExportCandidate& candidate : aCandidates)
            aIDs.push_back(candidate.ID);
        return true;
    }
    if (OnSelect) return OnSelect(aCaption, aCandidates, aIDs);
    // The list items point straight at aCandidates, which must stay alive until the IDs are copied
    // out below. The const_cast is there only to store the pointer; the candidates are read, not
    // changed.
    TStringList available, selected;
    for (const TcExportCandidate& candidate : aCandidates)
        available.AddObject(candidate.Caption, const_cast<TcExportCandidate*>(&candidate));
    if (!InputExchangeList(aCaption, "", available, selected)) return false;
    for (int i = 0; i < selected.Count(); ++i)
        if (auto* candidate = static_cast<TcExportCandidate*>(selected.Objects(i)))
            aIDs.push_back(candidate->ID);
    return true;
}

bool TfExportMeta::Export() {
    std::string file;
    if (!PromptForSaveFileName("Save file", ".xml", "", "XML Files|*.xml|All files|*.*", file)) return false;
    ExportTo(file);
    // Reached only when ExportTo has not thrown.
    QMessageBox::information(this, windowTitle(), QStringLiteral("Done."));
    return true;
}

void TfExportMeta::ExportTo(const std::string& aFileName) {
    // Declared before the exporter that uses it, so it is destroyed after it.
    std::unique_ptr<TcVorTransaction> ct = fSession.CT().Clone(true);
    TcMetadataExport exporter(*ct, cbExportSystem->isChecked());
    TcMetaXMLElement root("Data");
    std::vector<int32_t> ids;
    // Cancelling a selection leaves out that kind alone; the following kinds are still asked for
    // and the file is still written.
    if (cbViews->isChecked() && Choose("Select components", exporter.ViewCandidates(), ids))
        exporter.AddViews(root, ids);
    // Choose appends to ids, so the list is emptied before each further kind. The clear stands in
    // the if's initializer and therefore runs even when the box is not ticked.
    if (ids.clear(); cbLookups->isChecked() && Choose("Select lookups", exporter.LookupCandidates(), ids))
        exporter.AddLookups(root, ids);
    if (ids.clear(); cbConfig->isChecked() && Choose("Select config", exporter.ConfigCandidates(), ids))
        exporter.AddConfigs(root, ids);
    if (ids.clear(); cbFilters->isChecked() && Choose("Select filters", exporter.FilterCandidates(), ids))
        exporter.AddFilters(root, ids);
    SaveMetaXML(root, aFileName);
}

void ShowExportMeta(TcBaseSession& aSession, QWidget* aParent) {
    TfExportMeta dialog(aSession, aParent);
    dialog.exec();
}

} // namespace vor
