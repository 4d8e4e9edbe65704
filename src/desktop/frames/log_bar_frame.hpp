// `TfrDefaultLogBar`: the LOGBAR frame: the stages of a record's action log
// as a row of tall blocks, each coloured by whether its deadline was met,
// with the dates of the stage's log lines under it. A combo box judges the
// action deadline ("Actie") or the two stage deadlines ("Fase"). The
// drawing is a read-only stage diagram (`TcdStageDiagram` with its
// `TcdStage` elements), rebuilt after every open of the frame's dataset.
#pragma once

#include <QMenu>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "desktop/frames/base_default_frame.hpp"
#include "diagram/diagram.hpp"

class QComboBox;

namespace vor {

class TcStyleGuide;
class TcVorTransaction;

//! 0 undetermined, 1 in time, 2 late but within the second deadline, 3 too late.
enum TcStageLimit : int32_t { slUnknown = 0, slInTime = 1, slLate = 2, slTooLate = 3 };

//! The limit of a reference date against one deadline ("Actie").
int32_t StageLimit(TDateTime aDate, std::optional<TDateTime> aDeadLine);
//! The limit against the two stage deadlines ("Fase").
int32_t StageLimit(TDateTime aDate, std::optional<TDateTime> aDeadLine1, std::optional<TDateTime> aDeadLine2);

//! One log line as the stages are built from it.
struct TcStageRecord {
    std::string ActieType;
    std::string ActieTypeOmschr;
    std::optional<TDateTime> DatumTijd_Actie;
    std::optional<TDateTime> DeadLine_Action, DeadLine_Stage1, DeadLine_Stage2;
};

class TcdStage;

class TcdStageDiagram : public TcdDiagram {
public:
    TcdStageDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename = "Default");
    ~TcdStageDiagram() override;
    void Init(TcVorTransaction& aVorTransaction);
    using TcdDiagram::Init;
    TcVorTransaction* VorTransaction() const noexcept { return fVorTransaction; }
    //! The stages' colours: the style guide of the transaction's session.
    TColor LimitColor(int32_t aLimit) const;
    //! The diagram's add; the stage joins the list of stages.
    void Add(TcdObject* aObject, int32_t aX, int32_t aY, bool aSelect) override;
    using TcdDiagram::Add;
    void Clear() override;
    const std::vector<TcdStage*>& Stages() const noexcept { return fStages; }
    QMenu& StagePopupMenu() noexcept { return fStagePopupMenu; }
    //! Clears and builds the stages of the log lines, in their order;
    //! aAction judges the action deadline, else the stage deadlines.
    void Build(const std::vector<TcStageRecord>& aRecords, bool aAction, TDateTime aNow);
    void StageFreed(TcdStage* aStage);

private:
    TcVorTransaction* fVorTransaction = nullptr;
    QMenu fStagePopupMenu;
    std::vector<TcdStage*> fStages;
};

class TcdStage : public TcdConObject {
public:
    static constexpr int32_t kWidth = 200, kHeight = 800;
    TcdStage(TcdDiagram* aDiagram, std::string aTitle, TStringList aDates, int32_t aLimit);
    ~TcdStage() override;
    const std::string& Title() const noexcept { return fTitle; }
    const TStringList& Dates() const noexcept { return fDates; }
    int32_t Limit() const noexcept { return fLimit; }
    void DeriveGeometry() override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    std::string fTitle;
    TStringList fDates;
    int32_t fLimit;
};

class TfrDefaultLogBar : public TfrBaseDefault {
public:
    explicit TfrDefaultLogBar(const TcFrameCreateArgs& aArgs);
    ~TfrDefaultLogBar() override;
    const char* ClassName() const override { return "TfrDefaultLogBar"; }

    void InitControls(int& aLeft) override;
    TcdStageDiagram* StageDiagram() const noexcept { return fDiagram.get(); }
    TcdScrollBox* ScrollBox() const noexcept { return fScrollBox; }
    QComboBox* cbType = nullptr;
    //! Rebuilds the diagram from the frame's dataset.
    void RebuildDiagram();
    void cbTypeChange();

private:
    TcdScrollBox* fScrollBox = nullptr;
    std::unique_ptr<TcdStageDiagram> fDiagram;
};

} // namespace vor
