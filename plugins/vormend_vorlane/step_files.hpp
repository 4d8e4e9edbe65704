// The scripts of the steps, compiled into the library from sql/.
#pragma once

namespace vor::vorlane {

//! The text of a step file by its name ("v06.sql"); null when there is none.
const char* StepFileText(const char* aName);

} // namespace vor::vorlane
