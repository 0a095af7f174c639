/*
 * Supplies the tournament pictures, either painted with cairo or decoded from a downloaded PNG.
 * Both kinds end up as a Picture, a key paired with a function that draws into a box of a given
 * width and height, so the user of one need not know where it came from. The default sets bind a
 * type name and a hue weight to the painters. Downloads pass from FetchPicture to DecodePicture,
 * which checks the claimed size before cairo allocates anything, and failures arrive as an empty
 * optional.
 */
#include "competition/TournamentArt.hpp"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/Framework.hpp"
#include "common/storage/Debug.hpp"
#include "engine/net/HttpClient.hpp"
#include "game/CardArt.hpp"

namespace competition {
namespace {

constexpr double kPi = 3.14159265358979323846;

using game::art::RoundedRect;

// A trophy cup centred at (cx, cy), `size` tall.
void Trophy(cairo_t* cr, double cx, double cy, double size, double r, double g, double b) {
    // The shape is drawn in a 100 x 100 design box whose middle (50, 50) lands on (cx, cy). With
    // size 200, s is 2 and the box starts 100 to the left of and above the centre.
    const double s = size / 100.0;
    cairo_save(cr);
    cairo_translate(cr, cx - 50 * s, cy - 50 * s);
    cairo_scale(cr, s, s);
    cairo_set_source_rgb(cr, r, g, b);
    // Cup.
    cairo_move_to(cr, 22, 8);
    cairo_line_to(cr, 78, 8);
    cairo_curve_to(cr, 78, 48, 64, 60, 50, 60);
    cairo_curve_to(cr, 36, 60, 22, 48, 22, 8);
    cairo_fill(cr);
    // Handles.
    cairo_set_line_width(cr, 6);
    // Cairo's y axis points down, so going from pi/2 up to 3pi/2 passes through the left side. The
    // other handle runs the opposite way, to -pi/2, and bulges to the right.
    cairo_arc(cr, 20, 24, 11, kPi / 2, 3 * kPi / 2);
    cairo_stroke(cr);
    cairo_arc_negative(cr, 80, 24, 11, kPi / 2, -kPi / 2);
    cairo_stroke(cr);
    // Stem and base.
    cairo_rectangle(cr, 45, 58, 10, 18);
    cairo_fill(cr);
    RoundedRect(cr, 30, 76, 40, 14, 4);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The hue argument is a weight from 0 to 1 that adds red to the gradient, not an angle. At 1 the
// far corner's red is 0.32 + 0.3 = 0.62, still inside cairo's 0 to 1 range.
void PaintTournamentBack(cairo_t* cr, int w, int h, double hue) {
    const double rad = game::art::CardRadius(w);
    RoundedRect(cr, 0, 0, w, h, rad);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.12 + hue * 0.2, 0.05, 0.22);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.32 + hue * 0.3, 0.10, 0.40);
    cairo_set_source(cr, fill);
    // The outline is kept because the gold border below strokes the same path; a plain fill would
    // clear it.
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so ours can be dropped while it is still
    // the source.
    cairo_pattern_destroy(fill);
    cairo_set_source_rgb(cr, 1.0, 0.78, 0.27);
    // The border scales with the card but never gets thinner than 2: a width of 120 gives 4, and
    // anything under 60 gives 2.
    cairo_set_line_width(cr, std::max(2.0, w / 30.0));
    cairo_stroke(cr);
    // A diamond lattice of small gold dots, then the trophy in the middle.
    const double step = w / 6.0;
    cairo_set_source_rgba(cr, 1.0, 0.78, 0.27, 0.35);
    // Odd rows shift by half a step to make the diamonds. For w = 120 the step is 20: the row at y
    // = 10 has dots at x = 10, 30, 50 and so on, the row at y = 30 at x = 20, 40, 60. Starting
    // half a step down keeps y / step well away from whole numbers, so rounding cannot flip a
    // row's parity.
    for (double y = step / 2; y < h; y += step)
        for (double x = (static_cast<int>(y / step) % 2 ? step : step / 2); x < w; x += step) {
            cairo_arc(cr, x, y, w / 60.0, 0, 2 * kPi);
            cairo_fill(cr);
        }
    Trophy(cr, w / 2.0, h / 2.0, w * 0.55, 1.0, 0.78, 0.27);
}

void PaintTournamentTable(cairo_t* cr, int w, int h, double hue) {
    // The glow is centred at 40% of the height. Past the outer radius cairo continues the last
    // colour, so the corners stay dark instead of empty.
    cairo_pattern_t* fill = cairo_pattern_create_radial(w / 2.0, h * 0.4, w * 0.1, w / 2.0, h * 0.4, h * 0.8);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.30 + hue * 0.2, 0.10, 0.42);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.08, 0.02, 0.14);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    // Faint rays from the top.
    cairo_set_source_rgba(cr, 1.0, 0.78, 0.27, 0.05);
    for (int i = 0; i < 12; ++i) {
        // The angles fan from 0.1 pi (18 degrees) at i = 0 to 0.9 pi (162 degrees) at i = 11, all
        // pointing down. Each ray starts above the top edge and is 1.5 heights long.
        const double a = kPi * (0.1 + 0.8 * i / 11.0);
        cairo_move_to(cr, w / 2.0, -h * 0.1);
        cairo_line_to(cr, w / 2.0 + std::cos(a) * h * 1.5 - w * 0.03, std::sin(a) * h * 1.5);
        cairo_line_to(cr, w / 2.0 + std::cos(a) * h * 1.5 + w * 0.03, std::sin(a) * h * 1.5);
        cairo_close_path(cr);
        // Filling ray by ray lets the faint alpha add up where neighbours overlap near the apex;
        // one fill of all the rays would not.
        cairo_fill(cr);
    }
}

void PaintEntryBackground(cairo_t* cr, int w, int h, double hue) {
    RoundedRect(cr, 0, 0, w, h, h * 0.2);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.38 + hue * 0.3, 0.15, 0.49);
    cairo_pattern_add_color_stop_rgb(fill, 1, 1.0, 0.35 - hue * 0.1, 0.63);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

Picture Painted(std::string key, std::function<void(cairo_t*, int, int)> painter) {
    return {std::move(key), std::move(painter)};
}

// Holds a reference, so the bytes must outlive the reader.
struct PngReader {
    const std::string& bytes;
    std::size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    // The position advances only after this check passes, so it never exceeds the size and the
    // unsigned subtraction cannot wrap.
    if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo delivers the file in several chunks, in order, so appending them rebuilds it.
cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<TournamentUISet> DefaultTournamentAssets() {
    // The hue is captured by value because the painters outlive this call. The type is part of
    // each key, so daily and weekly pictures keep distinct keys.
    auto set = [](std::string type, double hue) {
        return TournamentUISet{type,
                               Painted("tournament/table/" + type,
                                       [hue](cairo_t* cr, int w, int h) { PaintTournamentTable(cr, w, h, hue); }),
                               Painted("tournament/back/" + type,
                                       [hue](cairo_t* cr, int w, int h) { PaintTournamentBack(cr, w, h, hue); })};
    };
    return {set("daily", 0.0), set("weekly", 1.0)};
}

std::vector<TournamentButtonUISet> DefaultButtonAssets() {
    auto set = [](std::string type, double hue) {
        return TournamentButtonUISet{type,
                                     Painted("tournament/entry/" + type,
                                             [hue](cairo_t* cr, int w, int h) { PaintEntryBackground(cr, w, h, hue); }),
                                     Painted("tournament/icon/" + type, [hue](cairo_t* cr, int w, int h) {
                                         // The hue weight pales the gold: daily keeps (1.0, 0.78,
                                         // 0.27), weekly gets (1.0, 0.88, 0.67).
                                         Trophy(cr, w / 2.0, h / 2.0, std::min(w, h) * 0.9, 1.0, 0.78 + hue * 0.1,
                                                0.27 + hue * 0.4);
                                     })};
    };
    return {set("daily", 0.0), set("weekly", 1.0)};
}

Picture TrophyPicture() {
    return Painted("tournament/trophy", [](cairo_t* cr, int w, int h) {
        Trophy(cr, w / 2.0, h / 2.0, std::min(w, h) * 0.9, 1.0, 0.78, 0.27);
    });
}

// The size a PNG says it has (its IHDR), read before decoding: a small file
// may claim a picture that would take gigabytes once decoded.
static std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(const std::string& bytes) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature takes 8 bytes, then come a 4-byte chunk length, the chunk type at 12, the
    // width at 16 and the height at 20, so 24 bytes are the least that can be read here.
    if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        // PNG numbers are big-endian: 00 00 04 38 gives 0x438, or 1080. The unsigned cast keeps
        // bytes from 0x80 up from being sign-extended over the others.
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return std::pair{be32(16), be32(20)};
}

std::optional<Picture> DecodePicture(const std::string& url, const std::string& pngBytes) {
    if (pngBytes.empty() || pngBytes.size() > kMaxPictureBytes) return std::nullopt;
    const auto claimed = PngSize(pngBytes);
    const auto side = static_cast<std::uint32_t>(kMaxPictureSide);
    if (!claimed || claimed->first == 0 || claimed->second == 0 || claimed->first > side || claimed->second > side)
        return std::nullopt;
    PngReader reader{pngBytes};
    cairo_surface_t* raw = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    // On failure cairo returns a surface in an error state rather than null, and it still has to
    // be destroyed.
    if (cairo_surface_status(raw) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(raw);
        return std::nullopt;
    }
    const int w = cairo_image_surface_get_width(raw);
    const int h = cairo_image_surface_get_height(raw);
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        cairo_surface_destroy(raw);
        return std::nullopt;
    }
    // The painter is a copyable function, so its copies share the surface, which is freed with the
    // last of them.
    std::shared_ptr<cairo_surface_t> surface(raw, cairo_surface_destroy);
    // The whole picture, centred, scaled to the box.
    return Picture{"url:" + url, [surface, w, h](cairo_t* cr, int bw, int bh) {
                       cairo_save(cr);
                       // Each axis has its own factor, so the picture takes on the box's
                       // proportions: 200 x 100 in a 100 x 100 box is scaled by 0.5 across and 1
                       // down.
                       cairo_scale(cr, static_cast<double>(bw) / w, static_cast<double>(bh) / h);
                       cairo_set_source_surface(cr, surface.get(), 0, 0);
                       // The filter belongs to the current source pattern, so it has to be set
                       // after the surface becomes the source.
                       cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                       cairo_paint(cr);
                       cairo_restore(cr);
                   }};
}

void FetchPicture(const std::string& url, std::function<void(std::optional<Picture>)> done) {
    // It holds its own copy of done, since the response may come after FetchPicture has returned.
    // Without a network client, done runs before the return instead.
    auto fail = [done](const std::string& why) {
        Ostrel::Debug::Log("tournament image download failed", Ostrel::LogLevel::Warning, "Tournaments");
        Ostrel::Debug::Log(why, Ostrel::LogLevel::Info, "Tournaments");
        if (done) done(std::nullopt);
    };
    if (!Ostrel::Framework::Installed()) return fail("no network client");
    Ostrel::Framework::Http().Send(
        engine::net::Request(engine::net::Method::Get, url), [url, done, fail](engine::net::Response r) {
            // The transport's error text is preferred; the status number stands in when there is
            // none.
            if (!r.Succeeded()) return fail(r.error.empty() ? "status " + std::to_string(r.status) : r.error);
            auto picture = DecodePicture(url, r.body);
            if (!picture) return fail("not a picture");
            if (done) done(std::move(picture));
        });
}

std::string TournamentBackPng(int w, int h) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // A weight of 0.5 gives a back halfway between the daily and weekly colours.
    PaintTournamentBack(cr, w, h, 0.5);
    // Drawing ends here, before the surface is encoded; the surface has its own reference and
    // outlives the context.
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(surface, WritePng, &out);
    cairo_surface_destroy(surface);
    return out;
}

}  // namespace competition
