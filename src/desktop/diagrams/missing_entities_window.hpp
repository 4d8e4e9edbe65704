// `TfMissingEntities`: the modal list of the application's tables that stand
// on no stored entity diagram (rows of Orv$Diagram of type "ERD"), sorted by
// identifier ignoring case.
#pragma once

#include "desktop/base_windows.hpp"

class QListWidget;
class QPushButton;

namespace vor {

class TmPanel;

class TfMissingEntities : public TfBaseDB {
public:
    TfMissingEntities(QWidget* aOwner, TcBaseSession& aSession, TcVorTransaction& aParentCT);
    const char* ClassName() const override { return "TfMissingEntities"; }

    TmPanel* pnlMain = nullptr;
    QListWidget* lbEntities = nullptr;
    QPushButton* btnOK = nullptr;

private:
    void FormCreate();
};

} // namespace vor
