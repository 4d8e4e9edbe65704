// The metadata export dialog (`TfExportMeta`): which kinds to export
// (views, lookups, configuration items, filters), the system's items or the
// application's own, all or a selection per kind, into one metadata XML
// file (compressed when its name ends in ".dat").
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "devtools/metadata_export.hpp"

namespace vor {

class TcBaseSession;

class TfExportMeta : public QDialog {
public:
    explicit TfExportMeta(TcBaseSession& aSession, QWidget* aParent = nullptr);

    //! Asks for the file, then writes what the boxes say; false when cancelled.
    bool Export();
    //! Writes what the boxes say into aFileName.
    void ExportTo(const std::string& aFileName);

    QCheckBox* cbViews;
    QCheckBox* cbLookups;
    QCheckBox* cbConfig;
    QCheckBox* cbFilters;
    QCheckBox* cbExportSystem;
    QCheckBox* cbExportAll;
    QPushButton* btnExport;
    QPushButton* btnClose;

    //! Picks from the candidates of a kind (the exchange dialog unless set);
    //! false for Cancel.
    std::function<bool(const std::string& aCaption, const TcExportCandidates& aCandidates,
                       std::vector<int32_t>& aChosen)>
        OnSelect;

private:
    void UpdateButtons();
    //! The IDs to export of a kind: all with "Export all:", else the selection.
    bool Choose(const std::string& aCaption, const TcExportCandidates& aCandidates,
                std::vector<int32_t>& aIDs);

    TcBaseSession& fSession;
};

//! The command library's action: the dialog, shown modally.
void ShowExportMeta(TcBaseSession& aSession, QWidget* aParent);

} // namespace vor
