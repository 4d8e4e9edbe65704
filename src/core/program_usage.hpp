// What a command-line program says of itself: its name, one line on what it
// does and its usage lines. `--help` prints them on standard output and ends
// the program with 0, `--version` its name and the project's version; a
// wrong argument names what was wrong and prints the usage on standard
// error, ending with 2.
#pragma once

#include <optional>
#include <string_view>

namespace vor {

struct TcProgramUsage {
    std::string_view Name;    //!< "vorsql"
    std::string_view Purpose; //!< one line: what the program does
    std::string_view Usage;   //!< the usage lines, "usage: ..." first, each ending in a line break

    //! Whether the first argument is "--help" (or "-help", "-h").
    static bool IsHelpRequest(int argc, char** argv);
    //! Whether the first argument is "--version".
    static bool IsVersionRequest(int argc, char** argv);
    //! The answer to a first argument "--help" or "--version" (printed, with
    //! the exit code returned); none for any other command line.
    std::optional<int> AnswerSelfQuery(int argc, char** argv) const;
    //! Purpose and usage on standard output; returns 0.
    int Help() const;
    //! "name version" on standard output; returns 0.
    int Version() const { return PrintVersion(Name); }
    //! "aName version" on standard output; returns 0.
    static int PrintVersion(std::string_view aName);
    //! The project's version ("0.1"), the same for every program.
    static std::string_view ProjectVersion() noexcept;
    //! The usage on standard error; returns 2.
    int Misuse() const;
    //! "name: unknown argument X" and the usage on standard error; returns 2.
    int Reject(std::string_view aArgument) const;
    //! "name: <aReason>" and the usage on standard error; returns 2.
    int Refuse(std::string_view aReason) const;
};

} // namespace vor
