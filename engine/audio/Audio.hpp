#pragma once
// Sound effects by name. The world starts with the silent implementation;
// the app may install a real one.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Audio {
 public:
  virtual ~Audio() = default;
  // Plays the named sound once (unknown names: nothing). Muted: nothing.
  virtual void Play(std::string_view name) = 0;

  float volume() const { return volume_; }
  // Clamped to 0..1.
  void SetVolume(float v) { volume_ = v < 0 ? 0 : (v > 1 ? 1 : v); }
  bool muted() const { return muted_; }
  void SetMuted(bool m) {
    muted_ = m;
    MutedChanged();
  }

 protected:
  // A real device stops what is playing when muted.
  virtual void MutedChanged() {}

 private:
  float volume_ = 1;
  bool muted_ = false;
};

// Makes no sound; remembers what would have played (tests look at it).
class SilentAudio final : public Audio {
 public:
  void Play(std::string_view name) override;
  const std::vector<std::string>& played() const { return played_; }
  void ClearPlayed() { played_.clear(); }

 private:
  static constexpr std::size_t kMaxRemembered = 256;
  std::vector<std::string> played_;
};

}  // namespace engine
