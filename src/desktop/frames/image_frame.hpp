// `TfrDefaultImage`: the IMAGE frame: the picture in the blob column of the
// current record, fitted to the frame, with its format (the file
// extension in capitals) in the text column. Its menu zooms, loads a
// picture file into the record (while the record is being edited) and
// saves the picture's bytes unchanged to a file. A picture that cannot be
// read (truncated, broken, or claiming too many pixels) leaves the view
// empty with a message in it.
#pragma once

#include <string>

#include "desktop/frames/base_default_frame.hpp"

class QAction;
class QLabel;

namespace vor {

class TcImageFrameHandler;
class TcPictureView;

class TfrDefaultImage : public TfrBaseDefault, public virtual IImageFrame {
public:
    explicit TfrDefaultImage(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultImage"; }

    TcImageFrameHandler& ImageHandler() const;
    //! The picture column's field name.
    std::string FieldName() const;
    TcPictureView* Image() const noexcept { return fImage; }
    //! Why the picture is not shown (empty when it is, or when there is none).
    std::string PictureError() const;

    QAction* acFitHeight = nullptr;
    QAction* acFitToPage = nullptr;
    QAction* acOriginalSize = nullptr;
    QAction* acLoadImage = nullptr;
    QAction* acSaveImage = nullptr;

    //! Loads a picture file into the record (the file dialog unless given).
    void LoadImage(const std::string& aFileName = {});
    //! Saves the picture's bytes (the file dialog unless given).
    void SaveImage(const std::string& aFileName = {});
    void FocusFirstControl() override;
    QWidget* GetFirstControl() override;

private:
    void ShowImage();
    void UpdateActions();

    QWidget* pnlSpacer = nullptr;
    TcPictureView* fImage = nullptr;
    QLabel* fError = nullptr;
};

} // namespace vor
