// The desktop's own texts in the two session languages, in one table: every
// window takes its captions from here, so a language is read in one place.
#pragma once

#include <QString>

#include "firebird/services/database_vor.hpp"

namespace vor {

class TcBaseSession;

enum class TDeskText {
    // dialog box buttons
    btnYes,
    btnNo,
    btnOK,
    btnCancel,
    btnAbort,
    btnRetry,
    btnIgnore,
    btnAll,
    btnNoToAll,
    btnYesToAll,
    btnHelp,
    btnClose,
    // quick-find selection
    qfSelect,
    qfCancel,
    // exchange lists
    exSelected,
    exAvailable,
    // base windows: closing, help
    bwEditMode,
    bwHelpTitle,
    bwHelpText,
    // the rollback warning
    rbCaption,
    rbText,
    rbTextShared,
    rbQuestion,
    rbUnknownChanges,
    ceuCaption,
    ceuUsers,
    ceuSelect,
    ceuCancel,
    acCaption,
    acCharacter,
    acHint1,
    acHint2,
    wlCaption,
    vhCaption,
    umCaption,
    umCreatePanel,
    umRemovePanel,
    umCreate,
    umDeactivate,
    umRemakeAll,
    umClose,
    umConfirmDeactivate,
    umUpdating,
    abPhone,
    abAddress,
    abTools,
    abComponents,
    // a window this client does not have yet
    dtMissingWindow,
};

//! The text in the given language.
QString DeskText(TDeskText aText, TLanguage aLanguage);
//! The text with its "%s" filled with aArgument.
QString DeskText(TDeskText aText, TLanguage aLanguage, const QString& aArgument);
//! The language of a session; English without one.
TLanguage SessionLanguage(const TcBaseSession* aSession);
//! A UTF-8 string as Qt text, and back.
inline QString QStr(const std::string& aText) {
    return QString::fromUtf8(aText.data(), qsizetype(aText.size()));
}
inline std::string StdStr(const QString& aText) {
    return aText.toUtf8().toStdString();
}

} // namespace vor
