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

std::unique_ptr<MixerAudio> MixerAudio::Open(std::string* why, std::chrono::milliseconds quiet) {
  RouteAlsaMessagesToLog();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (why) *why = std::string("no audio: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<MixerAudio> audio(new MixerAudio(quiet));
  {
    std::lock_guard lock(audio->mutex_);
    if (!audio->OpenDevice(why)) return nullptr;
  }
  audio->sleeper_ = std::thread([a = audio.get()] { a->SleepWhenQuiet(); });
  return audio;
}

bool MixerAudio::OpenDevice(std::string* why) {
  // The device plays exactly this format; SDL converts for the hardware.
  if (Mix_OpenAudioDevice(audio::kSampleRate_hz, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) != 0) {
    if (why) *why = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  Mix_AllocateChannels(kMixChannels);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (Mix_QuerySpec(&rate, &format, &channels) != 0) {
    rate_hz_ = rate;
    channels_ = channels;
  }
  open_ = true;
  lastSound_ = std::chrono::steady_clock::now();
  return true;
}

void MixerAudio::CloseDevice() {
  Mix_HaltChannel(-1);
  Mix_CloseAudio();
  open_ = false;
}

void MixerAudio::SleepWhenQuiet() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!open_) {
      woken_.wait(lock, [&] { return stop_ || open_; });
      continue;
    }
    // A sound meanwhile moves the deadline; the wait then starts over.
    const auto due = lastSound_ + quiet_;
    if (woken_.wait_until(lock, due, [&] { return stop_ || lastSound_ + quiet_ != due; })) continue;
    if (Mix_Playing(-1) > 0) {
      lastSound_ = std::chrono::steady_clock::now();
      continue;
    }
    CloseDevice();
  }
}

MixerAudio::~MixerAudio() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  woken_.notify_all();
  if (sleeper_.joinable()) sleeper_.join();
  if (open_) CloseDevice();
  for (auto& [name, sound] : sounds_) delete sound->chunk;
  sounds_.clear();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MixerAudio::Add(const std::string& name, const audio::Pcm& pcm) {
  if (pcm.samples.empty() || pcm.rate_hz <= 0) return false;
  std::lock_guard lock(mutex_);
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
  // Our own chunk over our own buffer: it outlives the device closing and
  // opening again.
  sound->chunk = new Mix_Chunk{0, reinterpret_cast<Uint8*>(sound->frames.data()),
                               static_cast<Uint32>(sound->frames.size() * sizeof(std::int16_t)), MIX_MAX_VOLUME};
  if (auto it = sounds_.find(name); it != sounds_.end()) {
    if (open_) Mix_HaltChannel(-1);  // the old buffer may be playing
    delete it->second->chunk;
    sounds_.erase(it);
  }
  sounds_.emplace(name, std::move(sound));
  return true;
}

bool MixerAudio::Has(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return sounds_.find(name) != sounds_.end();
}

int MixerAudio::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool MixerAudio::awake() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void MixerAudio::Play(std::string_view name) {
  if (muted()) return;
  std::unique_lock lock(mutex_);
  auto it = sounds_.find(name);
  if (it == sounds_.end()) return;
  const bool woke = !open_;
  // A device that went away meanwhile: this sound is lost, the next tries again.
  if (woke && !OpenDevice(nullptr)) return;
  lastSound_ = std::chrono::steady_clock::now();
  it->second->chunk->volume = static_cast<Uint8>(std::lround(volume() * MIX_MAX_VOLUME));
  // No free channel: the sound is skipped (a flurry of drops loses one click).
  if (Mix_PlayChannel(-1, it->second->chunk, 0) >= 0) ++started_;
  lock.unlock();
  if (woke) woken_.notify_one();
}

void MixerAudio::MutedChanged() {
  std::lock_guard lock(mutex_);
  if (muted() && open_) Mix_HaltChannel(-1);
}

}  // namespace engine
