// vornewproject creates the database of a new project: an embedded Firebird
// database file filled by the new-project scripts, with a first user.
//
//   vornewproject <database file> <folder of the new-project scripts> <first user>
//
// An existing file is left alone (exit code 1). Exit code 0 when the
// database was made, 1 on any failure (the half-made file is removed),
// 2 for a wrong command line.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "sqlscript/new_project.hpp"

namespace {

int Usage() {
    std::fputs("usage: vornewproject <database file> <new-project script folder> <first user>\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vornewproject");
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::puts("vornewproject: creates the database of a new project from the new-project scripts, with "
                  "a first user.");
        std::puts("usage: vornewproject <database file> <new-project script folder> <first user>");
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "vornewproject: unknown argument %s\n", argv[i]);
            return Usage();
        }
    if (argc != 4) {
        std::fprintf(stderr, "vornewproject: three arguments expected, %d given\n", argc - 1);
        return Usage();
    }
    const std::string path = std::filesystem::absolute(argv[1]).string();
    const std::string folder = argv[2];
    const std::string user = argv[3];
    if (std::filesystem::exists(path)) {
        std::fprintf(stderr, "vornewproject: %s exists already.\n", path.c_str());
        return 1;
    }
    if (!vor::IsPlainIdentifier(user)) {
        std::fprintf(stderr, "vornewproject: the user name \"%s\" is not a plain identifier.\n",
                     user.c_str());
        return 2;
    }
    try {
        vor::CreateNewProjectDatabase(path, folder, user);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornewproject: %s\n", e.what());
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return 1;
    }
    std::printf("Created %s\n", path.c_str());
    return 0;
}
