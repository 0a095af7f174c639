/*
 * Turns an encoded picture in memory into tightly packed premultiplied pixels. SDL_image decodes
 * it, SDL converts the result to one 32-bit layout, and the loop multiplies colour by alpha while
 * copying.
 */
#include "engine/render/ImageDecode.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <string>

namespace engine::render {

base::Result<DecodedImage> DecodeImage(std::string_view bytes) {
  if (bytes.empty()) return base::fail("no image data");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return base::fail(std::string("image data: ") + SDL_GetError());
  // The 1 hands rw over: SDL_image closes it even when decoding fails.
  SDL_Surface* loaded = IMG_Load_RW(rw, 1);
  if (!loaded) return base::fail(std::string("cannot decode the image: ") + IMG_GetError());
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!argb) return base::fail(std::string("cannot convert the image: ") + SDL_GetError());
  DecodedImage out;
  out.width = argb->w;
  out.height = argb->h;
  out.pixels.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
  SDL_LockSurface(argb);
  for (int y = 0; y < argb->h; ++y) {
    // The pitch is in bytes and may exceed width * 4, so rows are stepped in bytes.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w);
    for (int x = 0; x < argb->w; ++x) {
      // Straight alpha in the file; the renderer's textures are premultiplied.
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Adding 127 rounds to nearest: c = 100, a = 130 gives 13127 / 255 = 51, where plain
      // division gives 50. Alpha 255 leaves c unchanged.
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      dst[x] = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
    }
  }
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return out;
}

}  // namespace engine::render
