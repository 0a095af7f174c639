#pragma once
// Both back ends of Renderer on SDL's 2D renderer. The canvas is a render
// target texture that outlives frames; a frame redraws only its clip.
// A window with a GPU copies the canvas to the screen and presents. Without
// one the window draws like the headless canvas, with SDL's software
// renderer, and pushes only the redrawn region into the window's surface.
// The headless canvas needs no video driver at all.

#include <atomic>
#include <memory>
#include <string>

#include "engine/render/FontLibrary.hpp"
#include "engine/render/LruCache.hpp"
#include "engine/render/Renderer.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;
struct SDL_Color;

namespace engine::render {

// Shared by the renderer and its textures: textures may outlive the
// renderer, and SDL frees them all with it, so they check before freeing.
struct SdlDevice {
  SDL_Renderer* sdl = nullptr;
};

class SdlTexture final : public Texture {
 public:
  SdlTexture(std::shared_ptr<SdlDevice> device, SDL_Texture* texture, int width, int height,
             bool premultiplied, bool opaque);
  ~SdlTexture() override;
  SdlTexture(const SdlTexture&) = delete;
  SdlTexture& operator=(const SdlTexture&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  SDL_Texture* sdl() const { return texture_; }
  const SdlDevice* device() const { return device_.get(); }
  bool premultiplied() const { return premultiplied_; }
  bool opaque() const { return opaque_; }

 private:
  std::shared_ptr<SdlDevice> device_;
  SDL_Texture* texture_;
  int width_, height_;
  bool premultiplied_;  // colour already multiplied by alpha (drawn with a one / one-minus-alpha blend)
  bool opaque_;         // every pixel has alpha 255
};

class SdlRenderer final : public Renderer {
 public:
     static std::unique_ptr<SdlRenderer> OpenWindow(const WindowSetup& setup);
     static std::unique_ptr<SdlRenderer> OpenHeadless(int width, int height);
     ~SdlRenderer() override;

     int width() const override { return width_; }
     int height() const override { return height_; }
     void Resize(int width, int height) override;

     TexturePtr CreateTexture(int width, int height, const uint32_t* pixels, int pitch_bytes) override;
     TexturePtr RenderText(std::string_view utf8, const TextStyle& style) override;
     TextMetrics MeasureText(std::string_view utf8, const TextStyle& style) override;

     bool BeginFrame(std::span<const RectI> dirty) override;
     bool BeginDirtyFrame(std::span<const RectI> changed) override;
     RectI frame_clip() const override { return frame_clip_; }
     void Clear(Color c) override;
     void FillQuad(const Quad& q, Color c) override;
     void DrawTexture(const Texture& t, const Quad& dst, std::optional<RectI> src, Color tint) override;
     void SetClip(std::optional<RectI> clip) override;
     void EndFrame() override;
     bool KeepBackdrop() override;
     bool DrawBackdrop() override;
     void DropBackdrop() override;
     bool ReleaseScratch() override;

     bool Screenshot(const std::string& png_path) override;
     uint64_t frames_drawn() const override { return frames_drawn_; }
     std::vector<uint32_t> ReadPixels(RectI area) override;
     void SetTextCacheLimit(std::size_t bytes) override { text_cache_.SetLimit(bytes); }
     std::string last_error() const override { return last_error_; }
     std::string name() const override { return name_; }
     bool paced_by_display() const override { return output_ == Output::Renderer && vsync_; }

     bool windowed() const { return window_ != nullptr; }
     // Whether textures keep premultiplied pixels (the driver can blend them as
     // they are) or are converted to straight alpha on upload.
     bool keeps_premultiplied() const { return premultiplied_blend_ok_; }

 private:
  struct TextKey {
    std::string text;
    int size_px;
    bool bold;
    Color color;
    HAlign align;
    int wrap_width_px;
    bool operator==(const TextKey&) const = default;
  };
  struct TextKeyHash {
    std::size_t operator()(const TextKey& k) const;
  };

  // Where finished frames go.
  enum class Output {
    None,           // headless: the canvas is kept
    Renderer,       // the window's own (GPU) renderer presents it
    WindowSurface,  // copied into the window's surface, region by region
  };

  SdlRenderer() = default;
  bool Init(SDL_Window* window, SDL_Renderer* renderer, Output output, int width, int height);
  bool InitSoftware(SDL_Window* window, int width, int height);
  void PresentRegion(const RectI& region);
  bool MakeCanvas(int width, int height);
  bool TargetCanvas();
  void PresentCanvas();
  TexturePtr Empty(int height = 0);
  TexturePtr Upload(int width, int height, const uint32_t* pixels, int pitch_bytes, bool premultiplied);
  void Fail(std::string message);
  void ApplyClip();
  bool DrawTurnedRect(const SdlTexture& tex, const Quad& q, const RectI& part, SDL_Color colour);
  SDL_Texture* FadedCopy(const SdlTexture& tex, const RectI& part, uint8_t alpha);
  static Quad SnappedToPixels(const Quad& q, const RectI& part);
  static int OnEvent(void* self, SDL_Event* event);

  SDL_Window* window_ = nullptr;
  Output output_ = Output::None;
  std::string name_;
  bool vsync_ = false;
  SDL_Surface* headless_surface_ = nullptr;  // the software renderer's own (unused) screen
  std::shared_ptr<SdlDevice> device_ = std::make_shared<SdlDevice>();
  SDL_Texture* canvas_ = nullptr;
  SDL_Texture* backdrop_ = nullptr;
  SDL_Texture* fade_ = nullptr;  // scratch for FadedCopy, kept while frames keep coming
  int fade_w_ = 0, fade_h_ = 0;
  RectI backdrop_area_;  // what of it holds a kept layer; empty: nothing
  int width_ = 0, height_ = 0;
  bool video_started_ = false;
  bool watching_events_ = false;
  bool software_ = false;
  bool premultiplied_blend_ok_ = false;
  int premultiplied_blend_ = 0;  // SDL_BlendMode

  std::atomic<bool> full_redraw_{true};
  std::atomic<bool> present_again_{false};
  bool in_frame_ = false;
  RectI frame_clip_{};
  RectI clip_{};
  uint64_t frames_drawn_ = 0;
  std::string last_error_;

  std::unique_ptr<FontLibrary> fonts_;
  LruCache<TextKey, TexturePtr, TextKeyHash> text_cache_{std::size_t(24) << 20};
};

}  // namespace engine::render
