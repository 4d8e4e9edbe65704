// Prints a definition tree as indented text: one line per block keyword,
// one line per attribute that holds a value (in table order), the field
// properties of datasets, then the child blocks; and the parse messages
// with their line numbers. Used by the command-line checker and the tests.
#pragma once

#include <ostream>

#include "platform/views/def.hpp"

namespace vor {

void PrintViewTree(TcViewDef& aViewDef, std::ostream& aOutput);
void PrintViewMessages(const TcViewDef& aViewDef, std::ostream& aOutput);
std::string_view ViewParseMessageTypeName(TViewParseMessageType aType);

} // namespace vor
