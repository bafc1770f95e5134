// What the bundle tests share: the archive read back, the services of a
// fixed time, an installation's folders, and logs made up for them.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/bundle.h"
#include "diagnostics/tests/fixture.h"
#include "rex/logging.h"

namespace tolva::diagnostics::testing {

using Files = std::vector<std::pair<std::string, std::string>>;

// The archive's files in order, read back with the ZIP reader.
inline Files unzip(const fs::path& zip) {
  Files files;
  std::unique_ptr<struct archive, decltype(&archive_read_free)> a(archive_read_new(), &archive_read_free);
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), zip.c_str(), 65536) != ARCHIVE_OK) return files;
  archive_entry* entry;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    std::string text;
    char buffer[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) text.append(buffer, n);
    files.emplace_back(archive_entry_pathname(entry), text);
  }
  return files;
}

struct CentralEntry {
  std::string name;
  std::uint16_t method, time, date;
};

inline std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// The central directory as it stands in the file.
inline std::vector<CentralEntry> central_directory(const fs::path& zip) {
  const std::string bytes = read_file(zip);
  std::vector<CentralEntry> out;
  auto end = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return out;
  std::size_t at = le(bytes, end + 16, 4);
  for (std::uint32_t i = 0, n = le(bytes, end + 10, 2); i < n; ++i) {
    if (le(bytes, at, 4) != 0x02014b50) break;
    std::size_t name = le(bytes, at + 28, 2), extra = le(bytes, at + 30, 2), comment = le(bytes, at + 32, 2);
    out.push_back({bytes.substr(at + 46, name), static_cast<std::uint16_t>(le(bytes, at + 10, 2)),
                   static_cast<std::uint16_t>(le(bytes, at + 12, 2)), static_cast<std::uint16_t>(le(bytes, at + 14, 2))});
    at += 46 + name + extra + comment;
  }
  return out;
}

inline std::vector<std::string> names_of(const Files& files) {
  std::vector<std::string> out;
  for (const auto& [name, text] : files) out.push_back(name);
  return out;
}

inline std::string file_in(const Files& files, std::string_view name) {
  for (const auto& [n, text] : files)
    if (n == name) return text;
  return "(absent)";
}

inline std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::ranges::sort(out);
  return out;
}

inline const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

inline BundleServices services(std::expected<std::string, std::string> core = std::unexpected(std::string("missing"))) {
  BundleServices s;
  s.now = [] { return kNow; };
  s.utc_offset = [] { return std::optional<long>(3600); };
  s.run = [core](const std::vector<std::string>& argv) {
    EXPECT_EQ(argv, (std::vector<std::string>{"coredumpctl", "info", "--no-pager", "tolva"}));
    return core;
  };
  s.os_release = "/nonexistent/os-release";
  return s;
}

struct Installation {
  TempDir dir;
  fs::path data = dir / "data";
  Sources sources;

  Installation() {
    fs::create_directories(data);
    sources.folder = data;
    sources.version = "0.6.14";
    sources.system = {.chip = "Ryzen 7", .gpus = {"Radeon"}, .memory_gb = 32, .arch = "x86_64", .os = "linux"};
    sources.private_values = {.home = "/home/ann", .users = {"ann"}, .gamertags = {"Kite"}, .hosts = {"annbox"}};
  }
  fs::path out(std::string name = "bundle.zip") const { return dir / "out" / name; }
  void log(const std::string& name, const std::string& text, std::int64_t mtime = 1'699'999'000) const {
    write_file(data / "runtime/logs" / name, text);
    set_mtime(data / "runtime/logs" / name, mtime);
  }
};

// Random words of lower-case letters: poorly compressible, and nothing the
// redactor would touch.
inline std::string noise(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = "[1] [Tolva] Active gamertag\n";
  while (text.size() < bytes) {
    int length = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < length; ++i) text += static_cast<char>('a' + random() % 26);
    text += random() % 12 == 0 ? '\n' : ' ';
  }
  return text;
}

// Writes the lines through the game program's own logger into a log file.
inline void game_log(const fs::path& file, const std::function<void(spdlog::logger&)>& lines) {
  auto config = rex::BuildLogConfig(file.c_str(), "info", {});
  config.log_to_console = false;
  rex::InitLogging(config);
  lines(*rex::log::core());
  rex::FlushLogging();
  rex::InitLogging(rex::BuildLogConfig(nullptr, "off", {}));
}

}  // namespace tolva::diagnostics::testing
