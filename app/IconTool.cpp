// Build-time tool: writes the window's "8" icon as PNG files for the desktop
// menus. Usage: hitvane_icon <32x32.png> <16x16.png>
#include "display/FrameImages.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <32x32.png> <16x16.png>\n", argv[0]);
        return 2;
    }
    // The large picture of the window's icon is that of the frames of digit 8.
    if (!hitvane::framePicture32(16).save(QString::fromLocal8Bit(argv[1]), "PNG")
        || !hitvane::smallDigitPicture16('8').save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write the icon files\n", argv[0]);
        return 1;
    }
    return 0;
}
