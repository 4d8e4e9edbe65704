// Penalty points of client addresses. Refused requests and abuse add points;
// an address with 10 points or more is refused everything. After the first
// hour of its window every check takes 10 points off again.
#pragma once

#include <cstdint>
#include <string>

#include "core/date_time.hpp"
#include "core/streams.hpp"

namespace vor {

inline constexpr int32_t kBlockedPoints = 10;

class TcBlockedIPEntry {
public:
    std::string fIP;
    TDateTime fStart = 0; //!< start of the points window; 0 = none
    int32_t fHits = 0;
    bool fPersistent = false;
    std::string fDescription;
    std::string fSessionID;

    void AddHit(int32_t aPoints);
    //! Decays the points, then answers whether the address is refused.
    bool Blocked();
    bool CanFlush();
    //! The record of the saved-session file (SessionID from version 13 on).
    void SaveToStream(TStream& aStream) const;
    void LoadFromStream(TStream& aStream, int32_t aVersion);
};

} // namespace vor
