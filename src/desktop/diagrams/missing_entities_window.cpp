/*
 * Shows the tables that stand on no stored entity diagram in a dialog with a single OK button. The
 * constructor builds the panel, the list and the button row in code and then calls `FormCreate`,
 * which fills the list once from the cache database and the stored diagrams. Nothing refreshes the
 * list afterwards, so a caller makes a new dialog for each look.
 */
#include "desktop/diagrams/missing_entities_window.hpp"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/panel.hpp"
#include "entity/entity_data.hpp"
#include "entity/entity_diagram.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

TfMissingEntities::TfMissingEntities(QWidget* aOwner, TcBaseSession& aSession, TcVorTransaction& aParentCT)
    : TfBaseDB(aOwner, aSession, nullptr, &aParentCT) {
    setObjectName(QStringLiteral("TfMissingEntities"));
    setWindowTitle(QStringLiteral("Missing Entities"));
    resize(360, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlMain = new TmPanel(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->SetTitle(QStringLiteral("Entities not shown in any diagram"));
    lbEntities = new QListWidget(pnlMain->Client());
    lbEntities->setObjectName(QStringLiteral("lbEntities"));
    auto* ml = new QVBoxLayout(pnlMain->Client());
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(lbEntities);
    layout->addWidget(pnlMain, 1);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    auto* bl = new QHBoxLayout(bottom);
    bl->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), bottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    QObject::connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    bl->addWidget(btnOK);
    layout->addWidget(bottom);
    // Must come last: `FormCreate` adds rows to `lbEntities`, which exists only from here on.
    FormCreate();
}

void TfMissingEntities::FormCreate() {
    // every table less those on a stored diagram (read on an unseen diagram)
    TcCacheDB& cache = cdentity::SessionCacheDB(CT());
    // Only stored diagrams count, so a table that stands merely on a diagram not yet stored is
    // still listed.
    for (const std::string& identifier :
         cdentity::MissingEntities(cache, cdentity::StoredEntityDiagramStreams(CT())))
        lbEntities->addItem(QString::fromStdString(identifier));
}

} // namespace vor
