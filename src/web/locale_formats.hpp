// The date, time and number formats of a named locale ("nl-NL", "en-US"),
// read from the C library's locale data, for the formats a web server uses
// on its request threads instead of the process-wide ones.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/date_time.hpp"

namespace vor {

//! Formats of one locale; the month and day names are owned here.
class TcLocaleFormats {
public:
    //! The formats of aName; null when the name is not a locale of this machine.
    static std::unique_ptr<TcLocaleFormats> Load(const std::string& aName);
    TFormatSettings& Settings() noexcept { return fSettings; }

private:
    TFormatSettings fSettings;
    std::array<std::string, 12> fShortMonths, fLongMonths;
    std::array<std::string, 7> fShortDays, fLongDays;
};

//! An strftime format as a date-time format of this system ("%d-%m-%Y" is "dd-mm-yyyy").
std::string DateTimeFormatOfStrftime(const std::string& aFormat);

} // namespace vor
