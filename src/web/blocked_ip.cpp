/*
 * Keeps a decaying penalty score for one address. Adding points and asking about a flush both run
 * the decay in Blocked first, so even a query can change the entry.
 */
#include "web/blocked_ip.hpp"

namespace vor {

bool TcBlockedIPEntry::Blocked() {
    if (fStart != 0 && Now() - fStart > 1.0 / 24.0) {
        // fStart stays where it is, so past the hour 25 points read as 15 (refused), then 5
        // (allowed), then 0, which closes the window unless the entry is persistent.
        fHits -= 10;
        if (fHits < 1) {
            fHits = 0;
            if (!fPersistent) fStart = 0;
        }
    }
    return fPersistent || fHits >= kBlockedPoints;
}

void TcBlockedIPEntry::AddHit(int32_t aPoints) {
    Blocked();
    if (fStart != 0) {
        fHits += aPoints;
    } else {
        fStart = Now();
        fHits = aPoints;
    }
}

bool TcBlockedIPEntry::CanFlush() {
    Blocked();
    return fStart == 0;
}

void TcBlockedIPEntry::SaveToStream(TStream& aStream) const {
    WriteStringToStream(aStream, fIP);
    aStream.WriteDouble(fStart);
    aStream.WriteInt32(fHits);
    aStream.WriteByte(fPersistent ? 1 : 0);
    WriteStringToStream(aStream, fDescription);
    WriteStringToStream(aStream, fSessionID);
}

void TcBlockedIPEntry::LoadFromStream(TStream& aStream, int32_t aVersion) {
    fIP = ReadStringFromStream(aStream);
    fStart = aStream.ReadDouble();
    fHits = aStream.ReadInt32();
    fPersistent = aStream.ReadByte() != 0;
    fDescription = ReadStringFromStream(aStream);
    // Records before version 13 end here; reading a string anyway would eat into whatever follows.
    fSessionID = aVersion >= 13 ? ReadStringFromStream(aStream) : std::string();
}

} // namespace vor
