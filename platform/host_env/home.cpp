/*
 * Passes both values through one filter in turn, so an unset, empty or relative one falls through
 * to the next.
 */
#include "host_env/home.h"

namespace tolva::os {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute(std::optional<std::string_view> value) {
  // Emptiness is tested before front(), which is undefined on an empty view.
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

}  // namespace

std::optional<fs::path> data_home(std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home) {
  if (auto folder = absolute(xdg_data_home)) return folder;
  if (auto folder = absolute(home)) return *folder / ".local/share";
  return std::nullopt;
}

}  // namespace tolva::os
