// The start-up baseline: the least a Qt Widgets program does to put one
// maximised top-level window on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Startup Baseline"));
    window.showMaximized();
    return app.exec();
}
