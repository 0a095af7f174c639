/*
 * Turns a list of notes into PCM by adding them into a buffer of doubles, then rounding to 16
 * bits. Render sizes the buffer by the latest note end, shapes each note with an envelope and
 * takes the raw wave from WaveAt. Phase and noise state are carried from sample to sample, so the
 * notes' order matters for noise.
 */
#include "engine/audio/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::audio {

namespace {

constexpr double kAttack_s = 0.002;
constexpr double kRelease_s = 0.006;
constexpr double kPeak = 0.9;  // headroom below full scale

// `phase` counts cycles in 0..1, not radians. `noise` is advanced in place and must not be zero,
// since xorshift would stay at zero.
double WaveAt(Wave wave, double phase, std::uint32_t& noise) {
  switch (wave) {
    case Wave::Sine:
      return std::sin(2 * std::numbers::pi * phase);
    case Wave::Square:
      return phase < 0.5 ? 1.0 : -1.0;
    case Wave::Triangle:
      return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::Noise:
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      return static_cast<double>(noise) / 2147483647.5 - 1.0;
  }
  return 0;
}

}  // namespace

Pcm Render(std::span<const Note> notes, std::uint32_t seed, int rate_hz) {
  Pcm out;
  out.rate_hz = rate_hz;
  double end_s = 0;
  for (const Note& n : notes) end_s = std::max(end_s, n.start_s + n.length_s);
  if (rate_hz <= 0 || end_s <= 0) return out;
  std::vector<double> mix(static_cast<std::size_t>(std::ceil(end_s * rate_hz)), 0.0);
  std::uint32_t noise = seed ? seed : 1;
  for (const Note& n : notes) {
    if (n.length_s <= 0) continue;
    const auto first = static_cast<std::size_t>(std::max(0.0, n.start_s) * rate_hz);
    const auto count = static_cast<std::size_t>(n.length_s * rate_hz);
    double phase = 0;
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
      const double t = static_cast<double>(i) / rate_hz;
      double level = n.gain * std::exp(-n.decay_per_s * t);
      // Both ramps reach zero level at the ends, which avoids clicks: a 0.1 s note starts fading
      // at 0.094 s.
      level *= std::min(1.0, t / kAttack_s) * std::min(1.0, (n.length_s - t) / kRelease_s);
      mix[first + i] += level * WaveAt(n.wave, phase, noise);
      phase += std::max(0.0, n.hz + n.glide_hz_per_s * t) / rate_hz;
      phase -= std::floor(phase);
    }
  }
  double peak = 0;
  for (double v : mix) peak = std::max(peak, std::abs(v));
  // Quiet mixes keep their level; a peak of 1.5 gives 0.9 / 1.5 = 0.6.
  const double scale = peak > kPeak ? kPeak / peak : 1.0;
  out.samples.reserve(mix.size());
  for (double v : mix) out.samples.push_back(static_cast<std::int16_t>(std::lround(v * scale * 32767)));
  return out;
}

}  // namespace engine::audio
