#pragma once
// The shell's pictures, painted with cairo at the size they are shown: screen
// backgrounds, the header, buttons, panels, icons, toggles, the progress bar,
// the logos of both splashes and the selection marker. Every painter fills
// the w x h pixels it is given, so pictures stay crisp at any window size.

#include <string>

#include "engine/render/Renderer.hpp"

typedef struct _cairo cairo_t;

namespace shell::art {

using engine::render::Color;

// The palette.
inline constexpr Color kNight{30, 8, 44, 255};
inline constexpr Color kPlum{61, 18, 79, 255};
inline constexpr Color kViolet{98, 38, 124, 255};
inline constexpr Color kPink{255, 88, 161, 255};
inline constexpr Color kOrange{247, 147, 26, 255};
inline constexpr Color kGold{255, 200, 70, 255};
inline constexpr Color kCream{255, 250, 246, 255};
inline constexpr Color kInk{52, 22, 68, 255};
inline constexpr Color kMuted{128, 104, 140, 255};
inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kFaintWhite{255, 255, 255, 40};
inline constexpr Color kBackdrop{10, 2, 16, 255};

enum class ButtonStyle {
    Primary,    // orange, the main action of a screen
    Secondary,  // white, with ink text
    Ghost,      // translucent, on the dark backgrounds
    Danger,     // pink, for actions that end something
};

enum class Icon {
    Menu, Back, Close, Profile, Settings, Rules, Copy, Share, Check, Play, Trophy, Clock, Moves, Streak, Star,
    Cards, Link, Percent, Chevron, Tutorial, Info,
};

void ScreenBackground(cairo_t* cr, int w, int h);
void HeaderBar(cairo_t* cr, int w, int h);
void Button(cairo_t* cr, int w, int h, ButtonStyle style);
// A round backdrop for header icons.
void IconDisc(cairo_t* cr, int w, int h);
void Panel(cairo_t* cr, int w, int h);
// A softer panel on the dark backgrounds (rows of the menu, stat tiles).
void Tile(cairo_t* cr, int w, int h);
void PaintIcon(cairo_t* cr, int w, int h, Icon icon, Color color);
// The game's wordmark with a fan of cards above it (lobby, splash, loading).
void Logo(cairo_t* cr, int w, int h);
// The small wordmark of the header.
void HeaderLogo(cairo_t* cr, int w, int h);
void Toggle(cairo_t* cr, int w, int h, bool on);
void BarTrack(cairo_t* cr, int w, int h);
void BarFill(cairo_t* cr, int w, int h);
// The ring around the chosen card back or background.
void Marker(cairo_t* cr, int w, int h);
void CardBackThumb(cairo_t* cr, int w, int h, int style);
void BackgroundThumb(cairo_t* cr, int w, int h, int style);
void Square(cairo_t* cr, int w, int h);
void Pill(cairo_t* cr, int w, int h, Color fill);
// The maker's splash: its emblem, its word mark and the two lines.
void MakerEmblem(cairo_t* cr, int w, int h);
void MakerWords(cairo_t* cr, int w, int h);
void MakerLine(cairo_t* cr, int w, int h);

// The wallet's pictures: the sats coin (a bolt on gold), the soft glow
// behind the header and its coin, the balance pill, the destination box
// (pink edge when refused) and the reminder toast.
void Coin(cairo_t* cr, int w, int h);
void Glow(cairo_t* cr, int w, int h, Color color);
void WalletPill(cairo_t* cr, int w, int h);
void InputBox(cairo_t* cr, int w, int h, bool error);
void Toast(cairo_t* cr, int w, int h);

// Cache keys of painted pictures: one per painter and variant.
std::string Key(const char* painter, int variant = 0);

}  // namespace shell::art
