/*
 * Finds a development build, compares it with the runtime folder and copies it in. find_build()
 * yields the build folder that status() and install() take as their input. The program file stands
 * for the whole installation: its presence means installed, its modification time decides about
 * updates, and install() removes it first and copies it last. Filesystem errors count as absent
 * while looking, but end an installation with a message.
 */
#include "runtime_status/install.h"

#include <array>
#include <vector>

#include "builder/files.h"
#include "builder/text.h"

namespace tolva::install {
namespace {

using builder::path_text;

// Relative to the root of a source tree, in order of preference: the first match wins, so
// RelWithDebInfo goes before Release for the same platform.
constexpr std::array<const char*, 8> kDevelopmentBuilds = {
    "runtime/out/build/mac-arm64-sdk-source/RelWithDebInfo",   "runtime/out/build/mac-arm64-sdk-source/Release",
    "runtime/out/build/linux-amd64-sdk-source/RelWithDebInfo", "runtime/out/build/linux-amd64-sdk-source/Release",
    "runtime/out/build/linux-arm64-sdk-source/RelWithDebInfo", "runtime/out/build/linux-arm64-sdk-source/Release",
    "runtime/out/build/win-amd64-sdk-source/RelWithDebInfo",   "runtime/out/build/win-amd64-sdk-source/Release",
};

// What an installation copies, in order; "" stands for the shared libraries.
constexpr std::array<const char*, 6> kEntries = {kProgram, "tolva.default.toml", "gamecontrollerdb.txt",
                                                 "assets", "vulkan", ""};

// Follows links, so a build's program may be a link to a regular file, which installed() does not
// accept in the runtime folder.
bool holds_program(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / kProgram, ec);
}

// The endings of all platforms are tested everywhere. "libx.so.2" matches through ".so.", while
// "libx.so-old" does not match.
bool is_library(const std::string& name) {
  return name.ends_with(".dylib") || name.ends_with(".so") || name.find(".so.") != std::string::npos ||
         name.ends_with(".dll");
}

std::string failure(const fs::path& where, const std::error_code& ec) { return path_text(where) + ": " + ec.message(); }

// Lists what this build really has, fixed entries first and libraries after them in the order the
// folder gives them. An absent fixed entry is skipped, so install() has to check for the program.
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
      // Only the test uses the converted name; the list keeps the name as the file system spells
      // it, so that it can be opened again.
      auto name = builder::lossy_utf8(it->path().filename().string());
      if (is_library(name)) names.push_back(it->path().filename().string());
    }
    // An error during the walk ends the loop like the last entry does, so ec has to be looked at
    // once more.
    if (ec) return std::unexpected(failure(build, ec));
  }
  return names;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const RuntimeStatus& s) {
  j = nlohmann::ordered_json::object();
  j["installed"] = s.installed;
  j["buildFound"] = s.build_found;
  j["updateAvailable"] = s.update_available;
  j["path"] = s.path;
  j["source"] = s.source;
  // Written as null when unset, so the front end finds the same keys in each record.
  j["updateKind"] = s.update_kind ? nlohmann::ordered_json(*s.update_kind) : nlohmann::ordered_json(nullptr);
}

// symlink_status() does not follow links, and on an error its result is not a regular file, so the
// answer is false.
bool installed(const fs::path& runtime) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(runtime / kProgram, ec));
}

// Takes the build as given: build_found says only that a folder was passed in. update_kind stays
// unset, and without a build no update is offered.
RuntimeStatus status(const fs::path& runtime, const std::optional<fs::path>& build) {
  RuntimeStatus s;
  s.path = path_text(runtime / kProgram);
  s.installed = installed(runtime);
  s.build_found = build.has_value();
  s.source = build ? "build" : "none";
  if (build) {
    std::error_code have_ec, offered_ec;
    auto have = fs::last_write_time(runtime / kProgram, have_ec);
    auto offered = fs::last_write_time(*build / kProgram, offered_ec);
    // An unreadable time on either side offers the update. Otherwise the build must be strictly
    // newer: with the installed program from 10:00, a build from 10:00 offers nothing and one from
    // 10:05 does.
    s.update_available = !s.installed || have_ec || offered_ec || offered > have;
  }
  return s;
}

std::optional<fs::path> find_build(const std::optional<fs::path>& runtime_build_var,
                                   const std::optional<fs::path>& executable) {
  // A set variable that points to a folder without the program gives no build, rather than falling
  // back to the search.
  if (runtime_build_var) return holds_program(*runtime_build_var) ? runtime_build_var : std::nullopt;
  if (!executable) return std::nullopt;
  // Climbs from the program's folder, trying each candidate at each level. For
  // "/t/launcher/out/app" it looks in "/t/launcher/out", "/t/launcher", "/t" and "/", so the
  // nearest tree wins.
  for (fs::path dir = executable->parent_path(); !dir.empty(); dir = dir.parent_path()) {
    for (const char* candidate : kDevelopmentBuilds) {
      // Another user could have planted a build in a folder above us.
      if (holds_program(dir / candidate) && builder::trusted_below(dir, candidate) &&
          builder::trusted(dir / candidate / kProgram))
        return dir / candidate;
    }
    // The root is its own parent, so the walk would not end there without this. A relative path
    // ends with an empty dir instead.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

// Overwrites single files but merges into a folder that already exists, so files missing from the
// source would stay there. install() therefore removes the old entry first.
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

// Does not follow a link, so only the link goes and its target stays.
std::expected<void, std::error_code> remove_entry(const fs::path& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ec);
  if (!fs::exists(st)) return {};
  if (fs::is_directory(st))
    fs::remove_all(path, ec);
  else
    fs::remove(path, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

// Entries the build lacks are not touched: if it has no "vulkan", the runtime folder keeps its old
// one, and the same goes for a library with another name. Until the program is removed, a failure
// leaves the old installation's files unchanged.
std::expected<void, std::string> install(const fs::path& build, const fs::path& runtime) {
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
    // The program waits until the loop is done, so a failure in here leaves a folder that
    // installed() reports as not installed.
    if (name == kProgram) continue;
    if (auto r = remove_entry(runtime / name); !r) return std::unexpected(failure(runtime / name, r.error()));
    if (auto r = copy_entry(build / name, runtime / name); !r)
      return std::unexpected(failure(runtime / name, r.error()));
  }
  if (auto r = copy_entry(build / kProgram, runtime / kProgram); !r) return std::unexpected(r.error().message());
  return {};
}

}  // namespace tolva::install
