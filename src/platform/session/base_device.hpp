// `TcBaseDevice`: the workstation a session runs on, identified by its
// upper-cased computer name (the client's name in a remote login) and found
// in `Orv$Device` with its cluster and location. Without a row of its own a
// workstation may log in as device "DEFAULT" when the configuration allows
// unregistered devices; in development mode it can register itself.
#pragma once

#include <cstdint>
#include <string>

namespace vor {

class TcBaseSession;

class TcBaseDevice {
public:
    TcBaseDevice() = default;
    TcBaseDevice(const TcBaseDevice&) = delete;
    TcBaseDevice& operator=(const TcBaseDevice&) = delete;
    virtual ~TcBaseDevice() = default;

    virtual void Initialize(TcBaseSession& aSession);
    virtual void Finalize();
    virtual bool IsHandheld() { return false; }

    int32_t ID = -1;
    int32_t Cluster = -1;
    std::string Location;
    bool UseHighContrast = false;
    std::string Identifier;
    bool TerminalClient = false;
    bool DefaultPrinterAllowed = false;

protected:
    //! The computer's own name ("" when unknown).
    virtual std::string ComputerName();
    //! The remote client's name ("" in a local session or when unknown).
    virtual std::string RemoteClientName(bool& aRemote);

private:
    //! Reads the row of aIdentifier with SQL; false when there is none.
    bool ReadDevice(TcBaseSession& aSession, const std::string& aIdentifier);
    //! Development mode: inserts the workstation as a device of type WSN.
    void RegisterDevice(TcBaseSession& aSession, const std::string& aIdentifier, const std::string& aName,
                        const std::string& aClusterName);
};

} // namespace vor
