// The start-up baselines: the least a Qt Widgets program does to put one
// maximised top-level window on the screen, and with --prompt the same
// window with the editor's start-up prompt over it (a modal input box of the
// same title, text and default answer).
#include <QApplication>
#include <QInputDialog>
#include <QWidget>
#include <cstring>

int main(int argc, char **argv)
{
    const bool prompt = argc > 1 && std::strcmp(argv[1], "--prompt") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Startup Baseline"));
    window.showMaximized();
    if (prompt) {
        QInputDialog::getText(&window, QStringLiteral("Enter File Name"),
                              QStringLiteral("Enter the name of a file to create or open."),
                              QLineEdit::Normal, QStringLiteral("c:\\windows\\counter.ini"));
    }
    return app.exec();
}
