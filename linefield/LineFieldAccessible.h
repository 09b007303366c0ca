#pragma once

namespace hitvane {

// Lets screen readers read and edit a LineField's whole line, long or short,
// as they read a line edit: the value and the text interfaces give the whole
// line, positions are those of the whole line. Safe to call more than once.
void installLineFieldAccessibility();

} // namespace hitvane
