// The desktop's one HTML view (text frames, help window, about box,
// browser pages): a QTextBrowser with a form layer of its own. Links never
// navigate: every click goes to `OnLinkClick`. The controls of the page's
// HTML forms (text lines, passwords, hidden values, check boxes, radio
// buttons, lists, text areas and buttons) are real widgets placed where
// the page has them; a submit hands the form's name=value pairs, in HTML's
// order, to `OnFormSubmit`.
//
// The page stays inside: nothing in it runs (the view has no script
// engine), and it loads nothing by itself: a picture comes only from
// `OnImageRequest`, no file, no network address, no style sheet.
#pragma once

#include <QImage>
#include <QTextBrowser>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor {

using THTMLValues = std::vector<std::pair<std::string, std::string>>;

//! A control of a page's form as the caller sees it.
struct THTMLControl {
    enum class TKind {
        ckText,
        ckPassword,
        ckHidden,
        ckCheckBox,
        ckRadio,
        ckSelect,
        ckTextArea,
        ckSubmit,
        ckButton,
        ckImage,
        ckReset
    };
    TKind Kind = TKind::ckText;
    int Form = -1;
    std::string Name;
    std::string Value;
    //! The control's onclick text, as it stands in the page.
    std::string OnClick;
    //! The widget (null for a hidden value).
    QWidget* Widget = nullptr;
    bool IsButton() const noexcept {
        return Kind == TKind::ckSubmit || Kind == TKind::ckButton || Kind == TKind::ckReset;
    }
};

class TcHTMLView : public QTextBrowser {
public:
    explicit TcHTMLView(QWidget* aParent = nullptr);
    ~TcHTMLView() override;

    //! Shows the page (its forms with fresh controls).
    void SetHTML(const std::string& aHTML);
    const std::string& HTML() const noexcept { return fHTML; }
    //! Whether the text can be selected and copied (Ctrl+C, Ctrl+A).
    void SetTextSelectable(bool aValue);
    bool TextSelectable() const noexcept { return fSelectable; }
    //! The empty space left and right (aWidth) and above and below (aHeight) the page.
    void SetMargins(int aWidth, int aHeight) { setViewportMargins(aWidth, aHeight, aWidth, aHeight); }

    const std::vector<THTMLControl>& Controls() const noexcept { return fControls; }
    //! The action attribute of each form of the page, by form index ("" when none).
    const std::vector<std::string>& FormActions() const noexcept { return fFormActions; }
    //! The form's values as a submit would send them; aSubmitter: the
    //! control index of the pressed button (-1: none).
    THTMLValues FormValues(int aForm, int aSubmitter = -1) const;
    //! Submits the form (`OnFormSubmit`); aSubmitter as above.
    void SubmitForm(int aForm, int aSubmitter = -1);

    //! The href of a clicked link, as the page has it.
    std::function<void(const std::string& aHref)> OnLinkClick;
    //! A control was clicked (before a submit it causes).
    std::function<void(const THTMLControl& aControl)> OnControlClick;
    std::function<void(int aForm, const THTMLValues& aValues)> OnFormSubmit;
    //! A picture the page asks for by its source; false: the page shows none.
    std::function<bool(const std::string& aSource, QImage& aImage)> OnImageRequest;

    //! What the page gets for a resource: control placeholders and the
    //! pictures `OnImageRequest` gives; nothing else.
    QVariant Resource(int aType, const QUrl& aName);

protected:
    QVariant loadResource(int aType, const QUrl& aName) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;

private:
    //! The page with each form control replaced by a placeholder picture.
    std::string BuildControls(const std::string& aHTML);
    void ClearControls();
    void PlaceControls();
    void Clicked(int aIndex);

    std::string fHTML;
    bool fSelectable = true;
    std::vector<THTMLControl> fControls;
    std::vector<std::string> fFormActions;
    //! The controls' widgets, owned (their parent is the viewport).
    std::vector<std::unique_ptr<QWidget>> fWidgets;
    bool fPlacing = false;
};

} // namespace vor
