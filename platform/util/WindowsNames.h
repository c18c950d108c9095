#pragma once
// File names as Windows treats them: which names it cannot create where they
// are asked for, and when two names are the same name. Every archive reader
// and every name check of the program goes by these.
#include <string>
#include <string_view>

namespace velmora {

// Why Windows would not create a file or folder of this one name (a path
// component, not empty) in the folder it is asked for; empty when it would.
// Windows drops trailing dots and spaces, so a name made only of them (". .",
// "..  ") may mean the parent folder, and "a." or "a " lands on "a". A device
// name (CON, NUL, COM1 ...) opens the device wherever it is. "." is the
// folder itself: callers that allow it in a path skip it before asking.
std::string_view WindowsNameFault(std::string_view name);

// The unit as Windows upper-cases names: each UTF-16 unit on its own, one to
// one, not only A-Z, and the same on every machine (no locale).
char16_t UpperWindowsUnit(char16_t unit);

// The UTF-8 name with each character of the basic plane upper-cased as above;
// other characters, and bytes that are not UTF-8, as they are.
std::string UpperWindowsName(std::string_view utf8);

// Whether Windows takes the two names for one (they share one file there).
bool SameWindowsName(std::string_view a, std::string_view b);

} // namespace velmora
