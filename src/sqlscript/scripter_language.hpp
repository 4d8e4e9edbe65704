// src/sqlscript/scripter_language.hpp
#pragma once

#include <string>

namespace vor {

//! The language of every script-engine text that exists in two languages. One
//! value for the whole program: Dutch when the program starts, English once an
//! SQL window (or the command-line driver) asks for it.
enum class TScripterLanguage { slDutch, slEnglish };

extern TScripterLanguage ScripterLanguage;

//! Picks the English or the Dutch form of a text by the current language.
inline const char* ScripterText(const char* aEnglish, const char* aDutch) {
    return ScripterLanguage == TScripterLanguage::slEnglish ? aEnglish : aDutch;
}

} // namespace vor
