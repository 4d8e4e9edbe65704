/*
 * Builds a set of format settings from the C library's data for one named locale, without changing
 * the locale of the process. Load checks the name, opens the locale under a few spellings, and
 * copies separators, formats and names out of it before freeing it. The date and time patterns
 * pass through DateTimeFormatOfStrftime, and SeparatorOf then reads the separators from the
 * converted text. What the locale leaves empty keeps its default.
 */
#include "web/locale_formats.hpp"

#include <langinfo.h>
#include <locale.h>

#include <cctype>

namespace vor {

namespace {

//! A locale name as the C library spells it: "nl-NL" is "nl_NL".
bool IsLocaleName(const std::string& aName) {
    // The name may come with a codeset or modifier, hence '.' and '@', but '/' and ".." are
    // refused, so it cannot be a path.
    if (aName.empty() || aName.size() > 64) return false;
    for (char ch : aName)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.' && ch != '@')
            return false;
    return aName.find("..") == std::string::npos;
}

//! The separator a date or time format uses: its first character that is not a letter.
char SeparatorOf(const std::string& aFormat, char aDefault) {
    // "dd-mm-yyyy" gives '-'; "yyyymmdd" has no separator and gives the default.
    for (char ch : aFormat)
        if (!std::isalpha(static_cast<unsigned char>(ch)) && ch != ' ') return ch;
    return aDefault;
}

} // namespace

std::string DateTimeFormatOfStrftime(const std::string& aFormat) {
    std::string out;
    for (size_t i = 0; i < aFormat.size(); ++i) {
        char ch = aFormat[i];
        // A lone '%' at the end has no code after it and is copied as it stands.
        if (ch != '%' || i + 1 == aFormat.size()) {
            out += ch;
            continue;
        }
        char code = aFormat[++i];
        // Modifiers and padding flags are skipped to reach the real code, so "%-d" is treated as
        // "%d" and "%Ey" as "%y".
        while ((code == 'E' || code == 'O' || code == '-' || code == '_' || code == '0') &&
               i + 1 < aFormat.size())
            code = aFormat[++i];
        switch (code) {
        case 'd':
            out += "dd";
            break;
        case 'e':
            out += "d";
            break;
        case 'm':
            out += "mm";
            break;
        case 'Y':
            out += "yyyy";
            break;
        case 'y':
            out += "yy";
            break;
        case 'b':
        case 'h':
            out += "mmm";
            break;
        case 'B':
            out += "mmmm";
            break;
        case 'a':
            out += "ddd";
            break;
        case 'A':
            out += "dddd";
            break;
        case 'H':
        // Both clocks give "hh"; a 12-hour format differs by its "ampm": "%I:%M %p" becomes "hh:nn
        // ampm". Minutes are "nn" because "mm" is the month.
        case 'I':
            out += "hh";
            break;
        case 'k':
        case 'l':
            out += "h";
            break;
        case 'M':
            out += "nn";
            break;
        case 'S':
            out += "ss";
            break;
        case 'p':
        case 'P':
            out += "ampm";
            break;
        case 'T':
            out += "hh:nn:ss";
            break;
        case 'R':
            out += "hh:nn";
            break;
        case 'D':
            out += "mm/dd/yy";
            break;
        case 'F':
            out += "yyyy-mm-dd";
            break;
        case 'n':
        case 't':
            out += ' ';
            break;
        case '%':
            out += '%';
            break;
        default:
            break; // zone names and the like: left out
        }
    }
    // Leaving out a zone can strand the space before it: "%H:%M:%S %Z" would end as "hh:nn:ss ".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::unique_ptr<TcLocaleFormats> TcLocaleFormats::Load(const std::string& aName) {
    if (!IsLocaleName(aName)) return nullptr;
    std::string base = aName;
    for (char& ch : base)
        if (ch == '-') ch = '_';
    locale_t locale = nullptr;
    // The UTF-8 variants are tried first so that month and day names come out in that encoding
    // where the machine has it.
    for (const std::string& candidate : {base + ".UTF-8", base + ".utf8", base}) {
        locale = newlocale(LC_ALL_MASK, candidate.c_str(), nullptr);
        if (locale) break;
    }
    if (!locale) return nullptr;
    auto formats = std::make_unique<TcLocaleFormats>();
    TFormatSettings& s = formats->fSettings;
    auto info = [locale](nl_item aItem) { return std::string(nl_langinfo_l(aItem, locale)); };
    std::string radix = info(RADIXCHAR), thousands = info(THOUSEP);
    if (radix.size() == 1) s.DecimalSeparator = radix[0];
    // The setting holds one char, so an empty or multi-byte separator cannot be used; the
    // counterpart of the decimal sign stands in, '.' when that is ',' and ',' otherwise.
    s.ThousandSeparator = thousands.size() == 1 ? thousands[0] : (s.DecimalSeparator == ',' ? '.' : ',');
    std::string date = DateTimeFormatOfStrftime(info(D_FMT));
    std::string time = DateTimeFormatOfStrftime(info(T_FMT));
    // A pattern that converts to nothing, such as a lone "%r" for the time, leaves the default
    // formats and separator in place.
    if (!date.empty()) {
        s.ShortDateFormat = date;
        s.DateSeparator = SeparatorOf(date, s.DateSeparator);
    }
    if (!time.empty()) {
        s.LongTimeFormat = time;
        s.TimeSeparator = SeparatorOf(time, s.TimeSeparator);
        s.ShortTimeFormat = std::string("hh") + s.TimeSeparator + "nn";
    }
    std::string am = info(AM_STR), pm = info(PM_STR);
    if (!am.empty()) s.TimeAMString = am;
    if (!pm.empty()) s.TimePMString = pm;
    for (int i = 0; i < 12; ++i) {
        formats->fShortMonths[i] = info(static_cast<nl_item>(ABMON_1 + i));
        formats->fLongMonths[i] = info(static_cast<nl_item>(MON_1 + i));
        // The pointers are taken after the strings are assigned, as a later assignment could move
        // their text. They point into this object, so it must outlive any use of the names.
        s.ShortMonthNames[i] = formats->fShortMonths[i].c_str();
        s.LongMonthNames[i] = formats->fLongMonths[i].c_str();
    }
    // DAY_1 is Sunday, so index 0 of both day arrays is Sunday.
    for (int i = 0; i < 7; ++i) {
        formats->fShortDays[i] = info(static_cast<nl_item>(ABDAY_1 + i));
        formats->fLongDays[i] = info(static_cast<nl_item>(DAY_1 + i));
        s.ShortDayNames[i] = formats->fShortDays[i].c_str();
        s.LongDayNames[i] = formats->fLongDays[i].c_str();
    }
    // Everything taken from the locale has been copied into strings by now; info must not be
    // called after this.
    freelocale(locale);
    return formats;
}

} // namespace vor
