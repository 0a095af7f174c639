/*
 * Records unmuted sound names in order, dropping the oldest beyond 256.
 */
#include "engine/audio/Audio.hpp"

namespace engine {

void SilentAudio::Play(std::string_view name) {
  if (muted()) return;
  if (played_.size() >= kMaxRemembered) played_.erase(played_.begin());
  played_.emplace_back(name);
}

}  // namespace engine
