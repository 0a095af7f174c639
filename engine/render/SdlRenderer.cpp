#include "engine/render/SdlRenderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/render/DisplayProbe.hpp"
#include "engine/render/WindowFit.hpp"

namespace engine::render {

namespace {

constexpr Uint32 kTextureFormat = SDL_PIXELFORMAT_ARGB8888;  // cairo's ARGB32 in memory
// The canvas is opaque: with no alpha channel the software blitters keep
// exact colours (blending into an alpha target rounds its alpha down).
constexpr Uint32 kCanvasFormat = SDL_PIXELFORMAT_RGB888;

SDL_Rect ToSdl(const RectI& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

SDL_Color ToSdl(Color c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

uint8_t Scale(uint8_t v, uint8_t a) { return uint8_t((unsigned(v) * a + 127) / 255); }

bool AllOpaque(int width, int height, const uint32_t* pixels, int pitch_bytes) {
  const auto* row = reinterpret_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y, row += pitch_bytes) {
    const auto* px = reinterpret_cast<const uint32_t*>(row);
    for (int x = 0; x < width; ++x) {
      if ((px[x] >> 24) != 0xFF) return false;
    }
  }
  return true;
}

// Premultiplied to straight alpha, for back ends that cannot blend
// premultiplied pixels as they are.
std::vector<uint32_t> Unpremultiply(int width, int height, const uint32_t* pixels, int pitch_bytes) {
  // 16.16 reciprocals so the inner loop has no division.
  static const auto kScale = [] {
    std::array<uint32_t, 256> s{};
    for (unsigned a = 1; a < 256; ++a) s[a] = (255u * 65536u + a / 2) / a;
    return s;
  }();
  std::vector<uint32_t> out(std::size_t(width) * std::size_t(height));
  const auto* row = reinterpret_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y, row += pitch_bytes) {
    const auto* src = reinterpret_cast<const uint32_t*>(row);
    uint32_t* dst = out.data() + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      if (a == 255 || a == 0) {
        dst[x] = a == 0 ? 0 : p;
        continue;
      }
      const uint32_t s = kScale[a];
      auto ch = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * s + 32768) >> 16); };
      dst[x] = (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- textures

SdlTexture::SdlTexture(std::shared_ptr<SdlDevice> device, SDL_Texture* texture, int width, int height,
                       bool premultiplied, bool opaque)
    : device_(std::move(device)),
      texture_(texture),
      width_(width),
      height_(height),
      premultiplied_(premultiplied),
      opaque_(opaque) {}

SdlTexture::~SdlTexture() {
  if (texture_ && device_->sdl) SDL_DestroyTexture(texture_);
}

// ---------------------------------------------------------------- creation

std::unique_ptr<Renderer> Renderer::CreateWindow(const WindowSetup& setup) { return SdlRenderer::OpenWindow(setup); }

std::unique_ptr<Renderer> Renderer::CreateHeadless(int width, int height) {
  return SdlRenderer::OpenHeadless(width, height);
}

namespace {

using GetStringFn = const unsigned char* (*)(unsigned int);
constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER

// The GL renderer string of the context a GL renderer just made current.
std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
  if (std::strncmp(info.name, "opengl", 6) != 0) return {};
  auto get = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = get ? get(kGlRenderer) : nullptr;
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

}  // namespace

std::unique_ptr<SdlRenderer> SdlRenderer::OpenWindow(const WindowSetup& setup) {
    std::unique_ptr<SdlRenderer> self(new SdlRenderer());
    // A software window pushes its own pixels; SDL would otherwise back its
    // surface with a hidden GL renderer, the very thing it avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: no video: %s", SDL_GetError());
        return nullptr;
    }
    self->video_started_ = true;
    int width = std::max(setup.width, 1), height = std::max(setup.height, 1);
    int x = int(SDL_WINDOWPOS_CENTERED), y = int(SDL_WINDOWPOS_CENTERED);
    SDL_Rect usable{};
    if (setup.fit_to_display && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const RectI placed =
            FitWindow(width, height, {usable.x, usable.y, usable.w, usable.h}, setup.shape_w, setup.shape_h);
        if (placed.w != width || placed.h != height) {
            SDL_LogInfo(SDL_LOG_CATEGORY_RENDER, "render: a %dx%d window does not fit the usable %dx%d; %dx%d instead",
                        width, height, usable.w, usable.h, placed.w, placed.h);
        }
        width = placed.w;
        height = placed.h;
        x = placed.x;
        y = placed.y;
    }
    // Decided before the window exists, so that it is made (and mapped) once
    // with the flags its renderer needs.
    const bool try_gpu = !DisplayLacksGpu(SDL_GetCurrentVideoDriver());
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (try_gpu ? SDL_WINDOW_OPENGL : 0);
    SDL_Window* window = SDL_CreateWindow(setup.title.c_str(), x, y, width, height, flags);
    if (!window) {
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: cannot open a window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer = nullptr;
    if (try_gpu) {
        renderer = SDL_CreateRenderer(
            window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) {
            SDL_LogWarn(SDL_LOG_CATEGORY_RENDER, "render: no accelerated renderer (%s), drawing in software",
                        SDL_GetError());
        } else if (const std::string gl = GlRendererName(renderer); IsSoftwareRasteriser(gl.c_str())) {
            // A CPU emulating a GPU: SDL's own software renderer draws the dirty
            // region for a fraction of the time and memory.
            SDL_LogInfo(SDL_LOG_CATEGORY_RENDER, "render: GL renders in software (%s), drawing in software",
                        gl.c_str());
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    const bool ok = renderer ? self->Init(window, renderer, Output::Renderer, width, height)
                             : self->InitSoftware(window, width, height);
    if (!ok) {
        if (!self->window_) SDL_DestroyWindow(window);
        return nullptr;
    }
    SDL_ShowWindow(window);
    SDL_AddEventWatch(&SdlRenderer::OnEvent, self.get());
    self->watching_events_ = true;
    return self;
}

bool SdlRenderer::InitSoftware(SDL_Window* window, int width, int height) {
  // The software renderer needs a surface of its own; the canvas is a target
  // texture beside it so that Resize can remake it without losing textures.
  headless_surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, kCanvasFormat);
  if (!headless_surface_) {
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: cannot create a surface: %s", SDL_GetError());
    return false;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(headless_surface_);
  if (!renderer) {
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: cannot create the software renderer: %s", SDL_GetError());
    return false;
  }
  return Init(window, renderer, window ? Output::WindowSurface : Output::None, width, height);
}

std::unique_ptr<SdlRenderer> SdlRenderer::OpenHeadless(int width, int height) {
  std::unique_ptr<SdlRenderer> self(new SdlRenderer());
  if (!self->InitSoftware(nullptr, std::max(width, 1), std::max(height, 1))) return nullptr;
  return self;
}

bool SdlRenderer::Init(SDL_Window* window, SDL_Renderer* renderer, Output output, int width, int height) {
  window_ = window;
  output_ = output;
  device_->sdl = renderer;
  SDL_RendererInfo info{};
  const bool have_info = SDL_GetRendererInfo(renderer, &info) == 0;
  software_ = have_info && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  vsync_ = have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  name_ = have_info && info.name ? info.name : "unknown";
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

  // Drivers that take a custom blend draw premultiplied pixels directly and
  // filter them without dark fringes; the others get straight alpha.
  premultiplied_blend_ = int(SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                                        SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
  if (SDL_Texture* probe = SDL_CreateTexture(renderer, kTextureFormat, SDL_TEXTUREACCESS_STATIC, 1, 1)) {
    premultiplied_blend_ok_ = SDL_SetTextureBlendMode(probe, SDL_BlendMode(premultiplied_blend_)) == 0;
    SDL_DestroyTexture(probe);
  }
  if (!MakeCanvas(width, height)) {
    SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: %s", last_error_.c_str());
    return false;
  }
  return true;
}

SdlRenderer::~SdlRenderer() {
  if (watching_events_) SDL_DelEventWatch(&SdlRenderer::OnEvent, this);
  text_cache_.Clear();
  fonts_.reset();
  DropBackdrop();
  ReleaseScratch();
  if (canvas_) SDL_DestroyTexture(canvas_);
  if (device_->sdl) SDL_DestroyRenderer(device_->sdl);
  device_->sdl = nullptr;  // textures still held elsewhere were freed with it
  if (window_) SDL_DestroyWindow(window_);
  if (headless_surface_) SDL_FreeSurface(headless_surface_);
  if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int SdlRenderer::OnEvent(void* self_ptr, SDL_Event* event) {
  auto* self = static_cast<SdlRenderer*>(self_ptr);
  switch (event->type) {
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      self->full_redraw_ = true;  // the canvas content is gone
      break;
    case SDL_WINDOWEVENT:
      if (event->window.event == SDL_WINDOWEVENT_EXPOSED && self->window_ &&
          event->window.windowID == SDL_GetWindowID(self->window_)) {
        self->present_again_ = true;
      }
      break;
    default:
      break;
  }
  return 0;
}

void SdlRenderer::Fail(std::string message) {
  last_error_ = std::move(message);
  SDL_LogError(SDL_LOG_CATEGORY_RENDER, "render: %s", last_error_.c_str());
}

bool SdlRenderer::MakeCanvas(int width, int height) {
  SDL_Texture* canvas = SDL_CreateTexture(device_->sdl, kCanvasFormat, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!canvas) {
    Fail("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " canvas: " + SDL_GetError());
    return false;
  }
  SDL_SetTextureBlendMode(canvas, SDL_BLENDMODE_NONE);
  DropBackdrop();  // of the old size
  if (canvas_) SDL_DestroyTexture(canvas_);
  canvas_ = canvas;
  width_ = width;
  height_ = height;
  full_redraw_ = true;
  // Start from black rather than whatever memory held.
  if (TargetCanvas()) {
    SDL_RenderSetClipRect(device_->sdl, nullptr);
    SDL_SetRenderDrawColor(device_->sdl, 0, 0, 0, 255);
    SDL_RenderClear(device_->sdl);
  }
  if (output_ == Output::Renderer) SDL_SetRenderTarget(device_->sdl, nullptr);
  return true;
}

bool SdlRenderer::TargetCanvas() {
  if (SDL_GetRenderTarget(device_->sdl) == canvas_) return true;
  if (SDL_SetRenderTarget(device_->sdl, canvas_) != 0) {
    Fail(std::string("cannot draw into the canvas: ") + SDL_GetError());
    return false;
  }
  return true;
}

void SdlRenderer::Resize(int width, int height) {
  if (in_frame_) EndFrame();
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == width_ && height == height_) {
    full_redraw_ = true;
    return;
  }
  MakeCanvas(width, height);  // on failure the old canvas stays, and a full frame follows anyway
  full_redraw_ = true;
}

// ---------------------------------------------------------------- textures

TexturePtr SdlRenderer::Empty(int height) {
  return std::make_shared<SdlTexture>(device_, nullptr, 0, std::max(height, 0), false, false);
}

TexturePtr SdlRenderer::CreateTexture(int width, int height, const uint32_t* pixels, int pitch_bytes) {
  return Upload(width, height, pixels, pitch_bytes, true);
}

TexturePtr SdlRenderer::Upload(int width, int height, const uint32_t* pixels, int pitch_bytes, bool premultiplied) {
  if (width <= 0 || height <= 0 || !pixels || pitch_bytes < width * 4) {
    Fail("invalid texture " + std::to_string(width) + "x" + std::to_string(height) + " pitch " +
         std::to_string(pitch_bytes));
    return Empty();
  }
  const bool opaque = AllOpaque(width, height, pixels, pitch_bytes);
  bool keep_premultiplied = premultiplied && premultiplied_blend_ok_;
  std::vector<uint32_t> converted;
  if (premultiplied && !keep_premultiplied && !opaque) {
    converted = Unpremultiply(width, height, pixels, pitch_bytes);
    pixels = converted.data();
    pitch_bytes = width * 4;
  }
  // Opaque art in the canvas's own format lets SDL's software blitter copy
  // and stretch it with its plain row copies and fade it without reading a
  // per-pixel alpha (the same pixels: XRGB is ARGB without its alpha byte).
  const Uint32 format = software_ && opaque ? kCanvasFormat : kTextureFormat;
  // Streaming costs the software renderer nothing (it keeps one surface
  // either way) and lets a fade read the pixels (FadedCopy).
  const int access = software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
  SDL_Texture* texture = SDL_CreateTexture(device_->sdl, format, access, width, height);
  if (!texture) {
    Fail("cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " texture: " + SDL_GetError());
    return Empty();
  }
  if (SDL_UpdateTexture(texture, nullptr, pixels, pitch_bytes) != 0) {
    Fail(std::string("cannot upload a texture: ") + SDL_GetError());
    SDL_DestroyTexture(texture);
    return Empty();
  }
  // GPUs filter scaled art smoothly; the software renderer keeps nearest
  // sampling, its linear path is many times slower.
  if (output_ == Output::Renderer && premultiplied_blend_ok_) SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return std::make_shared<SdlTexture>(device_, texture, width, height, keep_premultiplied, opaque);
}

// ---------------------------------------------------------------- text

std::size_t SdlRenderer::TextKeyHash::operator()(const TextKey& k) const {
  std::size_t h = std::hash<std::string>{}(k.text);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  mix(std::size_t(k.size_px));
  mix(k.bold);
  mix((std::size_t(k.color.r) << 24) | (std::size_t(k.color.g) << 16) | (std::size_t(k.color.b) << 8) | k.color.a);
  mix(std::size_t(k.align));
  mix(std::size_t(k.wrap_width_px));
  return h;
}

namespace {
int PixelSize(const TextStyle& style) { return std::max(1, int(std::lround(style.size_px))); }
bool Multiline(std::string_view utf8, const TextStyle& style) {
  return style.wrap_width_px > 0 || utf8.find('\n') != std::string_view::npos;
}
int TtfAlign(HAlign a) {
  switch (a) {
    case HAlign::Center: return TTF_WRAPPED_ALIGN_CENTER;
    case HAlign::Right: return TTF_WRAPPED_ALIGN_RIGHT;
    case HAlign::Left: break;
  }
  return TTF_WRAPPED_ALIGN_LEFT;
}
}  // namespace

TexturePtr SdlRenderer::RenderText(std::string_view utf8, const TextStyle& style) {
  TextKey key{std::string(utf8), PixelSize(style), style.bold, style.color, style.align,
              std::max(style.wrap_width_px, 0)};
  if (TexturePtr* hit = text_cache_.Find(key)) return *hit;

  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  TTF_Font* font = fonts_->Get(style.bold, key.size_px);
  if (!font) {
    Fail(fonts_->error());
    return Empty();
  }
  TexturePtr texture;
  if (key.text.empty()) {
    texture = Empty(TTF_FontHeight(font));
  } else {
    SDL_Surface* surface = nullptr;
    if (Multiline(utf8, style)) {
      TTF_SetFontWrappedAlign(font, TtfAlign(style.align));
      surface = TTF_RenderUTF8_Blended_Wrapped(font, key.text.c_str(), ToSdl(style.color), Uint32(key.wrap_width_px));
    } else {
      surface = TTF_RenderUTF8_Blended(font, key.text.c_str(), ToSdl(style.color));
    }
    if (!surface) {
      Fail(std::string("cannot render text: ") + TTF_GetError());
      return Empty();
    }
    SDL_Surface* argb = surface;
    if (surface->format->format != kTextureFormat) argb = SDL_ConvertSurfaceFormat(surface, kTextureFormat, 0);
    if (!argb) {
      Fail(std::string("cannot convert text pixels: ") + SDL_GetError());
      SDL_FreeSurface(surface);
      return Empty();
    }
    // The font engine gives straight alpha; it is uploaded as it is.
    texture = Upload(argb->w, argb->h, static_cast<const uint32_t*>(argb->pixels), argb->pitch, false);
    if (argb != surface) SDL_FreeSurface(argb);
    SDL_FreeSurface(surface);
    if (texture->width() == 0) return texture;  // failed upload: not cached
  }
  text_cache_.Put(std::move(key), texture, std::size_t(texture->width()) * std::size_t(texture->height()) * 4);
  return texture;
}

TextMetrics SdlRenderer::MeasureText(std::string_view utf8, const TextStyle& style) {
  if (!fonts_) fonts_ = std::make_unique<FontLibrary>();
  TTF_Font* font = fonts_->Get(style.bold, PixelSize(style));
  if (!font) {
    Fail(fonts_->error());
    return {};
  }
  TextMetrics m;
  m.line_height_px = TTF_FontLineSkip(font);
  if (utf8.empty()) {
    m.height_px = TTF_FontHeight(font);
    return m;
  }
  if (Multiline(utf8, style)) {
    // Line breaking lives in the font engine's renderer only, so measure
    // what it renders (the label is then in the cache for the draw).
    TexturePtr t = RenderText(utf8, style);
    m.width_px = t->width();
    m.height_px = t->height();
    return m;
  }
  const std::string text(utf8);
  if (TTF_SizeUTF8(font, text.c_str(), &m.width_px, &m.height_px) != 0) {
    Fail(std::string("cannot measure text: ") + TTF_GetError());
    return {};
  }
  return m;
}

// ---------------------------------------------------------------- frames

bool SdlRenderer::BeginFrame(std::span<const RectI> dirty) {
  if (in_frame_) EndFrame();
  const RectI canvas{0, 0, width_, height_};
  RectI region;
  if (dirty.empty() || full_redraw_) {
    region = canvas;
  } else {
    for (const RectI& r : dirty) region = Union(region, Intersect(r, canvas));
  }
  if (region.empty()) {
    if (present_again_.exchange(false)) PresentCanvas();
    return false;
  }
  if (!TargetCanvas()) return false;
  if (full_redraw_) backdrop_area_ = {};  // kept from a canvas that is gone
  full_redraw_ = false;
  in_frame_ = true;
  frame_clip_ = region;
  clip_ = region;
  ApplyClip();
  return true;
}

bool SdlRenderer::BeginDirtyFrame(std::span<const RectI> changed) {
  if (changed.empty() && !full_redraw_) {
    if (in_frame_) EndFrame();
    if (present_again_.exchange(false)) PresentCanvas();
    return false;
  }
  return BeginFrame(changed);  // empty here only when a full frame is due anyway
}

void SdlRenderer::ApplyClip() {
  // SDL takes an empty clip rectangle as "no clipping"; an empty clip is
  // instead honoured by drawing nothing (see the draw calls).
  if (clip_.empty()) return;
  const SDL_Rect r = ToSdl(clip_);
  SDL_RenderSetClipRect(device_->sdl, &r);
}

void SdlRenderer::SetClip(std::optional<RectI> clip) {
  if (!in_frame_) return;
  clip_ = clip ? Intersect(*clip, frame_clip_) : frame_clip_;
  ApplyClip();
}

void SdlRenderer::Clear(Color c) {
  if (!in_frame_ || clip_.empty()) return;
  // SDL_RenderClear ignores the clip rectangle; a fill without blending
  // replaces exactly the clipped pixels.
  SDL_Renderer* r = device_->sdl;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
  const SDL_Rect rect = ToSdl(clip_);
  SDL_RenderFillRect(r, &rect);
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}

namespace {
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};
}

void SdlRenderer::FillQuad(const Quad& q, Color c) {
  if (!in_frame_ || clip_.empty() || c.a == 0) return;
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{SDL_FPoint{q.p[i].x, q.p[i].y}, ToSdl(c), SDL_FPoint{0, 0}};
  SDL_RenderGeometry(device_->sdl, nullptr, v, 4, kQuadIndices, 6);
}

void SdlRenderer::DrawTexture(const Texture& t, const Quad& dst, std::optional<RectI> src, Color tint) {
  if (!in_frame_ || clip_.empty() || tint.a == 0) return;
  const auto* tex = dynamic_cast<const SdlTexture*>(&t);
  if (!tex || !tex->sdl()) return;  // empty label or failed texture
  if (tex->device() != device_.get()) {
    Fail("a texture of another renderer was drawn");
    return;
  }
  RectI part{0, 0, tex->width(), tex->height()};
  if (src) part = Intersect(*src, part);
  if (part.empty()) return;
  const float tw = float(tex->width()), th = float(tex->height());
  const float u0 = float(part.x) / tw, v0 = float(part.y) / th;
  const float u1 = float(part.x + part.w) / tw, v1 = float(part.y + part.h) / th;
  const SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};

  SDL_Color colour = ToSdl(tint);
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  if (tex->premultiplied()) {
    // Premultiplied pixels need a premultiplied tint for the fade to reach colour too.
    colour = SDL_Color{Scale(tint.r, tint.a), Scale(tint.g, tint.a), Scale(tint.b, tint.a), tint.a};
    mode = SDL_BlendMode(premultiplied_blend_);
  } else if (tex->opaque() && tint.a == 255) {
    mode = SDL_BLENDMODE_NONE;  // a plain copy: the fastest software path
  }
  SDL_SetTextureBlendMode(tex->sdl(), mode);

  if (software_ && DrawTurnedRect(*tex, dst, part, colour)) return;
  const Quad q = software_ ? SnappedToPixels(dst, part) : dst;
  SDL_Texture* source = tex->sdl();
  SDL_FPoint at[4] = {uv[0], uv[1], uv[2], uv[3]};
  if (software_ && mode == SDL_BLENDMODE_BLEND && colour.a < 255 && colour.r == 255 && colour.g == 255 &&
      colour.b == 255) {
      if (SDL_Texture* faded = FadedCopy(*tex, part, colour.a)) {
          // The copy holds the part at its top left, its alpha already faded.
          const float fu = float(part.w) / float(fade_w_), fv = float(part.h) / float(fade_h_);
          const SDL_FPoint copy[4] = {{0, 0}, {fu, 0}, {fu, fv}, {0, fv}};
          std::copy(std::begin(copy), std::end(copy), at);
          source = faded;
          colour.a = 255;
      }
  }
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{SDL_FPoint{q.p[i].x, q.p[i].y}, colour, at[i]};
  SDL_RenderGeometry(device_->sdl, source, v, 4, kQuadIndices, 6);
}

// SDL's software copy cuts a rectangle's corner and size to whole pixels
// apart, so art painted at its shown size (rounded) often lands a pixel
// narrower and goes through the stretching blit, several times slower. An
// upright rectangle within a pixel of the picture's size is placed on whole
// pixels at exactly that size instead (it moves by less than a pixel).
Quad SdlRenderer::SnappedToPixels(const Quad& q, const RectI& part) {
    const float w = q.p[1].x - q.p[0].x, h = q.p[3].y - q.p[0].y;
    const bool upright = q.p[0].y == q.p[1].y && q.p[3].y == q.p[2].y && q.p[0].x == q.p[3].x && q.p[1].x == q.p[2].x;
    if (!upright || w <= 0 || h <= 0 || std::abs(w - float(part.w)) > 1.0f || std::abs(h - float(part.h)) > 1.0f)
        return q;
    const float x0 = std::round(q.p[0].x), y0 = std::round(q.p[0].y);
    const float x1 = x0 + float(part.w), y1 = y0 + float(part.h);
    return Quad{{PointF{x0, y0}, PointF{x1, y0}, PointF{x1, y1}, PointF{x0, y1}}};
}

// SDL's software blitter fades a picture with an alpha of its own through
// a slow general loop, yet blends one without a fade on a fast path: the
// part is copied with its alpha scaled (straight alpha: colour stays) into
// a scratch texture that is drawn instead. Null when the pixels cannot be
// read; the caller then draws the picture as it is.
SDL_Texture* SdlRenderer::FadedCopy(const SdlTexture& tex, const RectI& part, Uint8 alpha) {
    Uint32 format = 0;
    int access = 0;
    if (SDL_QueryTexture(tex.sdl(), &format, &access, nullptr, nullptr) != 0 || access != SDL_TEXTUREACCESS_STREAMING ||
        format != kTextureFormat)
        return nullptr;
    if (!fade_ || fade_w_ < part.w || fade_h_ < part.h) {
        const int w = std::max(part.w, fade_w_), h = std::max(part.h, fade_h_);
        SDL_Texture* bigger = SDL_CreateTexture(device_->sdl, kTextureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!bigger) return nullptr;
        ReleaseScratch();
        fade_ = bigger;
        fade_w_ = w;
        fade_h_ = h;
        SDL_SetTextureBlendMode(fade_, SDL_BLENDMODE_BLEND);
    }
    const SDL_Rect from = ToSdl(part), to{0, 0, part.w, part.h};
    void* src = nullptr;
    void* out = nullptr;
    int src_pitch = 0, out_pitch = 0;
    if (SDL_LockTexture(tex.sdl(), &from, &src, &src_pitch) != 0) return nullptr;
    if (SDL_LockTexture(fade_, &to, &out, &out_pitch) != 0) {
        SDL_UnlockTexture(tex.sdl());
        return nullptr;
    }
    const uint32_t a = alpha;
    for (int y = 0; y < part.h; ++y) {
        const auto* in =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src) + std::ptrdiff_t(y) * src_pitch);
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out) + std::ptrdiff_t(y) * out_pitch);
        for (int x = 0; x < part.w; ++x) {
            const uint32_t p = in[x];
            const uint32_t faded = ((p >> 24) * a + 127) / 255;
            row[x] = (p & 0x00FFFFFFu) | (faded << 24);
        }
    }
    SDL_UnlockTexture(fade_);
    SDL_UnlockTexture(tex.sdl());
    return fade_;
}

bool SdlRenderer::ReleaseScratch() {
    if (!fade_) return false;
    SDL_DestroyTexture(fade_);
    fade_ = nullptr;
    fade_w_ = fade_h_ = 0;
    return true;
}

// SDL's software triangles cost about four times what its rotated copy
// does, so a turned (or mirrored) rectangle goes through the copy instead.
// Axis-aligned rectangles and other shapes stay on the geometry path.
bool SdlRenderer::DrawTurnedRect(const SdlTexture& tex, const Quad& q, const RectI& part, SDL_Color colour) {
  const double e1x = q.p[1].x - q.p[0].x, e1y = q.p[1].y - q.p[0].y;  // top edge
  const double e2x = q.p[3].x - q.p[0].x, e2y = q.p[3].y - q.p[0].y;  // left edge
  const bool axis_aligned = (e1y == 0 && e2x == 0) || (e1x == 0 && e2y == 0);
  if (axis_aligned) return false;
  const double w = std::hypot(e1x, e1y), h = std::hypot(e2x, e2y);
  if (w < 0.5 || h < 0.5) return true;  // edge-on: nothing to see
  constexpr double kTolerance_px = 0.05;
  const bool parallelogram = std::abs(q.p[0].x + e1x + e2x - q.p[2].x) < kTolerance_px &&
                             std::abs(q.p[0].y + e1y + e2y - q.p[2].y) < kTolerance_px;
  const bool square_corners = std::abs(e1x * e2x + e1y * e2y) < 1e-3 * w * h;
  if (!parallelogram || !square_corners) return false;

  // SDL mirrors first and then turns clockwise about the centre; the left
  // edge points along the turned y axis either way.
  const double angle_deg = std::atan2(-e2x, e2y) * 180.0 / std::numbers::pi;
  const bool mirrored = e1x * e2y - e1y * e2x < 0;
  const double cx = q.p[0].x + (e1x + e2x) / 2, cy = q.p[0].y + (e1y + e2y) / 2;
  const SDL_FRect rect{float(cx - w / 2), float(cy - h / 2), float(w), float(h)};
  const SDL_Rect src = ToSdl(part);
  SDL_SetTextureColorMod(tex.sdl(), colour.r, colour.g, colour.b);
  SDL_SetTextureAlphaMod(tex.sdl(), colour.a);
  SDL_RenderCopyExF(device_->sdl, tex.sdl(), &src, &rect, angle_deg, nullptr,
                    mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
  SDL_SetTextureColorMod(tex.sdl(), 255, 255, 255);
  SDL_SetTextureAlphaMod(tex.sdl(), 255);
  return true;
}

bool SdlRenderer::KeepBackdrop() {
    if (!in_frame_ || frame_clip_.empty()) return false;
    SDL_Renderer* r = device_->sdl;
    if (!backdrop_) {
        backdrop_ = SDL_CreateTexture(r, kCanvasFormat, SDL_TEXTUREACCESS_TARGET, width_, height_);
        if (!backdrop_) return false;  // frames are drawn whole as before
        SDL_SetTextureBlendMode(backdrop_, SDL_BLENDMODE_NONE);
    }
    backdrop_area_ = {};
    bool kept = SDL_SetRenderTarget(r, backdrop_) == 0;
    if (kept) {
        SDL_RenderSetClipRect(r, nullptr);
        const SDL_Rect area = ToSdl(frame_clip_);
        kept = SDL_RenderCopy(r, canvas_, &area, &area) == 0;
    }
    if (!TargetCanvas()) {
        in_frame_ = false;
        return false;
    }
    ApplyClip();  // changing targets resets the clip
    if (kept) backdrop_area_ = frame_clip_;
    return kept;
}

bool SdlRenderer::DrawBackdrop() {
    if (!in_frame_ || !backdrop_ || backdrop_area_.empty() || Intersect(frame_clip_, backdrop_area_) != frame_clip_)
        return false;
    const SDL_Rect area = ToSdl(frame_clip_);
    SDL_RenderSetClipRect(device_->sdl, &area);
    const bool drawn = SDL_RenderCopy(device_->sdl, backdrop_, &area, &area) == 0;
    ApplyClip();
    return drawn;
}

void SdlRenderer::DropBackdrop() {
    if (backdrop_) SDL_DestroyTexture(backdrop_);
    backdrop_ = nullptr;
    backdrop_area_ = {};
}

void SdlRenderer::EndFrame() {
  if (!in_frame_) return;
  in_frame_ = false;
  ++frames_drawn_;
  SDL_RenderSetClipRect(device_->sdl, nullptr);
  switch (output_) {
    case Output::Renderer:
      present_again_ = false;
      PresentCanvas();
      break;
    case Output::WindowSurface:
      present_again_ = false;
      PresentRegion(frame_clip_);
      break;
    case Output::None:
      SDL_RenderFlush(device_->sdl);  // the canvas is complete when the frame ends
      break;
  }
}

void SdlRenderer::PresentCanvas() {
  if (output_ == Output::WindowSurface) {
    PresentRegion(RectI{0, 0, width_, height_});
    return;
  }
  if (output_ != Output::Renderer) return;
  SDL_Renderer* r = device_->sdl;
  SDL_SetRenderTarget(r, nullptr);
  SDL_RenderSetClipRect(r, nullptr);
  SDL_RenderCopy(r, canvas_, nullptr, nullptr);
  SDL_RenderPresent(r);
}

// Copies one region of the canvas into the window's surface and shows just
// that region: a frame costs what changed, on both sides of the X server.
void SdlRenderer::PresentRegion(const RectI& region) {
  SDL_Surface* screen = SDL_GetWindowSurface(window_);  // remade by SDL after a resize
  if (!screen) {
    Fail(std::string("cannot reach the window's pixels: ") + SDL_GetError());
    return;
  }
  const RectI area = Intersect(Intersect(region, RectI{0, 0, width_, height_}), RectI{0, 0, screen->w, screen->h});
  if (area.empty() || !TargetCanvas()) return;
  const bool lock = SDL_MUSTLOCK(screen);
  if (lock && SDL_LockSurface(screen) != 0) return;
  auto* at = static_cast<uint8_t*>(screen->pixels) + std::ptrdiff_t(area.y) * screen->pitch +
             std::ptrdiff_t(area.x) * screen->format->BytesPerPixel;
  const SDL_Rect r = ToSdl(area);
  const int rc = SDL_RenderReadPixels(device_->sdl, &r, screen->format->format, at, screen->pitch);
  if (lock) SDL_UnlockSurface(screen);
  if (rc != 0) {
    Fail(std::string("cannot copy the canvas to the window: ") + SDL_GetError());
    return;
  }
  SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

// ---------------------------------------------------------------- reading back

std::vector<uint32_t> SdlRenderer::ReadPixels(RectI area) {
  area = Intersect(area, RectI{0, 0, width_, height_});
  if (area.empty()) return {};
  SDL_Texture* previous = SDL_GetRenderTarget(device_->sdl);
  if (!TargetCanvas()) return {};
  std::vector<uint32_t> out(std::size_t(area.w) * std::size_t(area.h));
  const SDL_Rect r = ToSdl(area);
  const int rc = SDL_RenderReadPixels(device_->sdl, &r, kTextureFormat, out.data(), area.w * 4);
  if (previous != canvas_) SDL_SetRenderTarget(device_->sdl, previous);
  if (in_frame_) ApplyClip();  // changing targets resets the clip
  if (rc != 0) {
    Fail(std::string("cannot read the canvas: ") + SDL_GetError());
    return {};
  }
  for (uint32_t& p : out) p |= 0xFF000000u;  // the canvas has no alpha channel
  return out;
}

bool SdlRenderer::Screenshot(const std::string& png_path) {
  std::vector<uint32_t> pixels = ReadPixels(RectI{0, 0, width_, height_});
  if (pixels.empty()) return false;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width_, height_, 32, width_ * 4, kTextureFormat);
  if (!surface) {
    Fail(std::string("cannot wrap the canvas: ") + SDL_GetError());
    return false;
  }
  const int rc = IMG_SavePNG(surface, png_path.c_str());
  SDL_FreeSurface(surface);
  if (rc != 0) {
    Fail("cannot write " + png_path + ": " + IMG_GetError());
    return false;
  }
  return true;
}

}  // namespace engine::render
