// Any bytes as a title's XDBF data: its achievements and texts, never a crash.
#include <cstddef>
#include <cstdint>

#include "rex/system/xdbf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const rex::system::util::XdbfGameData game(data, size);
  if (game.empty()) return 0;
  for (const auto& a : game.GetAchievements()) (void)a;
  (void)game.GetExistingLanguage(rex::system::XLanguage::kEnglish);
  return 0;
}
