// `TcClientInfo`: what a desktop client tells the message server about
// itself (computer, user, network address, processor, printers), and the
// record's stream form, which the server and the client-information window
// read back:
//
//   int32  ComputerID            stream string  IPNumber
//   int32  UserID                stream string  CPU
//   stream string  ComputerName  int32          Speed (MHz, 0: not measured)
//   stream string  ApplicationUserName   stream string  Features
//   stream string  ComputerUserName      string list    Printers (int32 count, strings)
//
// Integers are little-endian; a stream string is an int32 byte count and the
// bytes, single-byte (Windows-1252) or UTF-8 with its byte-order mark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/streams.hpp"

namespace vor {

class TcBaseSession;

//! The message-server commands of the client information.
namespace cecmd {
inline constexpr int32_t RequestClientInfo = 10000302;
inline constexpr int32_t FetchClientInfo = 10000303;
inline constexpr int32_t ClientInfo = 10000304;
} // namespace cecmd

class TcClientInfo {
public:
    int32_t ComputerID = 0;
    int32_t UserID = 0;
    std::string ComputerName;
    std::string ApplicationUserName;
    std::string ComputerUserName;
    std::string IPNumber;
    std::string CPU;
    int32_t Speed = 0;
    std::string Features;
    std::vector<std::string> Printers;

    void SaveToStream(TStream& aStream) const;
    //! Reads one record; a record cut short raises the user error "Error
    //! reading stream" and leaves this record as it was.
    void LoadFromStream(TStream& aStream);

    bool operator==(const TcClientInfo&) const = default;
};

//! The printers the print system knows (CUPS, loaded when it is there);
//! none without it.
std::vector<std::string> SystemPrinters();

//! The record of this client: the session's device and user, the login
//! name, the operating-system user, aIPNumber (the local address of the
//! message-server socket), the processor (with its measured speed when
//! aMeasureSpeed) and the printers.
TcClientInfo CollectClientInfo(TcBaseSession& aSession, const std::string& aIPNumber,
                               bool aMeasureSpeed = true);

} // namespace vor
