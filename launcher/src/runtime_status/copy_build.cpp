/*
 * Replaces the runtime folder's build entries with those of a finished build. names_to_install()
 * lists what the build offers, then install() removes and copies entry by entry through
 * remove_entry() and copy_entry(). The first error ends the work and nothing is rolled back, but a
 * failure among the other entries leaves the folder without its program, so it does not pass for a
 * finished installation.
 */
#include "runtime_status/copy_build.h"

#include <algorithm>
#include <array>
#include <vector>

#include "builder/text.h"
#include "runtime_status/source.h"

namespace tolva::install {
namespace {

using builder::path_text;
using runtime::kProgram;

// What an installation copies, in order; "" stands for the shared libraries.
constexpr std::array<const char*, 6> kEntries = {kProgram, "tolva.default.toml", "gamecontrollerdb.txt",
                                                 "assets", "vulkan", ""};

// ".so." catches versioned names such as "libx.so.1". The comparison is case-sensitive, so "X.DLL"
// is no library here.
bool is_library(const std::string& name) {
  return name.ends_with(".dylib") || name.ends_with(".so") || name.find(".so.") != std::string::npos ||
         name.ends_with(".dll");
}

std::string failure(const fs::path& where, const std::error_code& ec) { return path_text(where) + ": " + ec.message(); }

// A fixed entry that is absent is left out without an error, and install() itself insists on the
// program. Failing to list the folder is an error, since libraries could be missed.
std::expected<std::vector<std::string>, std::string> names_to_install(const fs::path& build) {
  std::vector<std::string> names;
  for (const char* entry : kEntries) {
    std::error_code ec;
    if (*entry) {
      if (fs::exists(build / entry, ec)) names.emplace_back(entry);
      continue;
    }
    fs::directory_iterator it(build, ec), end;
    if (ec) return std::unexpected(failure(build, ec));
    for (; it != end; it.increment(ec)) {
      // The converted name serves only the suffix test. The unconverted one goes into the list,
      // because it has to name the file on disk.
      auto name = builder::lossy_utf8(it->path().filename().string());
      if (is_library(name)) names.push_back(it->path().filename().string());
    }
    // A failed increment() turns the iterator into the end one, so the loop just stops and only ec
    // tells a failure from a complete listing.
    if (ec) return std::unexpected(failure(build, ec));
  }
  return names;
}

}  // namespace

// Recurses through folders and stops at the first failure, leaving what was already copied.
// Because status() follows links, a link to a folder arrives as a real folder.
std::expected<void, std::error_code> copy_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  auto st = fs::status(from, ec);
  if (ec) return std::unexpected(ec);
  if (!fs::is_directory(st)) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(ec);
    return {};
  }
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(ec);
  fs::directory_iterator it(from, ec), end;
  if (ec) return std::unexpected(ec);
  for (; it != end; it.increment(ec)) {
    if (auto r = copy_entry(it->path(), to / it->path().filename()); !r) return r;
  }
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> remove_entry(const fs::path& path) {
  std::error_code ec;
  // Looks at the link itself, so removing a link to a folder leaves the folder it points to alone.
  auto st = fs::symlink_status(path, ec);
  // A missing entry may be reported through ec, and it counts as already removed.
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ec);
  if (!fs::exists(st)) return {};
  if (fs::is_directory(st))
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::string> install(const fs::path& build, const fs::path& runtime) {
  // The names are collected and the program is looked for before anything changes, so a wrong
  // build folder leaves the present installation as it was.
  auto names = names_to_install(build);
  if (!names) return std::unexpected(names.error());
  if (std::find(names->begin(), names->end(), kProgram) == names->end())
    return std::unexpected(path_text(build) + " holds no runtime build");
  std::error_code ec;
  fs::create_directories(runtime, ec);
  if (ec) return std::unexpected(ec.message());
  // From here until the last copy the runtime folder counts as not installed.
  if (auto r = remove_entry(runtime / kProgram); !r) return std::unexpected(r.error().message());
  for (const auto& name : *names) {
    // The program is already gone from the runtime folder and must not return before the other
    // entries are in place.
    if (name == kProgram) continue;
    if (auto r = remove_entry(runtime / name); !r) return std::unexpected(failure(runtime / name, r.error()));
    if (auto r = copy_entry(build / name, runtime / name); !r)
      return std::unexpected(failure(runtime / name, r.error()));
  }
  if (auto r = copy_entry(build / kProgram, runtime / kProgram); !r) return std::unexpected(r.error().message());
  return {};
}

}  // namespace tolva::install
