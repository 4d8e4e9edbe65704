// A column's constraint code checked and tried out by the designer: the
// field check compiled on its own, and the test form run with a value the
// designer enters. The text of both comes from `BuildConstraintCode`.
#pragma once

#include <string>

namespace vor {

class TcVorTransaction;

//! Compiles the field check of aCode as procedure "ConstraintCode"; the
//! compile error, if any, goes to the caller. Empty code and code that is
//! only stored ("!" first) compile nothing.
void CheckConstraintCode(TcVorTransaction& aCT, const std::string& aCode, const std::string& aMessage);
//! Asks for a value ("Constraint test", "Enter a value") and runs the test
//! form of aCode with it: "Value is valid." when the check holds, the
//! check's user error when it does not. Code that is only stored is refused
//! ("Cannot test this code."); a cancelled question runs nothing.
void TestConstraintCode(TcVorTransaction& aCT, const std::string& aCode, const std::string& aMessage);

} // namespace vor
