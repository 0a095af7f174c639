/*
 * Shrinks a wanted size into the room below a title bar, then centres window and bar together.
 */
#include "engine/render/WindowFit.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

RectI FitWindow(int want_w, int want_h, const RectI& usable, int shape_w, int shape_h, int title_bar_px) {
  want_w = std::max(want_w, 1);
  want_h = std::max(want_h, 1);
  const int room_w = std::max(usable.w, 1);
  const int room_h = std::max(usable.h - std::max(title_bar_px, 0), 1);
  int w = want_w, h = want_h;
  if (w > room_w || h > room_h) {
    const double sw = shape_w > 0 && shape_h > 0 ? shape_w : want_w;
    const double sh = shape_w > 0 && shape_h > 0 ? shape_h : want_h;
    // Wanting 1600x1200 as 4:3 in a 1280x768 area with a 48 px bar leaves 1280x720: scale is
    // min(320, 240), giving 960x720 at x offset 160.
    const double scale = std::min(room_w / sw, room_h / sh);
    w = std::clamp(static_cast<int>(std::floor(sw * scale)), 1, room_w);
    h = std::clamp(static_cast<int>(std::floor(sh * scale)), 1, room_h);
  }
  const int frame_h = h + std::max(title_bar_px, 0);
  return RectI{usable.x + (usable.w - w) / 2, usable.y + std::max(0, (usable.h - frame_h) / 2), w, h};
}

}  // namespace engine::render
