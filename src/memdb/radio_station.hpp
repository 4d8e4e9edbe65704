// src/memdb/radio_station.hpp
//
// Radio stations: process-wide broadcasters of memory-database changes to
// which objects register a notify procedure. Notification is synchronous on
// the calling thread; the stations are used from the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace vor {

class TcmRadioStation;

//! A listener may set aRadioEvent to -1 to stop the broadcast.
using TcRadioStation_NotifyEvent =
    std::function<void(TcmRadioStation* aSender, int& aRadioEvent, void* aData)>;

// Radio events and their data.
constexpr int cRadioStationDestroyed = 0;    //!< nil; the station is being destroyed
constexpr int cRadioTableChanged = 1001;     //!< the changed TcmTable
constexpr int cRadioDatabaseChanged = 1002;  //!< the TcmDatabase (follows one or more 1001)
constexpr int cRadioTransactionState = 1003; //!< the TcmDatabase; undo state changed
constexpr int cRadioDatabaseUp = 1004;       //!< the TcmDatabase; broadcasting switched on
constexpr int cRadioDatabaseDown = 1005;     //!< the TcmDatabase

struct TcmRadio {
    void* fRadio;
    TcRadioStation_NotifyEvent fNotifyProcedure;
    bool fWantNotification = true;
};

class TcmRadioStation {
public:
    TcmRadioStation() = default;
    ~TcmRadioStation();
    TcmRadioStation(const TcmRadioStation&) = delete;
    TcmRadioStation& operator=(const TcmRadioStation&) = delete;

    void AddRadio(void* aRadio, TcRadioStation_NotifyEvent aNotifyProcedure);
    void RemoveRadio(void* aRadio);
    void ChangeNotification(void* aRadio, bool aWantNotification);
    void ChangeNotifyProc(void* aRadio, TcRadioStation_NotifyEvent aNotifyProcedure);
    //! Calls every radio that wants notification, in registration order.
    void BroadCast(int aRadioEvent, void* aData);
    int RadioCount() const noexcept { return static_cast<int>(fRadios.size()); }

private:
    TcmRadio* Find(void* aRadio);
    std::vector<std::unique_ptr<TcmRadio>> fRadios;
};

//! Immediate table notifications.
TcmRadioStation& DirectRadioStation();
//! Notifications held back inside processing blocks.
TcmRadioStation& ProcessedRadioStation();
//! Database-level events.
TcmRadioStation& DatabaseRadioStation();

} // namespace vor
