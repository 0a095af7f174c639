#pragma once
// Where a new window goes: inside the usable area of its display (the
// screen less panels and docks), with room above it for a title bar.

#include "engine/render/Renderer.hpp"

namespace engine::render {

// Room kept above a window for the decorations a window manager adds.
inline constexpr int kTitleBarAllowance_px = 48;

// The window's rectangle for a wanted size: kept when it fits, else the
// largest window of shape_w:shape_h that fits (the wanted shape when either
// is 0), centred in the usable area. x and y are where the window's frame
// starts, as window managers place a new window.
RectI FitWindow(int want_w, int want_h, const RectI& usable, int shape_w, int shape_h,
                int title_bar_px = kTitleBarAllowance_px);

}  // namespace engine::render
