// The start-up of the view definitions: the implementations of the rule
// types, the frame info table and every block's attribute table, built
// once, each after the tables it copies or refers to, before the first
// view is parsed. Each is also built on first use, so calling this is what
// a program does to pay the cost up front and on one thread.
#pragma once

namespace vor {

void StartViewDefinitions();

} // namespace vor
