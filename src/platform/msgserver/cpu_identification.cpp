/*
 * Reads the processor's identification through the CPUID instruction and turns it into readable
 * text. GetCPUData fills a TCPUData and, as its last step, has CPUName build the name from the
 * fields gathered before. CPUName looks the family and model up in per-vendor tables and falls
 * back to the Intel table where a vendor has no row. CPUFeatureText and Speed work on the stored
 * feature bits, so the record has to be filled before either is of use. On other processor
 * architectures the CPUID and counter code is left out and Speed gives 0.
 */
#include "platform/msgserver/cpu_identification.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>

#include "core/format.hpp"
#include "core/strings.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Set only for x86 builds; guards every use of the intrinsics from the two headers above, which do
// not exist for other targets.
#define VOR_HAS_CPUID 1
#endif

namespace vor {

namespace {

// The order must match the rows of cVendors: CPUName casts a row's index to this type. vUnknown
// stays last, as it has no row.
enum TVendor { vIntel, vAMD, vCyrix, vUMC, vNexGen, vCentaur, vRise, vUnknown };

struct TVendorName {
    // Compared whole with the 12 characters CPUID gives, so padding counts, as in the trailing
    // blank of the UMC row.
    const char* Identification;
    // Ends in a blank because the model text is appended directly behind it.
    const char* Word;
};
const TVendorName cVendors[] = {
    {"GenuineIntel", "Intel "},           {"AuthenticAMD", "AMD "},
    {"CyrixInstead", "Cyrix "},           {"UMC UMC UMC ", "UMC "},
    {"NexGenDriven", "NexGen "},          {"CentaurHauls", "Centaur/IDT "},
    {"RiseRiseRise", "Rise Technology "},
};

//! " Model n".
std::string ModelN(int aModel) {
    return " Model " + std::to_string(aModel);
}

//! The Intel rows of the table; empty for a family it does not name.
bool IntelPieces(int aFamily, int aModel, std::string& aPieces, bool& aWholeName) {
    // Set only for a family without a case here. It tells the caller to build the whole name from
    // the raw numbers, and aPieces is then left untouched.
    aWholeName = false;
    switch (aFamily) {
    case 3:
        aPieces = "386";
        return true;
    case 4: {
        static const char* const models[] = {"486DX25/30", "486DX50",
                                             "486SX",      "486DX2",
                                             "486SL",      "486SX2",
                                             nullptr,      "486DX2 WB enhanced",
                                             "486DX4",     "486DX4 WB enhanced"};
        // The bound equals the number of entries and must grow with the table. A null entry or a
        // model past the end gives the generic text: family 4, model 6 becomes "486 Model 6".
        aPieces = aModel < 10 && models[aModel] ? models[aModel] : "486" + ModelN(aModel);
        return true;
    }
    case 5: {
        static const char* const models[] = {
            "Pentium P5 A-step",     "Pentium P5", "Pentium P54C", "Pentium P54T overdrive",
            "Pentium P55C",          nullptr,      nullptr,        "Pentium P54C",
            "Pentium P55C (0.25 µm)"};
        aPieces = aModel < 9 && models[aModel] ? models[aModel] : "Pentium" + ModelN(aModel);
        return true;
    }
    case 6: {
        static const char* const models[] = {"Pentium P6 A-step",
                                             "Pentium P6",
                                             nullptr,
                                             "Pentium II (0.28 µm)",
                                             nullptr,
                                             "Pentium II (0.25 µm)",
                                             "Pentium II L2 Cache",
                                             "Pentium III (0.25 µm)",
                                             "Pentium III (0.18 µm)"};
        // Same scheme with nine entries: model 8 gives "Pentium III (0.18 µm)", while model 4 is
        // null and gives "Pentium II Model 4".
        aPieces = aModel < 9 && models[aModel] ? models[aModel] : "Pentium II" + ModelN(aModel);
        return true;
    }
    default:
        aWholeName = true;
        return false;
    }
}

//! The pieces of a vendor other than Intel; false when the table has no row.
bool OtherPieces(TVendor aVendor, int aFamily, int aModel, std::string& aPieces) {
    // Looks aModel up in the rows of one family. Without a match aPieces keeps its value and the
    // result is false, which sends CPUName to the Intel rows.
    auto pick = [&](std::initializer_list<std::pair<int, const char*>> aRows) {
        for (const auto& [model, pieces] : aRows)
            if (model == aModel) {
                aPieces = pieces;
                return true;
            }
        return false;
    };
    switch (aVendor) {
    case vAMD:
        if (aFamily == 4) return pick({{14, "586"}, {15, "586 WB enhanced"}});
        if (aFamily == 5)
            return pick({{0, "K5 SSA5 (PR75, PR90, PR100)"},
                         {1, "K5 5k86 (PR120, PR133)"},
                         {2, "K5 5k86 (PR166)"},
                         {3, "K5 5k86 (PR200)"},
                         {6, "K6 (0.30 µm)"},
                         {7, "K6 (0.25 µm)"},
                         {8, "K6 II"},
                         {9, "K6 III"}});
        if (aFamily == 6) return pick({{1, "K7 (0.25 µm)"}, {2, "K7 (0.18 µm)"}});
        return false;
    case vCyrix:
        if (aFamily == 4) return pick({{4, "586 Media GX"}, {9, "586"}});
        if (aFamily == 5) return pick({{2, "M1 6x86"}});
        if (aFamily == 6) return pick({{0, "M2 6x86"}});
        return false;
    case vUMC:
        return aFamily == 4 && pick({{1, "U5D"}, {2, "U5S"}});
    case vNexGen:
        return aFamily == 5 && pick({{0, "586"}});
    case vCentaur:
        return aFamily == 5 && pick({{4, "C6"}, {8, "C2"}, {9, "C3"}});
    case vRise:
        return aFamily == 5 && pick({{0, "mP6 (0.25 µm)"}, {2, "mP6 (0.18 µm)"}});
    // Reached for vUnknown, so a processor of an unlisted vendor is also named by the Intel rows.
    default:
        return false;
    }
}

} // namespace

std::string CPUName(const TCPUData& aData) {
    // Nothing was identified. A record with just one of the two fields set still goes through the
    // tables.
    if (aData.Vendor.empty() && aData.Family == 0) return "unknown";
    TVendor vendor = vUnknown;
    std::string name;
    for (size_t i = 0; i < std::size(cVendors); ++i)
        if (aData.Vendor == cVendors[i].Identification) {
            vendor = static_cast<TVendor>(i);
            name = cVendors[i].Word;
        }
    bool recognised = true;
    std::string pieces;
    bool wholeName = false;
    // An Intel processor stays recognised even when its family has no row, so it never gets the
    // "(compatible)" suffix.
    if (vendor == vIntel) {
        IntelPieces(aData.Family, aData.Model, pieces, wholeName);
    } else if (!OtherPieces(vendor, aData.Family, aData.Model, pieces)) {
        // named by the Intel rows of its family and model
        recognised = false;
        // The result can be ignored since wholeName carries the same answer. AMD family 6, model 4
        // has no row of its own and ends up as "AMD Pentium II Model 4 (compatible)", before any
        // other suffix.
        IntelPieces(aData.Family, aData.Model, pieces, wholeName);
    }
    // Replaces the vendor word too, using the raw identification: Intel family 15, model 2 becomes
    // "GenuineIntel P15 Model 2".
    if (wholeName)
        name = Format("%s P%d Model %d", {aData.Vendor, int(aData.Family), int(aData.Model)});
    else
        name += pieces;
    if ((aData.Features_EDX & (1u << 23)) && name.find("MMX") == std::string::npos) name += " MMX";
    // The search avoids doubling the word, since the row for Intel family 5, model 3 already ends
    // in "overdrive".
    if (aData.Typ == 1 && name.find("overdrive") == std::string::npos) name += " overdrive";
    if (aData.Typ == 2 && name.find("(Dual Processor)") == std::string::npos) name += " (Dual Processor)";
    if (!recognised) name += " (compatible)";
    if (!aData.Brand.empty()) name += " \"" + aData.Brand + "\"";
    return name;
}

std::string CPUFeatureText(const TCPUData& aData) {
    // Indexed by bit number of Features_EDX. The initialisers end at bit 25; the remaining entries
    // are null, like the explicit gaps, and print as "unknown (n)".
    static const char* const descriptions[32] = {
        "Floating Point Unit on Chip",
        "Virtual 8086 Mode Enhancements",
        "Debugging Extensions",
        "Page Size Extensions",
        "Time Stamp Counter, supports RDTSC Instruction",
        "Model Specific Registers, supports RDMSR Instruction",
        "Physical Address Extension",
        "Machine Check Exception supported",
        "CMPXCHG Instruction supported",
        "Advanced Programmable Interrupt Controller",
        nullptr,
        "Fast System Call, SYSENTER and SYSEXIT Instruction",
        "Memory Type Range Registers",
        "Global Flag Processor supported",
        "Machine Check Architecture",
        "CMOV/FCOMI Instructions supported",
        "Page Attribute Table, CMOVcc supported",
        "PSE-36\u201436-bit Page Size Extension",
        "PN\u2014Processor Number, supports the 96-bit PN feature",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "MMX instruction set supported",
        "Fast FP/MMX\u2122 Technology/Streaming SIMD Extensions",
        "XMM\u2014Streaming SIMD Extensions Instruction set",
    };
    std::string text;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(aData.Features_EDX & (1u << bit))) continue;
        // The break goes in front of later entries only, so the text has no trailing line break
        // and is empty when no bit is set.
        if (!text.empty()) text += "\r\n";
        text += "\t- ";
        text += descriptions[bit] ? std::string(descriptions[bit]) : "unknown (" + std::to_string(bit) + ")";
    }
    return text;
}

TCPUData GetCPUData() {
    TCPUData data;
#ifdef VOR_HAS_CPUID
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        // Kept aside because each further CPUID call overwrites the four registers.
        const unsigned highest = a;
        char vendor[12];
        // The identification is spread over EBX, EDX, ECX in that order; copying them as b, c, d
        // would scramble it and no vendor row would match.
        std::memcpy(vendor, &b, 4);
        std::memcpy(vendor + 4, &d, 4);
        std::memcpy(vendor + 8, &c, 4);
        // The length is given because the buffer has no terminating zero.
        data.Vendor.assign(vendor, 12);
        if (highest >= 2 && __get_cpuid(2, &a, &b, &c, &d)) {
            data.TLB_EAX = a;
            data.TLB_EBX = b;
            data.TLB_ECX = c;
            data.TLB_EDX = d;
        }
        if (highest >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
            data.Signature = a;
            data.Features_EDX = d;
            data.Features_EBX = b;
            data.Features_ECX = c;
            // Splits the low 16 bits of the signature into four-bit fields. 0x0683 gives stepping
            // 3, model 8, family 6 and type 0, which CPUName renders as an Intel "Pentium III
            // (0.18 µm)".
            data.Stepping = a & 0xF;
            data.Model = (a >> 4) & 0xF;
            data.Family = (a >> 8) & 0xF;
            data.Typ = (a >> 12) & 0xF;
        }
        const unsigned extended = __get_cpuid_max(0x80000000, nullptr);
        // The brand text takes three leaves, 0x80000002 to 0x80000004, so it is read only if the
        // last of them exists; otherwise Brand is not touched.
        if (extended >= 0x80000004) {
            // Three leaves of 16 bytes fill 48; the zeroed 49th ends the string even when the text
            // uses all of them.
            char brand[49] = {};
            for (unsigned leaf = 0; leaf < 3; ++leaf) {
                __get_cpuid(0x80000002 + leaf, &a, &b, &c, &d);
                std::memcpy(brand + leaf * 16, &a, 4);
                std::memcpy(brand + leaf * 16 + 4, &b, 4);
                std::memcpy(brand + leaf * 16 + 8, &c, 4);
                std::memcpy(brand + leaf * 16 + 12, &d, 4);
            }
            data.Brand = Trim(brand);
        }
    }
#endif
    // Has to come last, as the name depends on vendor, family, model, type, feature bits and
    // brand.
    data.Name = CPUName(data);
    return data;
}

int32_t TCPUData::Speed() const {
#ifdef VOR_HAS_CPUID
    // Without the time stamp counter bit RDTSC may not be executed. A record that was never filled
    // from CPUID is turned away here too if its bit is clear.
    if (!(Features_EDX & (1u << 4))) return 0;
    // The counter over 400 ms of the monotonic clock; the thread may be
    // moved or paused, so the time taken is the one measured, not the one
    // asked for.
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const unsigned long long first = __rdtsc();
    // Blocks the calling thread, and does so on every call because the result is not stored.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const unsigned long long second = __rdtsc();
    const double microseconds = std::chrono::duration<double, std::micro>(clock::now() - start).count();
    if (microseconds <= 0) return 0;
    // Ticks per microsecond equal MHz: 960,000,000 ticks in 400,000 microseconds give 2400. This
    // is the rate of the counter, which on many processors is fixed and differs from the momentary
    // core clock.
    return static_cast<int32_t>(std::lround(static_cast<double>(second - first) / microseconds));
#else
    return 0;
#endif
}

} // namespace vor
