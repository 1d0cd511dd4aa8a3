#pragma once
// How many columns a terminal gives a character, from a table of our own, so that the editor
// does not depend on which locales are installed.

namespace lineedit {

// 0 for combining marks and other characters that join the one before, 2 for wide ones,
// -1 for control characters, 1 for the rest.
int charWidth(char32_t c);

} // namespace lineedit
