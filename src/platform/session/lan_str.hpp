// The captions the platform's own dialogs show (wizard buttons, search and
// search-result buttons, the blob dialog) in the session's language.
#pragma once

#include <string>

#include "firebird/services/database_vor.hpp"

namespace vor {

class TcBaseSession;

//! The caption of the identifier (any case) in the language; the user error
//! "Unknown Language identifier %s." for one the table lacks.
std::string LanStr(TLanguage aLanguage, const std::string& aIdentifier);
std::string LanStr(const TcBaseSession& aSession, const std::string& aIdentifier);

} // namespace vor
