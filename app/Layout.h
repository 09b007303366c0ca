#pragma once

// The window's controls as data: where each one sits, in which container,
// which font it carries, how the controls are stacked and how Tab walks them.
// No widget code here, so the table can be checked on its own and the window
// builds itself from it.

#include <span>
#include <string_view>

namespace hitvane::layout {

// Positions and sizes are in twips; 15 twips make one device-independent pixel.
inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) { return twips / kTwipsPerPixel; }

// What sort of widget a control is.
enum class Kind { Label, Frame, EntryField, PictureBox, HiddenPicture, Button };

// What a control is to the window: the window finds the controls it works
// with by role (and section and index), never by name.
enum class Role {
    Title,         // the caption at the top
    Border,        // the outer frame; its caption is the file name
    SectionFrame,  // the frame of one section, captioned with its header
    Field,         // one value line of a section
    UnitsWheel,    // the odometer's three wheels
    TensWheel,
    HundredsWheel,
    FramePicture,  // a hidden holder of one frame's picture
    Load,          // the command buttons
    Save,
    Default,
    Exit,
};

constexpr Kind kindOf(Role role)
{
    switch (role) {
    case Role::Title: return Kind::Label;
    case Role::Border:
    case Role::SectionFrame: return Kind::Frame;
    case Role::Field: return Kind::EntryField;
    case Role::UnitsWheel:
    case Role::TensWheel:
    case Role::HundredsWheel: return Kind::PictureBox;
    case Role::FramePicture: return Kind::HiddenPicture;
    case Role::Load:
    case Role::Save:
    case Role::Default:
    case Role::Exit: return Kind::Button;
    }
    return Kind::Label;
}

// A font of the control's own; a null face means the platform's default
// user-interface font.
struct FontStyle {
    const char *face = nullptr;
    double pointSize = 0;
    int weight = 0; // 400 regular, 700 bold
};

// One control. Names are the widgets' objectNames: a control of an array is
// "<base>_<index>" ("Text1_0", "Picture1_19"); the window itself is "Counter".
struct Control {
    std::string_view name;
    Role role;
    std::string_view container;
    int left, top;         // in the container, from its outer top-left corner
    int windowLeft, windowTop; // the same corner in the window's client area
    int width, height;
    std::string_view caption; // the text the control starts with
    FontStyle font;
    int section = 0; // SectionFrame, Field: 0 Server, 1 Secure, 2 Client, 3 ClientPage
    int index = 0;   // Field: its line 0..3; FramePicture: its frame 0..19

    constexpr Kind kind() const { return kindOf(role); }
};

inline constexpr std::string_view kWindowName = "Counter";
inline constexpr std::string_view kWindowTitle = "Hitvane V2.0";

// The window's client area when restored, and where it sits on the screen.
inline constexpr int kRestoredLeft = 1650;
inline constexpr int kRestoredTop = 1680;
inline constexpr int kRestoredWidth = 6690;
inline constexpr int kRestoredHeight = 4140;

// Every control, containers before their contents.
std::span<const Control> controls();

// The window's own children, front to back (the first lies in front). The
// children of a container always lie in front of the container.
std::span<const std::string_view> frontToBack();

// The controls that take the keyboard focus, in Tab order; the first one gets
// the focus when the window first receives it, and Tab wraps from the last to
// the first.
std::span<const std::string_view> focusOrder();

// The control of that name, or nullptr.
const Control *find(std::string_view name);

} // namespace hitvane::layout
