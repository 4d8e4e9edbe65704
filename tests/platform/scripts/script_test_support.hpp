// What the script tests share.
#pragma once

#include <functional>
#include <string>

#include "core/exceptions.hpp"

namespace vor::test {

//! "<class>: <message>" of what aRun raises, or "(no exception)".
inline std::string MessageOf(const std::function<void()>& aRun) {
    try {
        aRun();
    } catch (const Exception& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "(no exception)";
}

} // namespace vor::test
