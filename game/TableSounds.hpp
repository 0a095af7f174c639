#pragma once
// The table's sound effects: their names (what the table asks the world's
// audio to play) and the notes each is made of.

#include <string>
#include <utility>
#include <vector>

#include "engine/audio/Audio.hpp"
#include "engine/audio/Synth.hpp"

namespace game::sounds {

inline constexpr const char* kDeal = "deal";
inline constexpr const char* kFlip = "flip";
inline constexpr const char* kDrop = "drop";
inline constexpr const char* kIllegalDrop = "illegal";
inline constexpr const char* kStock = "stock";
inline constexpr const char* kWin = "win";
inline constexpr const char* kCoins = "coins";

// Every effect above, rendered (a few hundred kilobytes in all).
std::vector<std::pair<std::string, engine::audio::Pcm>> RenderTableSounds();

}  // namespace game::sounds
