// The client information record's stream form byte by byte, its round trip,
// a record cut short, and the processor's name and feature text.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "platform/msgserver/client_info.hpp"
#include "platform/msgserver/cpu_identification.hpp"

namespace vor::test {
namespace {

TcClientInfo Sample() {
    TcClientInfo info;
    info.ComputerID = 7;
    info.UserID = 258;
    info.ComputerName = "PC1";
    info.ApplicationUserName = "ANN";
    info.ComputerUserName = "zo\u00eb"; // one byte in Windows-1252
    info.IPNumber = "10.0.0.5";
    info.CPU = "\u4e2d"; // no single byte: UTF-8 with its mark
    info.Speed = 2400;
    info.Features = "";
    info.Printers = {"P1", "Lab"};
    return info;
}

// Worked out by hand from the record's layout: little-endian int32s, each
// stream string as its byte count and bytes, the printers as a count and
// two stream strings.
const unsigned char cGolden[] = {
    0x07, 0x00, 0x00, 0x00,                                               // ComputerID 7
    0x02, 0x01, 0x00, 0x00,                                               // UserID 258
    0x03, 0x00, 0x00, 0x00, 'P',  'C',  '1',                              // ComputerName
    0x03, 0x00, 0x00, 0x00, 'A',  'N',  'N',                              // ApplicationUserName
    0x03, 0x00, 0x00, 0x00, 'z',  'o',  0xEB,                             // ComputerUserName, ANSI
    0x08, 0x00, 0x00, 0x00, '1',  '0',  '.',  '0',  '.',  '0',  '.', '5', // IPNumber
    0x06, 0x00, 0x00, 0x00, 0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD,           // CPU: mark + U+4E2D
    0x60, 0x09, 0x00, 0x00,                                               // Speed 2400
    0x00, 0x00, 0x00, 0x00,                                               // Features: empty
    0x02, 0x00, 0x00, 0x00,                                               // two printers
    0x02, 0x00, 0x00, 0x00, 'P',  '1',                                    //
    0x03, 0x00, 0x00, 0x00, 'L',  'a',  'b',
};

TEST(ClientInfoTest, StreamsAsTheRecordLayoutAndReadsBack) {
    TMemoryStream stream;
    Sample().SaveToStream(stream);
    EXPECT_EQ(stream.ToString(), std::string(reinterpret_cast<const char*>(cGolden), sizeof cGolden));

    TMemoryStream golden(std::string(reinterpret_cast<const char*>(cGolden), sizeof cGolden));
    TcClientInfo read;
    read.LoadFromStream(golden);
    EXPECT_EQ(read, Sample());
    EXPECT_EQ(golden.Remaining(), 0);

    // an empty record (no printers) round-trips too, and records follow each other
    TMemoryStream two;
    TcClientInfo empty;
    empty.SaveToStream(two);
    Sample().SaveToStream(two);
    two.SetPosition(0);
    TcClientInfo first, second;
    first.LoadFromStream(two);
    second.LoadFromStream(two);
    EXPECT_EQ(first, empty);
    EXPECT_TRUE(first.Printers.empty());
    EXPECT_EQ(second, Sample());
}

TEST(ClientInfoTest, ARecordCutShortIsRefusedAndLeavesTheRecordAlone) {
    const std::string whole(reinterpret_cast<const char*>(cGolden), sizeof cGolden);
    for (size_t length : {size_t(0), size_t(3), size_t(8), size_t(13), size_t(45), whole.size() - 1}) {
        TMemoryStream cut(whole.substr(0, length));
        TcClientInfo read;
        read.ComputerName = "kept";
        EXPECT_THROW(read.LoadFromStream(cut), EUser) << length;
        EXPECT_EQ(read.ComputerName, "kept") << length;
    }
    // a printer count larger than the bytes that follow
    std::string huge = whole.substr(0, sizeof cGolden - 17);
    huge += std::string("\xFF\xFF\xFF\x0F", 4);
    TMemoryStream bad(huge);
    TcClientInfo read;
    EXPECT_THROW(read.LoadFromStream(bad), EUser);
}

TEST(ClientInfoTest, ProcessorNamesAndFeatureText) {
    struct TCase {
        const char* Vendor;
        int Family, Model, Typ;
        uint32_t EDX;
        const char* Brand;
        const char* Name;
    } cases[] = {
        {"GenuineIntel", 5, 4, 0, 1u << 23, "", "Intel Pentium P55C MMX"},
        {"GenuineIntel", 5, 3, 1, 0, "", "Intel Pentium P54T overdrive"},
        {"GenuineIntel", 6, 8, 2, 0, "", "Intel Pentium III (0.18 \u00b5m) (Dual Processor)"},
        {"GenuineIntel", 15, 2, 0, 0, "", "GenuineIntel P15 Model 2"},
        {"AuthenticAMD", 6, 2, 0, 0, "AMD Athlon", "AMD K7 (0.18 \u00b5m) \"AMD Athlon\""},
        {"AuthenticAMD", 6, 9, 0, 0, "", "AMD Pentium II Model 9 (compatible)"},
        {"SomeoneElse!", 4, 8, 0, 0, "", "486DX4 (compatible)"},
        {"CentaurHauls", 5, 9, 0, 0, "", "Centaur/IDT C3"},
    };
    for (const TCase& c : cases) {
        TCPUData data;
        data.Vendor = c.Vendor;
        data.Family = static_cast<uint8_t>(c.Family);
        data.Model = static_cast<uint8_t>(c.Model);
        data.Typ = static_cast<uint8_t>(c.Typ);
        data.Features_EDX = c.EDX;
        data.Brand = c.Brand;
        EXPECT_EQ(CPUName(data), c.Name);
    }
    TCPUData data;
    data.Features_EDX = 1u | (1u << 4) | (1u << 10);
    EXPECT_EQ(CPUFeatureText(data), "\t- Floating Point Unit on Chip\r\n"
                                    "\t- Time Stamp Counter, supports RDTSC Instruction\r\n"
                                    "\t- unknown (10)");
    data.Features_EDX = 0;
    EXPECT_EQ(data.Speed(), 0) << "no time-stamp counter: nothing is measured";
    EXPECT_EQ(CPUName(TCPUData{}), "unknown");
    // this machine's processor has a name
    EXPECT_FALSE(GetCPUData().Name.empty());
}

} // namespace
} // namespace vor::test
