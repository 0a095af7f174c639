#pragma once
// DejaVu Sans and DejaVu Sans Bold opened at each pixel size in use. The files
// are looked up at run time; BRIGHTPIP_FONT_DIR, when set, is the only place
// searched (so a packaged build or a test can point elsewhere).

#include <memory>
#include <string>
#include <vector>

#include "engine/render/LruCache.hpp"

typedef struct _TTF_Font TTF_Font;

namespace engine::render {

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The font at that size (em size in pixels), or nullptr with error() saying why.
  TTF_Font* Get(bool bold, int size_px);
  const std::string& error() const { return error_; }

  // The folders searched for the font files, in order.
  static std::vector<std::string> SearchDirs();
  static const char* FileName(bool bold);

 private:
  struct FontKey {
    bool bold;
    int size_px;
    bool operator==(const FontKey&) const = default;
  };
  struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const { return std::size_t(k.size_px) * 2 + (k.bold ? 1 : 0); }
  };
  using FontHandle = std::shared_ptr<TTF_Font>;

  bool Locate(bool bold);

  bool ttf_ready_ = false;
  std::string path_[2];     // regular, bold; empty until found
  bool searched_[2] = {false, false};
  std::string error_;
  LruCache<FontKey, FontHandle, FontKeyHash> fonts_;
};

}  // namespace engine::render
