/*
 * Draws the lines of an action log as a chain of blocks, one for each run of consecutive lines
 * with the same type. The frame adds an after-open rule to its dataset; that rule copies the
 * records into TcStageRecord values and passes them to the diagram, which groups them, judges each
 * group with StageLimit and links the blocks. A change of the combo box merely closes and reopens
 * the dataset, so the redraw comes through the same rule. The diagram keeps a list of its stages,
 * and a stage takes itself off that list in its destructor.
 */
#include "desktop/frames/log_bar_frame.hpp"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/exceptions.hpp"
#include "db/dataset/fields.hpp"
#include "desktop/base_windows.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"
#include "platform/handlers/frame_handler.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/style_guide.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

// A date equal to the deadline is still in time, and slLate cannot come from this form.
int32_t StageLimit(TDateTime aDate, std::optional<TDateTime> aDeadLine) {
    if (!aDeadLine) return slUnknown;
    return aDate <= *aDeadLine ? slInTime : slTooLate;
}

// The second deadline decides: without it the result is slUnknown, even if the first is set. With
// deadlines 10 and 20, date 10 is slInTime, 15 is slLate and 21 is slTooLate; with only the
// second, 15 is slInTime.
int32_t StageLimit(TDateTime aDate, std::optional<TDateTime> aDeadLine1,
                   std::optional<TDateTime> aDeadLine2) {
    if (!aDeadLine2) return slUnknown;
    if (aDeadLine1) {
        if (aDate <= *aDeadLine1) return slInTime;
        return aDate <= *aDeadLine2 ? slLate : slTooLate;
    }
    return aDate <= *aDeadLine2 ? slInTime : slTooLate;
}

// ---- the diagram

TcdStageDiagram::TcdStageDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdDiagram(aScrollBox, aStylename) {}

TcdStageDiagram::~TcdStageDiagram() {
    // the stages belong to the diagram; the list only lets go of them
    fStages.clear();
    // Done here, while this is still a TcdStageDiagram: later, in the base destructor, the cast in
    // ~TcdStage would yield null.
    Clear();
}

// Only the address is kept, so the transaction has to outlive the painting of the diagram.
void TcdStageDiagram::Init(TcVorTransaction& aVorTransaction) {
    TcdDiagram::Init();
    fVorTransaction = &aVorTransaction;
}

TColor TcdStageDiagram::LimitColor(int32_t aLimit) const {
    // Used until Init has supplied a transaction; slLate and slTooLate then look the same.
    if (!fVorTransaction) return aLimit == slInTime ? 0x00C000 : aLimit == slUnknown ? 0xC0C0C0 : 0x0000FF;
    const TcStyleGuide& sg = fVorTransaction->Session().SG();
    switch (aLimit) {
    case slInTime:
        return sg.StateOKColor();
    case slLate:
        return sg.StateWarningColor();
    case slTooLate:
        return sg.StateWrongColor();
    default:
        return sg.StateUnknownColor();
    }
}

void TcdStageDiagram::Add(TcdObject* aObject, int32_t aX, int32_t aY, bool aSelect) {
    TcdDiagram::Add(aObject, aX, aY, aSelect);
    if (auto* stage = dynamic_cast<TcdStage*>(aObject)) fStages.push_back(stage);
}

// The list goes first, so it holds no pointers to stages the base is removing; StageFreed then
// finds nothing to erase.
void TcdStageDiagram::Clear() {
    fStages.clear();
    TcdDiagram::Clear();
}

void TcdStageDiagram::StageFreed(TcdStage* aStage) {
    std::erase(fStages, aStage);
}

// Only neighbours are merged: the types A, A, B, A give three stages, so the order of the records
// matters.
void TcdStageDiagram::Build(const std::vector<TcStageRecord>& aRecords, bool aAction, TDateTime aNow) {
    struct TStageInfo {
        std::string Title;
        TStringList Dates;
        int32_t Limit = 0;
    };
    std::vector<TStageInfo> infos;
    const std::string* previous = nullptr;
    for (const TcStageRecord& r : aRecords) {
        // a record whose type differs from the one before starts a stage
        if (!previous || *previous != r.ActieType) {
            // The first line of a stage fixes its title and limit; later lines only add their
            // dates. An action without a date is measured against aNow, so its colour can change
            // from one build to the next.
            const TDateTime reference = r.DatumTijd_Actie.value_or(aNow);
            TStageInfo info;
            info.Title = r.ActieTypeOmschr;
            info.Limit = aAction ? StageLimit(reference, r.DeadLine_Action)
                                 : StageLimit(reference, r.DeadLine_Stage1, r.DeadLine_Stage2);
            infos.push_back(std::move(info));
        }
        previous = &r.ActieType;
        // infos has an entry by now, because the first record starts a stage (previous is null).
        infos.back().Dates.Add(r.DatumTijd_Actie ? FormatDateTime("dd/mm", *r.DatumTijd_Actie)
                                                 : std::string("?"));
    }
    BeginChange();
    Clear();
    TcdStage* before = nullptr;
    for (size_t i = 0; i < infos.size(); ++i) {
        auto* stage = new TcdStage(this, infos[i].Title, std::move(infos[i].Dates), infos[i].Limit);
        // Stage 0 goes to x 10, stage 1 to 50, stage 2 to 90.
        Add(stage, 40 * static_cast<int32_t>(i) + 10, 5, true);
        if (before) before->ConnectTo(stage);
        before = stage;
    }
    // the stages are added selected; a selected stage would hide its colour
    Selection().Clear();
    EndChange();
}

// ---- the stage

TcdStage::TcdStage(TcdDiagram* aDiagram, std::string aTitle, TStringList aDates, int32_t aLimit)
    : TcdConObject(aDiagram, ooUpperLeft), fTitle(std::move(aTitle)), fDates(std::move(aDates)),
      fLimit(aLimit) {
    // The centre of the square that PaintOnCanvas draws from (75, 550) to (125, 600); move both
    // together.
    AddConnectionPoint(100, 575);
    SetIntBounds(0, 0, kWidth, kHeight);
}

TcdStage::~TcdStage() {
    if (auto* diagram = dynamic_cast<TcdStageDiagram*>(fDiagram)) diagram->StageFreed(this);
}

void TcdStage::DeriveGeometry() {
    SetIntBounds(fIntLeft, fIntTop, kWidth, kHeight);
}

// Needs a TcdStageDiagram behind fDiagram, since the cast is unchecked.
void TcdStage::PaintOnCanvas(QPainter* aCanvas) {
    auto* diagram = static_cast<TcdStageDiagram*>(fDiagram);
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    c.SetBrush_Style(bsSolid);
    c.SetBrush_Color(fSelected ? 0xF0F0F0 : diagram->LimitColor(fLimit));
    c.SetPen_Color(clBlack);
    c.SetPen_Style(psSolid);
    c.SetPen_Width(1);
    c.FillRect({75, 550, 125, 600});
    c.SetBrush_Color(clBlack);
    c.FrameRect({75, 550, 125, 600});
    c.SetBrush_Style(bsClear);
    c.SetFont_Name("ARIAL");
    c.SetFont_Color(clBlack);
    c.SetFont_Style(0);
    c.SetFont_Height(55);
    const int32_t h = c.TextHeight("lMpq!1");
    if (aCanvas) {
        // the title turned by 90 degrees: it runs upwards above the square
        const QPoint at(fDiagram->ieX((kWidth - h) / 2 - 5), fDiagram->ieY(520));
        // The rotation must not reach the dates painted below, hence save and restore.
        aCanvas->save();
        aCanvas->setFont(MakeFont("ARIAL", fDiagram->ieFontHeight(55), 0));
        aCanvas->setPen(Qt::black);
        aCanvas->translate(at);
        aCanvas->rotate(-90);
        aCanvas->drawText(0, aCanvas->fontMetrics().ascent(), QString::fromStdString(fTitle));
        aCanvas->restore();
    }
    for (int i = 0; i < fDates.Count(); ++i) {
        const std::string& date = fDates[i];
        c.TextOut((kWidth - c.TextWidth(date)) / 2, 620 + i * h, date);
    }
}

void TcdStage::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button == Qt::RightButton) {
        auto* diagram = static_cast<TcdStageDiagram*>(fDiagram);
        diagram->DoPopupMenu(diagram->StagePopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    TcdConObject::MouseDown(aMouse);
}

// ---- the frame

TfrDefaultLogBar::TfrDefaultLogBar(const TcFrameCreateArgs& aArgs) : TfrBaseDefault(aArgs) {
    if (auto* title = findChild<QLabel*>("pnlTitle")) title->hide();
    // The rule sits with the dataset and may fire after the frame is gone; the QPointer is null by
    // then.
    QPointer<TfrDefaultLogBar> self(this);
    if (TcMetadataset* mds = Handler()->MDS())
        mds->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([self] {
                             if (self) self->RebuildDiagram();
                         }));
    // room for the tall stage blocks with a few dates under them
    fRequestedHeight = std::max(fRequestedHeight, 200);
    fRequestedWidth = std::max(fRequestedWidth, 300);
    FinishConstruction();
}

TfrDefaultLogBar::~TfrDefaultLogBar() {
    fDiagram.reset();
}

void TfrDefaultLogBar::InitControls(int& aLeft) {
    auto* layout = new QVBoxLayout(MainArea());
    layout->setContentsMargins(0, 0, 0, 0);
    fScrollBox = new TcdScrollBox(MainArea());
    fScrollBox->setObjectName("ScrollBox");
    fScrollBox->setFrameShape(QFrame::NoFrame);
    layout->addWidget(fScrollBox);
    fDiagram = std::make_unique<TcdStageDiagram>(fScrollBox, "Default");
    fDiagram->SetReadOnly(true);
    fDiagram->Init(CT());
    cbType = new QComboBox(ButtonRow());
    cbType->setObjectName("cbType");
    cbType->addItems({"Actie", "Fase"});
    cbType->setGeometry(3, 8, 145, cbType->sizeHint().height());
    // Set before the signal is connected, so the start value does not reopen the dataset.
    cbType->setCurrentIndex(0);
    QObject::connect(cbType, &QComboBox::currentIndexChanged, this,
                     [this] { RunGuarded([this] { cbTypeChange(); }); });
    aLeft = 3 + 145;
    TfrBaseDefault::InitControls(aLeft);
}

void TfrDefaultLogBar::cbTypeChange() {
    if (TcMetadataset* mds = Handler()->MDS()) {
        mds->Close();
        mds->Open();
    }
}

void TfrDefaultLogBar::RebuildDiagram() {
    TcMetadataset* mds = Handler()->MDS();
    if (!mds || !fDiagram) return;
    // every field is required: a missing one fails with the dataset's error
    TField& deadLineAction = mds->FieldByName("DeadLine_Action");
    TField& deadLine1 = mds->FieldByName("DeadLine_Stage1");
    TField& deadLine2 = mds->FieldByName("DeadLine_Stage2");
    TField& type = mds->FieldByName("ActieType");
    TField& description = mds->FieldByName("ActieTypeOmschr");
    TField& date = mds->FieldByName("DatumTijd_Actie");
    // Null becomes an empty optional: no deadline for StageLimit, not yet carried out for Build.
    auto value = [](TField& aField) -> std::optional<TDateTime> {
        if (aField.IsNull()) return std::nullopt;
        return aField.AsDateTime();
    };
    std::vector<TcStageRecord> records;
    for (mds->First(); !mds->Eof(); mds->Next())
        records.push_back({type.AsString(), description.AsString(), value(date), value(deadLineAction),
                           value(deadLine1), value(deadLine2)});
    mds->First();
    fDiagram->Build(records, cbType->currentIndex() == 0, Now());
}

} // namespace vor
