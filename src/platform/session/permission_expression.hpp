// Permission expressions: blank-separated terms that must all hold; a term
// is a permission identifier, held when granted, or "!" and an identifier,
// held when not granted. The expression is evaluated here against the
// granted identifiers and never becomes part of an SQL statement.
//
//     "OPEN_GENERAL_VIEW !DELETE_FROM_DA"
//
// An empty expression is false, and so is an empty term (two blanks in a
// row), since no permission has an empty name. A term that is not an
// identifier ("!" alone, "!!A", "A=1", "A;B") is malformed: the evaluation
// raises a developer error naming it.
#pragma once

#include <functional>
#include <string_view>

#include "core/strings.hpp"

namespace vor {

//! Letters, digits and "_", "$", ".", "-", at least one.
bool IsPermissionIdentifier(std::string_view aText) noexcept;

//! Evaluates aExpression against aGranted, a sorted list of upper-cased
//! identifiers. Raises `EDeveloper` "Invalid permission term \"%s\" in
//! permission expression \"%s\"." for a malformed term.
bool EvaluatePermissionExpression(std::string_view aExpression, const TStringList& aGranted);
//! The same, asking aIsGranted about each upper-cased identifier.
bool EvaluatePermissionExpression(std::string_view aExpression,
                                  const std::function<bool(std::string_view)>& aIsGranted);

} // namespace vor
