/*
 * Turns each sound request into a voice in a shared list, which the device's callback sums into
 * the output stream. Prepare renders the buffers and publishes them through g_made. Play works out
 * the gain, opens the device when needed and appends a voice. Mix, on the device's thread,
 * advances the voices and drops the finished ones. Locks are taken in the order g_play_mutex,
 * device lock, g_playback_mutex, and Mix enters that chain with the device lock already held.
 * g_hooks_mutex guards just the two installed functions and is released before either is called.
 */
#include "online/sound_playback.h"
#include "online/sound_playback_state.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include <SDL.h>

#include "rex/logging.h"
#include "rex/sdk_flags.h"

REX_DEFINE_FLAG(std::int32_t, vastrel_menu_volume, 10, "Audio",
                "Volume of Vastrel's menu sounds over the game (moving, choosing, the overlay opening and "
                "closing), 0 to 10 of the game's effects volume",
                .range(0, 10).lifecycle(rex::cvar::Lifecycle::kHotReload));
REX_DEFINE_FLAG(std::int32_t, vastrel_notice_volume, 10, "Audio",
                "Volume of Vastrel's notices over the game (an invitation, a friend request), 0 to 10 of the "
                "game's effects volume",
                .range(0, 10).lifecycle(rex::cvar::Lifecycle::kHotReload));

namespace tolva::kitobj034 {
namespace {

constexpr int kSoundCount = kitobj031::kCount;
// Gain of a sound at full effects volume and group volume 10. Two full-scale voices at this gain
// sum to 1.1, which Mix clips to 1.
constexpr float kLoudness = 0.55f;

using detail::Voice;

// The SDL2 device in the rendered buffers' layout: float stereo at 48 kHz.
class SdlOutput final : public Output {
 public:
  bool Open(int& stage, std::string& error) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      stage = 0;
      error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = kitobj031::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    SDL_AudioSpec have{};
    // The final 0 allows no format changes: SDL converts for the hardware itself, so Callback can
    // rely on float stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      stage = 1;
      error = SDL_GetError();
      // Undoes the successful init above, so a failed Open leaves no subsystem reference behind.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    // SDL opens a device paused; the callback gets no call until this line.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  void Lock() override {
    if (device_ != 0) SDL_LockAudioDevice(device_);
  }
  void Unlock() override {
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
  }
  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    // Zero marks the device as closed. A second Close then returns early and does not quit the
    // subsystem twice.
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void Callback(void*, Uint8* stream, int len) {
    if (len <= 0) return;
    // A frame is two 4-byte floats, so 8192 bytes are 1024 frames. Bytes left over after whole
    // frames are zeroed below, because SDL does not clear the buffer beforehand.
    const std::size_t frames = static_cast<std::size_t>(len) / 8;
    Mix(reinterpret_cast<float*>(stream), frames);
    std::memset(stream + frames * 8, 0, static_cast<std::size_t>(len) - frames * 8);
  }

  SDL_AudioDeviceID device_ = 0;
};

// Taken first by Play and for the whole of Shutdown, so a sound from a
// service thread never meets a device being closed.
std::mutex g_play_mutex;
SdlOutput g_sdl_output;

std::mutex g_hooks_mutex;
EffectsVolumeReader g_effects_reader;
SettingStore g_store;

float EffectsGain() {
  EffectsVolumeReader reader;
  {
    std::lock_guard lock(g_hooks_mutex);
    // Works on a copy, so the reader runs without g_hooks_mutex and may itself install hooks.
    reader = g_effects_reader;
  }
  std::uint32_t bits = 0;
  if (reader && reader(bits)) {
    const float value = std::bit_cast<float>(bits);
    // Bits 0x3F000000 are 0.5 and give 0.275. NaN would pass through clamp unchanged, so values
    // that are not finite count as full volume, like a missing reader.
    if (std::isfinite(value)) return kLoudness * std::clamp(value, 0.0f, 1.0f);
  }
  return kLoudness;
}

const char* FlagName(Group group) { return group == kNotices ? "vastrel_notice_volume" : "vastrel_menu_volume"; }

}  // namespace

namespace detail {

std::array<kitobj031::Buffer, kSoundCount>& g_sounds = *new std::array<kitobj031::Buffer, kSoundCount>();
std::atomic<bool> g_made{false};
std::atomic<bool> g_preparing{false};
std::mutex g_playback_mutex;
Playback g_playback;
Output* g_output = &g_sdl_output;

Output& SdlDevice() { return g_sdl_output; }

}  // namespace detail

using detail::g_made;
using detail::g_output;
using detail::g_playback;
using detail::g_playback_mutex;
using detail::g_preparing;
using detail::g_sounds;

Group GroupOf(Sound sound) {
  return sound == kitobj031::kInvitation || sound == kitobj031::kNotice ? kNotices : kMenu;
}

int Volume(Group group) {
  const std::int32_t value =
      group == kNotices ? FLAGS_vastrel_notice_volume_storage_() : FLAGS_vastrel_menu_volume_storage_();
  return std::clamp<int>(value, 0, kMaxVolume);
}

void SetVolume(Group group, int volume) {
  // A volume of 14 is stored as "10" and -1 as "0".
  const std::string text = std::to_string(std::clamp(volume, 0, kMaxVolume));
  SettingStore store;
  {
    std::lock_guard lock(g_hooks_mutex);
    store = g_store;
  }
  if (store)
    store(FlagName(group), text, false);
  else
    rex::cvar::SetFlagByName(FlagName(group), text);
}

void SetEffectsVolumeReader(EffectsVolumeReader reader) {
  std::lock_guard lock(g_hooks_mutex);
  g_effects_reader = std::move(reader);
}

void SetSettingStore(SettingStore store) {
  std::lock_guard lock(g_hooks_mutex);
  g_store = std::move(store);
}

void Prepare() {
  // The exchange lets one caller through even when several threads arrive together.
  if (g_preparing.exchange(true)) return;
  std::thread([] {
    for (int s = kitobj031::kMove; s <= kitobj031::kError; ++s)
      g_sounds[s] = kitobj031::Make(static_cast<Sound>(s));
    // Pairs with the acquire load in Play: whoever reads true also sees the finished buffers. The
    // thread writes no buffer after this, so they are read without a lock.
    g_made.store(true, std::memory_order_release);
  }).detach();
}

void Play(Sound sound) {
  if (FLAGS_audio_mute_storage_()) return;
  // Keeps the index into g_sounds in range for values cast from an int.
  if (sound < kitobj031::kMove || sound > kitobj031::kError) return;
  if (!g_made.load(std::memory_order_acquire)) return;
  // With the effects volume at 0.5 and the group at 4, the gain is 0.275 * 4 / 10 = 0.11. It is
  // fixed when the sound starts; later volume changes do not reach a playing voice.
  const float gain = EffectsGain() * static_cast<float>(Volume(GroupOf(sound))) / kMaxVolume;
  if (gain <= 0.0f) return;

  std::lock_guard play(g_play_mutex);
  // The device's lock first, then ours: the device holds its lock while it mixes.
  bool locked = false;
  {
    std::lock_guard lock(g_playback_mutex);
    locked = g_playback.open;
  }
  if (locked) g_output->Lock();
  {
    std::lock_guard lock(g_playback_mutex);
    if (!g_playback.open && !g_playback.failed) {
      int stage = 0;
      std::string error;
      // A callback that starts as soon as the device opens waits in Mix for g_playback_mutex, so
      // it finds the first voice already queued.
      if (g_output->Open(stage, error)) {
        g_playback.open = true;
      } else {
        // Shutdown does not reset this, so the warning is logged once and later sounds are dropped
        // quietly.
        g_playback.failed = true;
        if (stage == 0)
          rex::log::core()->warn("[Tolva] Vastrel's sounds are off: SDL audio did not start ({})", error);
        else
          rex::log::core()->warn("[Tolva] Vastrel's sounds are off: no audio device ({})", error);
      }
    }
    if (g_playback.open) {
      const kitobj031::Buffer* buffer = &g_sounds[sound];
      // Fast moves and keystrokes restart their sound instead of stacking it.
      if (sound == kitobj031::kMove || sound == kitobj031::kType)
        std::erase_if(g_playback.voices, [&](const Voice& v) { return v.buffer == buffer; });
      // The pointer stays valid because the buffers are never destroyed; its address also
      // identifies the sound in the erase above.
      g_playback.voices.push_back({buffer, 0, gain});
    }
  }
  if (locked) g_output->Unlock();
}

void Mix(float* out, std::size_t frames) {
  std::lock_guard lock(g_playback_mutex);
  g_playback.mix.assign(frames * 2, 0.0f);
  for (Voice& v : g_playback.voices) {
    // The inner min keeps the unsigned subtraction from wrapping. A 1000-frame buffer at frame 900
    // has 100 left, so a 512-frame request adds 100 frames and leaves the rest silent.
    const std::size_t left = v.buffer->size() / 2 - std::min(v.frame, v.buffer->size() / 2);
    const std::size_t count = std::min(left, frames);
    const float* from = v.buffer->data() + v.frame * 2;
    for (std::size_t i = 0; i < count * 2; ++i) g_playback.mix[i] += from[i] * v.gain;
    v.frame += count;
  }
  std::erase_if(g_playback.voices, [](const Voice& v) { return v.frame >= v.buffer->size() / 2; });
  // Clamped after summing: samples of 0.8 and 0.5 from two voices come out as 1.0.
  for (float& s : g_playback.mix) s = std::clamp(s, -1.0f, 1.0f);
  std::memcpy(out, g_playback.mix.data(), g_playback.mix.size() * sizeof(float));
}

// Holding g_play_mutex throughout stops Play from reopening the device between clearing `open` and
// the end of Close.
void Shutdown() {
  std::lock_guard play(g_play_mutex);
  bool open = false;
  {
    std::lock_guard lock(g_playback_mutex);
    open = g_playback.open;
    g_playback.open = false;
  }
  if (!open) return;
  // Closed without our lock, so a callback waiting for it can finish.
  g_output->Close();
  // The callback reads the voices until Close returns. Any left here would go on from their old
  // frame when the device opens again.
  std::lock_guard lock(g_playback_mutex);
  g_playback.voices.clear();
}

}  // namespace tolva::kitobj034
