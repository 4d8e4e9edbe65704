// vorwebpassword writes the password verifier of a web user into the login
// password file of a project (its [WebServer] LoginPasswordFile), which the
// web server checks when the database itself checks no passwords (an
// embedded database). The password is read from the first line of standard
// input, so that it shows in no process list; a line of the user already in
// the file is replaced. The file is readable by its owner only.
//
//   vorwebpassword <login password file> <user name>  < password
//
// Exit code 0 when written, 1 on failure, 2 for a wrong command line.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "web/app/web_vor_binding.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorwebpassword", "writes a web user's password verifier into a project's login password file.",
    "usage: vorwebpassword <login password file> <user name>  < password\n"};

} // namespace

int main(int argc, char** argv) {
    if (vor::TcProgramUsage::IsHelpRequest(argc, argv)) return kUsage.Help();
    for (int k = 1; k < argc; ++k)
        if (argv[k][0] == '-') return kUsage.Reject(argv[k]);
    if (argc != 3) return kUsage.Misuse();
    const std::string file = argv[1];
    const std::string user = vor::UpperCase(argv[2]);
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (user.empty() || user.find(':') != std::string::npos || password.empty()) {
        std::fputs("vorwebpassword: a user name without \":\" and a password are needed\n", stderr);
        return 1;
    }
    try {
        std::vector<std::string> lines;
        {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line))
                if (vor::UpperCase(line.substr(0, line.find(':'))) != user) lines.push_back(line);
        }
        lines.push_back(vor::MakeLoginPasswordVerifier(user, password));
        const mode_t previous = umask(077);
        std::ofstream out(file, std::ios::trunc);
        umask(previous);
        for (const std::string& line : lines)
            out << line << '\n';
        out.close();
        if (!out || chmod(file.c_str(), 0600) != 0) {
            std::fprintf(stderr, "vorwebpassword: cannot write %s\n", file.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorwebpassword: %s\n", e.what());
        return 1;
    }
    return 0;
}
