// The session's style guide: fonts and the colours of fields by state. The
// session creates it from its class reference and owns it (`SG`); the desktop
// client registers its own class with real fonts in its place.
#pragma once

#include <cstdint>

namespace vor {

//! A colour as 0x00BBGGRR.
using TColor = uint32_t;

class TcStyleGuide {
public:
    TcStyleGuide() = default;
    TcStyleGuide(const TcStyleGuide&) = delete;
    TcStyleGuide& operator=(const TcStyleGuide&) = delete;
    virtual ~TcStyleGuide() = default;

    //! Sets up the fonts; a program without windows has none.
    virtual void InitFonts() {}

    TColor fFieldReadOnlyColor = 0x00F0F0F0;
    TColor fFieldRequiredColor = 0x00C0FFFF;
    TColor fFieldNormalColor = 0x00FFFFFF;
    TColor fFieldEmphasizeColor = 0x00C0FFC0;
    TColor FieldErrorColor = 0x00C0C0FF;
};

} // namespace vor
