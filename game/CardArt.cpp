/*
 * Draws card faces, backs, tables, empty-pile marks and panels as cairo shapes in proportion to
 * the size asked for. Path helpers such as RoundedRect, SuitPath and Sparkle just add to the
 * current path, and the caller fills or strokes it; Pip and TextAt draw at once in the colour
 * already set. The card backs start with BackFrame, whose returned rectangle places and clips the
 * pattern. Later layers cover earlier ones, so the order of the calls is part of the picture.
 * Painters can leave their last colour and line width behind on the context.
 */
#include "game/CardArt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <cairo.h>

namespace game::art {
namespace {

constexpr double kPi = 3.14159265358979323846;

void SetColor(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Blends each channel in a straight line: t of 0 gives a, 1 gives b, and 0.5 the middle of the
// two.
Rgba Mix(const Rgba& a, const Rgba& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Splits 0xRRGGBB into channels from 0 to 1. For example 0xe9c46a becomes about 0.91, 0.77, 0.42,
// the gold that BackDeco also writes out as plain numbers.
Rgba Hex(std::uint32_t rgb, double alpha = 1.0)
{
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

}  // namespace

// Adds a closed path and leaves the painting to the caller. The four arcs run clockwise from the
// top right corner, and cairo joins them with the straight sides.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The radius is held to half the shorter side, or the arcs would overlap: a 40 by 20 box asked
    // for 15 gets 10. A negative radius becomes 0.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    // Without a new sub-path cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

namespace {

// Heart in a unit box centred at 0 (x, y in -0.5..0.5, y down).
void HeartUnit(cairo_t* cr)
{
    // Starts at the bottom tip, goes up the left side to the notch at y -0.3, then down the right.
    // The right side repeats the left's points in reverse with x negated, so a change to one half
    // needs the same change in the other.
    cairo_move_to(cr, 0, 0.46);
    cairo_curve_to(cr, -0.18, 0.28, -0.5, 0.08, -0.5, -0.18);
    cairo_curve_to(cr, -0.5, -0.4, -0.32, -0.5, -0.2, -0.5);
    cairo_curve_to(cr, -0.08, -0.5, 0.0, -0.42, 0.0, -0.3);
    cairo_curve_to(cr, 0.0, -0.42, 0.08, -0.5, 0.2, -0.5);
    cairo_curve_to(cr, 0.32, -0.5, 0.5, -0.4, 0.5, -0.18);
    cairo_curve_to(cr, 0.5, 0.08, 0.18, 0.28, 0, 0.46);
    cairo_close_path(cr);
}

// The control points lie a little inside the straight edges, which makes the sides curve inwards.
// The shape is 0.8 wide and 1 high in the unit box.
void DiamondUnit(cairo_t* cr)
{
    cairo_move_to(cr, 0, -0.5);
    cairo_curve_to(cr, 0.12, -0.3, 0.26, -0.14, 0.4, 0);
    cairo_curve_to(cr, 0.26, 0.14, 0.12, 0.3, 0, 0.5);
    cairo_curve_to(cr, -0.12, 0.3, -0.26, 0.14, -0.4, 0);
    cairo_curve_to(cr, -0.26, -0.14, -0.12, -0.3, 0, -0.5);
    cairo_close_path(cr);
}

void SpadeUnit(cairo_t* cr)
{
    // An upside-down heart with a flared stem.
    cairo_move_to(cr, 0, -0.5);
    cairo_curve_to(cr, 0.16, -0.3, 0.5, -0.12, 0.5, 0.12);
    cairo_curve_to(cr, 0.5, 0.3, 0.36, 0.38, 0.24, 0.38);
    cairo_curve_to(cr, 0.13, 0.38, 0.06, 0.32, 0.03, 0.26);
    cairo_curve_to(cr, 0.05, 0.38, 0.1, 0.46, 0.2, 0.5);
    // The flat foot of the stem, from 0.2 to -0.2. What follows mirrors the right half drawn
    // before it.
    cairo_line_to(cr, -0.2, 0.5);
    cairo_curve_to(cr, -0.1, 0.46, -0.05, 0.38, -0.03, 0.26);
    cairo_curve_to(cr, -0.06, 0.32, -0.13, 0.38, -0.24, 0.38);
    cairo_curve_to(cr, -0.36, 0.38, -0.5, 0.3, -0.5, 0.12);
    cairo_curve_to(cr, -0.5, -0.12, -0.16, -0.3, 0, -0.5);
    cairo_close_path(cr);
}

void ClubUnit(cairo_t* cr)
{
    const double r = 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, -0.26, r, 0, 2 * kPi);
    cairo_close_path(cr);
    // After a closed circle the current point is that circle's start, so each leaf opens a new
    // sub-path to avoid a line between them.
    cairo_new_sub_path(cr);
    cairo_arc(cr, -0.26, 0.06, r, 0, 2 * kPi);
    cairo_close_path(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0.26, 0.06, r, 0, 2 * kPi);
    cairo_close_path(cr);
    // The knot between the leaves and the stem.
    cairo_move_to(cr, -0.1, -0.06);
    cairo_line_to(cr, 0.1, -0.06);
    cairo_line_to(cr, 0.1, 0.12);
    cairo_line_to(cr, -0.1, 0.12);
    cairo_close_path(cr);
    cairo_move_to(cr, -0.05, 0.1);
    cairo_curve_to(cr, -0.05, 0.3, -0.1, 0.42, -0.2, 0.5);
    cairo_line_to(cr, 0.2, 0.5);
    cairo_curve_to(cr, 0.1, 0.42, 0.05, 0.3, 0.05, 0.1);
    cairo_close_path(cr);
}

// The table has an entry for 0, so a rank from 1 to 13 is its own index; anything else gives the
// question mark.
const char* RankText(int rank)
{
    static const std::array<const char*, 14> kText{"?", "A", "2", "3", "4", "5", "6", "7",
                                                    "8", "9", "10", "J", "Q", "K"};
    return (rank >= 1 && rank <= 13) ? kText[static_cast<std::size_t>(rank)] : "?";
}

// Text with its ink box's left edge at x and top at y, height about `size`.
void TextAt(cairo_t* cr, const char* text, double x, double y, double size, bool center = false,
            const char* family = "DejaVu Sans")
{
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    // The measurement depends on the font and size, so both must be set before it.
    cairo_text_extents(cr, text, &e);
    const double left = center ? x - e.width / 2 : x;
    // Cairo places text by its origin on the baseline, not by its ink, so the bearings are taken
    // off. With y 10 and a y bearing of -30 the baseline lands at 40 and the ink starts at 10.
    cairo_move_to(cr, left - e.x_bearing, y - e.y_bearing);
    cairo_show_text(cr, text);
}

// Draws one suit mark centred at (cx, cy). The half turn for a flipped mark goes around that
// centre, which is why the origin is moved there and back again. The restore undoes the turn for
// later drawing.
void Pip(cairo_t* cr, int suit, double cx, double cy, double size, bool flipped)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    if (flipped) cairo_rotate(cr, kPi);
    cairo_translate(cr, -cx, -cy);
    SuitPath(cr, suit, cx, cy, size);
    cairo_fill(cr);
    cairo_restore(cr);
}

struct PipSpot {
    double x, y;
};

// Pip places of ranks 2..10 in the face's middle area (0..1 each way).
std::vector<PipSpot> PipLayout(int rank)
{
    // Column positions; the outer two lie equally far from the middle one.
    constexpr double L = 0.22, C = 0.5, R = 0.78;
    switch (rank) {
        case 2: return {{C, 0}, {C, 1}};
        case 3: return {{C, 0}, {C, 0.5}, {C, 1}};
        case 4: return {{L, 0}, {R, 0}, {L, 1}, {R, 1}};
        case 5: return {{L, 0}, {R, 0}, {C, 0.5}, {L, 1}, {R, 1}};
        case 6: return {{L, 0}, {R, 0}, {L, 0.5}, {R, 0.5}, {L, 1}, {R, 1}};
        // The one layout that differs between top and bottom: its extra mark sits in the upper
        // half alone.
        case 7: return {{L, 0}, {R, 0}, {C, 0.25}, {L, 0.5}, {R, 0.5}, {L, 1}, {R, 1}};
        case 8: return {{L, 0}, {R, 0}, {C, 0.25}, {L, 0.5}, {R, 0.5}, {C, 0.75}, {L, 1}, {R, 1}};
        case 9:
            return {{L, 0}, {R, 0}, {L, 1.0 / 3}, {R, 1.0 / 3}, {C, 0.5},
                    {L, 2.0 / 3}, {R, 2.0 / 3}, {L, 1}, {R, 1}};
        case 10:
            return {{L, 0}, {R, 0}, {C, 1.0 / 6}, {L, 1.0 / 3}, {R, 1.0 / 3},
                    {L, 2.0 / 3}, {R, 2.0 / 3}, {C, 5.0 / 6}, {L, 1}, {R, 1}};
        // Aces and court cards have no such layout; PaintFace draws them in its own branches.
        default: return {};
    }
}

// A four-pointed sparkle (the "bright pip"), centred, outer radius r.
void Sparkle(cairo_t* cr, double cx, double cy, double r)
{
    // The control points sit close to the centre, at 28 % of the radius or nearer, and pull the
    // edges inwards between the four points.
    const double in = r * 0.28;
    cairo_move_to(cr, cx, cy - r);
    cairo_curve_to(cr, cx + in * 0.3, cy - in, cx + in, cy - in * 0.3, cx + r, cy);
    cairo_curve_to(cr, cx + in, cy + in * 0.3, cx + in * 0.3, cy + in, cx, cy + r);
    cairo_curve_to(cr, cx - in * 0.3, cy + in, cx - in, cy + in * 0.3, cx - r, cy);
    cairo_curve_to(cr, cx - in, cy - in * 0.3, cx - in * 0.3, cy - in, cx, cy - r);
    cairo_close_path(cr);
}

// A deterministic grain tile: felt and wood read as cloth and timber, not plastic.
cairo_surface_t* GrainTile(int size, std::uint32_t seed, double strength)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    // A failed surface is still returned, not null. Cairo accepts a surface in an error state, so
    // the caller destroys it in the same way.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    // Cairo asks for a flush before its pixels are written directly, and for the dirty mark after
    // the loop, so that it does not go on using older contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The shifts and xors below turn a zero into zero for ever, so a zero seed is replaced by 1.
    // The same seed gives the same tile.
    std::uint32_t x = seed ? seed : 1u;
    for (int row = 0; row < size; ++row) {
        auto* px = reinterpret_cast<std::uint32_t*>(data + row * stride);
        for (int col = 0; col < size; ++col) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const bool light = (x & 1u) != 0;
            // A strength of at most 1 keeps this within one byte: 255 at 0.09 gives 22. It is
            // taken from other bits than the choice between light and dark.
            const auto a = static_cast<std::uint32_t>(((x >> 8) & 0xff) * strength);
            const std::uint32_t v = light ? a : 0;  // premultiplied white or black
            px[col] = (a << 24) | (v << 16) | (v << 8) | v;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Repeats one small tile over the whole area. The rectangle is divided by the scale because the
// context is multiplied by it: at scale 2, a width of 400 is drawn as 200 units.
void PaintGrain(cairo_t* cr, int w, int h, std::uint32_t seed, double strength, double scale = 1.0)
{
    cairo_surface_t* tile = GrainTile(96, seed, strength);
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, w / scale, h / scale);
    cairo_fill(cr);
    // The context holds its own reference to the pattern once it is set as the source, so this
    // gives up just the local one.
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_surface_destroy(tile);
}

void Vignette(cairo_t* cr, int w, int h, double strength)
{
    const double cx = w / 2.0, cy = h / 2.0;
    // The distance from the middle to a corner, so the darkening reaches full strength there.
    const double r = std::hypot(cx, cy);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy * 0.8, r * 0.25, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, strength);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

// Paints a lit cloth: the light colour sits a little above the middle and runs out to the edge
// colour. The grain goes on before the vignette, so it is darkened towards the corners with the
// rest.
void Felt(cairo_t* cr, int w, int h, const Rgba& centre, const Rgba& edge, std::uint32_t seed)
{
    const double cx = w / 2.0, cy = h * 0.42;
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, std::hypot(w, h) * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 0, centre.r, centre.g, centre.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, edge.r, edge.g, edge.b, 1);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    PaintGrain(cr, w, h, seed, 0.09);
    Vignette(cr, w, h, 0.35);
}

// Card-back frame: white rim, coloured field; returns the field's rectangle.
struct Field {
    double x, y, w, h, r;
};
Field BackFrame(cairo_t* cr, int w, int h, const Rgba& rim, const Rgba& top, const Rgba& bottom)
{
    const double R = CardRadius(w);
    // The half-unit inset centres the line of width 1 on the pixels, so it ends exactly at the
    // picture's border.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, R);
    SetColor(cr, rim);
    // The path is kept so that the outline below follows the same shape.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // At width 200 the rim is 12 wide and the field 176; the card's corner radius of 15 shrinks to
    // 7.8 for the field.
    const double m = std::max(3.0, w * 0.06);
    Field f{m, m, w - 2 * m, h - 2 * m, std::max(1.0, R - m * 0.6)};
    RoundedRect(cr, f.x, f.y, f.w, f.h, f.r);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, f.y, 0, f.y + f.h);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    return f;
}

// The clip stays in force until the next cairo_restore, so a caller saves the context first.
void ClipField(cairo_t* cr, const Field& f)
{
    RoundedRect(cr, f.x, f.y, f.w, f.h, f.r);
    cairo_clip(cr);
}

void InnerLine(cairo_t* cr, const Field& f, double inset, const Rgba& c, double width)
{
    // The radius shrinks by half the inset, so nested lines keep matching corners, but does not go
    // below 1.
    RoundedRect(cr, f.x + inset, f.y + inset, f.w - 2 * inset, f.h - 2 * inset, std::max(1.0, f.r - inset * 0.5));
    SetColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void BackLattice(cairo_t* cr, int w, int h)
{
    const Field f = BackFrame(cr, w, h, Hex(0xfdfbff), Hex(0x3b2a8f), Hex(0x1d1452));
    cairo_save(cr);
    ClipField(cr, f);
    const double step = f.w / 5.0;
    cairo_set_line_width(cr, std::max(1.0, w * 0.012));
    cairo_set_source_rgba(cr, 0.75, 0.68, 1.0, 0.35);
    // A diagonal moves sideways by the field's full height, so the first ones begin that far to
    // the left; otherwise one corner would stay empty. The clip cuts off what sticks out.
    for (double d = -f.h; d < f.w + f.h; d += step) {
        cairo_move_to(cr, f.x + d, f.y);
        cairo_line_to(cr, f.x + d + f.h, f.y + f.h);
        cairo_move_to(cr, f.x + d, f.y + f.h);
        cairo_line_to(cr, f.x + d + f.h, f.y);
    }
    // One stroke for the whole lattice: drawn line by line, the translucent colour would be
    // stronger at the crossings.
    cairo_stroke(cr);
    // Small sparkles where the lattice lines cross.
    cairo_set_source_rgba(cr, 1, 0.93, 0.7, 0.55);
    for (double yy = f.y; yy <= f.y + f.h + step; yy += step / 2)
        for (double xx = f.x; xx <= f.x + f.w + step; xx += step) {
            // The row number is rounded because yy is a running sum of fractions. Odd rows move
            // half a step to the right, so at width 200 the step is 35.2 and the shift 17.6.
            const int row = static_cast<int>(std::lround((yy - f.y) / (step / 2)));
            const double ox = (row % 2) ? step / 2 : 0;
            Sparkle(cr, xx + ox, yy, step * 0.12);
            cairo_fill(cr);
        }
    cairo_restore(cr);
    InnerLine(cr, f, std::max(2.0, w * 0.035), Rgba{1, 0.9, 0.6, 0.8}, std::max(1.0, w * 0.012));
    // The medallion.
    const double cx = w / 2.0, cy = h / 2.0, mr = w * 0.2;
    cairo_arc(cr, cx, cy, mr, 0, 2 * kPi);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy - mr * 0.3, mr * 0.1, cx, cy, mr);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.36, 0.25, 0.8);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.08, 0.35);
    cairo_set_source(cr, g);
    // The circle's path is kept for the gold ring stroked around it.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 1, 0.86, 0.5, 0.95);
    cairo_set_line_width(cr, std::max(1.0, w * 0.015));
    cairo_stroke(cr);
    Sparkle(cr, cx, cy, mr * 0.72);
    cairo_set_source_rgb(cr, 1, 0.88, 0.45);
    cairo_fill(cr);
}

void BackCrimson(cairo_t* cr, int w, int h)
{
    const Field f = BackFrame(cr, w, h, Hex(0xfff8f4), Hex(0xc4213c), Hex(0x7a0f25));
    cairo_save(cr);
    ClipField(cr, f);
    const double cell = f.w / 8.0;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.09);
    for (int j = 0; j * cell < f.h + cell; ++j)
        for (int i = 0; i * cell < f.w + cell; ++i)
            if ((i + j) % 2 == 0) {
                cairo_rectangle(cr, f.x + i * cell, f.y + j * cell, cell, cell);
            }
    cairo_fill(cr);
    cairo_restore(cr);
    // Three lines at 5, 10 and 15 % of the width, fading inwards with alpha 0.45, 0.35 and 0.25.
    for (int k = 1; k <= 3; ++k)
        InnerLine(cr, f, k * w * 0.05, Rgba{1, 0.85, 0.8, 0.55 - k * 0.1}, std::max(1.0, w * 0.012));
    const double cx = w / 2.0, cy = h / 2.0;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, kPi / 4);
    RoundedRect(cr, -w * 0.16, -w * 0.16, w * 0.32, w * 0.32, w * 0.03);
    // The path is not part of what cairo saves and restores, so the turned square is still there
    // to be filled after this.
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 1, 0.93, 0.9);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.77, 0.13, 0.24);
    SuitPath(cr, 1, cx, cy, w * 0.2);
    cairo_fill(cr);
}

void BackEmerald(cairo_t* cr, int w, int h)
{
    const Field f = BackFrame(cr, w, h, Hex(0xf6fff8), Hex(0x13865a), Hex(0x0a4a34));
    cairo_save(cr);
    ClipField(cr, f);
    const double step = w * 0.09;
    cairo_set_line_width(cr, step * 0.35);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.1);
    // The stripes lean to the right by 0.6 of the field's height; starting one full height to the
    // left covers the corner they lean away from.
    for (double d = -f.h; d < f.w + f.h; d += step) {
        cairo_move_to(cr, f.x + d, f.y + f.h);
        cairo_line_to(cr, f.x + d + f.h * 0.6, f.y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    InnerLine(cr, f, w * 0.04, Rgba{0.85, 1, 0.9, 0.6}, std::max(1.0, w * 0.014));
    const double cx = w / 2.0, cy = h / 2.0;
    for (int k = 0; k < 4; ++k) {
        const double a = k * kPi / 2;
        cairo_save(cr);
        cairo_translate(cr, cx + std::cos(a) * w * 0.13, cy + std::sin(a) * w * 0.13);
        // The extra quarter turn points the long axis outwards. A petal is 0.2 of the width long
        // and centred at 0.13, so its inner end stops 0.03 from the middle, under the dot of
        // radius 0.05.
        cairo_rotate(cr, a + kPi / 2);
        cairo_scale(cr, w * 0.14, w * 0.2);
        DiamondUnit(cr);
        cairo_restore(cr);
    }
    // The four petals are one path by now and are filled together.
    cairo_set_source_rgba(cr, 0.93, 1, 0.95, 0.9);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, w * 0.05, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 1, 0.85, 0.35);
    cairo_fill(cr);
}

void BackDeco(cairo_t* cr, int w, int h)
{
    const Field f = BackFrame(cr, w, h, Hex(0xe9c46a), Hex(0x23202b), Hex(0x101015));
    cairo_save(cr);
    ClipField(cr, f);
    // The field's whole diagonal as ray length, so the wedges end well outside the clip and no
    // outer edge shows.
    const double cx = w / 2.0, cy = h / 2.0, R = std::hypot(f.w, f.h);
    cairo_set_source_rgba(cr, 0.91, 0.77, 0.42, 0.22);
    const int rays = 24;
    // Steps by two to leave every second sector dark: twelve wedges of 15 degrees each.
    for (int i = 0; i < rays; i += 2) {
        const double a0 = 2 * kPi * i / rays, a1 = 2 * kPi * (i + 1) / rays;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + R * std::cos(a0), cy + R * std::sin(a0));
        cairo_line_to(cr, cx + R * std::cos(a1), cy + R * std::sin(a1));
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    InnerLine(cr, f, w * 0.035, Rgba{0.91, 0.77, 0.42, 0.9}, std::max(1.0, w * 0.012));
    InnerLine(cr, f, w * 0.07, Rgba{0.91, 0.77, 0.42, 0.5}, std::max(1.0, w * 0.008));
    cairo_arc(cr, cx, cy, w * 0.19, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.09, 0.08, 0.11);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.91, 0.77, 0.42);
    cairo_set_line_width(cr, std::max(1.0, w * 0.016));
    cairo_stroke(cr);
    // The spade takes the gold still set from the ring.
    SuitPath(cr, 0, cx, cy, w * 0.2);
    cairo_fill(cr);
}

void BackAmber(cairo_t* cr, int w, int h)
{
    const Field f = BackFrame(cr, w, h, Hex(0xfffaf0), Hex(0xf59e2b), Hex(0xc2570c));
    cairo_save(cr);
    ClipField(cr, f);
    const double r = w * 0.075, dx = r * 2.3, dy = r * 2.0;
    cairo_set_line_width(cr, std::max(1.0, w * 0.01));
    for (int j = 0; j * dy < f.h + dy; ++j)
        for (int i = -1; i * dx < f.w + dx; ++i) {
            const double x = f.x + i * dx + ((j % 2) ? dx / 2 : 0), y = f.y + j * dy;
            cairo_arc(cr, x, y, r, 0, 2 * kPi);
            cairo_set_source_rgba(cr, 1, 0.95, 0.8, 0.16);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.55, 0.2, 0.0, 0.25);
            // The stroke also empties the path, so the next circle is not joined to this one.
            cairo_stroke(cr);
        }
    cairo_restore(cr);
    InnerLine(cr, f, w * 0.04, Rgba{1, 0.97, 0.9, 0.85}, std::max(1.0, w * 0.014));
    const double cx = w / 2.0, cy = h / 2.0, cr0 = w * 0.21;
    cairo_arc(cr, cx, cy, cr0, 0, 2 * kPi);
    // The gradient's inner circle is moved up and to the left, which makes the disc look lit from
    // that side.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - cr0 * 0.3, cy - cr0 * 0.3, cr0 * 0.1, cx, cy, cr0);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 0.93, 0.6);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.85, 0.5, 0.05);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgb(cr, 0.6, 0.3, 0.0);
    cairo_set_line_width(cr, std::max(1.0, w * 0.014));
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, cr0 * 0.78, 0, 2 * kPi);
    cairo_set_line_width(cr, std::max(1.0, w * 0.008));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.6, 0.3, 0.0);
    Sparkle(cr, cx, cy, cr0 * 0.55);
    cairo_fill(cr);
}

}  // namespace

// Corner radius for faces, backs, placeholders and the outline alike, so that they fit over one
// another: 15 at width 200, and at least 2.
double CardRadius(double w) { return std::max(2.0, w * 0.075); }

// Adds a suit's outline, scaled to size, without painting it: 0 is a spade, 2 a club, 3 a diamond,
// and any other number, 1 included, a heart. The restore keeps the path but drops the scale, so a
// later line width is not stretched.
void SuitPath(cairo_t* cr, int suit, double cx, double cy, double size)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, size, size);
    switch (suit) {
        case 0: SpadeUnit(cr); break;
        case 2: ClubUnit(cr); break;
        case 3: DiamondUnit(cr); break;
        default: HeartUnit(cr); break;
    }
    cairo_restore(cr);
}

// Draws the white card first, then the rank and suit in the top strip, then the middle by rank:
// one large mark for an ace, a layout for 2 to 10, a framed letter otherwise. A rank outside 1 to
// 13 ends in the last branch and shows a question mark.
void PaintFace(cairo_t* cr, int w, int h, int suit, int rank, const Rgba& color)
{
    const double R = CardRadius(w);
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, R);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.95, 0.95, 0.97);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    cairo_set_source_rgba(cr, 0.2, 0.15, 0.3, 0.35);
    cairo_set_line_width(cr, std::max(1.0, w / 120.0));
    cairo_stroke(cr);

    SetColor(cr, color);
    // The index in the top strip stays readable while the card lies under
    // others in a tableau pile (about the top 28 % shows) or a waste fan.
    const double pad = w * 0.07;
    // Ten has two characters, so it is set slightly smaller to leave room for the suit on the
    // right.
    TextAt(cr, RankText(rank), pad, h * 0.045, h * (rank == 10 ? 0.15 : 0.165));
    const double small = h * 0.14;
    // The mark is placed by its centre, so half its size is taken off to keep its box inside the
    // right margin.
    Pip(cr, suit, w - pad - small / 2, h * 0.045 + small / 2, small, false);

    const double top = h * 0.34, bottom = h * 0.9;
    if (rank == 1) {
        const double size = w * (suit == 0 ? 0.56 : 0.48);
        Pip(cr, suit, w / 2.0, (top + bottom) / 2, size, false);
    } else if (rank >= 2 && rank <= 10) {
        const double areaX = w * 0.12, areaW = w * 0.76;
        const double pipTop = top + h * 0.05, pipBottom = bottom - h * 0.05;
        // On a 200 by 280 card the rows span 128.8, which gives marks of 42.9 up to rank 8 and
        // 35.8 for 9 and 10. Those two have rows a third of the span apart, 42.9, so the smaller
        // mark leaves a gap between them.
        const double size = std::min(w * 0.24, (pipBottom - pipTop) / (rank >= 9 ? 3.6 : 3.0));
        for (const auto& s : PipLayout(rank)) {
            const double x = areaX + s.x * areaW;
            const double y = pipTop + s.y * (pipBottom - pipTop);
            // Marks below the middle stand on their heads; a mark exactly in the middle stays
            // upright.
            Pip(cr, suit, x, y, size, s.y > 0.5);
        }
    } else {
        // Court cards: a framed panel with the letter and the suit.
        const double px = w * 0.14, py = top, pw = w * 0.72, ph = bottom - top;
        RoundedRect(cr, px, py, pw, ph, w * 0.05);
        cairo_set_source_rgba(cr, color.r, color.g, color.b, 0.1);
        cairo_fill_preserve(cr);
        SetColor(cr, color);
        cairo_set_line_width(cr, std::max(1.0, w * 0.018));
        cairo_stroke(cr);
        RoundedRect(cr, px + w * 0.035, py + w * 0.035, pw - w * 0.07, ph - w * 0.07, w * 0.035);
        cairo_set_source_rgba(cr, color.r, color.g, color.b, 0.45);
        cairo_set_line_width(cr, std::max(1.0, w * 0.008));
        cairo_stroke(cr);
        // The inner frame left a translucent colour set, so the full one is needed again for the
        // letter and the suit.
        SetColor(cr, color);
        TextAt(cr, RankText(rank), w / 2.0, py + ph * 0.16, ph * 0.46, true, "DejaVu Serif");
        Pip(cr, suit, w / 2.0, py + ph * 0.8, ph * 0.22, false);
        // A small crown of sparkles over the letter.
        const int points = rank == 13 ? 3 : (rank == 12 ? 2 : 1);
        for (int i = 0; i < points; ++i) {
            // Spreads the sparkles evenly around the middle: a king's three at -0.12, 0 and 0.12
            // of the width, a queen's two at -0.06 and 0.06, a jack's one in the centre.
            const double x = w / 2.0 + (i - (points - 1) / 2.0) * w * 0.12;
            Sparkle(cr, x, py + ph * 0.09, w * 0.045);
            cairo_fill(cr);
        }
    }
}

// Style 0 and any unknown number give the lattice back, so a bad index still draws a card.
void PaintBack(cairo_t* cr, int w, int h, int style)
{
    switch (style) {
        case 1: BackCrimson(cr, w, h); break;
        case 2: BackEmerald(cr, w, h); break;
        case 3: BackDeco(cr, w, h); break;
        case 4: BackAmber(cr, w, h); break;
        default: BackLattice(cr, w, h); break;
    }
}

void PaintBackground(cairo_t* cr, int w, int h, int style)
{
    switch (style) {
        // The last argument is a fixed seed, so a table keeps the same grain on each redraw.
        case 1: Felt(cr, w, h, Hex(0x24508f), Hex(0x0c1f3f), 0x5eed); break;
        case 2: Felt(cr, w, h, Hex(0x8e2440), Hex(0x3a0a1a), 0xbeef); break;
        case 3: {
            // Timber planks.
            const int planks = 6;
            const double pw = w / static_cast<double>(planks);
            for (int i = 0; i < planks; ++i) {
                // Runs through 0, 1/3 and 2/3, so neighbouring planks differ and the shades repeat
                // after three.
                const double t = (i % 3) / 3.0;
                const Rgba c = Mix(Hex(0x8a5a35), Hex(0x6b4226), t);
                SetColor(cr, c);
                cairo_rectangle(cr, i * pw, 0, pw, h);
                cairo_fill(cr);
                cairo_set_source_rgba(cr, 0.25, 0.13, 0.05, 0.25);
                cairo_set_line_width(cr, std::max(1.0, w / 540.0));
                for (int k = 0; k < 7; ++k) {
                    // Seven lines per plank, from 10 to 82 % of its width.
                    const double x = i * pw + pw * (0.1 + 0.12 * k);
                    cairo_move_to(cr, x, 0);
                    // Draws the line in 24 short pieces that sway by at most 3 % of the plank.
                    // Line and plank number shift the wave, so the lines do not run in step.
                    for (double y = 0; y <= h; y += h / 24.0)
                        cairo_line_to(cr, x + std::sin(y / h * 9 + k + i * 2.3) * pw * 0.03, y);
                    cairo_stroke(cr);
                }
                cairo_set_source_rgba(cr, 0.1, 0.05, 0.02, 0.6);
                // The dark seam goes over the plank's left edge after its lines, which keeps it
                // unbroken.
                cairo_rectangle(cr, i * pw, 0, std::max(1.0, w / 400.0), h);
                cairo_fill(cr);
            }
            PaintGrain(cr, w, h, 0x1234, 0.06);
            Vignette(cr, w, h, 0.45);
            break;
        }
        case 4: {
            cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
            cairo_pattern_add_color_stop_rgb(g, 0, 0.22, 0.25, 0.3);
            cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.11, 0.14);
            cairo_set_source(cr, g);
            cairo_paint(cr);
            cairo_pattern_destroy(g);
            const double cell = w / 12.0;
            cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
            for (int j = 0; j * cell < h + cell; ++j)
                for (int i = 0; i * cell < w + cell; ++i) {
                    cairo_save(cr);
                    // Odd rows move half a cell, which sets the diamonds in a staggered pattern.
                    // The save and restore stop the moves and scales from adding up.
                    cairo_translate(cr, i * cell + ((j % 2) ? cell / 2 : 0), j * cell);
                    cairo_scale(cr, cell * 0.5, cell * 0.5);
                    DiamondUnit(cr);
                    cairo_restore(cr);
                }
            cairo_fill(cr);
            PaintGrain(cr, w, h, 0x7777, 0.05);
            Vignette(cr, w, h, 0.4);
            break;
        }
        default: Felt(cr, w, h, Hex(0x2f8a4a), Hex(0x0e4424), 0xfe17); break;
    }
}

void PaintPlaceholder(cairo_t* cr, int w, int h, Placeholder kind)
{
    const double R = CardRadius(w);
    const double lw = std::max(1.5, w * 0.02);
    // The inset of one line width keeps the whole border inside the picture.
    RoundedRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, R);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    const double cx = w / 2.0, cy = h / 2.0;
    // Set once here for the marks of all four kinds below.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
    switch (kind) {
        case Placeholder::Tableau:
            // The letter is 0.2 of the height and its top lies 0.1 above the middle, which centres
            // it roughly.
            TextAt(cr, "K", cx, cy - h * 0.1, h * 0.2, true);
            break;
        case Placeholder::Foundation:
            TextAt(cr, "A", cx, cy - h * 0.1, h * 0.2, true);
            break;
        case Placeholder::StockRotate: {
            const double r = w * 0.24;
            cairo_set_line_width(cr, w * 0.06);
            // Runs from -63 to 261 degrees, so 324 are drawn and a gap of 36 stays open near the
            // top.
            cairo_arc(cr, cx, cy, r, -kPi * 0.35, kPi * 1.45);
            cairo_stroke(cr);
            const double a = -kPi * 0.35;
            // The arrowhead is placed at the arc's start, so this angle and the one in the arc
            // call have to change together.
            const double ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
            cairo_move_to(cr, ex + w * 0.1, ey - w * 0.02);
            cairo_line_to(cr, ex - w * 0.03, ey - w * 0.1);
            cairo_line_to(cr, ex - w * 0.01, ey + w * 0.08);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        }
        case Placeholder::StockNone: {
            const double r = w * 0.2;
            cairo_set_line_width(cr, w * 0.05);
            cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
            cairo_stroke(cr);
            // The slash ends at 0.7 of the radius both ways, which is 0.99 of it along the
            // diagonal, so it just meets the ring.
            cairo_move_to(cr, cx - r * 0.7, cy + r * 0.7);
            cairo_line_to(cr, cx + r * 0.7, cy - r * 0.7);
            cairo_stroke(cr);
            break;
        }
    }
}

void PaintOutline(cairo_t* cr, int w, int h)
{
    const double lw = std::max(2.0, w * 0.045);
    // A stroke lies half on each side of its path, so half a line width of inset puts its outer
    // edge on the border. At width 200 the line is 9 wide, the inset 4.5 and the radius 19.5.
    RoundedRect(cr, lw / 2, lw / 2, w - lw, h - lw, CardRadius(w) + lw / 2);
    cairo_set_source_rgba(cr, 1.0, 0.55, 0.1, 1.0);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
}

void PaintSuitIcon(cairo_t* cr, int size, int suit, const Rgba& color)
{
    SetColor(cr, color);
    // The factor leaves a margin of 4 % on each side, so the edges are not cut off: a size of 50
    // gives a mark of 46.
    SuitPath(cr, suit, size / 2.0, size / 2.0, size * 0.92);
    cairo_fill(cr);
}

void PaintPanel(cairo_t* cr, int w, int h, const Rgba& fill, const Rgba& edge, double radius)
{
    // The inset of 1 holds the outer half of the line of width 2 inside the picture. RoundedRect
    // limits a radius that is too large.
    RoundedRect(cr, 1, 1, w - 2, h - 2, radius);
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, edge);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

}  // namespace game::art
