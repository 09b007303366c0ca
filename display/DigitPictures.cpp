#include "display/DigitPictures.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace hitvane {

namespace {

// The design grid of the segment tables.
constexpr int kDesign = 32;

// A filled rectangle of the design grid, both ends of each range included.
struct Span {
    int col0, col1, row0, row1;
};

// The segments a to g in this order; a layout leaves out those it lacks.
using Layout = std::array<std::optional<Span>, 7>;

constexpr Layout kStandard = {{
    Span{8, 23, 1, 3},    // a top
    Span{24, 26, 4, 14},  // b upper right
    Span{24, 26, 17, 27}, // c lower right
    Span{8, 23, 28, 30},  // d bottom
    Span{5, 7, 17, 27},   // e lower left
    Span{5, 7, 4, 14},    // f upper left
    Span{9, 22, 14, 16},  // g middle, one black column short of b and f
}};

// The zero of frames 0 and 1: a and d reach one column further out at both
// ends and the side segments sit one column further out. It has no g.
constexpr Layout kWideZero = {{
    Span{7, 24, 1, 3},
    Span{25, 27, 4, 14},
    Span{25, 27, 17, 27},
    Span{7, 24, 28, 30},
    Span{4, 6, 17, 27},
    Span{4, 6, 4, 14},
    std::nullopt,
}};

constexpr unsigned kAll = 0x7f;
// Lit segments per digit, bit 0 = a ... bit 6 = g.
constexpr unsigned kDigitSegments[10] = {
    0b0111111, // 0: a b c d e f
    0b0000110, // 1: b c
    0b1011011, // 2: a b g e d
    0b1001111, // 3: a b g c d
    0b1100110, // 4: f b g c
    0b1101101, // 5: a f g c d
    0b1111100, // 6: f g e c d
    0b0000111, // 7: a b c
    kAll,      // 8
    0b1100111, // 9: a f b g c
};

// Where the edges of the design grid land on a grid of `size` pixels, along
// one axis. Each edge is rounded to the nearest pixel edge, a tie towards
// the nearer border so that a picture symmetric in the design stays
// symmetric. Then every stretch between two neighbouring edges that has
// pixels in the design (a segment, the black line between two segments,
// the margin) is given at least one pixel. Segments so never vanish, never
// merge and keep touching only where they touch in the design.
class AxisScale {
public:
    AxisScale(std::vector<int> edges, int size)
    {
        edges.push_back(0);
        edges.push_back(kDesign);
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

        for (int edge : edges) {
            const int scaled = edge * size;
            int pixel = scaled / kDesign;
            const int twiceRest = 2 * (scaled % kDesign);
            if (twiceRest > kDesign || (twiceRest == kDesign && 2 * edge > kDesign))
                ++pixel;
            edges_.push_back({edge, pixel});
        }
        // The right part from the right border inwards, then the left part
        // from the left border inwards and on across the middle, where it
        // moves the right part out should the stretch there have shrunk to
        // nothing (a gap at a small size).
        const std::size_t last = edges_.size() - 1;
        for (std::size_t i = last - 1; i > 0 && 2 * edges_[i].design > kDesign; --i)
            edges_[i].pixel = std::min(edges_[i].pixel, edges_[i + 1].pixel - 1);
        for (std::size_t i = 1; i < last; ++i)
            edges_[i].pixel = std::max(edges_[i].pixel, edges_[i - 1].pixel + 1);
        for (std::size_t i = 1; i <= last; ++i)
            fits_ = fits_ && edges_[i].pixel > edges_[i - 1].pixel;
    }

    bool fits() const { return fits_; }

    int operator()(int designEdge) const
    {
        return std::find_if(edges_.begin(), edges_.end(),
                            [&](const Edge &e) { return e.design == designEdge; })
            ->pixel;
    }

private:
    struct Edge {
        int design, pixel;
    };
    std::vector<Edge> edges_;
    bool fits_ = true;
};

void fillRed(QImage &image, int col0, int colEnd, int row0, int rowEnd)
{
    for (int row = row0; row < rowEnd; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        std::fill(line + col0, line + colEnd, kRed);
    }
}

QImage blackSquare(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(kBlack);
    return image;
}

// The lit segments of a layout, scaled as a whole: the positions come from
// all of its segments, so a segment sits at the same place in every digit.
QImage drawSegments(const Layout &layout, unsigned lit, int size)
{
    if (size < kSmallestDigitPicture)
        return {};
    std::vector<int> cols, rows;
    for (const auto &s : layout) {
        if (!s)
            continue;
        cols.insert(cols.end(), {s->col0, s->col1 + 1});
        rows.insert(rows.end(), {s->row0, s->row1 + 1});
    }
    const AxisScale x(cols, size), y(rows, size);
    if (!x.fits() || !y.fits())
        return {};

    QImage image = blackSquare(size);
    for (int s = 0; s < 7; ++s)
        if (layout[s] && (lit & (1u << s)))
            fillRed(image, x(layout[s]->col0), x(layout[s]->col1 + 1), y(layout[s]->row0),
                    y(layout[s]->row1 + 1));
    return image;
}

// The small "0" and "8" of the wheels' and the window's icons, drawn by hand
// for 16 pixels rather than scaled: rounded corners, two-pixel sides.
QImage smallDigit(bool eight)
{
    QImage image = blackSquare(16);
    fillRed(image, 5, 11, 1, 2);
    fillRed(image, 3, 13, 2, 3);
    for (int row0 : {3, 9}) {
        fillRed(image, 3, 5, row0, row0 + 4);
        fillRed(image, 11, 13, row0, row0 + 4);
    }
    fillRed(image, 3, 13, 13, 14);
    fillRed(image, 5, 11, 14, 15);
    if (eight)
        fillRed(image, 5, 11, 7, 9);
    return image;
}

} // namespace

QImage frameDigitPicture(int digit, int size)
{
    if (digit < 0 || digit > 9)
        return {};
    if (digit == 0)
        return drawSegments(kWideZero, kAll, size);
    return drawSegments(kStandard, kDigitSegments[digit], size);
}

QImage wheelZeroPicture(int size)
{
    return size == 16 ? smallDigit(false) : drawSegments(kStandard, kDigitSegments[0], size);
}

QImage windowEightPicture(int size)
{
    return size == 16 ? smallDigit(true) : drawSegments(kStandard, kAll, size);
}

} // namespace hitvane
