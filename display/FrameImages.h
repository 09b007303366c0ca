#pragma once

#include <QIcon>
#include <QPixmap>
#include <array>
#include <vector>

namespace hitvane {

// The window's pictures, drawn once when it is made from the seven-segment
// tables (DigitPictures.h) at their design sizes.
struct FrameImages {
    // What the twenty hidden frame pictures hold, the 32x32 digit of each
    // frame; the wheels show them.
    std::array<QPixmap, 20> framePixmaps;
    QPixmap wheelZeroPixmap; // the wheels' own "0"
    QIcon windowIcon;        // "8" in every size of kWindowIconSizes

    static FrameImages create();
    // The window's "8" in the sizes of kBoxIconSizes, for the boxes that
    // open over the window.
    static QIcon boxIcon();
};

// The pictures the wheels show on a screen of a given device pixel ratio:
// 32x32 logical pixels, drawn from the segment tables at the device size
// (never scaled), so that every device pixel is black or red.
struct WheelPictures {
    std::array<QPixmap, 20> frames; // by frame; frames 2k and 2k+1 share one
    QPixmap zero;                   // the wheels' own "0"
    qreal devicePixelRatio = 1;

    // At ratio 1 these are the frame images' own pixmaps.
    static WheelPictures create(const FrameImages &images, qreal devicePixelRatio);
};

// The sizes, in pixels, of the window's icon: those of the icon set that is
// installed for the desktop's menus (HITVANE_ICON_SIZES in the top-level
// CMakeLists.txt), so that a dock or task switcher showing the window finds
// the picture it needs instead of scaling a small one up. Each is drawn from
// the segment tables when it is asked for, as the installed icons are, and
// none is kept.
inline constexpr int kWindowIconSizes[] = {HITVANE_ICON_SIZES};

// The sizes, in pixels, of the boxes' icon. A box is never in a dock or a
// task switcher; the window manager shows its icon in the title bar, at 16 to
// 24 pixels, or twice that on a screen scaled by two. Each size a window
// offers goes to the window manager before the window can show, and the
// large ones (90 kB of the 120 kB of pixels) hold a box back for nothing.
inline constexpr int kBoxIconSizes[] = {16, 22, 24, 32, 48};

// The sizes, in pixels, that notification areas ask for.
inline constexpr int kTrayIconSizes[] = {16, 22, 24, 32, 48};

// The sizes the tray icon offers on a screen of a given device pixel ratio:
// the ones above, and on a denser screen those of them at the screen's
// scale as well, up to 64 pixels.
std::vector<int> trayIconSizes(qreal devicePixelRatio);

// The tray's icon of a digit: it offers the given sizes, and each picture
// asked of it is the digit drawn for the size asked, never a scaled one. The
// pictures are drawn when asked, not kept: a notification area asks for a
// few of them at most once per frame, and Qt's pixmap cache would hold on
// to every picture it ever made of an icon.
QIcon trayDigitIcon(int digit, const std::vector<int> &sizes);

} // namespace hitvane
