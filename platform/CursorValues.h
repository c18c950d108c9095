#pragma once
// The values of "Control Panel\Cursors" that name a cursor scheme's files, in
// the order a scheme lists them, and the system cursor each one stands for.
// The installers, the theme handler, the change record and the Linux desktop
// all go by this one table.
#include "platform/ISystem.h"

#include <array>
#include <cstddef>

namespace velmora {

struct TCursorValue {
    const char* Name; // the value's name
    unsigned Id;      // the SetSystemCursor id (OCR_*)
};

inline constexpr const char* CursorsKey = "Control Panel\\Cursors";

inline constexpr std::size_t CursorValueCount = 15;

inline constexpr std::array<TCursorValue, CursorValueCount> CursorValues = {{
    {"Arrow", ocrNormal},
    {"Help", ocrHelp},
    {"AppStarting", ocrAppStarting},
    {"Wait", ocrWait},
    {"Crosshair", ocrCross},
    {"IBeam", ocrIBeam},
    {"Hand", ocrHand},
    {"No", ocrNo},
    {"SizeNS", ocrSizeNS},
    {"SizeWE", ocrSizeWE},
    {"SizeNWSE", ocrSizeNWSE},
    {"SizeNESW", ocrSizeNESW},
    {"SizeAll", ocrSizeAll},
    {"NWPen", 32641},
    {"UpArrow", ocrUp},
}};

} // namespace velmora
