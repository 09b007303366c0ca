#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hitvane {

// What the command line asks for, decided before Qt or a display is touched:
// the window (no arguments), or a text and an exit status, as GNU programs
// answer --help and --version and refuse what they do not know.
struct CommandLine {
    bool startWindow = true;
    int status = 0;      // when the window does not start
    std::string out;     // for stdout
    std::string err;     // for stderr
};

// The program's name, version and title as --version prints them.
struct ProgramIdentity {
    std::string_view name;    // "hitvane"
    std::string_view version; // "2.0"
};

// Reads the arguments after the program's name. Long options may be
// shortened to any unambiguous prefix ("--vers"), as getopt_long takes them,
// and are taken in order wherever they stand: the first that ends the
// program decides, and anything it does not know (an unknown option, an
// argument given to one) ends it with status 2 and a short usage on stderr.
// A file name, also after "--", is refused the same way once the options
// have been read, since the window asks for its file itself.
CommandLine readCommandLine(std::span<const std::string_view> args, const ProgramIdentity &program);

// The usage line, as --help begins and errors end with it.
std::string usageLine(const ProgramIdentity &program);

} // namespace hitvane
