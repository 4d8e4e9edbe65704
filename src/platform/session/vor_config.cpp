/*
 * Fills the flags from the registry for every session and adds the development switches from the
 * user's settings; two of those are written back when they change. `Initialize` resets the
 * switches before it tests the mode, so running it again outside development mode leaves no old
 * value standing.
 */
#include "platform/session/vor_config.hpp"

#include <filesystem>

#include "core/strings.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

void TcVorConfig::Initialize() {
    TcBaseSession& s = fSession;
    DatasetConnectionReplaceNullIntegerParameterEnabled =
        s.GetRegistryValue("VORLANE", "DatasetConnectionReplaceNullIntegerParameterEnabled") == "Y";
    // The replacement value is read only when the feature is on; text that is no number gives -1.
    if (DatasetConnectionReplaceNullIntegerParameterEnabled) {
        DatasetConnectionReplaceNullIntegerParameterValue = StrToIntDef(
            Trim(s.GetRegistryValue("VORLANE", "DatasetConnectionReplaceNullIntegerParameterValue")), -1);
    }
    AllowUnregisteredDeviceLogin = s.GetRegistryValue("VORLANE", "AllowUnregisteredDeviceLogin") != "N";
    // On unless the registry says exactly "N", whereas the null replacement above is off unless it
    // says "Y".
    CreateLookupFromSingleColumnTable =
        s.GetRegistryValue("VORLANE", "CreateLookupFromSingleColumnTable") != "N";
    fModelerSketchmode = false;
    fShowSystem = false;
    DisplayFormCreationTime = false;
    BackupReportsDuringEditting = false;
    BackupReportsDuringEdittingFolder.clear();
    if (!s.InDevelopmentMode()) return;
    fModelerSketchmode = s.GetUserSetting("ModelerSketchMode", "N") == "Y";
    fShowSystem = s.GetUserSetting("ShowSystem", "N") == "Y";
    DisplayFormCreationTime = s.GetUserSetting("DisplayFormCreationTime", "N") == "Y";
    BackupReportsDuringEditting = s.GetUserSetting("BackupReportsDuringEditting", "N") == "Y";
    if (BackupReportsDuringEditting) {
        BackupReportsDuringEdittingFolder = s.GetUserSetting("BackupReportsDuringEdittingFolder",
                                                             std::filesystem::temp_directory_path().string());
    }
}

void TcVorConfig::SetModelerSketchmode(bool aValue) {
    // An unchanged value returns here too, which saves a needless write of the setting.
    if (!fSession.InDevelopmentMode() || aValue == fModelerSketchmode) return;
    fModelerSketchmode = aValue;
    fSession.SetUserSetting("ModelerSketchMode", aValue ? "Y" : "N");
}

void TcVorConfig::SetShowSystem(bool aValue) {
    if (!fSession.InDevelopmentMode() || aValue == fShowSystem) return;
    fShowSystem = aValue;
    fSession.SetUserSetting("ShowSystem", aValue ? "Y" : "N");
}

} // namespace vor
