// The two borderless windows of the application's branding. `TfBaseSplash`
// shows the configuration picture "IMG_SPLASH" (else "VOR_IMG_SPLASH") while
// the session initialises; without either it is never shown. `TfBaseAbout`
// stands on the login picture ("LOGIN", "LOGIN_SMALL" on a handheld device)
// with an HTML text in the panel the picture's ".INFO" placement names (the
// login dialog's defaults), and closes on any key but Up and Down, a click on
// the picture or a mouse button in the text.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QTextBrowser>
#include <string>

#include "desktop/base_windows.hpp"

namespace vor {

class TfBaseSplash : public QDialog {
public:
    TfBaseSplash(QWidget* aOwner, TcBaseSession& aSession);
    const char* ClassName() const { return "TfBaseSplash"; }
    bool ImageLoaded() const noexcept { return fImageLoaded; }
    QLabel& Image() noexcept { return *bgImage; }

private:
    QLabel* bgImage;
    bool fImageLoaded = false;
};

class TfBaseAbout : public TfBase {
public:
    //! Raises the internal error "<picture> not found." without the login picture.
    TfBaseAbout(QWidget* aOwner, TcBaseSession& aSession);
    const char* ClassName() const override { return "TfBaseAbout"; }

    //! The page's body: version header, the maker's contact rows, the credits.
    virtual std::string GetAboutText();
    //! HTML after the body; empty here.
    virtual std::string GetAboutExtraText() { return {}; }
    //! The whole page as it is shown.
    const std::string& Page() const noexcept { return fPage; }
    QTextBrowser& HTML() noexcept { return *fHTML; }
    QFrame& Border() noexcept { return *shBorder; }

protected:
    void keyPressEvent(QKeyEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void LoadImage();
    //! An image tag of a configuration picture; empty when there is none.
    std::string Picture(const std::string& aName);

    QLabel* bgImage;
    QFrame* shBorder;
    QTextBrowser* fHTML;
    std::string fPage;
};

//! The splash of the session, or null when it has no splash picture.
std::unique_ptr<TfBaseSplash> CreateSplash(QWidget* aOwner, TcBaseSession& aSession);
//! Shows the about box modally and frees it.
void ShowAboutBox(QWidget* aOwner, TcBaseSession& aSession);

} // namespace vor
