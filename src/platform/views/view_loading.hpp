// Views stored as `Orv$View` rows: finding a row by type and identifier,
// loading and parsing a view for display (with the generated default form
// when a table has no form of its own), the texts of new view scripts and
// the small caption helpers of the menus.
#pragma once

#include <memory>
#include <string>

#include "platform/views/def.hpp"

namespace vor {

class TcVariables;

//! Where the variables handed to `LoadViewDef` come from. The two that
//! skip the form's permission check (OverrulePermissions=Y, DefaultForm=Y)
//! are honoured only from the definitions and the session; from outside
//! input (a web request, a command line) they are ignored.
enum class TViewVariablesOrigin : uint8_t { vvoDefinitions, vvoOutsideInput };

//! The row's ID; -1 when there is no row.
int FindViewID(IViewCatalog& aCatalog, std::string_view aViewType, std::string_view aIdentifier);

//! The parsed view, or nothing for an empty script that is not a form.
//! Raises "Unknown view identifier %s." (user error) when a default form is
//! needed for something that is not a table, and every parse error. When
//! the session has a cache database, the metadata is read from it and
//! aDatabaseCatalog is not asked.
std::unique_ptr<TcViewDef> LoadViewDef(IViewSession& aSession, IViewCatalog& aDatabaseCatalog,
                                       std::string_view aViewType, std::string_view aIdentifier,
                                       const TcVariables* aVariables,
                                       TViewVariablesOrigin aOrigin = TViewVariablesOrigin::vvoDefinitions);

//! 5 above meta version 7, else 3.
int GetViewScriptVersion(int aMetaVersion);

std::string NewFormViewScript(IViewSession& aSession, std::string_view aIdentifier,
                              std::string_view aScriptType, bool aAutoCreateDetails);
std::string NewStatusViewScript(IViewSession& aSession);
std::string NewWizardViewScript(IViewSession& aSession);
std::string NewMenuViewScript(IViewSession& aSession);
std::string NewDatasetViewScript(IViewSession& aSession);
std::string NewDomainViewScript(IViewSession& aSession);
//! New views start with an empty code script.
inline std::string NewFormCodeScript() {
    return {};
}
inline std::string NewStatusViewCodeScript() {
    return {};
}
inline std::string NewWizardCodeScript() {
    return {};
}
inline std::string NewMenuCodeScript() {
    return {};
}
inline std::string NewDatasetCodeScript() {
    return {};
}

//! aText without every stretch from an aOpen to the next aClose character
//! (both included; with aOpen = aClose the character toggles).
std::string RemoveBetween(std::string_view aText, char aOpen, char aClose);

class TcMenuDef;
//! The generated menu of the main window: the custom forms, wizards and
//! status views (views not marked system), then the default main forms
//! and the default lookup forms of the tables; aExtraLines go before the
//! closing "End". The text is parsed as the menu aIdentifier (the active
//! database's name). Nothing below meta version 7; needs the session's
//! transaction.
std::unique_ptr<TcMenuDef> BuildCustomFormsMenuScript(IViewSession& aSession, IViewCatalog* aCatalog,
                                                      const std::string& aExtraLines,
                                                      const std::string& aIdentifier);
//! A caption without %parameters% and [bracketed parts], trimmed.
std::string StripActionCaption(std::string_view aText);

//! Without a permission on the row: aAllowWhenNoPermission or a super
//! user; otherwise whether the user holds the row's permission.
bool HasViewRowPermission(IViewSession& aSession, const TcViewRow& aViewRow, bool aAllowWhenNoPermission);

} // namespace vor
