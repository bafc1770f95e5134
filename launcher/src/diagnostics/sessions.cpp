#include "diagnostics/sessions.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/files.h"
#include "diagnostics/shorten.h"
#include "settings/text.h"

namespace tolva::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "tolva_";
constexpr std::string_view kSuffix = ".log";

struct Part {
  std::uint32_t number;
  fs::path path;
  std::uint64_t size;
  std::optional<SystemTime> modified;
};

std::optional<SystemTime> modified_time(const fs::path& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<SystemTime::duration>(std::chrono::file_clock::to_sys(t));
}

// The key and part number of a log file's name; none for any other file.
std::optional<std::pair<std::string, std::uint32_t>> name_parts(const std::string& name) {
  if (!settings::is_utf8(name) || name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  auto dot = middle.rfind('.');
  if (dot == std::string::npos) return std::pair{middle, 0u};
  std::string_view number = std::string_view(middle).substr(dot + 1);
  if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
    return std::pair{middle, 0u};
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return std::pair{middle.substr(0, dot), n};
}

// Whether a one-part session's start shows that the game really ran.
bool marks_a_run(const fs::path& part) {
  std::ifstream in(part, std::ios::binary);
  if (!in) return false;
  std::string head(kRunCheckBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return false;
  head.resize(static_cast<std::size_t>(in.gcount()));
  return settings::lossy_utf8(head).find(kRunMark) != std::string::npos;
}

}  // namespace

std::vector<Session> game_sessions(const fs::path& data) {
  std::map<std::string, std::vector<Part>> by_key;
  std::error_code ec;
  fs::directory_iterator it(data / "runtime" / "logs", ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto parsed = name_parts(it->path().filename().string());
    if (!parsed) continue;
    std::error_code meta;
    auto status = fs::status(it->path(), meta);
    if (meta || !fs::is_regular_file(status)) continue;
    auto size = fs::file_size(it->path(), meta);
    if (meta || size == 0) continue;
    by_key[parsed->first].push_back({parsed->second, it->path(), size, modified_time(it->path())});
  }
  std::vector<Session> sessions;
  for (auto& [key, parts] : by_key) {
    std::ranges::stable_sort(parts, std::greater{}, &Part::number);
    std::optional<SystemTime> latest;
    Session s;
    s.name = std::string(kPrefix) + key + std::string(kSuffix);
    for (const auto& p : parts) {
      if (p.modified && (!latest || *p.modified > *latest)) latest = p.modified;
      s.parts.push_back(p.path);
      s.bytes += p.size;
    }
    if (!latest) continue;
    s.modified = *latest;
    sessions.push_back(std::move(s));
  }
  std::ranges::sort(sessions, [](const Session& a, const Session& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name > b.name;
  });
  std::vector<Session> runs;
  for (const auto& s : sessions) {
    if (runs.size() == kMaxSessions) break;
    if (s.parts.size() > 1 || marks_a_run(s.parts.front())) runs.push_back(s);
  }
  if (!runs.empty()) return runs;
  if (sessions.size() > kMaxSessions) sessions.resize(kMaxSessions);
  return sessions;
}

std::expected<std::string, std::string> read_session(const std::vector<fs::path>& parts, std::uint64_t limit) {
  std::string text;
  bool read_any = false;
  const std::uint64_t share = parts.empty() ? limit : limit / parts.size();
  for (const auto& path : parts) {
    auto content = read_head_and_tail(path, share / 8, share);
    if (!content) {
      text += fmt::format("[... {} could not be read: {} ...]\n", settings::lossy_utf8(path.filename().string()),
                          content.error().message());
      continue;
    }
    const std::string piece =
        content->size <= share
            ? settings::lossy_utf8(content->head)
            : cut_middle(settings::lossy_utf8(content->head), settings::lossy_utf8(content->tail), content->size);
    content->head.clear();
    content->tail.clear();
    text += piece;
    if (piece.empty() || piece.back() != '\n') text += '\n';
    read_any = true;
  }
  if (!read_any) return std::unexpected("no piece of the log could be read");
  return text;
}

std::optional<NewestBuild> newest_build(const fs::path& data) {
  std::error_code ec;
  fs::directory_iterator it(data / "build", ec), end;
  if (ec) return std::nullopt;
  std::optional<NewestBuild> newest;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code meta;
    auto log = it->path() / "build.log";
    (void)fs::status(log, meta);
    if (meta) continue;
    auto time = modified_time(log);
    if (!time) continue;
    if (!newest || *time >= newest->modified) newest = NewestBuild{*time, it->path()};
  }
  return newest;
}

NewestRun newest_run(const Session& session, std::string_view text, std::uint64_t left_out_lines,
                     std::uint64_t repeated_groups) {
  return {session.name, error_lines(text), session.modified, session.parts.size(), left_out_lines, repeated_groups};
}

std::string format_time(SystemTime time) {
  using namespace std::chrono;
  auto seconds = duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  if (seconds < 0) seconds = 0;
  const sys_seconds at{std::chrono::seconds(seconds)};
  const auto day = floor<days>(at);
  const year_month_day ymd{day};
  const hh_mm_ss hms{at - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count());
}

}  // namespace tolva::diagnostics
