#include "app/Layout.h"

#include <algorithm>
#include <array>

namespace hitvane::layout {

namespace {

constexpr std::string_view W = kWindowName;
constexpr FontStyle kSectionFont{"Renfrew", 9.75, 400};
constexpr FontStyle kBorderFont{"Cupertino", 12, 400};
constexpr FontStyle kTitleFont{"Mystical", 20.25, 700};

// Every field sits in the frame of its section and every section frame in
// Border. A screen reader walks each container's children in the order they
// were made, so that order is the reading order: the sections row by row, the
// four fields of each inside it, top to bottom. Every control keeps its place
// in the window.
//
// name, role, container, left/top in container, left/top in window,
// width x height, caption at start, font, section, index
constexpr Control kControls[] = {
    {"Title", Role::Title, W, 3615, 0, 3615, 0, 2385, 495, kWindowTitle, kTitleFont},
    {"Border", Role::Border, W, 240, 480, 240, 480, 9135, 6255, "", kBorderFont},
    {"Server", Role::SectionFrame, "Border", 360, 480, 600, 960, 4095, 2415, "", kSectionFont, 0},
    {"Secure", Role::SectionFrame, "Border", 4680, 480, 4920, 960, 4095, 2415, "", kSectionFont, 1},
    {"Client", Role::SectionFrame, "Border", 360, 3000, 600, 3480, 4095, 2415, "", kSectionFont, 2},
    {"ClientPage", Role::SectionFrame, "Border", 4680, 3000, 4920, 3480, 4095, 2415, "", kSectionFont, 3},
    {"Text1_0", Role::Field, "Server", 240, 360, 840, 1320, 3615, 375, "", {}, 0, 0},
    {"Text1_1", Role::Field, "Server", 240, 840, 840, 1800, 3615, 375, "", {}, 0, 1},
    {"Text1_2", Role::Field, "Server", 240, 1320, 840, 2280, 3615, 375, "", {}, 0, 2},
    {"Text1_3", Role::Field, "Server", 240, 1800, 840, 2760, 3615, 375, "", {}, 0, 3},
    {"Text2_0", Role::Field, "Secure", 240, 360, 5160, 1320, 3615, 375, "", {}, 1, 0},
    {"Text2_1", Role::Field, "Secure", 240, 840, 5160, 1800, 3615, 375, "", {}, 1, 1},
    {"Text2_2", Role::Field, "Secure", 240, 1320, 5160, 2280, 3615, 375, "", {}, 1, 2},
    {"Text2_3", Role::Field, "Secure", 240, 1800, 5160, 2760, 3615, 375, "", {}, 1, 3},
    {"Text3_0", Role::Field, "Client", 240, 360, 840, 3840, 3615, 375, "", {}, 2, 0},
    {"Text3_1", Role::Field, "Client", 240, 840, 840, 4320, 3615, 375, "", {}, 2, 1},
    {"Text3_2", Role::Field, "Client", 240, 1320, 840, 4800, 3615, 375, "", {}, 2, 2},
    {"Text3_3", Role::Field, "Client", 240, 1800, 840, 5280, 3615, 375, "", {}, 2, 3},
    {"Text4_0", Role::Field, "ClientPage", 240, 360, 5160, 3840, 3615, 375, "", {}, 3, 0},
    {"Text4_1", Role::Field, "ClientPage", 240, 840, 5160, 4320, 3615, 375, "", {}, 3, 1},
    {"Text4_2", Role::Field, "ClientPage", 240, 1320, 5160, 4800, 3615, 375, "", {}, 3, 2},
    {"Text4_3", Role::Field, "ClientPage", 240, 1800, 5160, 5280, 3615, 375, "", {}, 3, 3},
    {"Picture4", Role::HundredsWheel, W, 1320, 6000, 1320, 6000, 510, 510, "", {}},
    {"Picture3", Role::TensWheel, W, 1800, 6000, 1800, 6000, 510, 510, "", {}},
    {"Picture2", Role::UnitsWheel, W, 2280, 6000, 2280, 6000, 510, 510, "", {}},
    {"OpenFile", Role::Load, W, 3480, 6120, 3480, 6120, 1215, 375, "LOAD", {}},
    {"Save", Role::Save, W, 4920, 6120, 4920, 6120, 1215, 375, "SAVE", {}},
    {"Default", Role::Default, W, 6360, 6120, 6360, 6120, 1215, 375, "DEFAULT", {}},
    {"Quit", Role::Exit, W, 7800, 6120, 7800, 6120, 1215, 375, "EXIT", {}},
    {"Picture1_0", Role::FramePicture, W, 840, 1680, 840, 1680, 510, 510, "", {}, 0, 0},
    {"Picture1_1", Role::FramePicture, W, 1440, 1680, 1440, 1680, 510, 510, "", {}, 0, 1},
    {"Picture1_2", Role::FramePicture, W, 2040, 1680, 2040, 1680, 510, 510, "", {}, 0, 2},
    {"Picture1_3", Role::FramePicture, W, 2640, 1680, 2640, 1680, 510, 510, "", {}, 0, 3},
    {"Picture1_4", Role::FramePicture, W, 840, 2280, 840, 2280, 510, 510, "", {}, 0, 4},
    {"Picture1_5", Role::FramePicture, W, 1440, 2280, 1440, 2280, 510, 510, "", {}, 0, 5},
    {"Picture1_6", Role::FramePicture, W, 2040, 2280, 2040, 2280, 510, 510, "", {}, 0, 6},
    {"Picture1_7", Role::FramePicture, W, 2640, 2280, 2640, 2280, 510, 510, "", {}, 0, 7},
    {"Picture1_8", Role::FramePicture, W, 840, 2880, 840, 2880, 510, 510, "", {}, 0, 8},
    {"Picture1_9", Role::FramePicture, W, 1440, 2880, 1440, 2880, 510, 510, "", {}, 0, 9},
    {"Picture1_10", Role::FramePicture, W, 2040, 2880, 2040, 2880, 510, 510, "", {}, 0, 10},
    {"Picture1_11", Role::FramePicture, W, 2640, 2880, 2640, 2880, 510, 510, "", {}, 0, 11},
    {"Picture1_12", Role::FramePicture, W, 840, 3480, 840, 3480, 510, 510, "", {}, 0, 12},
    {"Picture1_13", Role::FramePicture, W, 1440, 3480, 1440, 3480, 510, 510, "", {}, 0, 13},
    {"Picture1_14", Role::FramePicture, W, 2040, 3480, 2040, 3480, 510, 510, "", {}, 0, 14},
    {"Picture1_15", Role::FramePicture, W, 2640, 3480, 2640, 3480, 510, 510, "", {}, 0, 15},
    {"Picture1_16", Role::FramePicture, W, 840, 4080, 840, 4080, 510, 510, "", {}, 0, 16},
    {"Picture1_17", Role::FramePicture, W, 1440, 4080, 1440, 4080, 510, 510, "", {}, 0, 17},
    {"Picture1_18", Role::FramePicture, W, 2040, 4080, 2040, 4080, 510, 510, "", {}, 0, 18},
    {"Picture1_19", Role::FramePicture, W, 2640, 4080, 2640, 4080, 510, 510, "", {}, 0, 19},
};

// Hidden pictures in front of everything, the units wheel over the tens
// wheel over the hundreds wheel, the wheels and buttons over Border (and so
// over the sections and fields inside it), Title behind all: every two
// controls that overlap lie one over the other as designed. The buttons lie
// in front of the wheels, which they never overlap, so that a screen reader
// meets the odometer before the buttons, as the eye does.
constexpr std::string_view kFrontToBack[] = {
    "Picture1_0", "Picture1_1", "Picture1_2", "Picture1_3", "Picture1_4",
    "Picture1_5", "Picture1_6", "Picture1_7", "Picture1_8", "Picture1_9",
    "Picture1_10", "Picture1_11", "Picture1_12", "Picture1_13", "Picture1_14",
    "Picture1_15", "Picture1_16", "Picture1_17", "Picture1_18", "Picture1_19",
    "Quit", "Default", "Save", "OpenFile",
    "Picture2", "Picture3", "Picture4",
    "Border", "Title",
};

constexpr std::string_view kFocusOrder[] = {
    "Quit",
    "Text1_0", "Text1_1", "Text1_2", "Text1_3",
    "Text2_0", "Text2_1", "Text2_2", "Text2_3",
    "Text3_0", "Text3_1", "Text3_2", "Text3_3",
    "Text4_0", "Text4_1", "Text4_2", "Text4_3",
    "OpenFile", "Save", "Default",
};

} // namespace

std::span<const Control> controls() { return kControls; }
std::span<const std::string_view> frontToBack() { return kFrontToBack; }
std::span<const std::string_view> focusOrder() { return kFocusOrder; }

const Control *find(std::string_view name)
{
    auto it = std::find_if(std::begin(kControls), std::end(kControls),
                           [&](const Control &c) { return c.name == name; });
    return it == std::end(kControls) ? nullptr : &*it;
}

} // namespace hitvane::layout
