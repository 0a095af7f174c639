#pragma once
// Sound effects through SDL_mixer: named buffers made in memory (see Synth),
// played on free channels. A device without audio output is no error: Open
// answers null and the world keeps its silent audio.
//
// An open output device keeps its audio thread waking for every buffer even
// in silence, so after `quiet` without a sound the device is closed and the
// next sound opens it again: an idle game wakes nobody.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/audio/Audio.hpp"
#include "engine/audio/Synth.hpp"

struct Mix_Chunk;

namespace engine {

class MixerAudio final : public Audio {
 public:
  static constexpr std::chrono::milliseconds kQuietBeforeSleep{3000};

  // Opens the default output device; null (with the reason in `why`) when
  // there is none.
  static std::unique_ptr<MixerAudio> Open(std::string* why = nullptr,
                                          std::chrono::milliseconds quiet = kQuietBeforeSleep);
  ~MixerAudio() override;
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Adds (or replaces) a sound; false when the mixer refuses the buffer.
  bool Add(const std::string& name, const audio::Pcm& pcm);
  bool Has(std::string_view name) const;
  void Play(std::string_view name) override;
  // Sounds started since Open (for the desktop's own checks).
  int started() const;
  // Whether the output device is open right now.
  bool awake() const;

 protected:
  void MutedChanged() override;

 private:
  explicit MixerAudio(std::chrono::milliseconds quiet) : quiet_(quiet) {}
  // Both with `mutex_` held.
  bool OpenDevice(std::string* why);
  void CloseDevice();
  void SleepWhenQuiet();

  struct Sound {
    std::vector<std::int16_t> frames;  // interleaved in the device's layout
    Mix_Chunk* chunk = nullptr;
  };
  std::map<std::string, std::unique_ptr<Sound>, std::less<>> sounds_;
  int rate_hz_ = audio::kSampleRate_hz;
  int channels_ = 2;
  int started_ = 0;

  const std::chrono::milliseconds quiet_;
  mutable std::mutex mutex_;  // the device and the mixer's calls
  std::condition_variable woken_;
  bool open_ = false;
  bool stop_ = false;
  std::chrono::steady_clock::time_point lastSound_;
  std::thread sleeper_;
};

}  // namespace engine
