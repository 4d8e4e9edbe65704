/*
 * Answers a program's questions about itself and its argument errors, returning the exit code
 * instead of ending the process. AnswerSelfQuery is meant to be asked before the other arguments
 * are read; Reject words its message and passes it to Refuse, which prints the reason and lets
 * Misuse add the usage.
 */
#include "core/program_usage.hpp"

#include <cstdio>
#include <string>

namespace vor {

namespace {

// Writes by length, because a string_view need not end in a null byte.
void Put(std::FILE* aOut, std::string_view aText) {
    std::fwrite(aText.data(), 1, aText.size(), aOut);
}

} // namespace

bool TcProgramUsage::IsHelpRequest(int argc, char** argv) {
    // only as the first argument: later ones may be values that happen to read so
    if (argc < 2) return false;
    const std::string_view argument = argv[1];
    return argument == "--help" || argument == "-help" || argument == "-h";
}

bool TcProgramUsage::IsVersionRequest(int argc, char** argv) {
    return argc >= 2 && std::string_view(argv[1]) == "--version";
}

// The answer to both queries is 0, so a caller must test whether a value is present, not whether
// it is nonzero.
std::optional<int> TcProgramUsage::AnswerSelfQuery(int argc, char** argv) const {
    if (IsHelpRequest(argc, argv)) return Help();
    if (IsVersionRequest(argc, argv)) return Version();
    return std::nullopt;
}

std::string_view TcProgramUsage::ProjectVersion() noexcept {
    return VOR_PROJECT_VERSION;
}

int TcProgramUsage::PrintVersion(std::string_view aName) {
    Put(stdout, std::string(aName) + " " + std::string(ProjectVersion()) + "\n");
    std::fflush(stdout);
    return 0;
}

int TcProgramUsage::Help() const {
    Put(stdout, std::string(Name) + ": " + std::string(Purpose) + "\n");
    Put(stdout, Usage);
    std::fflush(stdout);
    return 0;
}

int TcProgramUsage::Misuse() const {
    Put(stderr, Usage);
    return 2;
}

int TcProgramUsage::Reject(std::string_view aArgument) const {
    return Refuse("unknown argument " + std::string(aArgument));
}

int TcProgramUsage::Refuse(std::string_view aReason) const {
    Put(stderr, std::string(Name) + ": " + std::string(aReason) + "\n");
    return Misuse();
}

} // namespace vor
