#pragma once

// The red seven-segment digits on black, drawn at any pixel size from their
// segment tables: the segment edges of the 32x32 design are moved onto the
// requested grid and rounded, never smooth-scaled, so every picture holds
// only fully opaque black and bright red. At size 32 the pictures are the
// 32x32 ones pixel for pixel.
#include <QImage>

namespace hitvane {

// The only two colours of the digit pictures: the ground and the lit
// segments.
inline constexpr QRgb kBlack = 0xff000000;
inline constexpr QRgb kRed = 0xffff0000;

// Below this size the seven segments no longer fit with a black line
// between each two that are apart; the functions return a null image.
inline constexpr int kSmallestDigitPicture = 10;

// The digit of the odometer frames, 0 to 9 (the "0" is the wider zero of
// frames 0 and 1). Null for any other digit.
QImage frameDigitPicture(int digit, int size);

// The wheels' own "0", one pixel narrower on each side than the frames'
// zero. At size 16 it is the small hand-drawn "0" of the wheels' icon.
QImage wheelZeroPicture(int size);

// The window's "8", the same as the frames' "8"; at size 16 it is the small
// hand-drawn "8" of the window's icon.
QImage windowEightPicture(int size);

} // namespace hitvane
