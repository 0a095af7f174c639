/*
 * Paints the shell's buttons, panels, icons, logos and backgrounds with cairo, each into a box of
 * w by h whose top left corner is the context's current origin. A painter lays a path with a small
 * helper, then fills or strokes it with a colour or gradient; cards, suit pips and table
 * backgrounds come from game::art. Later layers cover earlier ones, so shadows and rims come
 * before faces, and faces before gloss and borders. Most measures are fractions of the box, so the
 * art scales with it. Nothing is remembered between calls except what a painter leaves set on the
 * context, such as source colour and line caps.
 */
#include "shell/Art.hpp"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/render/Vector.hpp"
#include "game/CardArt.hpp"

namespace shell::art {

namespace paint = engine::render::paint;
using paint::GradientStop;
using PointF = engine::render::PointF;

namespace {

constexpr double kPi = std::numbers::pi;

// Cairo takes channels from 0 to 1 where Color holds bytes: 255 becomes 1.0 and 51 becomes 0.2.
double U(uint8_t v) { return v / 255.0; }
void Source(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, U(c.r), U(c.g), U(c.b), U(c.a)); }
// Used for gradient ends that fade out: the colour stays the same and only its alpha falls, so the
// fade does not drift towards another hue.
Color WithAlpha(Color c, uint8_t a) { return Color{c.r, c.g, c.b, a}; }

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    paint::RoundedRectPath(cr, x, y, w, h, r);
}

// Fills the current path, so the caller lays the shape first. The two y values are in the same
// coordinates as that path and usually match its top and bottom. Callers that stroke the same
// outline afterwards pass keep as true.
void VerticalGradient(cairo_t* cr, double y0, double y1, Color top, Color bottom, bool keep = false) {
    const std::array<GradientStop, 2> stops{GradientStop{0, top}, GradientStop{1, bottom}};
    paint::FillLinearGradient(cr, PointF{0, static_cast<float>(y0)}, PointF{0, static_cast<float>(y1)}, stops, keep);
}

// A soft drop shadow under a rounded rectangle: a few widening translucent layers.
void Shadow(cairo_t* cr, double x, double y, double w, double h, double r, double spread, uint8_t alpha) {
    // Widest and faintest layer first. With alpha 90 the four layers get 18, 22, 30 and 45, and
    // since they overlap, the shadow is darkest near the shape and thins outwards.
    for (int i = 4; i >= 1; --i) {
        double g = spread * i / 4.0;
        // Each layer grows by g / 2 to the left and right, but its top moves down by g / 2 and its
        // bottom by g, so the shadow falls below the shape. A caller needs a margin of about
        // spread under the shape and half of it at the sides.
        RoundRect(cr, x - g / 2, y + g / 2, w + g, h + g / 2, r + g / 2);
        Source(cr, Color{0, 0, 0, static_cast<uint8_t>(alpha / (i + 1))});
        cairo_fill(cr);
    }
}

// The round cap and join stay set on the context after the call, so later strokes by the same
// caller have them too.
void StrokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width, Color c) {
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    paint::Stroke(cr, c, width);
}

void Circle(cairo_t* cr, double cx, double cy, double r) {
    // Without a new path, cairo_arc would draw a line from the current point to the start of the
    // circle.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
}

// One card of the logo's fan, painted by the table's own card art.
void FanCard(cairo_t* cr, double cx, double cy, double cw, double ch, double degrees, int suit, int rank,
             bool back) {
    cairo_save(cr);
    // Moving the origin to the card's centre first makes the rotation turn the card about its own
    // middle. Positive degrees turn it clockwise, as y grows downwards.
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, degrees * kPi / 180.0);
    // Shadow, then the card.
    RoundRect(cr, -cw / 2 + cw * 0.03, -ch / 2 + ch * 0.04, cw, ch, game::art::CardRadius(cw));
    Source(cr, Color{0, 0, 0, 70});
    cairo_fill(cr);
    // The card painters get a size but no position, so the origin moves from the centre to the
    // card's top left corner.
    cairo_translate(cr, -cw / 2, -ch / 2);
    // The painters take whole sizes, so the card is painted at the rounded size and scaled back to
    // the exact one: a width of 72.8 is painted as 73 and scaled by about 0.997. The minimum of 1
    // keeps the divisions below from dividing by zero.
    const int iw = std::max(1, static_cast<int>(std::lround(cw)));
    const int ih = std::max(1, static_cast<int>(std::lround(ch)));
    cairo_scale(cr, cw / iw, ch / ih);
    // For a back, suit and rank go unused. For a face, suits 1 and 3 get the red colour and the
    // others the dark one.
    if (back)
        game::art::PaintBack(cr, iw, ih, 0);
    else
        game::art::PaintFace(cr, iw, ih, suit, rank,
                             (suit == 1 || suit == 3) ? game::art::kRedSuit : game::art::kDarkSuit);
    // Undoes the translation, rotation and scale together, so the next card starts from the
    // caller's coordinates.
    cairo_restore(cr);
}

// A word with a coloured outline under a gradient fill, centred on (cx, cy).
void Wordmark(cairo_t* cr, const char* text, double size, double cx, double cy, Color top, Color bottom,
              Color outline, double outlineWidth) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    // Has to follow the choice of font and size, as the extents are measured with whatever the
    // context holds.
    cairo_text_extents(cr, text, &ext);
    // Centres the visible ink, not the advance box. With width 100, x_bearing 4 and cx 200, x is
    // 146 and the ink runs from 150 to 250. The y below works alike and gives the baseline: height
    // 20, y_bearing -20 and cy 50 give 60, with ink from 40 to 60.
    const double x = cx - ext.width / 2 - ext.x_bearing;
    const double y = cy - ext.height / 2 - ext.y_bearing;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Source(cr, outline);
    cairo_set_line_width(cr, outlineWidth);
    // The outline goes first and keeps the path for the fill. The stroke is centred on the letter
    // edge and an opaque fill then covers its inner half, so about half of outlineWidth shows.
    cairo_stroke_preserve(cr);
    const std::array<GradientStop, 2> stops{GradientStop{0, top}, GradientStop{1, bottom}};
    paint::FillLinearGradient(cr, PointF{0, static_cast<float>(cy - ext.height / 2)},
                              PointF{0, static_cast<float>(cy + ext.height / 2)}, stops);
}

// A closed star path around (cx, cy), first point straight up: `points` tips
// at `outer`, the notches between them at `inner`.
void StarPath(cairo_t* cr, double cx, double cy, int points, double outer, double inner) {
    cairo_new_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Vertices lie kPi / points apart, with tips at even i and notches at odd i. For five
        // points that is ten vertices, 36 degrees apart. The start at -kPi / 2 is straight up
        // because y grows downwards.
        const double a = -kPi / 2 + i * kPi / points;
        const double r = (i % 2 == 0) ? outer : inner;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

}  // namespace

// Joins painter and variant into one name: "Coin" with 0 gives "shell.Coin.0". Looks that differ
// need different variants, or they share a key.
std::string Key(const char* painter, int variant) { return std::string("shell.") + painter + "." + std::to_string(variant); }

void ScreenBackground(cairo_t* cr, int w, int h) {
    // The box is laid out again for the glow below, since this gradient fill is not asked to keep
    // its path.
    cairo_rectangle(cr, 0, 0, w, h);
    VerticalGradient(cr, 0, h, Color{84, 28, 108, 255}, kNight);
    // A glow behind the upper middle, where logos and titles sit.
    cairo_rectangle(cr, 0, 0, w, h);
    // Both stops have the same colour and only the alpha falls, from 60 to 0, so the glow ends
    // without a visible edge.
    const std::array<GradientStop, 2> glow{GradientStop{0, Color{255, 88, 161, 60}}, GradientStop{1, Color{255, 88, 161, 0}}};
    paint::FillRadialGradient(cr, PointF{w * 0.5f, h * 0.28f}, 0, std::max(w, h) * 0.6, glow);
    // Faint suit pips in a loose grid.
    const double step = w / 5.0;
    int n = 0;
    for (double y = step * 0.4; y < h; y += step * 0.9) {
        // Odd rows start half a step further right, which staggers the grid. At w = 500 the step
        // is 100, so even rows have pips at x = 30, 130 and so on to 430, and odd rows at 80, 180
        // and so on to 480.
        for (double x = (n % 2 ? step * 0.5 : 0) + step * 0.3; x < w; x += step) {
            // Column plus row picks the suit, so it changes along a row and each row starts one
            // suit later: row 0 runs 0, 1, 2, 3, 0 and row 1 starts at 1.
            game::art::SuitPath(cr, (n + static_cast<int>(x / step)) % 4, x, y, step * 0.28);
            Source(cr, Color{255, 255, 255, 10});
            cairo_fill(cr);
        }
        ++n;
    }
}

void HeaderBar(cairo_t* cr, int w, int h) {
    cairo_rectangle(cr, 0, 0, w, h);
    VerticalGradient(cr, 0, h, Color{24, 6, 36, 235}, Color{40, 12, 56, 200});
    // An accent line of fixed height on the lower edge, drawn over the bar. Its outer stops have
    // alpha 0, so it fades towards both sides and is strongest in the middle.
    cairo_rectangle(cr, 0, h - 3, w, 3);
    const std::array<GradientStop, 3> line{GradientStop{0, WithAlpha(kPink, 0)}, GradientStop{0.5, WithAlpha(kPink, 200)},
                                           GradientStop{1, WithAlpha(kOrange, 0)}};
    paint::FillLinearGradient(cr, PointF{0, 0}, PointF{static_cast<float>(w), 0}, line);
}

void Button(cairo_t* cr, int w, int h, ButtonStyle style) {
    const double r = h * 0.5;
    // The lip is the strip of darker edge that shows under the face. The edge is the same shape as
    // the face, set lower by lip. At h = 100 the lip is 7 and bodyH is 91, so the face runs from 1
    // to 92 and the edge from 8 to 99, which leaves 1 free at the bottom.
    const double lip = std::max(2.0, h * 0.07);
    const double bodyH = h - lip - 2;
    switch (style) {
        case ButtonStyle::Primary:
        case ButtonStyle::Danger: {
            // Primary and Danger share one construction and differ only in these three colours.
            const bool primary = style == ButtonStyle::Primary;
            const Color edge = primary ? Color{176, 84, 6, 255} : Color{170, 30, 96, 255};
            const Color top = primary ? kGold : Color{255, 128, 186, 255};
            const Color bottom = primary ? kOrange : Color{236, 52, 132, 255};
            RoundRect(cr, 1, 1 + lip, w - 2, bodyH, r);
            Source(cr, edge);
            cairo_fill(cr);
            RoundRect(cr, 1, 1, w - 2, bodyH, r);
            VerticalGradient(cr, 1, 1 + bodyH, top, bottom);
            // Gloss on the upper half.
            RoundRect(cr, h * 0.18, 1 + bodyH * 0.08, w - h * 0.36, bodyH * 0.38, bodyH * 0.19);
            Source(cr, Color{255, 255, 255, 70});
            cairo_fill(cr);
            break;
        }
        // Same edge and face as above but without gloss, which would hardly show on a face that is
        // nearly white.
        case ButtonStyle::Secondary:
            RoundRect(cr, 1, 1 + lip, w - 2, bodyH, r);
            Source(cr, Color{190, 170, 200, 255});
            cairo_fill(cr);
            RoundRect(cr, 1, 1, w - 2, bodyH, r);
            VerticalGradient(cr, 1, 1 + bodyH, kWhite, Color{240, 232, 244, 255});
            break;
        case ButtonStyle::Ghost:
            // Ghost has no lip, only a faint fill and a border. The inset of 2 leaves room for the
            // outer half of the stroke: at h = 100 the border is 3.5 wide and reaches 1.75
            // outwards.
            RoundRect(cr, 2, 2, w - 4, h - 4, (h - 4) * 0.5);
            Source(cr, Color{255, 255, 255, 30});
            cairo_fill_preserve(cr);
            paint::Stroke(cr, Color{255, 255, 255, 150}, std::max(2.0, h * 0.035));
            break;
    }
}

void IconDisc(cairo_t* cr, int w, int h) {
    const double r = std::min(w, h) / 2.0 - 1;
    Circle(cr, w / 2.0, h / 2.0, r);
    Source(cr, Color{255, 255, 255, 34});
    // Preserving the path lets the rim follow exactly the circle that was filled.
    cairo_fill_preserve(cr);
    paint::Stroke(cr, Color{255, 255, 255, 60}, std::max(1.5, r * 0.05));
}

void Panel(cairo_t* cr, int w, int h) {
    const double r = std::min(w, h) * 0.06 + 12;
    // The margin holds the shadow. At 400 by 400, pad is 12, the body ends at 380.8 and the widest
    // shadow layer, 16.8 further down, at 397.6, still inside the box. Changing the 2.6 or the 1.4
    // alone can push the shadow over the edge.
    const double pad = std::min(w, h) * 0.03;
    Shadow(cr, pad, pad, w - 2 * pad, h - 2.6 * pad, r, pad * 1.4, 90);
    RoundRect(cr, pad, pad, w - 2 * pad, h - 2.6 * pad, r);
    VerticalGradient(cr, pad, h - 1.6 * pad, kCream, Color{246, 238, 250, 255}, true);
    paint::Stroke(cr, Color{255, 255, 255, 255}, 2);
}

void Tile(cairo_t* cr, int w, int h) {
    // Rounder on small tiles, a modest corner on big panels.
    const double r = std::min(std::min(w, h) * 0.22, w * 0.06);
    RoundRect(cr, 1, 1, w - 2, h - 2, r);
    VerticalGradient(cr, 1, h - 1, Color{255, 255, 255, 38}, Color{255, 255, 255, 18}, true);
    paint::Stroke(cr, Color{255, 255, 255, 46}, 2);
}

void PaintIcon(cairo_t* cr, int w, int h, Icon icon, Color c) {
    // Icon points are fractions of the shorter side, measured from the centre, so an icon keeps
    // its proportions and stays centred in a box that is not square.
    const double s = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    const double lw = std::max(2.0, s * 0.09);
    // Set here for the icons that build a path and stroke it directly; StrokeLine sets the same
    // values itself. They stay set after the call.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (icon) {
        case Icon::Menu:
            for (int i = -1; i <= 1; ++i) StrokeLine(cr, cx - s * 0.3, cy + i * s * 0.22, cx + s * 0.3, cy + i * s * 0.22, lw, c);
            break;
        case Icon::Back:
            cairo_new_path(cr);
            cairo_move_to(cr, cx + s * 0.12, cy - s * 0.3);
            cairo_line_to(cr, cx - s * 0.18, cy);
            cairo_line_to(cr, cx + s * 0.12, cy + s * 0.3);
            paint::Stroke(cr, c, lw * 1.1);
            break;
        case Icon::Chevron:
            cairo_new_path(cr);
            cairo_move_to(cr, cx - s * 0.12, cy - s * 0.3);
            cairo_line_to(cr, cx + s * 0.18, cy);
            cairo_line_to(cr, cx - s * 0.12, cy + s * 0.3);
            paint::Stroke(cr, c, lw);
            break;
        case Icon::Close:
            StrokeLine(cr, cx - s * 0.26, cy - s * 0.26, cx + s * 0.26, cy + s * 0.26, lw * 1.1, c);
            StrokeLine(cr, cx + s * 0.26, cy - s * 0.26, cx - s * 0.26, cy + s * 0.26, lw * 1.1, c);
            break;
        case Icon::Profile:
            Circle(cr, cx, cy - s * 0.14, s * 0.17);
            paint::Fill(cr, c);
            cairo_new_path(cr);
            // With y growing downwards, the arc from kPi to 2 * kPi passes over the top, and
            // closing it draws the flat lower edge of the shoulders.
            cairo_arc(cr, cx, cy + s * 0.38, s * 0.32, kPi, 2 * kPi);
            cairo_close_path(cr);
            paint::Fill(cr, c);
            break;
        case Icon::Settings: {
            cairo_new_path(cr);
            const int teeth = 8;
            // Sixteen slots of 22.5 degrees alternate between the outer and inner radius. Each
            // slot draws a flat edge from a0 to a1, 11.25 degrees to either side of its middle.
            // Neighbours meet at the same angle, so the step from 0.36 to 0.27 of s forms the side
            // of a tooth.
            for (int i = 0; i < teeth * 2; ++i) {
                const double a = i * kPi / teeth;
                const double r = (i % 2 == 0) ? s * 0.36 : s * 0.27;
                const double a0 = a - kPi / teeth / 2, a1 = a + kPi / teeth / 2;
                if (i == 0) cairo_move_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
                cairo_line_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
                cairo_line_to(cr, cx + r * std::cos(a1), cy + r * std::sin(a1));
            }
            cairo_close_path(cr);
            // Starts the hub as a separate contour; otherwise a line would join it to the gear's
            // outline.
            cairo_new_sub_path(cr);
            cairo_arc_negative(cr, cx, cy, s * 0.12, 2 * kPi, 0);
            // Under the even-odd rule the circle inside the gear counts as outside and stays open
            // as a hole. The rule is set back to winding after the fill because it would otherwise
            // affect later fills on this context.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            paint::Fill(cr, c);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            break;
        }
        case Icon::Rules:
            // The outline of an open book: from the top of the spine over the left page, along the
            // bottom through the spine, and back over the right page as its mirror image. The
            // separate line afterwards is the spine.
            cairo_new_path(cr);
            cairo_move_to(cr, cx, cy - s * 0.22);
            cairo_curve_to(cr, cx - s * 0.12, cy - s * 0.32, cx - s * 0.3, cy - s * 0.3, cx - s * 0.38, cy - s * 0.24);
            cairo_line_to(cr, cx - s * 0.38, cy + s * 0.3);
            cairo_curve_to(cr, cx - s * 0.3, cy + s * 0.24, cx - s * 0.12, cy + s * 0.24, cx, cy + s * 0.34);
            cairo_curve_to(cr, cx + s * 0.12, cy + s * 0.24, cx + s * 0.3, cy + s * 0.24, cx + s * 0.38, cy + s * 0.3);
            cairo_line_to(cr, cx + s * 0.38, cy - s * 0.24);
            cairo_curve_to(cr, cx + s * 0.3, cy - s * 0.3, cx + s * 0.12, cy - s * 0.32, cx, cy - s * 0.22);
            cairo_close_path(cr);
            paint::Stroke(cr, c, lw * 0.8);
            StrokeLine(cr, cx, cy - s * 0.2, cx, cy + s * 0.3, lw * 0.7, c);
            break;
        case Icon::Copy:
            // The rear sheet is only an outline and the front one, offset by 0.18 of s both ways,
            // is filled. Painting the front sheet second lets an opaque colour hide the corner it
            // overlaps.
            RoundRect(cr, cx - s * 0.3, cy - s * 0.34, s * 0.42, s * 0.5, s * 0.08);
            paint::Stroke(cr, c, lw * 0.8);
            RoundRect(cr, cx - s * 0.12, cy - s * 0.16, s * 0.42, s * 0.5, s * 0.08);
            paint::Fill(cr, c);
            break;
        case Icon::Share: {
            const double r = s * 0.1;
            const PointF a{static_cast<float>(cx + s * 0.24), static_cast<float>(cy - s * 0.26)};
            const PointF b{static_cast<float>(cx - s * 0.24), static_cast<float>(cy)};
            const PointF d{static_cast<float>(cx + s * 0.24), static_cast<float>(cy + s * 0.26)};
            // Both lines start from the dots on the right and meet at the left one. They are drawn
            // before the dots, so the dots cover the line ends.
            StrokeLine(cr, a.x, a.y, b.x, b.y, lw * 0.7, c);
            StrokeLine(cr, d.x, d.y, b.x, b.y, lw * 0.7, c);
            for (PointF p : {a, b, d}) {
                Circle(cr, p.x, p.y, r);
                paint::Fill(cr, c);
            }
            break;
        }
        case Icon::Check:
            cairo_new_path(cr);
            cairo_move_to(cr, cx - s * 0.28, cy + s * 0.02);
            cairo_line_to(cr, cx - s * 0.08, cy + s * 0.22);
            cairo_line_to(cr, cx + s * 0.3, cy - s * 0.2);
            paint::Stroke(cr, c, lw * 1.2);
            break;
        case Icon::Play:
            cairo_new_path(cr);
            // The tip reaches further from the centre than the back edge, 0.32 against 0.2,
            // because a triangle's weight lies near its base. Its centroid ends up at (-0.2 - 0.2
            // + 0.32) / 3, about -0.03 of s, close to the middle.
            cairo_move_to(cr, cx - s * 0.2, cy - s * 0.3);
            cairo_line_to(cr, cx + s * 0.32, cy);
            cairo_line_to(cr, cx - s * 0.2, cy + s * 0.3);
            cairo_close_path(cr);
            paint::Fill(cr, c);
            break;
        case Icon::Trophy:
            cairo_new_path(cr);
            cairo_move_to(cr, cx - s * 0.24, cy - s * 0.32);
            cairo_line_to(cr, cx + s * 0.24, cy - s * 0.32);
            cairo_curve_to(cr, cx + s * 0.24, cy + s * 0.02, cx + s * 0.1, cy + s * 0.08, cx, cy + s * 0.08);
            cairo_curve_to(cr, cx - s * 0.1, cy + s * 0.08, cx - s * 0.24, cy + s * 0.02, cx - s * 0.24, cy - s * 0.32);
            cairo_close_path(cr);
            paint::Fill(cr, c);
            cairo_new_path(cr);
            // The left handle is the half circle through the left side. The right one below uses
            // the negative direction, from kPi / 2 to -kPi / 2, to pass through the right side
            // instead.
            cairo_arc(cr, cx - s * 0.24, cy - s * 0.16, s * 0.1, kPi / 2, 3 * kPi / 2);
            paint::Stroke(cr, c, lw * 0.6);
            cairo_new_path(cr);
            cairo_arc_negative(cr, cx + s * 0.24, cy - s * 0.16, s * 0.1, kPi / 2, -kPi / 2);
            paint::Stroke(cr, c, lw * 0.6);
            StrokeLine(cr, cx, cy + s * 0.08, cx, cy + s * 0.24, lw * 0.8, c);
            StrokeLine(cr, cx - s * 0.16, cy + s * 0.3, cx + s * 0.16, cy + s * 0.3, lw, c);
            break;
        case Icon::Clock:
            Circle(cr, cx, cy, s * 0.34);
            paint::Stroke(cr, c, lw * 0.8);
            StrokeLine(cr, cx, cy, cx, cy - s * 0.2, lw * 0.8, c);
            StrokeLine(cr, cx, cy, cx + s * 0.14, cy + s * 0.08, lw * 0.8, c);
            break;
        case Icon::Moves:
            // Two arrows in opposite directions, each a shaft with a single barb: the upper one
            // points right with its barb above, the lower one points left with its barb below.
            StrokeLine(cr, cx - s * 0.3, cy - s * 0.12, cx + s * 0.24, cy - s * 0.12, lw * 0.8, c);
            StrokeLine(cr, cx + s * 0.1, cy - s * 0.26, cx + s * 0.26, cy - s * 0.12, lw * 0.8, c);
            StrokeLine(cr, cx + s * 0.3, cy + s * 0.16, cx - s * 0.24, cy + s * 0.16, lw * 0.8, c);
            StrokeLine(cr, cx - s * 0.1, cy + s * 0.3, cx - s * 0.26, cy + s * 0.16, lw * 0.8, c);
            break;
        case Icon::Streak:
            cairo_new_path(cr);
            // One closed flame from the tip: down the right side to the base, up the left side to
            // a smaller peak, down into the notch between the two, and back to the tip.
            cairo_move_to(cr, cx, cy - s * 0.38);
            cairo_curve_to(cr, cx + s * 0.36, cy - s * 0.06, cx + s * 0.3, cy + s * 0.36, cx, cy + s * 0.36);
            cairo_curve_to(cr, cx - s * 0.3, cy + s * 0.36, cx - s * 0.3, cy + s * 0.02, cx - s * 0.12, cy - s * 0.1);
            cairo_curve_to(cr, cx - s * 0.1, cy + s * 0.04, cx - s * 0.02, cy + s * 0.08, cx + s * 0.02, cy + s * 0.04);
            cairo_curve_to(cr, cx + s * 0.08, cy - s * 0.1, cx - s * 0.02, cy - s * 0.24, cx, cy - s * 0.38);
            cairo_close_path(cr);
            paint::Fill(cr, c);
            break;
        case Icon::Star: {
            StarPath(cr, cx, cy, 5, s * 0.38, s * 0.16);
            paint::Fill(cr, c);
            break;
        }
        case Icon::Cards:
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, -0.26);
            RoundRect(cr, -s * 0.26, -s * 0.3, s * 0.36, s * 0.5, s * 0.06);
            paint::Stroke(cr, c, lw * 0.7);
            // Rotations add up: after -0.26 this turn of 0.5 leaves the second card at 0.24
            // radians, so the two lean about equally far to either side.
            cairo_rotate(cr, 0.5);
            RoundRect(cr, -s * 0.1, -s * 0.26, s * 0.36, s * 0.5, s * 0.06);
            paint::Fill(cr, c);
            cairo_restore(cr);
            break;
        case Icon::Link:
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            // Turned so that the chain rises to the right. The two links are laid along the x axis
            // and overlap by 0.08 of s around the centre.
            cairo_rotate(cr, -kPi / 4);
            RoundRect(cr, -s * 0.36, -s * 0.12, s * 0.4, s * 0.24, s * 0.12);
            paint::Stroke(cr, c, lw * 0.7);
            RoundRect(cr, -s * 0.04, -s * 0.12, s * 0.4, s * 0.24, s * 0.12);
            paint::Stroke(cr, c, lw * 0.7);
            cairo_restore(cr);
            break;
        case Icon::Percent:
            Circle(cr, cx - s * 0.17, cy - s * 0.17, s * 0.09);
            paint::Stroke(cr, c, lw * 0.7);
            Circle(cr, cx + s * 0.17, cy + s * 0.17, s * 0.09);
            paint::Stroke(cr, c, lw * 0.7);
            StrokeLine(cr, cx + s * 0.24, cy - s * 0.28, cx - s * 0.24, cy + s * 0.28, lw * 0.7, c);
            break;
        case Icon::Tutorial:
            Circle(cr, cx, cy, s * 0.34);
            paint::Stroke(cr, c, lw * 0.8);
            paint::DrawTextCentered(cr, "?", s * 0.46, PointF{static_cast<float>(cx), static_cast<float>(cy)}, c, true);
            break;
        case Icon::Info:
            Circle(cr, cx, cy, s * 0.34);
            paint::Stroke(cr, c, lw * 0.8);
            paint::DrawTextCentered(cr, "i", s * 0.46, PointF{static_cast<float>(cx), static_cast<float>(cy)}, c, true);
            break;
    }
}

void Coin(cairo_t* cr, int w, int h) {
    const double s = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0, r = s * 0.46;
    // The dark disc lies slightly lower than the face, so only a crescent of it shows under the
    // coin as its rim.
    Circle(cr, cx, cy + r * 0.06, r);
    Source(cr, Color{150, 70, 0, 255});
    cairo_fill(cr);
    Circle(cr, cx, cy, r * 0.97);
    const std::array<GradientStop, 2> gold{GradientStop{0, Color{255, 230, 130, 255}}, GradientStop{1, kOrange}};
    // The bright spot sits up and to the left. The far side of the face is about 1.39 r away from
    // it, so a radius of 1.5 r spans the whole face and the colour is still changing at the edge.
    paint::FillRadialGradient(cr, PointF{static_cast<float>(cx - r * 0.3), static_cast<float>(cy - r * 0.3)}, 0, r * 1.5,
                              gold);
    Circle(cr, cx, cy, r * 0.74);
    paint::Stroke(cr, Color{255, 245, 200, 160}, std::max(1.5, s * 0.04));
    // A lightning bolt across the face.
    cairo_new_path(cr);
    // The bolt reaches 0.58 r up and down, which keeps it clear of the ring at 0.74 r.
    cairo_move_to(cr, cx + r * 0.12, cy - r * 0.58);
    cairo_line_to(cr, cx - r * 0.30, cy + r * 0.06);
    cairo_line_to(cr, cx - r * 0.02, cy + r * 0.06);
    cairo_line_to(cr, cx - r * 0.14, cy + r * 0.58);
    cairo_line_to(cr, cx + r * 0.30, cy - r * 0.08);
    cairo_line_to(cr, cx + r * 0.02, cy - r * 0.08);
    cairo_close_path(cr);
    paint::Fill(cr, Color{255, 252, 240, 255});
}

void Glow(cairo_t* cr, int w, int h, Color color) {
    const double r = std::max(w, h) * 0.5;
    const std::array<GradientStop, 2> stops{GradientStop{0, color}, GradientStop{1, WithAlpha(color, 0)}};
    cairo_save(cr);
    // Squeezes the circle into an ellipse that fits the box. At 200 by 100, r is 100 and y is
    // scaled by 0.5, so the circle around (100, 100) covers exactly 200 by 100, and the gradient
    // is squeezed with it.
    cairo_scale(cr, w / (2 * r), h / (2 * r));
    Circle(cr, r, r, r);
    paint::FillRadialGradient(cr, PointF{static_cast<float>(r), static_cast<float>(r)}, 0, r, stops);
    cairo_restore(cr);
}

void WalletPill(cairo_t* cr, int w, int h) {
    // A radius of half the inner height makes the ends full half circles. The inset of 2 holds the
    // outer 1.5 of the border.
    RoundRect(cr, 2, 2, w - 4, h - 4, (h - 4) / 2.0);
    VerticalGradient(cr, 2, h - 2, Color{40, 12, 56, 235}, Color{24, 6, 34, 235}, true);
    paint::Stroke(cr, WithAlpha(kGold, 200), 3);
}

void InputBox(cairo_t* cr, int w, int h, bool error) {
    const double r = std::min(w, h) * 0.22;
    RoundRect(cr, 2, 2, w - 4, h - 4, r);
    Source(cr, Color{255, 255, 255, 30});
    cairo_fill_preserve(cr);
    // An error changes the border's width as well as its colour, so it does not depend on colour
    // alone.
    paint::Stroke(cr, error ? kPink : Color{255, 255, 255, 120}, error ? 5 : 3);
}

void Toast(cairo_t* cr, int w, int h) {
    const double r = std::min(w, h) * 0.2;
    // The body leaves 6 free above and 8 below, since the shadow reaches further down than up.
    Shadow(cr, 6, 6, w - 12, h - 14, r, 10, 90);
    RoundRect(cr, 6, 6, w - 12, h - 14, r);
    VerticalGradient(cr, 6, h - 8, kViolet, kPlum, true);
    paint::Stroke(cr, WithAlpha(kGold, 220), 3);
}

void Logo(cairo_t* cr, int w, int h) {
    // Three fanned cards above the wordmark.
    const double ch = h * 0.52;
    const double cw = ch * 0.7;
    const double fanY = h * 0.3;
    // The outer cards go first so that the middle one overlaps both. They sit 0.06 of ch lower and
    // tilt 16 degrees away from the centre, while the middle card is raised by 0.02, which gives
    // the curve of a held fan.
    FanCard(cr, w * 0.5 - cw * 0.62, fanY + ch * 0.06, cw, ch, -16, 0, 0, true);
    FanCard(cr, w * 0.5 + cw * 0.62, fanY + ch * 0.06, cw, ch, 16, 0, 1, false);
    FanCard(cr, w * 0.5, fanY - ch * 0.02, cw, ch, 0, 1, 1, false);
    // The coin on the fan.
    const double cr0 = h * 0.085;
    const double coinX = w * 0.5 + cw * 0.95, coinY = fanY - ch * 0.34;
    Circle(cr, coinX, coinY + cr0 * 0.12, cr0);
    Source(cr, Color{150, 70, 0, 255});
    cairo_fill(cr);
    Circle(cr, coinX, coinY, cr0);
    const std::array<GradientStop, 2> gold{GradientStop{0, Color{255, 226, 120, 255}}, GradientStop{1, kOrange}};
    paint::FillRadialGradient(cr, PointF{static_cast<float>(coinX - cr0 * 0.3), static_cast<float>(coinY - cr0 * 0.3)}, 0,
                              cr0 * 1.4, gold);
    paint::DrawTextCentered(cr, "B", cr0 * 1.1, PointF{static_cast<float>(coinX), static_cast<float>(coinY)},
                            Color{255, 255, 255, 240}, true);
    // The wordmark.
    const double size = std::min(h * 0.2, w * 0.17);
    Wordmark(cr, "BRIGHTPIP", size, w * 0.5, h * 0.78, kWhite, Color{255, 214, 160, 255}, kPlum, size * 0.16);
    paint::DrawTextCentered(cr, "VOZERUZAZ  SOLITAIRE", size * 0.28, PointF{w * 0.5f, static_cast<float>(h * 0.935)},
                            Color{255, 200, 226, 230}, true);
}

void HeaderLogo(cairo_t* cr, int w, int h) {
    const double size = std::min(h * 0.55, w * 0.16);
    // The pip sits left of the word, and the word's centre is moved right by 0.35 of size to
    // balance it. Both offsets depend on size, so the gap scales with the text.
    game::art::SuitPath(cr, 1, w * 0.5 - size * 3.55, h * 0.5, size * 0.85);
    Source(cr, kPink);
    cairo_fill(cr);
    Wordmark(cr, "BRIGHTPIP", size, w * 0.5 + size * 0.35, h * 0.52, kWhite, Color{255, 214, 160, 255}, kPlum,
             size * 0.12);
}

void Toggle(cairo_t* cr, int w, int h, bool on) {
    const double r = h / 2.0 - 2;
    RoundRect(cr, 2, 2, w - 4, h - 4, r);
    if (on)
        VerticalGradient(cr, 2, h - 2, kGold, kOrange);
    else
        VerticalGradient(cr, 2, h - 2, Color{96, 72, 108, 255}, Color{74, 52, 86, 255});
    const double kr = r - h * 0.08;
    // The knob is centred on the round end of the track, which keeps its margin even all around.
    // At 100 by 50, r is 23 and kr is 19, so kx is 75 when on and 25 when off, with 4 between knob
    // and track edge.
    const double kx = on ? w - 2 - r : 2 + r;
    Circle(cr, kx, h / 2.0 + h * 0.04, kr);
    Source(cr, Color{0, 0, 0, 60});
    cairo_fill(cr);
    Circle(cr, kx, h / 2.0, kr);
    VerticalGradient(cr, h / 2.0 - kr, h / 2.0 + kr, kWhite, Color{236, 228, 240, 255});
}

void BarTrack(cairo_t* cr, int w, int h) {
    RoundRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2.0);
    Source(cr, Color{0, 0, 0, 90});
    cairo_fill_preserve(cr);
    paint::Stroke(cr, Color{255, 255, 255, 70}, 2);
}

void BarFill(cairo_t* cr, int w, int h) {
    RoundRect(cr, 0, 0, w, h, h / 2.0);
    const std::array<GradientStop, 3> stops{GradientStop{0, kPink}, GradientStop{0.6, kOrange}, GradientStop{1, kGold}};
    paint::FillLinearGradient(cr, PointF{0, 0}, PointF{static_cast<float>(w), 0}, stops);
    // The gloss is inset by a quarter of the height at each end. On a very short bar that would
    // make the width negative, for example 10 - 20 at w = 10 and h = 40, so it stops at 0.
    RoundRect(cr, h * 0.25, h * 0.12, std::max(0.0, w - h * 0.5), h * 0.3, h * 0.15);
    Source(cr, Color{255, 255, 255, 80});
    cairo_fill(cr);
}

void Marker(cairo_t* cr, int w, int h) {
    const double lw = std::max(4.0, std::min(w, h) * 0.05);
    // The outline is inset by half its line width, so the outer edge of the stroke just meets the
    // box.
    RoundRect(cr, lw / 2, lw / 2, w - lw, h - lw, std::min(w, h) * 0.12);
    paint::Stroke(cr, kGold, lw);
    const double br = std::min(w, h) * 0.16;
    Circle(cr, w - br - lw * 0.2, h - br - lw * 0.2, br);
    paint::Fill(cr, kOrange);
    cairo_save(cr);
    // PaintIcon draws from the origin, so the origin moves to the top left corner of the badge's
    // bounding square. At 100 by 100, br is 16 and the disc's centre is at 83, so the check starts
    // at 67 and spans 32.
    cairo_translate(cr, w - 2 * br - lw * 0.2, h - 2 * br - lw * 0.2);
    PaintIcon(cr, static_cast<int>(2 * br), static_cast<int>(2 * br), Icon::Check, kWhite);
    cairo_restore(cr);
}

void CardBackThumb(cairo_t* cr, int w, int h, int style) {
    const double pad = std::min(w, h) * 0.1;
    cairo_save(cr);
    cairo_translate(cr, pad, pad);
    // Sizes are cut to whole units after taking a margin of a tenth of the shorter side: 100 by
    // 140 leaves 80 by 120. The minimum of 1 avoids an empty size on tiny boxes.
    const int iw = std::max(1, static_cast<int>(w - 2 * pad));
    const int ih = std::max(1, static_cast<int>(h - 2 * pad));
    game::art::PaintBack(cr, iw, ih, style);
    cairo_restore(cr);
}

void BackgroundThumb(cairo_t* cr, int w, int h, int style) {
    const double pad = std::min(w, h) * 0.1;
    const int iw = std::max(1, static_cast<int>(w - 2 * pad));
    const int ih = std::max(1, static_cast<int>(h - 2 * pad));
    cairo_save(cr);
    RoundRect(cr, pad, pad, iw, ih, std::min(iw, ih) * 0.12);
    // The clip rounds the corners of a background that is painted as a plain rectangle. It is
    // fixed before the translation below, so moving the origin does not move it.
    cairo_clip(cr);
    cairo_translate(cr, pad, pad);
    game::art::PaintBackground(cr, iw, ih, style);
    cairo_restore(cr);
    // The border comes after the restore, because the clip would cut off its outer half. The path
    // is laid again since cairo_clip consumed the first one.
    RoundRect(cr, pad, pad, iw, ih, std::min(iw, ih) * 0.12);
    paint::Stroke(cr, Color{255, 255, 255, 120}, 2);
}

void Square(cairo_t* cr, int w, int h) {
    RoundRect(cr, 0, 0, w, h, std::min(w, h) * 0.22);
    VerticalGradient(cr, 0, h, kGold, kOrange);
}

void Pill(cairo_t* cr, int w, int h, Color fill) {
    RoundRect(cr, 1, 1, w - 2, h - 2, (h - 2) / 2.0);
    paint::Fill(cr, fill);
}

void MakerEmblem(cairo_t* cr, int w, int h) {
    const double s = std::min(w, h);
    const double cx = w / 2.0, cy = h / 2.0;
    // The ring is a gradient disc with a smaller dark disc over its middle, which leaves a band of
    // 0.11 of s.
    Circle(cr, cx, cy, s * 0.44);
    const std::array<GradientStop, 2> ring{GradientStop{0, kPink}, GradientStop{1, kOrange}};
    paint::FillLinearGradient(cr, PointF{0, 0}, PointF{static_cast<float>(w), static_cast<float>(h)}, ring);
    Circle(cr, cx, cy, s * 0.33);
    paint::Fill(cr, kNight);
    // A four-pointed star in the middle.
    StarPath(cr, cx, cy, 4, s * 0.26, s * 0.07);
    paint::Fill(cr, kWhite);
}

void MakerWords(cairo_t* cr, int w, int h) {
    const double size = std::min(h * 0.7, w * 0.2);
    // A transparent outline of almost no width leaves only the fill, so the same helper draws
    // plain, centred words.
    Wordmark(cr, "OSTREL", size, w * 0.5, h * 0.42, kWhite, kWhite, WithAlpha(kPink, 0), 0.01);
    paint::DrawTextCentered(cr, "G A M E S", size * 0.3, PointF{w * 0.5f, static_cast<float>(h * 0.86)}, kPink, true);
}

void MakerLine(cairo_t* cr, int w, int h) {
    cairo_rectangle(cr, 0, 0, w, h);
    const std::array<GradientStop, 3> stops{GradientStop{0, WithAlpha(kPink, 0)}, GradientStop{0.5, kPink},
                                            GradientStop{1, WithAlpha(kOrange, 0)}};
    paint::FillLinearGradient(cr, PointF{0, 0}, PointF{static_cast<float>(w), 0}, stops);
}

}  // namespace shell::art
