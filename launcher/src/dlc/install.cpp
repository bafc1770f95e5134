#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "common/files.h"
#include "common/install_area.h"
#include "dlc/dlc.h"
#include "dlc/locks.h"
#include "dlc/zip_package.h"
#include "settings/text.h"

namespace tolva::dlc {

namespace {

constexpr std::string_view kZipSignature = "PK\x03\x04";

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string head_of(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string head(n, '\0');
  in.read(head.data(), static_cast<std::streamsize>(n));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

std::optional<std::string> not_a_package_file(const fs::path& package) {
  struct stat st {};
  if (::stat(package.c_str(), &st) != 0) return "cannot read " + package.string() + ": " + std::strerror(errno);
  if (S_ISREG(st.st_mode)) return std::nullopt;
  const char* what = S_ISDIR(st.st_mode)    ? "a folder"
                     : S_ISFIFO(st.st_mode) ? "a named pipe"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "not a regular file";
  return package.string() + " is " + what + ", not a content package file";
}

// The record of an install under way ("<saves>/.dlc-installing-<pid>-<n>"):
// the pack it installs and the folder name, so that an install cut short
// after the game program put the pack in place is recorded at the next
// command, and one cut short before is forgotten.
std::set<fs::path>& installs_under_way() {
  static std::set<fs::path> paths;
  return paths;
}

constexpr std::string_view kPendingPrefix = ".dlc-installing-";

std::optional<pid_t> pending_pid(const std::string& name) {
  if (!name.starts_with(kPendingPrefix)) return std::nullopt;
  pid_t pid = 0;
  const char* begin = name.data() + kPendingPrefix.size();
  const auto [end, ec] = std::from_chars(begin, name.data() + name.size(), pid);
  if (ec != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

// Call with the registry lock held.
void settle_pending(const fs::path& saves) {
  std::error_code ec;
  common::recover_installs(content_dir(saves));
  for (fs::directory_iterator it(saves, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path record = it->path();
    const auto pid = pending_pid(record.filename().string());
    if (!pid || installs_under_way().contains(record)) continue;
    if (*pid != ::getpid() && !common::process_ended(*pid)) continue;
    auto text = common::read_file(record);
    if (!text) continue;
    const auto fields = parse_registry(*text);
    const auto id = fields.find("id"), name = fields.find("name");
    const bool plain = name != fields.end() && !name->second.empty() && name->second != "." &&
                       name->second != ".." && name->second.find('/') == std::string::npos;
    if (id != fields.end() && plain && is_folder(content_dir(saves) / name->second)) {
      auto registry = load_registry(saves);
      if (registry[id->second] != name->second) {
        registry[id->second] = name->second;
        if (!save_registry(saves, registry)) continue;  // tried again next time
      }
    }
    ::unlink(record.c_str());
  }
}

}  // namespace

void settle_installs(const fs::path& saves) {
  std::lock_guard lock(registry_mutex());
  settle_pending(saves);
}

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::expected<std::string, std::string> install(const fs::path& runtime, const fs::path& game, const fs::path& saves,
                                                const fs::path& package) {
  // Only a file: reading a pipe would wait for a writer for ever, a device never ends.
  if (auto why = not_a_package_file(package)) return std::unexpected(*why);
  const bool zip = head_of(package, 4) == kZipSignature;
  // The game program installs a package under its file name, which the
  // registry records as text: a name that is not UTF-8 goes in under its
  // readable form, so the folder and the record agree.
  const std::string name = package.filename().string();
  const std::string readable = settings::lossy_utf8(name);
  if (!zip && readable == name) return install_package(runtime, game, saves, package);
  const fs::path work = saves / kZipWorkFolder;
  std::error_code ignored;
  fs::remove_all(work, ignored);
  std::expected<std::string, std::string> result;
  if (!zip) {
    std::error_code ec;
    fs::create_directories(work, ec);
    if (!ec) fs::create_hard_link(package, work / readable, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(package, work / readable, ec);
    }
    result = ec ? std::unexpected("cannot write " + (work / readable).string() + ": " + ec.message())
                : install_package(runtime, game, saves, work / readable);
  } else if (auto extracted = extract_package_from_zip(package, work))
    result = install_package(runtime, game, saves, *extracted);
  else
    result = std::unexpected(extracted.error());
  fs::remove_all(work, ignored);
  return result;
}

std::expected<std::string, std::string> install_package(const fs::path& runtime, const fs::path& game,
                                                        const fs::path& saves, const fs::path& package) {
  auto header = read_header(package);
  if (!header) return std::unexpected(header.error());
  auto pack = identify(*header);
  if (!pack) return std::unexpected(pack.error());

  const std::string folder = settings::lossy_utf8(package.filename().string());
  std::optional<fs::path> record;
  if (*pack && package.has_filename()) {
    std::lock_guard lock(registry_mutex());
    settle_pending(saves);
    static std::atomic<unsigned> count{0};
    record = saves / (std::string(kPendingPrefix) + std::to_string(::getpid()) + "-" + std::to_string(count++));
    const std::string text = nlohmann::json({{"id", **pack}, {"name", folder}}).dump();
    if (auto written = common::write_atomically(*record, text, {.make_folders = true}); !written)
      return std::unexpected("cannot write " + written.error().path.string() + ": " +
                             written.error().error.message());
    installs_under_way().insert(*record);
  }
  // A program that answered its failure installed nothing: the record goes.
  // One that gave no answer (it died, or hung and was stopped) may have put
  // the pack in place: the record is settled against the disk.
  auto settle = [&](bool answered) {
    if (!record) return;
    std::lock_guard lock(registry_mutex());
    installs_under_way().erase(*record);
    if (answered)
      ::unlink(record->c_str());
    else
      settle_pending(saves);
  };

  auto report = run_tool(runtime,
                         {"--game_data_root=" + game.string(), "--user_data_root=" + saves.string(),
                          "--install_content=" + package.string()},
                         kInstallLimit);
  if (!report || !report->ok) {
    settle(report.has_value());
    if (!report && report.error() == "the runtime did not finish")
      return std::unexpected(std::string("the runtime did not finish the installation"));
    return std::unexpected(report ? report->error : report.error());
  }

  if (record) {
    std::lock_guard lock(registry_mutex());
    installs_under_way().erase(*record);
    auto registry = load_registry(saves);
    registry[**pack] = folder;
    if (auto saved = save_registry(saves, registry); !saved) return std::unexpected(saved.error());
    ::unlink(record->c_str());
  }
  if (ashen_veil(saves)) {
    if (auto kind = prepare_patch(runtime, game, saves); !kind) return std::unexpected(kind.error());
  }
  return report->display_name;
}

std::expected<void, std::string> remove(const fs::path& saves, std::string_view id) {
  std::lock_guard lock(registry_mutex());
  settle_pending(saves);
  auto folder = id == kAshenVeil ? ashen_veil(saves) : pack_folder(saves, id);
  if (!folder) {
    // A removal cut short after its rename left the pack in the registry alone.
    auto registry = load_registry(saves);
    if (id != kAshenVeil && registry.erase(std::string(id)) != 0) return save_registry(saves, registry);
    return std::unexpected(std::string("it is not installed"));
  }

  // Out of the content folder in one rename, so a failed deletion never
  // leaves half a package installed; what is left over goes next time.
  const fs::path trash = saves / ".dlc-removing";
  std::error_code ec;
  fs::remove_all(trash, ec);
  fs::rename(*folder, trash, ec);
  if (ec) return std::unexpected("cannot remove " + folder->string() + ": " + ec.message());
  fs::remove_all(trash, ec);

  auto registry = load_registry(saves);
  if (registry.erase(std::string(id)) == 0) return {};
  return save_registry(saves, registry);
}

}  // namespace tolva::dlc
