// Synthesised effects and the SDL_mixer back end. Tests run without an audio
// device: SDL's dummy driver stands in for one, and a driver that does not
// exist is the machine with no sound at all.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/audio/MixerAudio.hpp"
#include "engine/audio/Synth.hpp"

namespace engine {
namespace {

using audio::Note;
using audio::Wave;

int Peak(const audio::Pcm& pcm) {
  int peak = 0;
  for (auto s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

TEST(Synth, NotesMixWithoutClippingAndEndWhenTheLastNoteEnds) {
  // Three loud notes at once would overflow 16 bits unless scaled.
  const Note notes[] = {Note{Wave::Square, 220, 0, 0.1, 1.0}, Note{Wave::Square, 330, 0, 0.1, 1.0},
                        Note{Wave::Sine, 440, 0.05, 0.2, 1.0}};
  const audio::Pcm pcm = audio::Render(notes);
  EXPECT_EQ(pcm.samples.size(), static_cast<std::size_t>(0.25 * audio::kSampleRate_hz + 0.5));
  EXPECT_LE(Peak(pcm), 32767 * 9 / 10 + 1);
  EXPECT_GT(Peak(pcm), 20000);
  // Short fades at both ends: no click at the start or the end.
  EXPECT_LT(std::abs(pcm.samples.front()), 2000);
  EXPECT_LT(std::abs(pcm.samples.back()), 2000);
}

TEST(Synth, TheSameNotesGiveTheSameSamplesAndTheSeedChangesTheNoise) {
  const Note noise[] = {Note{Wave::Noise, 0, 0, 0.05, 0.5}};
  EXPECT_EQ(audio::Render(noise, 7).samples, audio::Render(noise, 7).samples);
  EXPECT_NE(audio::Render(noise, 7).samples, audio::Render(noise, 8).samples);
  EXPECT_TRUE(audio::Render({}).samples.empty());
}

class ScopedAudioDriver {
 public:
  explicit ScopedAudioDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
  ~ScopedAudioDriver() { unsetenv("SDL_AUDIODRIVER"); }
};

TEST(MixerAudio, NoAudioDeviceIsSilenceNotAnError) {
  ScopedAudioDriver none("no-such-driver");
  std::string why;
  EXPECT_EQ(MixerAudio::Open(&why), nullptr);
  EXPECT_FALSE(why.empty());
}

TEST(MixerAudio, PlaysNamedSoundsUnlessMuted) {
  ScopedAudioDriver dummy("dummy");
  std::string why;
  auto mixer = MixerAudio::Open(&why);
  ASSERT_NE(mixer, nullptr) << why;
  const Note tick[] = {Note{Wave::Sine, 880, 0, 0.05, 0.5, 20}};
  ASSERT_TRUE(mixer->Add("tick", audio::Render(tick)));
  EXPECT_FALSE(mixer->Add("empty", audio::Pcm{}));
  EXPECT_TRUE(mixer->Has("tick"));

  mixer->Play("tick");
  mixer->Play("no such sound");
  EXPECT_EQ(mixer->started(), 1);
  mixer->SetMuted(true);
  mixer->Play("tick");
  EXPECT_EQ(mixer->started(), 1);
  mixer->SetMuted(false);
  mixer->Play("tick");
  EXPECT_EQ(mixer->started(), 2);
  // Replacing a sound that may be playing is safe.
  EXPECT_TRUE(mixer->Add("tick", audio::Render(tick, 3)));
  mixer.reset();
  // The device can be opened again after it was closed.
  EXPECT_NE(MixerAudio::Open(&why), nullptr) << why;
}

// An open device wakes its audio thread for every buffer, silence or not.
TEST(MixerAudio, TheDeviceSleepsWhenQuietAndWakesForTheNextSound) {
  ScopedAudioDriver dummy("dummy");
  std::string why;
  auto mixer = MixerAudio::Open(&why, std::chrono::milliseconds(50));
  ASSERT_NE(mixer, nullptr) << why;
  const Note tick[] = {Note{Wave::Sine, 880, 0, 0.05, 0.5, 20}};
  ASSERT_TRUE(mixer->Add("tick", audio::Render(tick)));
  auto sleeps = [&] {
    for (int i = 0; i < 500 && mixer->awake(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !mixer->awake();
  };
  ASSERT_TRUE(sleeps()) << "no sound since it opened";

  mixer->Play("tick");
  EXPECT_TRUE(mixer->awake());
  EXPECT_EQ(mixer->started(), 1);
  // Sounds added while it sleeps play once it wakes.
  ASSERT_TRUE(sleeps());
  ASSERT_TRUE(mixer->Add("tock", audio::Render(tick, 5)));
  mixer->Play("tock");
  mixer->Play("tick");
  EXPECT_EQ(mixer->started(), 3);
  // Muting while asleep and closing while awake are both safe.
  ASSERT_TRUE(sleeps());
  mixer->SetMuted(true);
  mixer->Play("tick");
  EXPECT_FALSE(mixer->awake());
  mixer->SetMuted(false);
  mixer->Play("tick");
  EXPECT_TRUE(mixer->awake());
  mixer.reset();
}

}  // namespace
}  // namespace engine
