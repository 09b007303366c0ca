// Build-time tool: writes the window's "8" icon as PNG files for the desktop
// menus and software centres, each size drawn from the segment tables.
// Usage: hitvane_icon SIZE FILE [SIZE FILE]...
#include "display/DigitPictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE]...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; i += 2) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        const QImage picture = isNumber ? hitvane::windowEightPicture(size) : QImage();
        if (picture.isNull()) {
            std::fprintf(stderr, "%s: cannot draw the icon at size %s\n", argv[0], argv[i]);
            return 2;
        }
        // The picture holds only black and red; a two-colour palette keeps
        // the file small and the colours exact.
        const QImage indexed = picture.convertToFormat(
            QImage::Format_Indexed8, {hitvane::kBlack, hitvane::kRed}, Qt::ThresholdDither);
        const QString file = QString::fromLocal8Bit(argv[i + 1]);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !indexed.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
