/*
 * Turns effects of the guest's renderer off and on by overwriting 32-bit switches in its settings
 * object. TolvaNoteEngineSettings records the object's guest address, and Apply then writes zeros
 * or the kept values for each option. Apply does nothing until an address is known. The mutex
 * guards the kept values, while the address is atomic so that the hook takes no lock.
 */
#include "engine_settings.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "menu/option_table.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "system_settings.h"

namespace tolva::kitobj050 {
namespace {

struct Setting {
  bool (*enabled)();
  std::vector<std::uint32_t> offsets;  // 32-bit big-endian switches in the guest object
};

struct Saved {
  // True while Apply holds the switches at zero; `values` is current only during that time.
  bool off = false;
  std::vector<std::uint32_t> values;
};

// The PC options menu's options.
const std::array<Setting, 5> kSettings{{
    {[] { return FLAGS_depth_of_field_storage_(); }, {0x40, 0x484}},
    {[] { return FLAGS_dynamic_shadows_storage_(); }, {0x378, 0x414}},
    {[] { return FLAGS_ambient_occlusion_storage_(); }, {0x44, 0x410, 0x488}},
    {[] { return FLAGS_bloom_storage_(); }, {0x48, 0x48C}},
    {[] { return FLAGS_lens_flares_storage_(); }, {0x60, 0x4A4}},
}};

std::array<Saved, kSettings.size()> g_saved;
std::atomic<std::uint32_t> g_object{0};
std::mutex g_mutex;

}  // namespace

void Apply(std::uint8_t* base) {
  const std::uint32_t object = g_object.load();
  if (object == 0) return;
  std::lock_guard lock(g_mutex);
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const Setting& setting = kSettings[i];
    Saved& saved = g_saved[i];
    if (setting.enabled()) {
      // An option that was not turned off leaves the game's own values untouched.
      if (!saved.off) continue;
      for (std::size_t k = 0; k < setting.offsets.size(); ++k) {
        rex::memory::Store<std::uint32_t>(base, object + setting.offsets[k], saved.values[k]);
      }
      saved.off = false;
      continue;
    }
    // Read only on the change to off: a second reading would keep the zeros and lose the game's
    // values.
    if (!saved.off) {
      saved.values.clear();
      for (std::uint32_t offset : setting.offsets) {
        saved.values.push_back(rex::memory::Load<std::uint32_t>(base, object + offset));
      }
      saved.off = true;
    }
    // Repeated on each call while the option is off, so a value the game writes in between is
    // zeroed again.
    for (std::uint32_t offset : setting.offsets) rex::memory::Store<std::uint32_t>(base, object + offset, 0);
  }
}

void ResetForTests() {
  std::lock_guard lock(g_mutex);
  g_object = 0;
  g_saved = {};
}

}  // namespace tolva::kitobj050

void TolvaNoteEngineSettings(rex::ppc::Register& reg) {
  std::uint32_t expected = 0;
  // Succeeds only while the address is still 0, so a noted object stays and later calls change
  // nothing.
  if (!tolva::kitobj050::g_object.compare_exchange_strong(expected, reg.u32)) return;
  rex::log::core()->info("[Tolva options] Engine settings object at {:08X}", reg.u32);
}

namespace tolva::system_settings {

void Apply(std::uint8_t* base) { kitobj050::Apply(base); }

}  // namespace tolva::system_settings
