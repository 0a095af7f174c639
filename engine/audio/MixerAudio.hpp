#pragma once
// Sound effects through SDL_mixer: named buffers made in memory (see Synth),
// played on free channels. A device without audio output is no error: Open
// answers null and the world keeps its silent audio.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Audio.hpp"
#include "engine/audio/Synth.hpp"

struct Mix_Chunk;

namespace engine {

class MixerAudio final : public Audio {
 public:
  // Opens the default output device; null (with the reason in `why`) when
  // there is none.
  static std::unique_ptr<MixerAudio> Open(std::string* why = nullptr);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Adds (or replaces) a sound; false when the mixer refuses the buffer.
  bool Add(const std::string& name, const audio::Pcm& pcm);
  bool Has(std::string_view name) const;
  void Play(std::string_view name) override;
  // Sounds started since the device opened (for the desktop's own checks).
  int started() const { return started_; }

 protected:
  void MutedChanged() override;

 private:
  MixerAudio() = default;

  struct Sound {
    std::vector<std::int16_t> frames;  // interleaved in the device's layout
    Mix_Chunk* chunk = nullptr;
  };
  std::map<std::string, std::unique_ptr<Sound>, std::less<>> sounds_;
  int rate_hz_ = audio::kSampleRate_hz;
  int channels_ = 2;
  int started_ = 0;
};

}  // namespace engine
