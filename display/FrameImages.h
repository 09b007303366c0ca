#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <array>

namespace hitvane {

inline constexpr QRgb kBlack = 0xff000000;
inline constexpr QRgb kRed = 0xffff0000;
inline constexpr QRgb kYellow = 0xffffff00;

// The pictures, drawn pixel by pixel (no window needed).
QImage framePicture32(int frame);     // frames 0..19, digit frame / 2
QImage wheelZeroPicture32();          // the wheels' own "0"
QImage smileyPicture16();             // the small picture of every frame
QImage smallDigitPicture16(char digit); // '0' or '8'

// All images of the window, made once when it is created.
struct FrameImages {
    std::array<QIcon, 20> frameIcons;    // 32x32 digit + 16x16 smiley
    std::array<QPixmap, 20> framePixmaps; // the 32x32 picture the wheels show
    QIcon wheelZeroIcon;
    QPixmap wheelZeroPixmap;
    QIcon windowIcon;                    // "8", 32x32 and 16x16

    static FrameImages create();
};

} // namespace hitvane
