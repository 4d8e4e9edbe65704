/*
 * Edits an HTML column in one tab and previews it in another. The editor is bound to the handler's
 * dataset and column, while the preview is a plain view that has to be given its text. That text
 * comes from two sources: the editor when the preview tab comes to the front, and the stored field
 * when `ReloadHTML` is called. Handler and dataset are asked for anew on each use instead of being
 * kept in the frame.
 */
#include "desktop/frames/html_edit_frame.hpp"

#include <QTabWidget>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_syn_edit.hpp"
#include "desktop/html_view.hpp"
#include "platform/handlers/content_frame_handlers.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

TfrHTMLEdit::TfrHTMLEdit(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    auto* lLayout = new QVBoxLayout(MainArea());
    lLayout->setContentsMargins(0, 0, 0, 0);
    pc = new QTabWidget(MainArea());
    pc->setObjectName("pc");
    lLayout->addWidget(pc);
    TcColumnInfo* lColumn = HTMLEditHandler().HTMLColumn();
    edit = new TmiDBSynEdit(nullptr, dynamic_cast<TcColumnInfoWin*>(lColumn));
    edit->setObjectName("edit");
    QFont lFont(QStringLiteral("Courier New"));
    lFont.setPixelSize(13);
    edit->setFont(lFont);
    edit->SetSyntax(TSyntax::synHTML);
    edit->SetWordWrap(true);
    pc->addTab(edit, QStringLiteral("Editor"));
    html = new TcHTMLView(nullptr);
    html->setObjectName("html");
    html->SetTextSelectable(true);
    pc->addTab(html, QStringLiteral("Preview"));
    // Without a dataset or a column the frame is still built, with an editor bound to nothing.
    if (TcMetadataset* lMDS = Handler()->MDS(); lMDS && lColumn) {
        edit->SetDataSource(&lMDS->DataSource());
        edit->SetDataField(lColumn->Fieldname);
        edit->SetReadOnly(lColumn->Readonly());
        // the column lets go of the editor when it goes first
        if (auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn)) lWin->AddEdit(edit);
    }
    // The start tab comes from the variable ACTIVEPAGE, compared without regard to case. The word
    // for the second tab is "Viewer", although its caption is "Preview"; no value means the
    // editor, and other words raise an error.
    TcVariables& lVariables = Handler()->BaseFrameDef().GetVariablesAttribute(TcBaseFrameDef::idxVariable);
    const TcVariable* lPage = lVariables.FindVariable("ACTIVEPAGE");
    const std::string lActive = lPage ? lPage->AsString() : std::string();
    if (lActive.empty() || SameText(lActive, "Editor"))
        pc->setCurrentIndex(0);
    else if (SameText(lActive, "Viewer"))
        pc->setCurrentIndex(1);
    else
        RaiseDeveloperError("Invalid variable ActivePage (Editor or Viewer expected).");
    // the preview shows what the editor holds when it comes to the front
    QObject::connect(pc, &QTabWidget::currentChanged, this, [this](int aIndex) {
        RunGuarded([this, aIndex] {
            // Takes the editor's text and not the field's, so typing that has not reached the
            // dataset yet shows as well.
            if (aIndex == 1) html->SetHTML(edit->Text());
        });
    });
    fRequestedHeight = std::max(fRequestedHeight, 230);
    fRequestedWidth = std::max(fRequestedWidth, 400);
    FinishConstruction();
}

TcHTMLEditFrameHandler& TfrHTMLEdit::HTMLEditHandler() const {
    auto* lHandler = dynamic_cast<TcHTMLEditFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrHTMLEdit.Handler", "HTML edit frame handler expected.");
    return *lHandler;
}

QWidget* TfrHTMLEdit::GetFirstControl() {
    return pc->currentIndex() == 0 ? static_cast<QWidget*>(edit) : html;
}

void TfrHTMLEdit::FocusFirstControl() {
    // Qt reports the widget on the hidden tab as not visible, so this picks the front tab. While
    // the frame itself is not shown, neither widget takes the focus.
    if (edit->isVisible() && edit->isEnabled())
        edit->setFocus();
    else if (html->isVisible())
        html->setFocus();
}

void TfrHTMLEdit::ReloadHTML() {
    TcMetadataset* lMDS = Handler()->MDS();
    TcColumnInfo* lColumn = HTMLEditHandler().HTMLColumn();
    // `lField` stays null for a missing dataset, a closed one or an unknown column, and the next
    // line then empties the preview; a non-null field also proves that `lMDS` may be used there.
    TField* lField = lMDS && lMDS->Active() && lColumn ? lMDS->FindField(lColumn->Fieldname) : nullptr;
    html->SetHTML(lField && lMDS->RecordCount() > 0 ? lField->AsString() : std::string());
}

} // namespace vor
