// The decision of the on-disk structure checks of steps 22 and 25, apart
// from the database so that it can be tried on every version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vor::vorlane {

//! A database's on-disk structure version.
struct TcODS {
    int Major = 0;
    int Minor = 0;
};

//! The refusal of the ODS check of step aVersion (22 or 25), empty when the
//! database passes. An ODS that could not be read (nullopt) refuses; a step
//! without an ODS check passes.
std::string ODSRefusal(int32_t aVersion, const std::optional<TcODS>& aODS);

} // namespace vor::vorlane
