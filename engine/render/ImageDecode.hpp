#pragma once
// Pictures from bytes: PNG or JPEG (whatever SDL_image reads), as the
// premultiplied ARGB32 pixels Renderer::CreateTexture takes.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result/Result.hpp"

namespace engine::render {

struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width * height, row by row, premultiplied
};

// Fails on empty, truncated or unknown data (the reason in the error).
base::Result<DecodedImage> DecodeImage(std::string_view bytes);

}  // namespace engine::render
