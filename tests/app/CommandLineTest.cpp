// The command line: --help and --version answer and end the program as GNU
// programs do, anything else it does not know ends it with status 2, and a
// start without arguments opens the window.

#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hitvane {
namespace {

const ProgramIdentity kProgram{"hitvane", "2.0"};

enum class Answer { Window, Help, Version, Refused };

struct Case {
    std::vector<std::string_view> args;
    Answer answer;
    std::string_view errorNames; // what the refusal names, when refused
};

CommandLine read(const std::vector<std::string_view> &args)
{
    return readCommandLine(args, kProgram);
}

TEST(CommandLine, AnswersAsGetoptLongDoes)
{
    const Case cases[] = {
        {{}, Answer::Window, ""},
        {{"--"}, Answer::Window, ""},
        {{"--help"}, Answer::Help, ""},
        {{"--h"}, Answer::Help, ""},
        {{"--version"}, Answer::Version, ""},
        {{"--vers"}, Answer::Version, ""},
        // The first option that ends the program decides; options are read
        // wherever they stand, so a name after them is never looked at.
        {{"--version", "--help"}, Answer::Version, ""},
        {{"--help", "--bogus"}, Answer::Help, ""},
        {{"COUNTER.INI", "--help"}, Answer::Help, ""},
        {{"--bogus", "--help"}, Answer::Refused, "unrecognized option '--bogus'"},
        {{"--helpme"}, Answer::Refused, "unrecognized option '--helpme'"},
        {{"--help=all"}, Answer::Refused, "option '--help' doesn't allow an argument"},
        {{"--=x"}, Answer::Refused, "ambiguous option '--=x'"},
        {{"-h"}, Answer::Refused, "invalid option -- 'h'"},
        {{"-v"}, Answer::Refused, "invalid option -- 'v'"},
        {{"COUNTER.INI"}, Answer::Refused, "extra operand 'COUNTER.INI'"},
        {{"-"}, Answer::Refused, "extra operand '-'"},
        {{"--", "--help"}, Answer::Refused, "extra operand '--help'"},
    };
    for (const Case &c : cases) {
        std::string joined;
        for (std::string_view a : c.args)
            joined.append(a).append(" ");
        SCOPED_TRACE(joined);
        const CommandLine line = read(c.args);
        EXPECT_EQ(line.startWindow, c.answer == Answer::Window);
        switch (c.answer) {
        case Answer::Window:
            EXPECT_TRUE(line.out.empty() && line.err.empty());
            break;
        case Answer::Help:
            EXPECT_EQ(line.status, 0);
            EXPECT_TRUE(line.out.starts_with(usageLine(kProgram))) << line.out;
            EXPECT_TRUE(line.err.empty());
            break;
        case Answer::Version:
            EXPECT_EQ(line.status, 0);
            EXPECT_TRUE(line.out.starts_with("hitvane 2.0\n")) << line.out;
            EXPECT_TRUE(line.err.empty());
            break;
        case Answer::Refused:
            EXPECT_EQ(line.status, 2);
            EXPECT_TRUE(line.out.empty());
            EXPECT_EQ(line.err.substr(0, line.err.find('\n')),
                      "hitvane: " + std::string(c.errorNames));
            EXPECT_NE(line.err.find(usageLine(kProgram)), std::string::npos) << line.err;
            EXPECT_NE(line.err.find("Try 'hitvane --help'"), std::string::npos) << line.err;
            break;
        }
    }
}

// The help lists every option the program takes, each of which is taken.
TEST(CommandLine, HelpListsTheOptionsThatAreTaken)
{
    const std::string help = read({"--help"}).out;
    for (std::string_view option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        EXPECT_NE(help.find("  " + std::string(option) + "  "), std::string::npos) << help;
        EXPECT_FALSE(read({option}).startWindow);
    }
}

// The program answers before it looks for a display: without one, where a
// start of the window ends with status 1.
TEST(CommandLine, ProgramAnswersWithoutADisplay)
{
    struct Run {
        QStringList args;
        int status;
        QByteArray outStart; // empty: nothing on stdout
        bool errors;
    };
    const Run runs[] = {
        {{QStringLiteral("--help")}, 0, "Usage: hitvane [--help | --version]\n", false},
        {{QStringLiteral("--version")}, 0, "hitvane " HITVANE_VERSION "\n", false},
        {{QStringLiteral("--bogus")}, 2, "", true},
        {{QStringLiteral("COUNTER.INI")}, 2, "", true},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(run.args.join(u' ').toStdString());
        QProcess program;
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HITVANE_EXECUTABLE), run.args);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), run.status);
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        if (run.outStart.isEmpty())
            EXPECT_TRUE(out.isEmpty()) << out.constData();
        else
            EXPECT_TRUE(out.startsWith(run.outStart)) << out.constData();
        EXPECT_EQ(!err.isEmpty(), run.errors) << err.constData();
    }
}

} // namespace
} // namespace hitvane
