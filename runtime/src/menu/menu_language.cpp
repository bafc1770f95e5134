#include "menu/pc_options.h"
#include "rex/sdk_flags.h"

namespace tolva {
namespace {
constexpr std::int32_t kEnglish = 1;
constexpr std::int32_t kCountryCzechia = 23;
constexpr std::int32_t kCountryHungary = 42;
constexpr std::uint32_t kMenuCzech = 100;
constexpr std::uint32_t kMenuHungarian = 101;
}  // namespace

// The game shows Czech and Hungarian players its English menus; the port's
// own tables have texts of their own for them.
std::uint32_t MenuLanguage() {
  const std::int32_t language = FLAGS_user_language_storage_();
  if (language != kEnglish) return static_cast<std::uint32_t>(language);
  switch (FLAGS_user_country_storage_()) {
    case kCountryCzechia: return kMenuCzech;
    case kCountryHungary: return kMenuHungarian;
    default: return kEnglish;
  }
}

}  // namespace tolva
