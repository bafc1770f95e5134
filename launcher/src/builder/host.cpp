/*
 * Supplies a build with the real machine's services and counts the CPUs it can use. default_host
 * fills the Host callbacks with the compiler lookup, free_space and the disc image copy, and
 * leaves workers and command_line_limit at their defaults. hardware_threads starts from the
 * affinity mask and lowers the count to the cgroup quota.
 */
#include "builder/host.h"

#include "game_folder/game_folder.h"
#include "toolchain/compiler.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sched.h>
#include <sys/statvfs.h>

namespace tolva::builder {
namespace {

// The cgroup v2 quota, "max 100000" or "150000 100000": quota / period CPUs.
std::optional<unsigned> cgroup_cpus() {
  std::ifstream in("/sys/fs/cgroup/cpu.max");
  std::string quota;
  double period = 0;
  if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
  double q = 0;
  try {
    q = std::stod(quota);
  } catch (...) {
    return std::nullopt;
  }
  // "150000 100000" gives 1.5, rounded up to 2; a quota of 0 still gives 1.
  return std::max(1u, static_cast<unsigned>(std::ceil(q / period)));
}

}  // namespace

std::optional<std::uint64_t> free_space(const std::filesystem::path& dir) {
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

unsigned hardware_threads() {
  cpu_set_t set;
  unsigned n = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  // Also reached when the mask query fails; the quota is not consulted then.
  if (n == 0) return 4;
  if (auto quota = cgroup_cpus()) n = std::min(n, *quota);
  return n;
}

Host default_host() {
  Host h;
  h.compiler = [] { return toolchain::compiler(); };
  h.free_space = [](const std::filesystem::path& dir) { return free_space(dir); };
  h.copy_xex_from_image = [](const std::filesystem::path& image,
                              const std::filesystem::path& target) -> std::expected<void, std::string> {
    if (auto r = game_folder::copy_xex_from_image(image, target); !r) return std::unexpected(r.error().message);
    return {};
  };
  return h;
}

}  // namespace tolva::builder
