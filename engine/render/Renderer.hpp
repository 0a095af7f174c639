#pragma once
// The drawing back end. The scene walks its drawables in drawing order and
// issues these calls; the renderer keeps a persistent canvas so that only the
// dirty region is redrawn, and presents nothing when nothing changed.
// Two back ends: a window with SDL's accelerated renderer, and a headless
// software renderer into an offscreen surface. Both draw the same calls.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace engine::render {

struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const Color&, const Color&) = default;
};

struct PointF {
  float x = 0, y = 0;
};

// Pixel rectangle, y down.
struct RectI {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  friend bool operator==(const RectI&, const RectI&) = default;
};

// The overlap of two rectangles (empty when they do not meet).
inline RectI Intersect(const RectI& a, const RectI& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The smallest rectangle holding both; an empty one adds nothing.
inline RectI Union(const RectI& a, const RectI& b) {
  if (a.empty()) return b.empty() ? RectI{} : b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// What a window is opened with.
struct WindowSetup {
    std::string title;
    int width = 0, height = 0;
    // A size that does not fit the display's usable area (panels and docks
    // left out, room kept for a title bar) shrinks to the largest window of
    // shape_w:shape_h that does (0:0 keeps the asked shape).
    bool fit_to_display = false;
    int shape_w = 0, shape_h = 0;
};

// Four corners in screen pixels: top-left, top-right, bottom-right, bottom-left.
// Any affine transform (incl. a squeezed width for a card flip) maps to this.
struct Quad {
  PointF p[4];
};

class Texture {
 public:
  virtual ~Texture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
};
using TexturePtr = std::shared_ptr<Texture>;

enum class HAlign { Left, Center, Right };

struct TextStyle {
  float size_px = 32;
  bool bold = false;
  Color color{};
  HAlign align = HAlign::Left;
  int wrap_width_px = 0;  // 0: one line
};

struct TextMetrics {
  int width_px = 0, height_px = 0, line_height_px = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;

  // A resizable window, or nullptr with the SDL error logged. It is mapped
  // once, when its renderer is chosen: the GPU's where there is one, else
  // SDL's software renderer pushing only the redrawn region to the screen.
  static std::unique_ptr<Renderer> CreateWindow(const WindowSetup& setup);
  // An offscreen software canvas.
  static std::unique_ptr<Renderer> CreateHeadless(int width, int height);

  virtual int width() const = 0;
  virtual int height() const = 0;
  // The window changed size (or the driver asked for another): the canvas is
  // remade and the next frame must be a full redraw.
  virtual void Resize(int width, int height) = 0;

  // Textures. Pixels are premultiplied ARGB32 (cairo's CAIRO_FORMAT_ARGB32).
  // No call below returns nullptr: a failure (see last_error) gives a 0x0
  // texture that draws nothing.
  virtual TexturePtr CreateTexture(int width, int height, const uint32_t* pixels, int pitch_bytes) = 0;
  // Paints with cairo into a fresh transparent surface of that size.
  TexturePtr PaintTexture(int width, int height, const std::function<void(cairo_t*)>& paint);
  // Text in DejaVu Sans (bold: DejaVu Sans Bold), UTF-8, rendered anti-aliased.
  // Lines break at '\n' and, with a wrap width, between words; align places
  // the lines inside the texture. A label asked for again with the same text
  // and style is the same cached texture. Empty text: width 0, one line high.
  virtual TexturePtr RenderText(std::string_view utf8, const TextStyle& style) = 0;
  // The size RenderText's texture has for the same text and style.
  virtual TextMetrics MeasureText(std::string_view utf8, const TextStyle& style) = 0;

  // One frame. BeginFrame clips to the union of the dirty rectangles (empty
  // span: the whole canvas) and returns false when there is nothing to draw:
  // every rectangle is empty or lies outside the canvas. After creation,
  // Resize or a lost canvas the first frame is a full one whatever is passed.
  // While it returns false nothing is drawn, counted or presented (a window
  // that was uncovered gets its kept canvas shown again).
  virtual bool BeginFrame(std::span<const RectI> dirty) = 0;
  // The same for a list of what changed since the last frame, where an empty
  // list means nothing changed (so an idle scene passes its empty list as is).
  virtual bool BeginDirtyFrame(std::span<const RectI> changed) {
    if (changed.empty()) return false;
    return BeginFrame(changed);
  }
  // The area the current frame redraws (the union of the dirty rectangles);
  // drawables wholly outside it can be skipped.
  virtual RectI frame_clip() const { return {0, 0, width(), height()}; }
  // Replaces every pixel of the current clip (the canvas is opaque: alpha is dropped).
  virtual void Clear(Color c) = 0;
  virtual void FillQuad(const Quad& q, Color c) = 0;
  // src: part of the texture in its pixels (nullopt: all). tint multiplies, alpha in tint.a.
  virtual void DrawTexture(const Texture& t, const Quad& dst, std::optional<RectI> src, Color tint) = 0;
  // Sub-clip inside the frame's clip (for masks/scroll views); nullopt restores the frame clip.
  virtual void SetClip(std::optional<RectI> clip) = 0;
  virtual void EndFrame() = 0;  // presents (window) or keeps the canvas (headless)

  // A back layer kept between frames: while only what lies over it changes
  // (a fade over a still screen), a frame starts from the copy instead of
  // drawing the layer again. KeepBackdrop copies the current frame's clip as
  // drawn so far; DrawBackdrop fills the current clip from the copy, false
  // (nothing drawn) when there is none or it does not cover the clip or the
  // canvas was lost since. DropBackdrop frees it.
  virtual bool KeepBackdrop() { return false; }
  virtual bool DrawBackdrop() { return false; }
  virtual void DropBackdrop() {}
  // Frees scratch pixels that frames reuse (the scene is at rest); true
  // when there were any.
  virtual bool ReleaseScratch() { return false; }

  // The current canvas as a PNG file.
  virtual bool Screenshot(const std::string& png_path) = 0;
  // Frames actually drawn since creation (idle frames do not count).
  virtual uint64_t frames_drawn() const = 0;

  // Canvas pixels of `area` (clipped to the canvas), row by row, as 0xAARRGGBB
  // (alpha 255). Empty when the area misses the canvas or reading failed.
  virtual std::vector<uint32_t> ReadPixels(RectI area) {
    (void)area;
    return {};
  }
  // Rendered labels are kept up to this many bytes of pixels (least recently used go first).
  virtual void SetTextCacheLimit(std::size_t bytes) { (void)bytes; }
  // The last failure (missing font, failed texture or file), empty when none.
  virtual std::string last_error() const { return {}; }
  // Which back end draws ("opengl", "software", ...), for logs and benchmarks.
  virtual std::string name() const { return {}; }
  // Whether presenting waits for the display's refresh (the loop then needs
  // no pacing of its own).
  virtual bool paced_by_display() const { return false; }
};

}  // namespace engine::render
