// The processor's identification for the client information: vendor,
// family, model and stepping, the feature words and the brand string from
// the CPUID instruction (x86-64), the processor's name built from them, the
// text of its features and its speed measured with the time-stamp counter.
// On other processors the name is "unknown" and the feature words are 0.
#pragma once

#include <cstdint>
#include <string>

namespace vor {

struct TCPUData {
    //! 1 marks an overdrive, 2 a dual processor.
    uint8_t Typ = 0;
    uint8_t Family = 0;
    uint8_t Model = 0;
    uint8_t Stepping = 0;
    uint32_t Signature = 0;
    uint32_t Features_EDX = 0;
    uint32_t Features_EBX = 0;
    uint32_t Features_ECX = 0;
    //! The 12 characters of the vendor identification.
    std::string Vendor;
    uint32_t TLB_EAX = 0, TLB_EDX = 0, TLB_EBX = 0, TLB_ECX = 0;
    //! The 48-character brand string, trimmed; empty when the processor has none.
    std::string Brand;
    std::string Name;
    //! The speed in MHz from the time-stamp counter over 400 ms; 0 without one.
    int32_t Speed() const;
};

//! Reads the processor's identification anew.
TCPUData GetCPUData();
//! The name of the processor the data describes (vendor, family and model
//! table, the suffixes and the brand string in double quotes).
std::string CPUName(const TCPUData& aData);
//! One line "\t- " + description per set bit of `Features_EDX`, separated by
//! CR LF, none after the last.
std::string CPUFeatureText(const TCPUData& aData);

} // namespace vor
