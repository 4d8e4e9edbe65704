// `TfrDefaultUpDown`: the frame of an UP/DOWN (ORDERED) frame definition: a
// default frame whose grid has three side buttons that move the current row
// one place up, one place down, or (two presses) to the place of another
// row. The renumbering is the up/down frame handler's.
#pragma once

#include "desktop/frames/default_frame.hpp"

namespace vor {

class TcUpDownFrameHandler;

class TfrDefaultUpDown : public TfrDefault, public virtual IUpDownFrame {
public:
    explicit TfrDefaultUpDown(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultUpDown"; }

    TcUpDownFrameHandler& UpDownHandler() const;
    bool Moving() const noexcept { return fMoving; }
    void SetMoving(bool aValue);
    QAction* UpAction() const noexcept { return fUp; }
    QAction* DownAction() const noexcept { return fDown; }
    QAction* MoveToAction() const noexcept { return fMoveTo; }
    //! The three actions follow the handler's tests.
    void UpdateActions();
    void MoveTo();
    void Finalize() override;

private:
    void Move(TUpDownDirection aDirection);

    QAction* fUp = nullptr;
    QAction* fDown = nullptr;
    QAction* fMoveTo = nullptr;
    QToolButton* fMoveToButton = nullptr;
    std::string fMovingKeyValue;
    bool fMoving = false;
    bool fFinalized = false;
    QTimer fUpdateTimer;
};

} // namespace vor
