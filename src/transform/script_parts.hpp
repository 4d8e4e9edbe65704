// A transformation's script cut at its model-row updates: the DDL runs in
// the SQL script engine, while each update of the model's own rows (the
// statement after a "// Do not remove the next line!" line, ending at the
// line that ends in ";") runs in the transformation's transaction, which
// holds the model rows of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace vor {

struct TcScriptPart {
    bool ModelUpdate = false;
    //! The statements; a model update without its closing ";".
    std::string Text;
    //! The script line (from 0) the part's text begins on.
    int32_t FirstLine = 0;
};

bool IsModelUpdateMarker(const std::string& aLine);
//! The parts in script order; the first is a (possibly empty) DDL part.
std::vector<TcScriptPart> SplitModelUpdates(const TStringList& aScript);

} // namespace vor
