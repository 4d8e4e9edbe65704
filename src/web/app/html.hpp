// The HTML writing helpers of the web items: escaping for each context a
// value can land in (element text, attribute value, URL component, script
// string), the indentation cache, numbers in HTML, access keys of captions,
// the layout scale factors and the unguessable identifiers of web items and
// form tokens. Every value from the definitions or the database goes through
// one of the escapes here, at the one place that writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vor {

//! Element text: "&", "<", ">" and both quotes become entities; CR LF (and a
//! lone LF) becomes "<br>".
std::string HTMLEscape(std::string_view aText);
//! An attribute value in double quotes: as `HTMLEscape` but line ends stay
//! (as "&#10;").
std::string HTMLAttributeEscape(std::string_view aText);
//! A URL component: everything but unreserved characters percent-encoded.
std::string URLEncode(std::string_view aText);
//! The body of a script string in apostrophes (inside an HTML attribute or a
//! script element): backslash, quotes, line ends, "<", ">" and "&" become
//! \\ escapes, so neither the string nor the element can be left.
std::string ScriptStringEscape(std::string_view aText);

//! Indentation of generated HTML: two blanks a level, with a cache of the
//! blank runs.
class TcSpaces {
public:
    explicit TcSpaces(int aNrOfSpaces = 0) : fNrOfSpaces(aNrOfSpaces) {}
    const std::string& Text() { return Text(fNrOfSpaces); }
    const std::string& Text(int aCount);
    void Inc() noexcept { fNrOfSpaces += 2; }
    void Dec() noexcept { fNrOfSpaces = fNrOfSpaces >= 2 ? fNrOfSpaces - 2 : 0; }
    //! The blanks of the current level, then one level more.
    std::string TextInc();
    //! One level less, then its blanks.
    std::string DecText();
    int NrOfSpaces() const noexcept { return fNrOfSpaces; }
    void SetNrOfSpaces(int aValue) noexcept { fNrOfSpaces = aValue < 0 ? 0 : aValue; }

private:
    std::vector<std::string> fSpaces;
    int fNrOfSpaces;
};

//! aWidth rounded to aNrOfDecimals (halves to even), "." as decimal
//! separator, no trailing zeros: 12.345 with 1 gives "12.3", 7.6 with 0 "8".
std::string FormatNumberHTML(int aNrOfDecimals, double aWidth);

//! The first "&" of a caption marks its access key: aAccessKey becomes
//! ` accesskey="c"`; with aUnderline the key is wrapped in <u></u>, else the
//! "&" is dropped. A doubled "&&" keeps one "&" and gives no key. The
//! caption is element text: it is escaped here.
void CaptionToHTML(std::string& aCaption, std::string& aAccessKey, bool aUnderline);
//! A menu caption without its hotkey marker ("&&" stays one "&").
std::string StripHotkey(std::string_view aCaption);

//! The two fixed factors of the web layout.
inline double WidthToEm(double x) {
    return x * 9 / 20;
}
inline double HeightToEm(double x) {
    return x * 20 / 19;
}

//! 128 bits from the system's random source as 32 lower-case hexadecimal
//! digits: web-item identifiers and form tokens.
std::string NewRandomIdentifier();
//! True for 32 lower-case hexadecimal digits.
bool IsWebIdentifier(std::string_view aText) noexcept;
//! Compares in time independent of where the texts differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b) noexcept;

} // namespace vor
