// `TcVorConfig`: the configuration flags a session reads at login from the
// database registry (section "VORLANE") and, in development mode, from the
// user's settings.
#pragma once

#include <cstdint>
#include <string>

namespace vor {

class TcBaseSession;

class TcVorConfig {
public:
    explicit TcVorConfig(TcBaseSession& aSession) : fSession(aSession) {}
    TcVorConfig(const TcVorConfig&) = delete;
    TcVorConfig& operator=(const TcVorConfig&) = delete;

    void Initialize();

    bool DatasetConnectionReplaceNullIntegerParameterEnabled = false;
    int32_t DatasetConnectionReplaceNullIntegerParameterValue = -1;
    //! True unless the registry says exactly "N" (also when the key is
    //! absent): a workstation without a device row of its own then logs in
    //! as device "DEFAULT".
    bool AllowUnregisteredDeviceLogin = false;
    bool CreateLookupFromSingleColumnTable = true;
    bool DisplayFormCreationTime = false;
    bool BackupReportsDuringEditting = false;
    std::string BackupReportsDuringEdittingFolder;
    bool DisableModalForms = false;

    bool ModelerSketchmode() const noexcept { return fModelerSketchmode; }
    bool ShowSystem() const noexcept { return fShowSystem; }
    //! Development mode only: stores a changed value and writes it as the
    //! user setting.
    void SetModelerSketchmode(bool aValue);
    void SetShowSystem(bool aValue);

private:
    TcBaseSession& fSession;
    bool fModelerSketchmode = false;
    bool fShowSystem = false;
};

} // namespace vor
