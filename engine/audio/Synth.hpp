#pragma once
// Sound effects made from a few notes at start-up, so the game ships no audio
// files: each note is a wave with a short attack, an exponential decay and an
// optional pitch glide, mixed into one mono 16-bit buffer.

#include <cstdint>
#include <span>
#include <vector>

namespace engine::audio {

inline constexpr int kSampleRate_hz = 44100;

struct Pcm {
  int rate_hz = kSampleRate_hz;
  std::vector<std::int16_t> samples;  // mono
  double seconds() const { return rate_hz > 0 ? static_cast<double>(samples.size()) / rate_hz : 0; }
};

enum class Wave { Sine, Square, Triangle, Noise };

struct Note {
  Wave wave = Wave::Sine;
  double hz = 440;
  double start_s = 0;
  double length_s = 0.1;
  double gain = 0.5;          // peak, 0..1
  double decay_per_s = 0;     // exponential fall of the level
  double glide_hz_per_s = 0;  // pitch change over the note
};

// Mixes the notes; the result is scaled down when the sum would clip. The
// noise is seeded, so the same notes always give the same samples.
Pcm Render(std::span<const Note> notes, std::uint32_t seed = 1, int rate_hz = kSampleRate_hz);

}  // namespace engine::audio
