// src/memdb/radio_station.cpp
#include "memdb/radio_station.hpp"

namespace vor {

TcmRadioStation::~TcmRadioStation() {
    BroadCast(cRadioStationDestroyed, nullptr);
}

TcmRadio* TcmRadioStation::Find(void* aRadio) {
    for (auto& radio : fRadios)
        if (radio->fRadio == aRadio) return radio.get();
    return nullptr;
}

void TcmRadioStation::AddRadio(void* aRadio, TcRadioStation_NotifyEvent aNotifyProcedure) {
    fRadios.push_back(std::make_unique<TcmRadio>(TcmRadio{aRadio, std::move(aNotifyProcedure), true}));
}

void TcmRadioStation::RemoveRadio(void* aRadio) {
    for (auto it = fRadios.begin(); it != fRadios.end(); ++it) {
        if ((*it)->fRadio == aRadio) {
            fRadios.erase(it);
            return;
        }
    }
}

void TcmRadioStation::ChangeNotification(void* aRadio, bool aWantNotification) {
    if (TcmRadio* radio = Find(aRadio)) radio->fWantNotification = aWantNotification;
}

void TcmRadioStation::ChangeNotifyProc(void* aRadio, TcRadioStation_NotifyEvent aNotifyProcedure) {
    if (TcmRadio* radio = Find(aRadio)) radio->fNotifyProcedure = std::move(aNotifyProcedure);
}

void TcmRadioStation::BroadCast(int aRadioEvent, void* aData) {
    // a listener may add or remove radios while it is called: walk by position,
    // call a copy of the procedure, and find the place again after a change
    int event = aRadioEvent;
    size_t i = 0;
    while (i < fRadios.size()) {
        TcmRadio* radio = fRadios[i].get();
        if (radio->fNotifyProcedure && radio->fWantNotification) {
            TcRadioStation_NotifyEvent procedure = radio->fNotifyProcedure;
            procedure(this, event, aData);
            if (event == -1) return;
        }
        if (i < fRadios.size() && fRadios[i].get() == radio) {
            ++i;
            continue;
        }
        for (size_t j = 0; j < fRadios.size(); ++j) {
            if (fRadios[j].get() == radio) {
                i = j + 1;
                break;
            }
        }
        // not found: the radio was removed and its successor now stands at i
    }
}

TcmRadioStation& DirectRadioStation() {
    static TcmRadioStation station;
    return station;
}
TcmRadioStation& ProcessedRadioStation() {
    static TcmRadioStation station;
    return station;
}
TcmRadioStation& DatabaseRadioStation() {
    static TcmRadioStation station;
    return station;
}

} // namespace vor
