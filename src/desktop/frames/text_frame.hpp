// `TfrDefaultText`: the TEXT frame: the handler's description as an HTML
// page in the desktop's HTML view, with the frame's `Image` picture on the
// left when the handler says it shows. A link runs the view's
// OnLinkEvent handler with the link's query; a form submit runs its
// OnSubmitEvent handler with the form's name=value pairs, followed by the
// "dtSubmit?" parameters of the control that submitted. Pictures in the
// page come only from the configuration ("VorImage.bmp?Name=…"). On a
// handheld device a tap on the page of a wizard that may go on moves it to
// the next page.
#pragma once

#include <QImage>
#include <map>
#include <string>

#include "desktop/frames/base_default_frame.hpp"

class QLabel;

namespace vor {

class TcHTMLView;
class TcTextFrameHandler;
struct THTMLControl;

class TfrDefaultText : public TfrBaseDefault, public virtual ITextFrame {
public:
    explicit TfrDefaultText(const TcFrameCreateArgs& aArgs);
    const char* ClassName() const override { return "TfrDefaultText"; }

    TcTextFrameHandler& TextHandler() const;
    TcHTMLView* HTMLDescription() const noexcept { return fHTMLDescription; }
    QWidget* ImagePanel() const noexcept { return pnlImage; }

    // ITextFrame
    std::string GetLink(const std::string& aLinkText, TStringList& aParams) override;
    std::string GetSubmitOnClickValue(TStringList& aParams) override;

    QWidget* GetFirstControl() override;
    void ActivateFrame() override;
    //! Renders the description only when it changed (the scroll position stays).
    void DescriptionUpdated() override;

    //! The page's link and form events, as the view reports them.
    void HTMLHotSpotClick(const std::string& aSource);
    void HTMLDescriptionObjectClick(const THTMLControl& aControl);
    void HTMLDescriptionFormSubmit(const std::vector<std::pair<std::string, std::string>>& aValues);
    //! The mouse was released on the page (a tap on a handheld device).
    void HTMLMouseUp();

protected:
    void showEvent(QShowEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void RefreshImage();
    bool HTMLDescriptionBitmapRequest(const std::string& aSource, QImage& aImage);

    QWidget* pnlImage = nullptr;
    QLabel* img = nullptr;
    TcHTMLView* fHTMLDescription = nullptr;
    //! The pictures of the page by configuration name (at most 64 kept).
    std::map<std::string, QImage> fHTMLBitmaps;
    std::string fLastDescription;
    bool fDescriptionShown = false;
    std::string fLastOnClickParameters;
    bool ImageLoaded = false;
};

} // namespace vor
