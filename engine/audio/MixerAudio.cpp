#include "engine/audio/MixerAudio.hpp"

#include "engine/audio/AlsaMessages.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>

namespace engine {

namespace {
constexpr int kMixChannels = 16;  // several cards may land at once
constexpr int kBufferFrames = 1024;
}  // namespace

std::unique_ptr<MixerAudio> MixerAudio::Open(std::string* why) {
  auto fail = [why](const std::string& what) -> std::unique_ptr<MixerAudio> {
    if (why) *why = what + ": " + SDL_GetError();
    return nullptr;
  };
  RouteAlsaMessagesToLog();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("no audio");
  // The device plays exactly this format; SDL converts for the hardware.
  if (Mix_OpenAudioDevice(audio::kSampleRate_hz, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) != 0) {
    auto r = fail("no audio device");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return r;
  }
  Mix_AllocateChannels(kMixChannels);
  std::unique_ptr<MixerAudio> audio(new MixerAudio());
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) != 0) {
    audio->rate_hz_ = rate;
    audio->channels_ = channels;
  }
  return audio;
}

MixerAudio::~MixerAudio() {
  Mix_HaltChannel(-1);
  for (auto& [name, sound] : sounds_) Mix_FreeChunk(sound->chunk);
  sounds_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::Add(const std::string& name, const audio::Pcm& pcm) {
  if (pcm.samples.empty() || pcm.rate_hz <= 0) return false;
  auto sound = std::make_unique<Sound>();
  // Resampled by nearest sample: the effects are short and low in pitch
  // next to any device rate.
  const double step = static_cast<double>(pcm.rate_hz) / rate_hz_;
  const auto frames = static_cast<std::size_t>(std::floor(static_cast<double>(pcm.samples.size()) / step));
  sound->frames.reserve(frames * static_cast<std::size_t>(channels_));
  for (std::size_t f = 0; f < frames; ++f) {
    const std::int16_t s = pcm.samples[std::min(pcm.samples.size() - 1, static_cast<std::size_t>(f * step))];
    for (int c = 0; c < channels_; ++c) sound->frames.push_back(s);
  }
  sound->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(sound->frames.data()),
                                   static_cast<Uint32>(sound->frames.size() * sizeof(std::int16_t)));
  if (!sound->chunk) return false;
  if (auto it = sounds_.find(name); it != sounds_.end()) {
    Mix_HaltChannel(-1);  // the old buffer may be playing
    Mix_FreeChunk(it->second->chunk);
    sounds_.erase(it);
  }
  sounds_.emplace(name, std::move(sound));
  return true;
}

bool MixerAudio::Has(std::string_view name) const { return sounds_.find(name) != sounds_.end(); }

void MixerAudio::Play(std::string_view name) {
  if (muted()) return;
  auto it = sounds_.find(name);
  if (it == sounds_.end()) return;
  Mix_VolumeChunk(it->second->chunk, static_cast<int>(std::lround(volume() * MIX_MAX_VOLUME)));
  // No free channel: the sound is skipped (a flurry of drops loses one click).
  if (Mix_PlayChannel(-1, it->second->chunk, 0) >= 0) ++started_;
}

void MixerAudio::MutedChanged() {
  if (muted()) Mix_HaltChannel(-1);
}

}  // namespace engine
