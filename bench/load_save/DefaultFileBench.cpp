// LOAD and SAVE of the default file through the program's own file system,
// with the operator's answers scripted: what a command costs beside the
// boxes.
//
//   hitvane_default_file_bench [rounds]     (default 201)
//
// Prints the median LOAD and the median SAVE in microseconds, as
// "default LOAD <us> SAVE <us>". This source builds against this tree and
// against earlier ones (reference.sh builds it against a commit, and run.sh
// runs both in turns), so it uses only what both have, and takes the
// program's file system as the tree has it.

#include "config/Commands.h"
#include "config/Defaults.h"
#include "TreeFiles.h"
#include "support/CommandFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace hitvane;

namespace {

using Steady = std::chrono::steady_clock;

#ifdef HITVANE_FILES_ON_A_WORKER
// The host's files, each call made on a worker while the caller serves its
// events beside it, as the window does.
std::unique_ptr<FileSystem> programFileSystem()
{
    WorkerWaiting waiting;
    waiting.between = [](std::chrono::milliseconds) {
        QCoreApplication::processEvents();
        return true;
    };
    return std::make_unique<ThreadedFileSystem>(std::make_shared<HostFileSystem>(), waiting);
}
#else
// The host's files, called on the window's own thread.
std::unique_ptr<FileSystem> programFileSystem()
{
    return std::make_unique<HostFileSystem>();
}
#endif

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Command>
double timed(Command command)
{
    const auto start = Steady::now();
    command();
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString name = dir.filePath("COUNTER.INI");

    const std::unique_ptr<FileSystem> fs = programFileSystem();
    test::FakeEditorView view;
    EditorState state;
    test::ScriptedDialogs dialogs;
    FileTable files;
    CommandContext ctx{view, state, dialogs, *fs, files, [] { return test::fixedNow(); }};

    // The default file, written once.
    view.shown = defaultSections(test::fixedNow());
    state.CurrentFileName = name;
    dialogs.answerMessage(MessageAnswer::Ok); // create it
    runSave(ctx);

    auto load = [&] {
        dialogs.answerInput(name);
        runLoad(ctx);
    };
    auto save = [&] {
        dialogs.answerMessage(MessageAnswer::Ok); // replace it
        runSave(ctx);
    };
    std::vector<double> loads, saves;
    for (int i = 0; i < 10; ++i) // warm up caches and the allocator
        load(), save();
    dialogs.shown.clear();
    for (int i = 0; i < rounds; ++i) {
        loads.push_back(timed(load));
        saves.push_back(timed(save));
    }
    if (!dialogs.allAnswersUsed() || int(dialogs.shown.size()) != 2 * rounds
        || view.shown != defaultSections(test::fixedNow()))
        fail("LOAD and SAVE did not run as expected");

    std::printf("default LOAD %.1f SAVE %.1f\n", median(loads), median(saves));
    return 0;
}
