// Any text as the game program's runtime settings file, read into flags of
// every type and constraint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"

REX_DEFINE_FLAG(bool, fuzz_fullscreen, true, "Fuzz", "A switch");
REX_DEFINE_FLAG(std::int32_t, fuzz_user_language, 1, "Fuzz", "A number in a range", .range(1, 12));
REX_DEFINE_FLAG(double, fuzz_scale, 1.0, "Fuzz", "A fraction in a range", .range(0.5, 4.0));
REX_DEFINE_FLAG(std::string, fuzz_network_mode, "offline", "Fuzz", "One of a few words",
                .allowed({"offline", "system_link", "online"}));
// Has no constraint, so the checks below leave it out.
REX_DEFINE_FLAG(std::string, fuzz_user_name, "", "Fuzz", "Any text",
                .lifecycle(rex::cvar::Lifecycle::kRequiresRestart));

// Text that does not parse is no failure here; only a flag outside its constraint aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminator and may hold zero bytes, so its length goes along with the
  // pointer.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rex::cvar::LoadConfigText(text, "tolva.toml");
  // The constraints hold whatever the file said.
  const auto language = FLAGS_fuzz_user_language_storage_();
  const double scale = FLAGS_fuzz_scale_storage_();
  const std::string& mode = FLAGS_fuzz_network_mode_storage_();
  // The scale test is negated so that NaN, for which both comparisons are false, aborts too.
  if (language < 1 || language > 12 || !(scale >= 0.5 && scale <= 4.0)) std::abort();
  if (mode != "offline" && mode != "system_link" && mode != "online") std::abort();
  // Comes after the checks, as the same process goes on to the next input.
  rex::cvar::testing::ResetRegistry();
  return 0;
}
