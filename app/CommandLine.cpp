/*
 * Turns the arguments after the program's name into a CommandLine without touching Qt.
 * readCommandLine walks them once and matches each long option against kLongOptions by its exact
 * name or a unique prefix. A recognised option returns at once: help or version text through
 * answer with status 0, any fault through refuse with status 2. Operands are only noted during the
 * walk and refused after it, so an option that stands later still decides. An empty list gives the
 * default CommandLine, which starts the window.
 */
#include "app/CommandLine.h"

#include <array>

namespace hitvane {

namespace {

enum class Option { Help, Version };

struct LongOption {
    std::string_view name;
    Option option;
};

constexpr std::array kLongOptions{
    LongOption{"help", Option::Help},
    LongOption{"version", Option::Version},
};

std::string helpText(const ProgramIdentity &program)
{
    std::string text = usageLine(program);
    text += "Edit the configuration file of a web hit counter in a window.\n"
            "\n"
            "      --help     display this help and exit\n"
            "      --version  output version information and exit\n"
            "\n"
            "Without an option the window opens and asks for the file to load.\n"
            "See hitvane(1) for the file names it takes and the files it writes.\n";
    return text;
}

std::string versionText(const ProgramIdentity &program)
{
    std::string text;
    text.append(program.name).append(" ").append(program.version).append("\n");
    text += "Copyright (C) 2026 The Hitvane developers. All rights reserved.\n";
    return text;
}

// The message is the program's name and the problem, then the usage line and a pointer to --help,
// all on stderr; e.g. "hitvane: extra operand 'x'" followed by "Usage: hitvane [--help |
// --version]".
CommandLine refuse(const ProgramIdentity &program, const std::string &problem)
{
    CommandLine result;
    result.startWindow = false;
    result.status = 2;
    result.err.append(program.name).append(": ").append(problem).append("\n");
    result.err += usageLine(program);
    result.err.append("Try '").append(program.name).append(" --help' for more information.\n");
    return result;
}

CommandLine answer(std::string text)
{
    CommandLine result;
    result.startWindow = false;
    result.status = 0;
    result.out = std::move(text);
    return result;
}

} // namespace

std::string usageLine(const ProgramIdentity &program)
{
    std::string line = "Usage: ";
    line.append(program.name).append(" [--help | --version]\n");
    return line;
}

CommandLine readCommandLine(std::span<const std::string_view> args, const ProgramIdentity &program)
{
    // Options are taken in order wherever they stand, as getopt_long permutes
    // them; a name is refused only once no option has ended the program.
    bool optionsEnded = false;
    std::string_view firstOperand;
    bool anyOperand = false;
    for (const std::string_view arg : args) {
        // "-" and any argument not starting with '-' are operands, and after "--" every argument
        // is; only the first is kept, for the message.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            if (!anyOperand)
                firstOperand = arg;
            anyOperand = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A short option such as "-xyz" is reported by its first letter alone: "invalid option --
        // 'x'".
        if (!arg.starts_with("--")) {
            // Short options: there are none.
            return refuse(program, "invalid option -- '" + std::string(arg.substr(1, 1)) + "'");
        }
        const std::string_view body = arg.substr(2);
        // The name stops at '=': "--help=x" gives body "help=x" and name "help".
        const std::string_view name = body.substr(0, body.find('='));
        const LongOption *match = nullptr;
        int matches = 0;
        // An exact name ends the search; otherwise each candidate the name begins counts. "--v"
        // matches only version, while "--=x" has an empty name that every candidate begins with,
        // so it is ambiguous.
        for (const LongOption &candidate : kLongOptions) {
            if (candidate.name == name) {
                match = &candidate;
                matches = 1;
                break;
            }
            if (candidate.name.starts_with(name)) {
                match = &candidate;
                ++matches;
            }
        }
        if (matches != 1)
            return refuse(program, std::string(matches == 0 ? "unrecognized" : "ambiguous") +
                                       " option '" + std::string(arg) + "'");
        // A name shorter than the body means an "=" followed, and neither option takes an
        // argument.
        if (name.size() != body.size())
            return refuse(program, "option '--" + std::string(match->name) +
                                       "' doesn't allow an argument");
        switch (match->option) {
        case Option::Help:
            return answer(helpText(program));
        case Option::Version:
            return answer(versionText(program));
        }
    }
    // Reached only when no option ended the program.
    if (anyOperand)
        return refuse(program, "extra operand '" + std::string(firstOperand) + "'");
    return CommandLine{};
}

} // namespace hitvane
