// The style guide without a screen: the default fonts and their measured
// sizes, edit sizes, text widths with accelerators, the high-contrast
// colours and the style sheet.
#include <gtest/gtest.h>

#include <string>

#include "core/streams.hpp"
#include "platform/session/style_guide.hpp"

namespace vor::test {
namespace {

//! Edit sizes as a desktop subclass sets them.
class TDesktopLikeStyleGuide : public TcStyleGuide {
public:
    // These widths feed the sums in EditSizesAndTextWidths: 17 for each button, 4 once when there
    // is more than one, and a text margin that counts on both sides, so 2 * 3 = 6 goes on every
    // width and 2 * 2 = 4 on every height.
    TDesktopLikeStyleGuide() {
        fComboArrowWidth = 17;
        fComboExtraWidth = 4;
        fTextMargin = {3, 2};
    }
};

// The sizes are exact numbers, so the test holds only while the guide measures its fonts the same
// way on every machine. EditTextWidth and HorzLabelTextWidth are checked further down against the
// same width of 5 per character.
TEST(StyleGuideTest, FontsAndTheirSizes) {
    TcStyleGuide sg;
    EXPECT_EQ(sg.DefaultFont().Name, "Ms Sans Serif");
    EXPECT_EQ(sg.MemoFont().Name, "Courier New");
    EXPECT_EQ(sg.MemoFont().Size, 10);
    EXPECT_EQ(sg.StatusViewReportFont().Name, "Arial");
    EXPECT_EQ(sg.EditCharHeight(), 13);
    EXPECT_EQ(sg.EditCharWidth(), 5);
    EXPECT_EQ(sg.MemoCharWidth(), 8);
    EXPECT_EQ(sg.CapitalEditCharWidth(), 5);
    // The mask decides here, not the type: with "*!" a text field gets the width of capitals.
    EXPECT_EQ(sg.AdjustCharWidth(ldVarChar, "*!"), sg.CapitalEditCharWidth());
    // A date gets 1.05 times the edit width, 5 * 1.05 = 5.25, and the fraction is kept. An integer
    // without a mask stays at the plain 5.
    EXPECT_FLOAT_EQ(sg.AdjustCharWidth(ldDate, ""), 5.25F);
    EXPECT_EQ(sg.AdjustCharWidth(ldInteger, ""), 5);
}

TEST(StyleGuideTest, EditSizesAndTextWidths) {
    TDesktopLikeStyleGuide sg;
    // Up to six characters the width is 1.15 times as wide per character.
    EXPECT_EQ(sg.ConvertWidth(10, 6, 0), 69 + 6);
    // Seven characters are past the limit, so the factor is gone: 7 * 10 = 70, just one more than
    // the 6 * 10 * 1.15 = 69 for six characters.
    EXPECT_EQ(sg.ConvertWidth(10, 7, 0), 70 + 6);
    EXPECT_EQ(sg.ConvertWidth(10, 10, 1), 100 + 17 + 6) << "one button: no extra width";
    // From the second button on the extra width is added, once and not per button: 100 + 2 * 17 +
    // 4 + 6 = 144.
    EXPECT_EQ(sg.ConvertWidth(10, 10, 2), 100 + 34 + 4 + 6);
    // The pair is needed to pin the rounding. Rounding halves up would turn 12.5 into 13, and
    // rounding them down would turn 13.5 into 13; only ties to even give 12 and 14.
    EXPECT_EQ(sg.ConvertHeight(12.5F, 1), 12 + 4) << "ties go to even";
    EXPECT_EQ(sg.ConvertHeight(13.5F, 1), 14 + 4);
    // The line height is multiplied by the number of lines, but the margin is added once: 3 * 13 +
    // 4 = 43.
    EXPECT_EQ(sg.ConvertHeight(13, 3), 39 + 4);
    // A single ampersand marks the accelerator and takes no room in the measured width.
    EXPECT_EQ(sg.HorzLabelTextWidth("&Save"), sg.HorzLabelTextWidth("Save"));
    // The doubled ampersand shows as one character, so the 13 characters of the literal are
    // measured as 12.
    EXPECT_EQ(sg.HorzLabelTextWidth("Fish && Chips"), 12 * 5) << "one ampersand";
    // The ö takes two bytes in UTF-8, so a width counted in bytes would be 5 * 5 = 25. Characters
    // are what counts.
    EXPECT_EQ(sg.EditTextWidth("Köln"), 4 * 5);
}

TEST(StyleGuideTest, HighContrastChangesFourColoursOnly) {
    TcStyleGuide sg;
    // Read before the switch, so the comparisons below show that high contrast leaves these three
    // alone whatever their values are.
    const TColor normal = sg.FieldNormalColor(), error = sg.FieldErrorColor(), ok = sg.StateOKColor();
    EXPECT_EQ(sg.FieldReadOnlyColor(), 0xE8E8E8U);
    sg.SetUseHighContrast(true);
    EXPECT_EQ(sg.FieldReadOnlyColor(), 0xA0A0A0U);
    EXPECT_EQ(sg.FieldRequiredColor(), 0x80FFFFU);
    EXPECT_EQ(sg.FieldEmphasizeColor(), 0xFFB0B0U);
    EXPECT_EQ(sg.FrameFocusColor(), 0x80FFFFU);
    EXPECT_EQ(sg.FieldNormalColor(), normal);
    EXPECT_EQ(sg.FieldErrorColor(), error);
    EXPECT_EQ(sg.StateOKColor(), ok);
    // Assign must carry over the flag as well as the colours that follow from it; a copy with only
    // the flag would still show the normal focus colour.
    TcStyleGuide copy;
    copy.Assign(sg);
    EXPECT_TRUE(copy.UseHighContrast());
    EXPECT_EQ(copy.FrameFocusColor(), 0x80FFFFU);
    // A TColor holds red in its lowest byte and HTML writes red first, so the bytes swap: 0xD0F0FF
    // has red FF, green F0 and blue D0 and becomes "#fff0d0". The grey in the next line has three
    // equal bytes and could not show a wrong order.
    EXPECT_EQ(TcStyleGuide::ConvertToHTMLColor(0xD0F0FF), "#fff0d0");
    EXPECT_EQ(TcStyleGuide::ConvertToHTMLColor(clBtnFace), "#f0f0f0");
}

TEST(StyleGuideTest, StyleSheet) {
    TcStyleGuide sg;
    const std::string css = sg.HTMLCSSText();
    // The whole text is compared, so the order of the rules, the spacing and the CRLF line ends
    // count too. The backgrounds follow the guide's colours: .editRO has the e8e8e8 of the normal
    // read-only colour.
    EXPECT_EQ(
        css,
        "body {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000}\r\n"
        "h1 {font-family: Arial; font-size: 18px; font-style: normal; font-weight: normal; color: "
        "#000000; margin:0cm}\r\n"
        "h2 {font-family: Arial; font-size: 16px; font-style: normal; font-weight: normal; color: "
        "#000000}\r\n"
        "h3 {font-family: Arial; font-size: 13px; font-style: normal; font-weight: bold; color: #000000; "
        "margin:0cm}\r\n"
        "h4 {font-family: Arial; font-size: 16px; font-style: normal; font-weight: normal; color: "
        "#7f0000}\r\n"
        "h5 {font-family: Arial; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; margin:0cm}\r\n"
        "h6 {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#7f0000; margin:0cm}\r\n"
        "p {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; margin:0cm}\r\n"
        ".emphasize {color: #7f0000}\r\n"
        ".label {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; background: #ffffff}\r\n"
        ".gridheading {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: bold; "
        "color: #000000; background: #ffffff}\r\n"
        ".edit {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; background: #ffffff}\r\n"
        ".editRO {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; background: #e8e8e8}\r\n"
        ".editReq {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; color: "
        "#000000; background: #fff0d0}\r\n"
        ".editError {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; "
        "color: #000000; background: #ff8080}\r\n"
        ".statusviewdescription {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: "
        "normal; color: #000000; background: #fff0d0}\r\n"
        ".framefocus {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; "
        "color: #000000; background: #fff0d0; border: 0; border-style: solid; border-top-width: 1px; "
        "border-left-width: 1px; border-right-width: 1px; padding: 5px; }\r\n"
        ".framedefocus {font-family: Tahoma; font-size: 13px; font-style: normal; font-weight: normal; "
        "color: #000000; background: #f0f0f0; border: 0; border-style: solid; border-top-width: 1px; "
        "border-left-width: 1px; border-right-width: 1px; padding: 3px; }\r\n"
        ".framedefocus a {text-decoration: none;}\r\n");
    // Built once: later changes do not reach it, and it comes back rewound.
    sg.SetUseHighContrast(true);
    // Had the sheet been built again after the switch, .editRO would now have the background
    // #a0a0a0 and the comparison with css would fail.
    TStream& stream = sg.HTMLCSSStream();
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(sg.HTMLCSSText(), css);
}

} // namespace
} // namespace vor::test
