#pragma once
// Layout numbers shared by every screen: the phone canvas and the header.
// Each screen keeps its own numbers beside its builder.

namespace shell::layout {

inline constexpr float kCanvasW = 1080;
inline constexpr float kCanvasH = 1920;
// The header strip across the top; screens keep their content below it.
inline constexpr float kHeaderH = 170;
inline constexpr float kHeaderButton = 112;
inline constexpr float kHeaderMargin = 36;
inline constexpr float kContentTop = kHeaderH + 30;
inline constexpr float kSideMargin = 60;
// The "Playing offline" strip under the header; the screens move down by as much while it shows.
inline constexpr float kOfflineBannerH = 60;

}  // namespace shell::layout
