/*
 * Adds a strip of three buttons beside the grid that move the current row through the up/down
 * handler. A timer keeps asking the handler which moves are possible and enables the actions to
 * match. Moving to another row's place takes two presses of one button: fMoving and
 * fMovingKeyValue carry the picked row from the first to the second.
 */
#include "desktop/frames/updown_frame.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>

#include "core/exceptions.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/db_grid.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

TfrDefaultUpDown::TfrDefaultUpDown(const TcFrameCreateArgs& aArgs) : TfrDefault(aArgs) {
    if (TcMetadataset* lMDS = Handler()->MDS()) {
        // Nothing here takes the rule off the data set again, so it may run when the frame is
        // gone; the guarded pointer is null then. Closing the data set ends a move that was begun
        // but not finished.
        QPointer<TfrDefaultUpDown> lSelf(this);
        lMDS->Rules().Add(drAfterClose, rpLow, TcEmptyMethod([lSelf] {
                              if (lSelf) lSelf->SetMoving(false);
                          }));
    }
    auto* lSide = new QWidget(Grid()->parentWidget());
    lSide->setObjectName("pnlSideControls");
    lSide->setFixedWidth(33);
    auto* lNav = new QWidget(lSide);
    lNav->setObjectName("pnlSideNav");
    lNav->setGeometry(4, 3, 26, 89);
    auto lButton = [this, lNav](const char* aName, const QString& aGlyph, int aTop, QAction*& aAction) {
        aAction = new QAction(aGlyph, this);
        // The shortcut works only while the focus is in this frame, so two such frames in one
        // window do not compete for Ctrl+Up.
        aAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(aAction);
        auto* lButton = new QToolButton(lNav);
        lButton->setObjectName(aName);
        lButton->setDefaultAction(aAction);
        lButton->setGeometry(0, aTop, 25, 25);
        lButton->setAutoRaise(true);
        return lButton;
    };
    // A held button triggers again and again. Move tests the action each time, so the repeats have
    // no effect once the row cannot go further.
    lButton("btnUp", QString::fromUtf8("\u25b2"), 0, fUp)->setAutoRepeat(true);
    lButton("btnDown", QString::fromUtf8("\u25bc"), 25, fDown)->setAutoRepeat(true);
    fMoveToButton = lButton("btnMoveTo", QString(), 54, fMoveTo);
    fUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    fDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QObject::connect(fUp, &QAction::triggered, this,
                     [this] { RunGuarded([this] { Move(TUpDownDirection::dUp); }); });
    QObject::connect(fDown, &QAction::triggered, this,
                     [this] { RunGuarded([this] { Move(TUpDownDirection::dDown); }); });
    QObject::connect(fMoveTo, &QAction::triggered, this, [this] { RunGuarded([this] { MoveTo(); }); });
    if (auto* lLayout = qobject_cast<QHBoxLayout*>(Grid()->parentWidget()->layout()))
        lLayout->addWidget(lSide);
    const TcBaseFrameDef& lDef = Handler()->BaseFrameDef();
    if (!lDef.EnableFormLayout() || lDef.InitialLayout() == "G") fRequestedWidth += lSide->width();
    // Has to follow the creation of the buttons, since it sets the text of fMoveTo, which was
    // created without one.
    SetMoving(false);
    fUpdateTimer.setInterval(150);
    // Polling, every 150 ms, picks up a change of the current row or of the data without any
    // notice of it.
    QObject::connect(&fUpdateTimer, &QTimer::timeout, this, [this] { UpdateActions(); });
    fUpdateTimer.start();
    UpdateActions();
}

TcUpDownFrameHandler& TfrDefaultUpDown::UpDownHandler() const {
    auto* lHandler = dynamic_cast<TcUpDownFrameHandler*>(Handler());
    if (!lHandler) RaiseInternalError("TfrDefaultUpDown.Handler", "Up/down frame handler expected.");
    return *lHandler;
}

void TfrDefaultUpDown::SetMoving(bool aValue) {
    fMoving = aValue;
    // the target glyph while a row is picked up, the move glyph otherwise
    fMoveTo->setText(QString::fromUtf8(aValue ? "\u25ce" : "\u21c5"));
    Grid()->RowSelect = aValue;
    Grid()->setSelectionBehavior(aValue ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TfrDefaultUpDown::UpdateActions() {
    if (fFinalized) return;
    bool lUp = false;
    bool lDown = false;
    // The timer calls this without RunGuarded, so an exception of the handler's tests must not get
    // out.
    try {
        lUp = UpDownHandler().UpActionEnabled();
        lDown = UpDownHandler().DownActionEnabled();
    } catch (const std::exception&) {
        // a data set that cannot tell is not moved in
    }
    fUp->setEnabled(lUp);
    fDown->setEnabled(lDown);
    fMoveTo->setEnabled(lUp || lDown);
}

void TfrDefaultUpDown::Move(TUpDownDirection aDirection) {
    // The enabled state may be up to one timer interval old, so it is asked for again before it is
    // relied on.
    UpdateActions();
    if (!(aDirection == TUpDownDirection::dUp ? fUp : fDown)->isEnabled()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        UpDownHandler().MoveItem(aDirection);
    } catch (...) {
        // Override cursors are stacked: each one set needs exactly one restore, on the failing
        // path too.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    UpdateActions();
}

void TfrDefaultUpDown::MoveTo() {
    TcMetadataset& lMDS = Handler()->Metadataset();
    if (!fMoving) {
        fMovingKeyValue = lMDS.KeyValue();
        SetMoving(true);
        return;
    }
    SetMoving(false);
    // The target's number has to be read before LocateKey makes the picked row current. With a
    // picked row at 7 and the second press on row 3, this reads 3; after LocateKey it would read 7
    // and the row would stay.
    const int32_t lTarget = lMDS.FieldByName(Handler()->BaseFrameDef().SequenceField()).AsInteger();
    lMDS.LocateKey(fMovingKeyValue);
    UpDownHandler().MoveItemTo(lTarget);
    UpdateActions();
}

void TfrDefaultUpDown::Finalize() {
    // Set before the base class finalizes, so neither a timer tick nor a direct call of
    // UpdateActions asks the handler any more.
    fFinalized = true;
    fUpdateTimer.stop();
    TfrDefault::Finalize();
}

} // namespace vor
