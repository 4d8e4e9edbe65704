// tests/sqlscript/golden_test.cpp
// Whole script runs compared line by line with their golden output. Every
// golden/<name>.sql runs on a fresh engine whose database folder is empty;
// golden/<name>.out holds what the engine shows. Set VOR_UPDATE_GOLDEN=1 to
// write the .out files from the current output (then review the diff).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fb_fixture.hpp"

namespace vor::test {
namespace {

std::string ReadFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> SplitLf(const std::string& aText) {
    std::vector<std::string> lines;
    std::istringstream in(aText);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class GoldenScript : public ScriptTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenScript, OutputMatchesGolden) {
    const std::filesystem::path dir = VOR_SQLSCRIPT_GOLDEN_DIR;
    const std::string script = ReadFile(dir / (GetParam() + ".sql"));
    // a first line "-- fails" marks a script that a statement stops
    const bool fails = script.rfind("-- fails", 0) == 0;
    runner->Lines().Clear();
    runner->Errors().Clear();
    EXPECT_EQ(runner->Run(script), !fails) << Joined();
    const std::string actual = Joined();
    const std::filesystem::path golden = dir / (GetParam() + ".out");
    if (std::getenv("VOR_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << actual;
        return;
    }
    const auto expected = SplitLf(ReadFile(golden));
    const auto got = SplitLf(actual);
    for (size_t k = 0; k < std::max(expected.size(), got.size()); ++k) {
        const std::string e = k < expected.size() ? expected[k] : "<end of output>";
        const std::string g = k < got.size() ? got[k] : "<end of output>";
        ASSERT_EQ(g, e) << GetParam() << ".out line " << k + 1;
    }
}

std::vector<std::string> GoldenNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VOR_SQLSCRIPT_GOLDEN_DIR)) {
        if (entry.path().extension() == ".sql") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoldenScript, ::testing::ValuesIn(GoldenNames()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace vor::test
