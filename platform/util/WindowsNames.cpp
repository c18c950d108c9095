#include "platform/util/WindowsNames.h"

#include "platform/util/Ascii.h"
#include "platform/util/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace velmora {

namespace {

struct TUpperRun {
    std::uint16_t First, Last;
    std::int32_t Offset;
    std::uint16_t Step;
};

// No library here offers Windows' own table (the C library's towupper follows
// the locale), so it is kept as data made from the Unicode tables.
constexpr TUpperRun UpperRuns[] = {
#include "platform/util/UpperCaseTable.inc"
};

// The code point at s[i] and its length in bytes; length 0 when the bytes
// there are not well-formed UTF-8.
std::pair<char32_t, std::size_t> DecodeAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > s.size())
        return {0, 0};
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 0};
    return {cp, length};
}

} // namespace

std::string_view WindowsNameFault(std::string_view name) {
    if (name.empty() || name == ".")
        return {};
    if (name.find_first_not_of(". ") == std::string_view::npos)
        return "a name of dots and spaces only (a parent folder on Windows)";
    if (name.back() == '.' || name.back() == ' ')
        return "a name ending in a dot or a space (Windows drops them)";
    if (IsWindowsDeviceName(name))
        return "a device name";
    return {};
}

char16_t UpperWindowsUnit(char16_t unit) {
    // The runs are in order of their first unit.
    const auto run = std::upper_bound(std::begin(UpperRuns), std::end(UpperRuns), unit,
                                      [](char16_t u, const TUpperRun& r) { return u < r.First; });
    if (run == std::begin(UpperRuns))
        return unit;
    const TUpperRun& r = *std::prev(run);
    if (unit > r.Last || (unit - r.First) % r.Step != 0)
        return unit;
    return static_cast<char16_t>(unit + r.Offset);
}

std::string UpperWindowsName(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [cp, length] = DecodeAt(utf8, i);
        if (length == 0) {
            out += utf8[i++];
            continue;
        }
        // Beyond the basic plane each unit is a surrogate, which stays.
        AppendUtf8(out, cp <= 0xFFFF ? UpperWindowsUnit(static_cast<char16_t>(cp)) : cp);
        i += length;
    }
    return out;
}

bool SameWindowsName(std::string_view a, std::string_view b) {
    return UpperWindowsName(a) == UpperWindowsName(b);
}

} // namespace velmora
