// The HTML view's form layer and its walls: controls become widgets, a
// submit hands over HTML's name=value pairs, and the page loads nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <filesystem>
#include <fstream>

#include "desktop/desktop_test_support.hpp"
#include "desktop/html_view.hpp"

namespace vor::test {
namespace {

// Feeds HTML strings to a TcHTMLView and checks what comes out through its control list, its
// widgets and its two callbacks. SetHTML turns form fields into Controls() entries in source
// order, the test changes and clicks their widgets, and OnFormSubmit receives the form's index
// with its values. For pictures, OnImageRequest decides what a source yields, so it is set before
// SetHTML.
TEST(HTMLViewTest, AFormSubmitsItsValuesInOrderAndOnlyThePressedButton) {
    TcHTMLView lView;
    lView.resize(500, 300);
    lView.show();
    lView.SetHTML(
        "<p>Before</p><form><input name=\"a\" value=\"1\"> <input type=hidden name=h value=\"x&amp;y\">"
        "<input type=checkbox name=c value=on1> <input type=radio name=r value=r1 checked>"
        "<input type=radio name=r value=r2><select name=s><option value=v1>One<option selected>Two"
        "</select><textarea name=t>long &lt;text&gt;</textarea>"
        "<input type=submit name=go value=Go onclick=\"dtSubmit?x=1\"><input type=submit name=other "
        "value=Other></form><p>After <input name=outside></p>");
    std::vector<THTMLControl::TKind> lKinds;
    for (const THTMLControl& c : lView.Controls())
        lKinds.push_back(c.Kind);
    using K = THTMLControl::TKind;
    // Hidden fields and fields outside a form are listed too. The fixed indexes used below (4, 7
    // and 9) depend on this order.
    EXPECT_EQ(lKinds, (std::vector<K>{K::ckText, K::ckHidden, K::ckCheckBox, K::ckRadio, K::ckRadio,
                                      K::ckSelect, K::ckTextArea, K::ckSubmit, K::ckSubmit, K::ckText}));
    EXPECT_EQ(lView.Controls()[7].OnClick, "dtSubmit?x=1");
    EXPECT_EQ(lView.Controls()[9].Form, -1);
    EXPECT_EQ(lView.viewport()->findChildren<QPushButton*>().size(), 2);
    // Starts at -2 because -1 marks a control outside any form.
    int lSubmittedForm = -2;
    THTMLValues lSubmitted;
    lView.OnFormSubmit = [&](int aForm, const THTMLValues& aValues) {
        lSubmittedForm = aForm;
        lSubmitted = aValues;
    };
    lView.viewport()->findChild<QLineEdit*>("a")->setText("typed");
    static_cast<QRadioButton*>(lView.Controls()[4].Widget)->setChecked(true);
    QTest::mouseClick(lView.Controls()[7].Widget, Qt::LeftButton);
    EXPECT_EQ(lSubmittedForm, 0);
    // The unchecked box, the other submit button and the outside field are absent. An option
    // without a value attribute submits its text, hence Two, and entities arrive decoded.
    EXPECT_EQ(
        lSubmitted,
        (THTMLValues{
            {"a", "typed"}, {"h", "x&y"}, {"r", "r2"}, {"s", "Two"}, {"t", "long <text>"}, {"go", "Go"}}));
    // every control sits inside the view, below the first paragraph
    QTest::qWait(20);
    // A control may have no widget, so the pointer is tested before use.
    for (const THTMLControl& c : lView.Controls())
        if (c.Widget) {
            EXPECT_TRUE(c.Widget->isVisible()) << c.Name;
            EXPECT_GT(c.Widget->y(), 0) << c.Name;
        }
}

TEST(HTMLViewTest, ThePageLoadsNoFileAndNoAddressOnlyWhatTheCallerGives) {
    const std::string lFile = (std::filesystem::temp_directory_path() / "html_view_test.png").string();
    // A real 8 by 8 picture lies on disk, so reading it by mistake would show as that size instead
    // of 1 by 1.
    QImage lPicture(8, 8, QImage::Format_RGB32);
    lPicture.fill(Qt::red);
    ASSERT_TRUE(lPicture.save(QString::fromStdString(lFile)));
    TcHTMLView lView;
    std::vector<std::string> lAsked;
    lView.OnImageRequest = [&](const std::string& aSource, QImage& aImage) {
        lAsked.push_back(aSource);
        // Returning false refuses the source; true means that aImage has been filled.
        if (aSource != "given.png") return false;
        aImage = lPicture;
        return true;
    };
    lView.SetHTML("<img src=\"file://" + lFile + "\"><img src=\"" + lFile +
                  "\"><img src=\"given.png\">"
                  "<img src=\"data:image/png;base64,iVBORw0KGgo=\"><script>document.write('x')</script>");
    lView.show();
    QTest::qWait(20);
    QTextDocument& lDocument = *lView.document();
    // a refused source gets the empty picture, never the file's
    const auto lSize = [&](const QString& aSource) {
        return lDocument.resource(QTextDocument::ImageResource, QUrl(aSource)).value<QImage>().size();
    };
    EXPECT_EQ(lSize("file://" + QString::fromStdString(lFile)), QSize(1, 1));
    EXPECT_EQ(lSize(QString::fromStdString(lFile)), QSize(1, 1));
    EXPECT_EQ(lSize("data:image/png;base64,iVBORw0KGgo="), QSize(1, 1));
    EXPECT_EQ(lSize("given.png"), QSize(8, 8));
    // Searches the list instead of comparing it whole, so other requests or repeated ones do not
    // matter.
    EXPECT_NE(std::find(lAsked.begin(), lAsked.end(), "given.png"), lAsked.end());
    std::filesystem::remove(lFile);
}

} // namespace
} // namespace vor::test
