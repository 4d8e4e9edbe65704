// vorwebpassword writes the password verifier of a web user into the login
// password file of a project (its [WebServer] LoginPasswordFile), which the
// web server checks when the database itself checks no passwords (an
// embedded database). The password is read from the first line of standard
// input, so that it shows in no process list; a line of the user already in
// the file is replaced. The file is readable by its owner only, and is
// written anew and put in place of the old one, which is never half
// written; a file that holds anything but verifier lines is refused.
//
//   vorwebpassword <login password file> <user name>  < password
//
// Exit code 0 when written, 1 on failure, 2 for a wrong command line.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "platform/session/login_passwords.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorwebpassword", "writes a web user's password verifier into a project's login password file.",
    "usage: vorwebpassword <login password file> <user name>  < password\n"};

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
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
        vor::WriteLoginPasswordVerifier(file, user, password);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorwebpassword: %s\n", e.what());
        return 1;
    }
    return 0;
}
