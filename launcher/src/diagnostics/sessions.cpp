/*
 * Finds game logs on disk, groups their files into sessions and streams a session's text line by
 * line within a byte limit. Reading takes two phases: `LogPlan`'s constructor measures each part
 * and fixes its cuts, then `read` reopens the files and passes the planned byte ranges through a
 * `Splitter` to the sink. Because the plan holds only paths and offsets, `read` can run repeatedly
 * and growth of a file does not shift its lines. Failures stay local: a bad directory entry is
 * skipped, and a bad part becomes a note in the text. The rest picks the newest build folder and
 * prepares values for a summary.
 */
#include "diagnostics/sessions.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/files.h"
#include "diagnostics/redact.h"
#include "diagnostics/shorten.h"
#include "settings/text.h"

namespace tolva::diagnostics {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "tolva_";
constexpr std::string_view kSuffix = ".log";

// One file before grouping. A file whose time cannot be read keeps an empty `modified` and still
// belongs to its session.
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
  // The shortest name accepted is "tolva_.log", which gives an empty key and part 0.
  if (!settings::is_utf8(name) || name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return std::nullopt;
  std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Only what follows the last dot can be a part number: "tolva_a.b.3.log" gives key "a.b" and
  // part 3, while "tolva_a.b.log" gives the same key and part 0, so both join one session.
  auto dot = middle.rfind('.');
  if (dot == std::string::npos) return std::pair{middle, 0u};
  std::string_view number = std::string_view(middle).substr(dot + 1);
  if (number.empty() || !std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; }))
    return std::pair{middle, 0u};
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  // Digits too large for 32 bits, such as 4294967296, make the file ignored instead of becoming
  // part of the key.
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
  // A file shorter than the buffer sets the stream's fail and end flags but not `bad`, so the
  // count of bytes read decides how much is searched.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return settings::lossy_utf8(head).find(kRunMark) != std::string::npos;
}

}  // namespace

// Collects parts by key, turns each key into a session, sorts the sessions and then chooses among
// them. A missing or unreadable log folder gives an empty list.
std::vector<Session> game_sessions(const fs::path& data) {
  std::map<std::string, std::vector<Part>> by_key;
  std::error_code ec;
  fs::directory_iterator it(data / "runtime" / "logs", ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    // A listing that fails midway keeps the files found so far.
    if (ec) break;
    auto parsed = name_parts(it->path().filename().string());
    if (!parsed) continue;
    std::error_code meta;
    auto status = fs::status(it->path(), meta);
    if (meta || !fs::is_regular_file(status)) continue;
    auto size = fs::file_size(it->path(), meta);
    // Empty files are dropped here, so a session is made only of parts that had content.
    if (meta || size == 0) continue;
    by_key[parsed->first].push_back({parsed->second, it->path(), size, modified_time(it->path())});
  }
  std::vector<Session> sessions;
  for (auto& [key, parts] : by_key) {
    // Parts with equal numbers, as "tolva_x.log" and "tolva_x.0.log", keep the order in which the
    // folder listed them.
    std::ranges::stable_sort(parts, std::greater{}, &Part::number);
    std::optional<SystemTime> latest;
    Session s;
    // The name is rebuilt without a part number, so a file of exactly this name need not exist.
    s.name = std::string(kPrefix) + key + std::string(kSuffix);
    for (const auto& p : parts) {
      if (p.modified && (!latest || *p.modified > *latest)) latest = p.modified;
      s.parts.push_back(p.path);
      s.bytes += p.size;
    }
    // The sort below needs a time, so a session is left out when none of its parts has one.
    if (!latest) continue;
    s.modified = *latest;
    sessions.push_back(std::move(s));
  }
  std::ranges::sort(sessions, [](const Session& a, const Session& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    // Keys are distinct, so comparing names settles equal times and the order does not depend on
    // the folder listing.
    return a.name > b.name;
  });
  std::vector<Session> runs;
  for (const auto& s : sessions) {
    if (runs.size() == kMaxSessions) break;
    // More than one part counts as a run without opening a file. The content check comes second
    // and stops once enough runs are found, which limits how many logs are read.
    if (s.parts.size() > 1 || marks_a_run(s.parts.front())) runs.push_back(s);
  }
  if (!runs.empty()) return runs;
  // Without a single recognised run, the newest sessions are returned anyway, so the caller still
  // gets logs to show.
  if (sessions.size() > kMaxSessions) sessions.resize(kMaxSessions);
  return sessions;
}

namespace {

// Owns one descriptor and closes it on every way out of a scope. Copying is deleted because a
// second owner would close the same number again.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Call this straight after the failing system call, since a later call may overwrite `errno`.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Up to `n` bytes at `offset`; fewer at the end of the file.
std::expected<std::size_t, std::error_code> read_at(int fd, char* into, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  // `pread` may return fewer bytes than asked or be interrupted by a signal, so only a result of 0
  // means the end of the file.
  while (got < n) {
    ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(last_error());
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

constexpr std::size_t kBlock = 1 << 20;
// How far a cut of the read limit looks for a quiet place.
constexpr std::size_t kQuietWindow = 262'144;

// Where the last "\n" before `end` stands, looking back no further than `from`.
std::expected<std::optional<std::uint64_t>, std::error_code> last_line_break(int fd, std::uint64_t from,
                                                                             std::uint64_t end) {
  std::string block;
  while (end > from) {
    // Blocks are taken from the back, so the first hit is the last break. The result is the offset
    // of the "\n" itself; a caller that wants the next line's start adds 1.
    const std::uint64_t start = end - std::min<std::uint64_t>(end - from, kBlock);
    block.resize(static_cast<std::size_t>(end - start));
    auto got = read_at(fd, block.data(), block.size(), start);
    if (!got) return std::unexpected(got.error());
    block.resize(*got);
    if (auto at = block.rfind('\n'); at != std::string::npos) return start + at;
    end = start;
  }
  return std::nullopt;
}

// Where the first "\n" at or after `from` and before `end` stands.
std::expected<std::optional<std::uint64_t>, std::error_code> first_line_break(int fd, std::uint64_t from,
                                                                              std::uint64_t end) {
  std::string block;
  while (from < end) {
    block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(end - from, kBlock)));
    auto got = read_at(fd, block.data(), block.size(), from);
    if (!got) return std::unexpected(got.error());
    // The file may have become shorter than `end`; without this stop `from` would no longer
    // advance and the loop would not finish.
    if (*got == 0) break;
    block.resize(*got);
    if (auto at = block.find('\n'); at != std::string::npos) return from + at;
    from += *got;
  }
  return std::nullopt;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Splits the bytes of one part into lines for a sink, in blocks.
class Splitter {
 public:
  // The sink is held by reference and must outlive the splitter. `piece` must be at least 1, or
  // cutting a long line would make no progress; `LogPlan` ensures that.
  Splitter(const LineSink& sink, std::uint64_t base, std::size_t piece) : sink_(sink), base_(base), piece_(piece) {}

  // Bytes of the part from `offset` on.
  void feed(std::string_view bytes, std::uint64_t offset) {
    // `pending_at_` is the part offset of the first pending byte. While a line is unfinished, the
    // next bytes must follow it directly; after a gap, `end_line` has to come first.
    if (pending_.empty()) pending_at_ = offset;
    pending_.append(bytes);
    std::size_t start = 0;
    for (;;) {
      const auto nl = pending_.find('\n', start);
      if (nl == std::string::npos) break;
      std::size_t text_end = nl;
      // The "\r" moves from the text to the line's end, so the two together still give the
      // original bytes. Since unfinished text waits in `pending_`, this also works when "\r" and
      // "\n" arrive in different blocks.
      if (text_end > start && pending_[text_end - 1] == '\r') --text_end;
      emit(std::string_view(pending_).substr(start, text_end - start),
           std::string_view(pending_).substr(text_end, nl + 1 - text_end), pending_at_ + start, pending_at_ + nl + 1);
      start = nl + 1;
    }
    // A line longer than a piece goes in pieces, each cut at a character's start.
    while (pending_.size() - start > piece_) {
      // Three steps back suffice because a UTF-8 character has at most four bytes, and at least
      // one byte is always taken. With a piece of 4, "abc" followed by a three-byte character is
      // cut at 3: byte 4 continues the character, byte 3 starts it.
      std::size_t cut = start + piece_;
      for (int back = 0; back < 3 && cut > start + 1 && continuation(pending_[cut]); ++back) --cut;
      in_piece_ = true;
      emit(std::string_view(pending_).substr(start, cut - start), {}, pending_at_ + start, pending_at_ + cut);
      start = cut;
    }
    pending_.erase(0, start);
    pending_at_ += start;
  }

  // Ends the line in hand with a line break of the reading's own.
  void end_line() {
    // The added "\n" is not in the file, so `next` counts only the pending bytes. With nothing
    // pending this emits an empty line.
    emit(pending_, "\n", pending_at_, pending_at_ + pending_.size());
    pending_.clear();
  }
  bool in_line() const { return !pending_.empty(); }

  void note(std::string_view text, std::uint64_t at, std::uint64_t next) {
    sink_({text, "\n", base_ + at, base_ + next, true});
  }

 private:
  void emit(std::string_view text, std::string_view end, std::uint64_t at, std::uint64_t next) {
    // The flag is copied before it is cleared, so the last piece, which carries the line's end, is
    // still marked as a piece while the following line is not.
    const bool piece = in_piece_;
    if (!end.empty()) in_piece_ = false;
    if (settings::is_utf8(text)) {
      sink_({text, end, base_ + at, base_ + next, false, piece});
    } else {
      // Decoding can change the text's length, but the offsets keep counting the file's raw bytes.
      // The views handed to the sink point into buffers that are reused, so a sink must copy what
      // it keeps.
      decoded_ = settings::lossy_utf8(text);
      sink_({decoded_, end, base_ + at, base_ + next, false, piece});
    }
  }

  const LineSink& sink_;
  std::uint64_t base_;
  std::size_t piece_;
  std::string pending_;
  std::uint64_t pending_at_ = 0;
  std::string decoded_;
  bool in_piece_ = false;
};

}  // namespace

LogPlan::LogPlan(const std::vector<fs::path>& parts, std::uint64_t limit, const QuietCut& quiet, std::size_t piece)
    : piece_(std::max<std::size_t>(piece, 1)) {
  // The share is fixed per part: what a small part does not use is not passed on to larger ones.
  const std::uint64_t share = parts.empty() ? limit : limit / parts.size();
  std::uint64_t base = 0;
  for (const auto& path : parts) {
    Part p{path, {}, base};
    // Planning runs in a lambda so that an error ends only this part's plan; its message is stored
    // and the next part follows.
    auto plan = [&]() -> std::expected<void, std::error_code> {
      Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (f.fd < 0) return std::unexpected(last_error());
      struct stat st {};
      if (::fstat(f.fd, &st) != 0) return std::unexpected(last_error());
      // Opening a directory for reading can succeed, so it is refused here and not first at the
      // read.
      if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
      // Equal values mean an uncut part; `read` recognises a cut by `head_end` being below `size`.
      p.size = p.head_end = p.tail_start = static_cast<std::uint64_t>(st.st_size);
      if (p.size <= share) return {};
      // Its start up to its last line break, its end from its first.
      const std::uint64_t head = share / 8, tail_from = p.size - (share - head);
      auto head_break = last_line_break(f.fd, 0, head);
      if (!head_break) return std::unexpected(head_break.error());
      p.head_end = *head_break ? **head_break + 1 : head;
      auto tail_break = first_line_break(f.fd, tail_from, p.size);
      if (!tail_break) return std::unexpected(tail_break.error());
      p.tail_start = *tail_break ? **tail_break + 1 : tail_from;
      // A cut inside a line must not halve a private value: it moves to a
      // quiet place near it, or the line's cut-off side goes too.
      auto window = [&](std::uint64_t from, std::uint64_t to) -> std::expected<std::string, std::error_code> {
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        auto got = read_at(f.fd, bytes.data(), bytes.size(), from);
        if (!got) return std::unexpected(got.error());
        bytes.resize(*got);
        return bytes;
      };
      if (quiet && !*head_break && head > 0) {
        const std::uint64_t from = head - std::min<std::uint64_t>(head, kQuietWindow);
        // The window reaches `kReach` bytes past the cut so that a value starting before it can be
        // seen whole.
        auto bytes = window(from, std::min(p.size, head + kReach));
        if (!bytes) return std::unexpected(bytes.error());
        // Offset 0 is offered only where the part itself begins; elsewhere bytes stand before the
        // window that `quiet` cannot see. The tail's window treats its far end the same way.
        auto at = quiet(*bytes, from == 0 ? 0 : 1, static_cast<std::size_t>(head - from), true);
        // No break was found in the head, so it is all one unfinished line, and 0 drops it whole.
        p.head_end = at ? from + *at : 0;
      }
      if (quiet && !*tail_break && tail_from < p.size) {
        const std::uint64_t from = tail_from - std::min<std::uint64_t>(tail_from, kReach);
        const std::uint64_t to = std::min(p.size, tail_from + kQuietWindow);
        auto bytes = window(from, to);
        if (!bytes) return std::unexpected(bytes.error());
        auto at = quiet(*bytes, static_cast<std::size_t>(tail_from - from),
                        bytes->size() - (to == p.size ? 0 : 1), false);
        p.tail_start = at ? from + *at : p.size;
      }
      // `read` subtracts these two for its note, so the head must not end behind the tail's start,
      // whatever place `quiet` returned.
      p.head_end = std::min(p.head_end, p.tail_start);
      return {};
    }();
    if (!plan) p.failure = plan.error().message();
    // A part that failed after its size was known still counts here, which keeps the offsets of
    // later parts in step with the sizes.
    base += p.size;
    parts_.push_back(std::move(p));
  }
}

// Judges by the planning alone; a file can still fail to open in `read`. With no parts at all the
// answer is false.
bool LogPlan::readable() const {
  return std::ranges::any_of(parts_, [](const Part& p) { return p.failure.empty(); });
}

void LogPlan::read(const LineSink& sink) const {
  std::string block;
  for (const auto& p : parts_) {
    Splitter lines(sink, p.base, piece_);
    auto fail = [&](std::string_view why) {
      lines.note(fmt::format("[... {} could not be read: {} ...]", settings::lossy_utf8(p.path.filename().string()),
                             why),
                 0, 0);
    };
    if (!p.failure.empty()) {
      fail(p.failure);
      continue;
    }
    Fd f(::open(p.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.fd < 0) {
      fail(last_error().message());
      continue;
    }
    auto region = [&](std::uint64_t from, std::uint64_t to) {
      // Stopping at the planned end keeps out bytes appended to the file since the plan was made.
      while (from < to) {
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kBlock)));
        auto got = read_at(f.fd, block.data(), block.size(), from);
        if (!got || *got == 0) return;  // a file cut short since: what there was
        lines.feed(std::string_view(block).substr(0, *got), from);
        from += *got;
      }
    };
    region(0, p.head_end);
    if (p.head_end < p.size) {
      // "{head}\n[... N bytes of this file left out ...]\n\n{tail}"
      if (lines.in_line()) lines.end_line();
      else lines.note("", p.head_end, p.head_end);
      // This note's offsets run from the cut to the tail's start, so `source` and `next` stay
      // continuous across the gap.
      lines.note(fmt::format("[... {} bytes of this file left out ...]", p.tail_start - p.head_end), p.head_end,
                 p.tail_start);
      lines.note("", p.tail_start, p.tail_start);
    }
    region(p.tail_start, p.size);
    // A last line without a break gets one, and an empty part gives one empty line, so the next
    // part starts on a line of its own.
    if (lines.in_line() || p.size == 0) lines.end_line();
  }
}

std::expected<std::string, std::string> read_session(const std::vector<fs::path>& parts, std::uint64_t limit) {
  // No `quiet` is passed, so a cut that finds no line break stays exactly at the limit, even
  // inside a line.
  const LogPlan plan(parts, limit);
  if (!plan.readable()) return std::unexpected(std::string(kNoPieceRead));
  std::string text;
  plan.read([&](const LogLine& line) {
    text += line.text;
    // Pieces of a long line have an empty end, so plain appending puts the line together again.
    text += line.end;
  });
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
    // The log's own time counts, not the folder's. On equal times the entry listed later wins.
    auto time = modified_time(log);
    if (!time) continue;
    if (!newest || *time >= newest->modified) newest = NewestBuild{*time, it->path()};
  }
  return newest;
}

NewestRun newest_run(const Session& session, std::string_view text, std::uint64_t left_out_lines,
                     std::uint64_t repeated_groups) {
  // The values follow the order of `NewestRun`'s fields. The error lines are copied, so the result
  // does not refer to `text`.
  return {session.name, error_lines(text), session.modified, session.parts.size(), left_out_lines, repeated_groups};
}

std::string format_time(SystemTime time) {
  using namespace std::chrono;
  // Whole seconds are enough, since the minutes are cut and not rounded: 90061 seconds give
  // "1970-01-02 01:01 UTC".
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
