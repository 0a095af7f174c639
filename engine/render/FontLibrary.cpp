/*
 * Opens fonts on demand and keeps them in a least-recently-used cache keyed by weight and size.
 * Get tries the cache, then has Locate find the weight's file, then opens it at the wanted size.
 * Failures leave their text in error_, which a later success does not clear.
 */
#include "engine/render/FontLibrary.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>

namespace engine::render {

namespace {
constexpr std::size_t kMaxOpenFonts = 24;
constexpr int kMaxFontSize_px = 1024;
}  // namespace

FontLibrary::FontLibrary() : fonts_(kMaxOpenFonts) {
  if (TTF_Init() == 0) {
    ttf_ready_ = true;
  } else {
    error_ = std::string("font engine failed to start: ") + TTF_GetError();
  }
}

FontLibrary::~FontLibrary() {
  // Members are destroyed after this body, so without the explicit Clear the fonts would close
  // after TTF_Quit.
  fonts_.Clear();  // every font closes before the library goes
  if (ttf_ready_) TTF_Quit();
}

const char* FontLibrary::FileName(bool bold) { return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }

std::vector<std::string> FontLibrary::SearchDirs() {
  if (const char* dir = std::getenv("BRIGHTPIP_FONT_DIR"); dir && *dir) return {dir};
  std::vector<std::string> dirs;
  if (char* base = SDL_GetBasePath()) {
    dirs.push_back(std::string(base) + "fonts");
    SDL_free(base);
  }
  for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                        "/usr/share/fonts/TTF", "/usr/local/share/fonts", "/usr/share/fonts/truetype"}) {
    dirs.emplace_back(d);
  }
  return dirs;
}

bool FontLibrary::Locate(bool bold) {
  const int i = bold ? 1 : 0;
  // A failed search is remembered too: later calls return false without searching again, so a font
  // installed meanwhile is not noticed by this object.
  if (searched_[i]) return !path_[i].empty();
  searched_[i] = true;
  const auto dirs = SearchDirs();
  for (const auto& dir : dirs) {
    std::string candidate = dir + "/" + FileName(bold);
    // SDL's file layer also reaches packaged assets where plain stat() cannot.
    if (SDL_RWops* rw = SDL_RWFromFile(candidate.c_str(), "rb")) {
      SDL_RWclose(rw);
      path_[i] = std::move(candidate);
      return true;
    }
  }
  std::string where;
  for (const auto& dir : dirs) where += (where.empty() ? "" : ", ") + dir;
  error_ = std::string("font file ") + FileName(bold) + " not found in " + where +
           " (install fonts-dejavu-core or set BRIGHTPIP_FONT_DIR)";
  return false;
}

TTF_Font* FontLibrary::Get(bool bold, int size_px) {
  if (!ttf_ready_) return nullptr;
  // Clamped before the key is built, so sizes 0 and -5 share the entry for 1, and 5000 that for
  // 1024.
  size_px = std::clamp(size_px, 1, kMaxFontSize_px);
  const FontKey key{bold, size_px};
  if (FontHandle* found = fonts_.Find(key)) return found->get();
  if (!Locate(bold)) return nullptr;
  const std::string& path = path_[bold ? 1 : 0];
  TTF_Font* font = TTF_OpenFont(path.c_str(), size_px);
  if (!font) {
    error_ = "cannot open font " + path + ": " + TTF_GetError();
    return nullptr;
  }
  FontHandle handle(font, [](TTF_Font* f) { TTF_CloseFont(f); });
  // A cost of 1 each turns the cache limit into a count: a 25th font evicts the least recently
  // used. The cache owns the font, so the bare pointer returned is good only until its entry is
  // evicted.
  fonts_.Put(key, handle, 1);
  return font;
}

}  // namespace engine::render
