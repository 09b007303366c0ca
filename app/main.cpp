#include "app/Counter.h"
#include "app/DisplayCheck.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    const std::string problem =
        hitvane::displayProblem(hitvane::currentDisplayEnvironment(), hitvane::canConnectToX);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }

    // The program takes no command-line arguments, and Qt is not handed its
    // own (-platform, -display ...) either, so Qt opens the display that was
    // just checked.
    char fallbackName[] = "hitvane";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);

    hitvane::Counter window;
    window.startUp();
    return app.exec();
}
