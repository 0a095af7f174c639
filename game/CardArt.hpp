#pragma once
// The table's pictures, drawn with cairo as vectors at the size they are shown
// (so they stay crisp at any screen density): card faces with rank and suit
// pips, five card backs, five table backgrounds, the pile placeholders, the
// highlight outline and the suit pictures.

typedef struct _cairo cairo_t;

namespace game::art {

inline constexpr int kCardBackCount = 5;
inline constexpr int kBackgroundCount = 5;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// Suit colours of the faces: hearts and diamonds, and the others.
inline constexpr Rgba kRedSuit{1.0, 0.34509805, 0.6313726, 1.0};
inline constexpr Rgba kDarkSuit{0.23921569, 0.07058824, 0.30980393, 1.0};

// A rounded rectangle as the current path (the radius at most half a side).
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Corner radius of a card of width w.
double CardRadius(double w);

// A suit pip centred at (cx, cy) fitting a box of `size`; suit 0 spades,
// 1 hearts, 2 clubs, 3 diamonds. Any other value draws a heart.
void SuitPath(cairo_t* cr, int suit, double cx, double cy, double size);

// A face-up card filling w x h: rank 1..13 in the corners, suit pips in the
// middle; `color` is the rank's and pips' colour.
void PaintFace(cairo_t* cr, int w, int h, int suit, int rank, const Rgba& color);

// Card back number `style` (0..4; others draw 0) filling w x h.
void PaintBack(cairo_t* cr, int w, int h, int style);

// Table background number `style` (0..4; others draw 0) filling w x h.
void PaintBackground(cairo_t* cr, int w, int h, int style);

enum class Placeholder {
    Tableau,     // an empty tableau pile
    Foundation,  // an empty foundation
    StockRotate, // the stock is empty but the waste can be turned over
    StockNone,   // stock and waste are both empty
};
void PaintPlaceholder(cairo_t* cr, int w, int h, Placeholder kind);

// The highlight drawn around a card during the error shake.
void PaintOutline(cairo_t* cr, int w, int h);

// A single suit picture (for the foundation burst).
void PaintSuitIcon(cairo_t* cr, int size, int suit, const Rgba& color);

// A soft rounded panel for popups and buttons.
void PaintPanel(cairo_t* cr, int w, int h, const Rgba& fill, const Rgba& edge, double radius);

}  // namespace game::art
