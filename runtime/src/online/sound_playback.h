#pragma once
// The Vastrel look's interface sounds over the running game: rendered once on
// a background thread, mixed into one audio device stream opened on the first
// sound, and scaled by the game's effects volume and the player's two group
// volumes (menu sounds, notices).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rex/cvar.h"
#include "online/interface_sounds.h"

REX_DECLARE_FLAG(std::int32_t, vastrel_menu_volume);
REX_DECLARE_FLAG(std::int32_t, vastrel_notice_volume);

namespace tolva::kitobj034 {

using Sound = kitobj031::Sound;

enum Group : int { kMenu = 0, kNotices = 1 };
inline constexpr int kMaxVolume = 10;

// Starts rendering every sound on a detached thread; later calls do nothing.
void Prepare();
// Starts a sound over those playing. Dropped while muted, at zero volume or
// before the sounds are rendered.
void Play(Sound sound);
// Closes the device stream and stops every sound; a later Play opens it again.
void Shutdown();

Group GroupOf(Sound sound);
// The group's flag, clamped to 0 .. kMaxVolume.
int Volume(Group group);
// Clamps and stores the volume through the setting store.
void SetVolume(Group group, int volume);

// Where the game's effects volume (profile setting 42 of the first player, a
// float's 32 bits) is read; false while it cannot be. The game program
// installs the script hooks' reader; without one the volume counts as full.
using EffectsVolumeReader = std::function<bool(std::uint32_t& bits)>;
void SetEffectsVolumeReader(EffectsVolumeReader reader);
// How a changed volume is kept (name, decimal text, quoted = false). The game
// program installs the settings writer, which also saves it; without one the
// flag is only set.
using SettingStore = std::function<void(const std::string& name, const std::string& value, bool quoted)>;
void SetSettingStore(SettingStore store);

// The device the mix plays on. Open starts calls of the fill callback
// (`Mix`) on the device's own thread; Lock holds them off.
class Output {
 public:
  virtual ~Output() = default;
  // False with the reason in `error`; `stage` tells which step failed
  // (0: the audio subsystem, 1: the device).
  virtual bool Open(int& stage, std::string& error) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Waits for a running callback, then stops the device.
  virtual void Close() = 0;
};

// Fills `frames` stereo frames with the sounds playing and advances them; what
// the device's callback runs.
void Mix(float* out, std::size_t frames);

}  // namespace tolva::kitobj034
