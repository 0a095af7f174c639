#pragma once
// The drawing back end. The scene walks its drawables in drawing order and
// issues these calls; the renderer keeps a persistent canvas so that only the
// dirty region is redrawn, and presents nothing when nothing changed.
// Two back ends: a window with SDL's accelerated renderer, and a headless
// software renderer into an offscreen surface. Both draw the same calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

  // A window of the given size (resizable), or nullptr with the SDL error logged.
  static std::unique_ptr<Renderer> CreateWindow(const std::string& title, int width, int height);
  // An offscreen software canvas.
  static std::unique_ptr<Renderer> CreateHeadless(int width, int height);

  virtual int width() const = 0;
  virtual int height() const = 0;
  // The window changed size (or the driver asked for another): the canvas is
  // remade and the next frame must be a full redraw.
  virtual void Resize(int width, int height) = 0;

  // Textures. Pixels are premultiplied ARGB32 (cairo's CAIRO_FORMAT_ARGB32).
  virtual TexturePtr CreateTexture(int width, int height, const uint32_t* pixels, int pitch_bytes) = 0;
  // Paints with cairo into a fresh transparent surface of that size.
  TexturePtr PaintTexture(int width, int height, const std::function<void(cairo_t*)>& paint);
  // Text in DejaVu Sans (bold: DejaVu Sans Bold), UTF-8, rendered anti-aliased.
  virtual TexturePtr RenderText(std::string_view utf8, const TextStyle& style) = 0;
  virtual TextMetrics MeasureText(std::string_view utf8, const TextStyle& style) = 0;

  // One frame. BeginFrame clips to the union of the dirty rectangles (empty
  // span: the whole canvas) and returns false when there is nothing to draw.
  virtual bool BeginFrame(std::span<const RectI> dirty) = 0;
  virtual void Clear(Color c) = 0;
  virtual void FillQuad(const Quad& q, Color c) = 0;
  // src: part of the texture in its pixels (nullopt: all). tint multiplies, alpha in tint.a.
  virtual void DrawTexture(const Texture& t, const Quad& dst, std::optional<RectI> src, Color tint) = 0;
  // Sub-clip inside the frame's clip (for masks/scroll views); nullopt restores the frame clip.
  virtual void SetClip(std::optional<RectI> clip) = 0;
  virtual void EndFrame() = 0;  // presents (window) or keeps the canvas (headless)

  // The current canvas as a PNG file.
  virtual bool Screenshot(const std::string& png_path) = 0;
  // Frames actually drawn since creation (idle frames do not count).
  virtual uint64_t frames_drawn() const = 0;
};

}  // namespace engine::render
