/*
 * Turns hexadecimal colour text into a Color with float channels. HexToColor strips the markers,
 * then reads two digits per channel; a negative channel marks a bad digit and turns the whole
 * result white.
 */
#include "common/storage/ColorExtensions.hpp"

namespace Ostrel {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte at text[at..at+1] over 255, or negative when not hexadecimal.
float Channel(std::string_view text, std::size_t at) {
    int hi = HexDigit(text[at]);
    int lo = HexDigit(text[at + 1]);
    if (hi < 0 || lo < 0) return -1.0f;
    return static_cast<float>(hi * 16 + lo) / 255.0f;
}

// The search resumes at the cut, so text joined by an erase is not rescanned from its start. what
// must not be empty, or the loop would never end.
std::string RemoveAll(std::string text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

}  // namespace

Color ColorExtensions::HexToColor(std::string_view hexColor) {
    const Color white{};
    if (hexColor.empty()) return white;
    const std::string clean = RemoveAll(RemoveAll(std::string(hexColor), "#"), "0x");
    if (clean.size() < 6) return white;
    // The length check above keeps these reads in bounds. "#FF8000" gives 1, 128/255 and 0 with
    // alpha 1; a seventh digit is ignored.
    Color c{Channel(clean, 0), Channel(clean, 2), Channel(clean, 4), 1.0f};
    if (clean.size() == 8) c.a = Channel(clean, 6);
    if (c.r < 0 || c.g < 0 || c.b < 0 || c.a < 0) return white;
    return c;
}

}  // namespace Ostrel
