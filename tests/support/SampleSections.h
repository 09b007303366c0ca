#pragma once

// Sections as the operator may fill them in, for tests that need a window
// full of text.

#include "config/Sections.h"

namespace hitvane::test {

// Texts with spaces around and inside them, "=" more than once, a leading
// ";", a tab, letters beyond ASCII, empty and blank values, a header with
// text after it and a header that is a lone "[". Every header begins with
// "[" and no value does (the "[" in " [not a header" comes after a space),
// so SAVE then LOAD gives these sections back unchanged.
inline Sections sampleSections()
{
    return {{
        {"[Server]", {"ServerName=web01", "  padded  ", ";comment", " [not a header"}},
        {"[Secure] with text", {"a=b=c", "", "Counter2=0001 01/31/03 00:15:00", " "}},
        {"[Client]", {"\xc3\xa9t\xc3\xa9", "", "", "x"}},
        {"[", {"=", "; ;", "tab\there", "last"}},
    }};
}

} // namespace hitvane::test
