// Writing a diagnostic bundle: a ZIP archive of cleaned texts, with a summary,
// small enough to be sent by e-mail.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/sessions.h"
#include "diagnostics/sources.h"

namespace tolva::diagnostics {

inline constexpr std::uint64_t kShortenedHead = 262'144;
inline constexpr std::array<std::uint64_t, 6> kGameCaps{268'435'456, 67'108'864, 33'554'432,
                                                        16'777'216,  8'388'608,  4'194'304};
inline constexpr std::uint64_t kMailLimit = 19'922'944;
inline constexpr std::chrono::milliseconds kCommandLimit{5000};
inline constexpr std::chrono::milliseconds kCommandPoll{50};
inline constexpr std::size_t kShownErrorLines = 15;

struct Created {
  std::string path;
  std::uint64_t bytes = 0;
  std::vector<std::string> files;
};
void to_json(nlohmann::ordered_json& j, const Created& created);

struct DiagnosticError {
  enum class Kind { nothing_chosen, disk_full, unwritable, io };
  Kind kind = Kind::io;
  std::string detail;  // for unwritable and io

  static DiagnosticError io(std::string detail) { return {Kind::io, std::move(detail)}; }
  static DiagnosticError unwritable(std::string detail) { return {Kind::unwritable, std::move(detail)}; }
  bool operator==(const DiagnosticError&) const = default;
};
void to_json(nlohmann::ordered_json& j, const DiagnosticError& error);

// No space: "diskFull"; access refused: "unwritable"; anything else "io".
DiagnosticError from_error(std::error_code error);

// A program's standard output, read on a thread of its own while the program
// is watched; fails when it cannot start, exits with another status than 0
// or runs past `limit` (then it is killed). Output past 2 MiB is dropped.
std::expected<std::string, std::string> command_output(const std::vector<std::string>& argv,
                                                       std::chrono::milliseconds limit = kCommandLimit);

// What bundle creation reads of the world besides the sources; tests pass
// their own.
struct BundleServices {
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
  // This computer's offset from UTC in seconds; none when unknown.
  std::function<std::optional<long>()> utc_offset;
  std::function<std::expected<std::string, std::string>(const std::vector<std::string>& argv)> run =
      [](const std::vector<std::string>& argv) { return command_output(argv); };
  std::filesystem::path os_release = "/etc/os-release";
  // Writes bytes to the archive file; the system's error on failure.
  std::function<std::error_code(int fd, std::span<const char> bytes)> write;
  // The sizes a bundle keeps to; tests make them small.
  std::uint64_t log_read_limit = kGameLogReadLimit;
  std::size_t line_piece = kLongestLine;
  std::array<std::uint64_t, 6> game_caps = kGameCaps;
  std::uint64_t mail_limit = kMailLimit;
};

// The text of a file of size `size` cut to its first and last parts, each at
// a line break; where there is none, at a place `quiet` allows.
std::string cut_middle(std::string_view head, std::string_view tail, std::uint64_t size,
                       const Redactor* quiet = nullptr);
// A game log of more than `cap` bytes, cut to its start and its end.
std::string cut_game_log(std::string_view text, std::uint64_t cap);

std::string system_report(const Sources& sources, const std::filesystem::path& os_release);
// Selected top-level keys of a settings file; `launcher` picks the launcher
// file's keys and adds whether a graphics card was chosen.
std::string settings_extract(std::string_view text, bool launcher);

// While a bundle is written, the data folder holds a record of its part file
// (beside the destination, "<name>.<pid>-<n>.zip.part" for the program's n-th
// bundle), "diagnostic-part-<pid>-<n>.txt": the program writing it, the file's
// device and inode, its path. A run killed part-way leaves both; the next
// bundle and the launcher's next start remove the part file, if it is still
// the one that run made, and the record. (Older launchers wrote
// "diagnostic-part-<pid>.txt", bundle 0.)
inline constexpr std::string_view kPartRecordPrefix = "diagnostic-part-";
std::filesystem::path part_record(const std::filesystem::path& data, long pid, unsigned bundle = 0);
// The part file of a bundle to `destination`; its name is shortened to what
// a file system takes wherever the destination's own is that long.
std::filesystem::path part_path(const std::filesystem::path& destination, long pid, unsigned bundle);
void remove_stale_part(const std::filesystem::path& data);

std::expected<Created, DiagnosticError> create(const Sources& sources, const std::filesystem::path& destination,
                                               const std::vector<std::string>& left_out,
                                               const std::vector<std::string>& game_output,
                                               const BundleServices& services = {});

}  // namespace tolva::diagnostics
