/*
 * Looks an error code up among all codes the server reported.
 */
#include "firebird/fb_errors.hpp"

#include <algorithm>

namespace vor {

bool EIBInterBaseError::HasCode(int64_t aCode) const noexcept {
    return std::find(fCodes.begin(), fCodes.end(), aCode) != fCodes.end();
}

} // namespace vor
