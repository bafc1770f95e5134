/*
 * Gathers the chosen entries, redacts them and writes them as one zip, cutting game logs harder
 * while it is too big to mail. create drives this: it clears stale part files, collects cleaned
 * texts and spilled game logs, writes one or more tries to a part file and renames that to the
 * destination. A record in the data folder names the part file, so that a later remove_stale_part
 * can delete what a killed run left. live_records, guarded by live_mutex, keeps bundles of one
 * process from clearing each other's records.
 */
#include "diagnostics/bundle.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "builder/kit.h"
#include "common/files.h"
#include "common/hex.h"
#include "builder/state.h"
#include "diagnostics/files.h"
#include "diagnostics/sessions.h"
#include "diagnostics/shorten.h"
#include "diagnostics/spill.h"
#include "host_env/command.h"
#include "host_env/host_env.h"
#include "settings/text.h"

namespace tolva::diagnostics {
namespace {

constexpr std::string_view kSummaryName = "summary.txt";
constexpr std::uint64_t kMiB = 1'048'576;
// The most that is asked of a spilled log in one read, so zipping a large log needs memory for one
// block, not for the whole text.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kNameMax = 255;  // bytes of a file name

// An allowlist: settings_extract writes only these top-level keys, in this order, so a new setting
// stays out of the bundle until it is named here. The size is spelled out: a number above the
// count of names adds empty names to look up, and one below it does not compile.
constexpr std::array<std::string_view, 56> kRuntimeKeys{
    "gpu_plugin", "gpu_backend", "fullscreen", "render_resolution", "upscaling_preset", "upscaling_sharpness",
    "present_effect", "swap_post_effect", "anisotropic_override", "field_of_view", "film_grain", "motion_blur",
    "depth_of_field", "dynamic_shadows", "bloom", "lens_flares", "ambient_occlusion", "anti_aliasing",
    "frame_rate_limit", "performance_overlay", "performance_overlay_position", "latency_overlay",
    "vulkan_allow_present_mode_immediate", "vulkan_allow_present_mode_mailbox", "vulkan_async_skip_incomplete_frames",
    "execute_unclipped_draw_vs_on_cpu", "edram_sample_space", "ppc_interpreter_fallback",
    "texture_cache_memory_limit_soft", "texture_cache_memory_limit_hard", "draw_resolution_scale_x",
    "draw_resolution_scale_y", "user_language", "network_mode", "vastrel_direct", "vastrel_client", "vastrel_live",
    "startup_party", "versus_online_modes", "kitobj059", "online_idle_kick", "dlc_campaign", "audio_mute",
    "vastrel_menu_volume", "vastrel_notice_volume", "pad_custom", "controller_icons", "mnk_mode", "mnk_mouse",
    "mnk_sensitivity", "mnk_aim_sensitivity", "mnk_zoom_sensitivity", "mnk_run_sensitivity", "mnk_invert_y",
    "mnk_mouse_acceleration", "bind_vastrel_overlay"};

constexpr std::array<std::string_view, 8> kLauncherKeys{
    "resolution_auto",    "ui_language",        "game_language",          "game_language_chosen",
    "achievements_view",  "seen_release_notes", "minimize_while_playing", "account"};

constexpr std::string_view kLeftOutLine =
    "Left out: saves, achievements, the shader cache, the game's files and the generated code.\n";
constexpr std::string_view kPrivateLines =
    "Private data is replaced by <home>, <user>, <gamertag>, <game>, <saves>, <host>, <ip>, <mac>,\n"
    "<email>, <room>, <device> and <secret>.\n";

// What create collects once and reuses for each try: `text`, already cleaned, or `log`, whose
// lines passed the redactor on their way to disk. A set `log` is what counts, and `text` is then
// empty.
struct Collected {
  std::string name;
  std::string text;
  std::optional<Spill> log;  // a game log's text, which stays on disk
};

// One file of a try: a text, or a game log whole or cut.
struct Output {
  // The name, `text` and `log` point into what create holds, so an Output must not outlive the
  // collected files or the summary string.
  std::string_view name;
  const std::string* text = nullptr;
  const Spill* log = nullptr;
  std::optional<Cut> cut;
  // Stands between the head and the tail of a cut log and counts towards its size.
  std::string note;

  // Goes into the entry's header before the data, so it must equal the bytes write_zip then puts.
  // A log of 1000 bytes with head_end 400, tail_start 700 and a note of 50 gives 400 + 50 + 300 =
  // 750.
  std::uint64_t size() const {
    if (text) return text->size();
    if (!cut) return log->size();
    return cut->head_end + note.size() + (log->size() - cut->tail_start);
  }
};

// ---- TOML values as they are written in a file ----

bool bare_key(std::string_view key) {
  // An empty key needs quotes in TOML, as does one with a dot, a space or a letter outside ASCII.
  return !key.empty() && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

// Writes a value on one line, calling itself for the elements of arrays and tables. A table with a
// = 1 and b = [1, 2] comes out as { a = 1, b = [1, 2] }, an empty one as {}.
std::string toml_value(const toml::node& node) {
  if (auto s = node.as_string()) return settings::toml_string(s->get());
  if (auto a = node.as_array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < a->size(); ++i) out += (i ? ", " : "") + toml_value(*a->get(i));
    return out + "]";
  }
  if (auto t = node.as_table()) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : *t) {
      out += first ? " " : ", ";
      first = false;
      out += bare_key(key.str()) ? std::string(key.str()) : settings::toml_string(key.str());
      out += " = " + toml_value(value);
    }
    return out + (first ? "}" : " }");
  }
  std::ostringstream s;
  // visit compiles the lambda for tables and arrays too; the constexpr test keeps those out of the
  // stream output.
  node.visit([&](auto&& value) {
    if constexpr (toml::is_value<decltype(value)>) s << value;
  });
  return s.str();
}

// ---- cutting texts ----

std::string_view head_to_last_line(std::string_view head) {
  // Drops an unfinished last line: "a\nbc" becomes "a\n". A text with no line break is kept whole,
  // which is why cut_middle deals with that case first.
  auto at = head.rfind('\n');
  return at == std::string_view::npos ? head : head.substr(0, at + 1);
}

// The counterpart for the other end: the first line may have lost its start, so "bc\nd" becomes
// "d". Without a line break the text stays whole.
std::string_view tail_from_first_line(std::string_view tail) {
  auto at = tail.find('\n');
  return at == std::string_view::npos ? tail : tail.substr(at + 1);
}

// In UTF-8 the bytes 0x80 to 0xBF continue a character, so a cut just before one would split it.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// ---- the archive ----

struct Sink {
  int fd;
  const std::function<std::error_code(int, std::span<const char>)>* write;
};

std::error_code write_all(int fd, std::span<const char> bytes) {
  // write may take fewer bytes than it was offered, so the loop goes on with the rest; a call
  // interrupted by a signal is made again.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

la_ssize_t sink_write(struct archive* a, void* data, const void* buffer, size_t length) {
  auto* sink = static_cast<Sink*>(data);
  std::span<const char> bytes(static_cast<const char*>(buffer), length);
  // A write function given in the services takes the place of write_all, and it has to take all
  // the bytes: the full length is reported to libarchive either way.
  std::error_code error = (sink->write && *sink->write) ? (*sink->write)(sink->fd, bytes) : write_all(sink->fd, bytes);
  if (error) {
    // Storing the error number, not just its text, lets archive_error report a full disk as
    // disk_full.
    archive_set_error(a, error.value(), "%s", os::os_error_text(error.value()).c_str());
    return -1;
  }
  return static_cast<la_ssize_t>(length);
}

DiagnosticError archive_error(struct archive* a) {
  const int err = archive_errno(a);
  // A positive number is an errno from sink_write or the system and is sorted by from_error.
  // Otherwise libarchive's own text is the best there is, and that may be null.
  if (err > 0) return from_error({err, std::generic_category()});
  const char* text = archive_error_string(a);
  return DiagnosticError::io(text ? text : "the archive could not be written");
}

std::expected<void, DiagnosticError> write_zip(int fd, const std::vector<Output>& files,
                                               const BundleServices& services) {
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  if (!a) return std::unexpected(DiagnosticError::io("the archive writer could not start"));
  Sink sink{fd, &services.write};
  // Zero bytes per block turns off libarchive's own blocking, so the output is not padded to a
  // block size.
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK || archive_write_zip_set_compression_deflate(a.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK ||
      archive_write_open2(a.get(), &sink, nullptr, sink_write, nullptr, nullptr) != ARCHIVE_OK)
    return std::unexpected(archive_error(a.get()));
  auto put = [&](std::string_view bytes) -> bool {
    while (!bytes.empty()) {
      auto n = archive_write_data(a.get(), bytes.data(), bytes.size());
      if (n < 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  // A game log goes in from its file, a block at a time.
  auto put_log = [&](const Spill& log, std::uint64_t from, std::uint64_t to) -> bool {
    while (from < to) {
      const auto block = log.read_at(from, static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kBlock)));
      // Nothing read before `to` is a failure. Without this check `from` would stand still and the
      // loop would not end.
      if (block.empty()) {
        archive_set_error(a.get(), EIO, "a game log could not be read back");
        return false;
      }
      if (!put(block)) return false;
      from += block.size();
    }
    return true;
  };
  for (const auto& f : files) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    // The name is a view, which need not end in a null byte, so a terminated copy is passed.
    archive_entry_set_pathname_utf8(entry.get(), std::string(f.name).c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(f.size()));
    // No time is set: the writer then stores the format's earliest, 1980-01-01 00:00.
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return std::unexpected(archive_error(a.get()));
    bool ok = true;
    // A cut log is put as head, note and tail, the same three parts that Output::size adds up.
    if (f.text) ok = put(*f.text);
    else if (!f.cut) ok = put_log(*f.log, 0, f.log->size());
    else ok = put_log(*f.log, 0, f.cut->head_end) && put(f.note) && put_log(*f.log, f.cut->tail_start, f.log->size());
    if (!ok) return std::unexpected(archive_error(a.get()));
    if (archive_write_finish_entry(a.get()) != ARCHIVE_OK) return std::unexpected(archive_error(a.get()));
  }
  // Closing writes the zip's central directory, so a disk can still fill up here; without that
  // directory the archive is not complete.
  if (archive_write_close(a.get()) != ARCHIVE_OK) return std::unexpected(archive_error(a.get()));
  return {};
}

// Writes one try to `temp`; on failure nothing is left there.
std::expected<void, DiagnosticError> write_try(const fs::path& temp, const std::vector<Output>& files,
                                               const BundleServices& services) {
  auto fail = [&](DiagnosticError e) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(std::move(e));
  };
  // O_TRUNC empties the part file of the try before but keeps its inode, so the device and inode
  // in the record stay right over several tries.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(from_error({errno, std::generic_category()}));
  auto written = write_zip(fd, files, services);
  if (!written) {
    ::close(fd);
    return fail(written.error());
  }
  // The data is forced to disk before create renames the file, so the destination's name is not
  // given to an archive that a power cut could still lose.
  if (::fsync(fd) != 0) {
    // close may change errno, so the number is saved first.
    const int err = errno;
    ::close(fd);
    return fail(from_error({err, std::generic_category()}));
  }
  // close can report a write error that came late, so it counts as a failed try.
  if (::close(fd) != 0) return fail(from_error({errno, std::generic_category()}));
  return {};
}

// ---- the summary ----

std::string time_zone_line(const BundleServices& services, std::chrono::system_clock::time_point now) {
  std::optional<long> offset;
  if (services.utc_offset) {
    offset = services.utc_offset();
  } else {
    // Taken at `now` rather than as a fixed zone offset, so summer time is counted when it is in
    // force.
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    if (localtime_r(&t, &local)) offset = local.tm_gmtoff;
  }
  std::string zone = "unknown";
  if (offset) {
    const long minutes = *offset / 60;
    const long whole = minutes < 0 ? -minutes : minutes;
    // An offset of -12600 seconds is -210 minutes and gives UTC-03:30. The sign comes from the
    // offset because hours and minutes are printed from the absolute value; less than a whole
    // minute below zero prints as +00:00.
    zone = fmt::format("UTC{}{:02}:{:02}", *offset < -59 ? '-' : '+', whole / 60, whole % 60);
  }
  return fmt::format("Time zone of this computer: {} (the times in the game logs are local times)\n", zone);
}

// Holds references only. create builds it once `run` and `missing` are final and keeps it for the
// tries.
struct SummaryFacts {
  const Sources& sources;
  const std::optional<NewestRun>& run;
  const std::vector<std::string>& missing;
  const BundleServices& services;
};

// Made anew for each try, since the cap and its sentence change. `files` does not hold the summary
// yet, which is why summary.txt is written into the list by hand. `cap` is empty when no log
// exceeds it.
std::string summary_text(const SummaryFacts& f, const std::vector<Output>& files, std::optional<std::uint64_t> cap) {
  const auto now = f.services.now();
  const auto& s = f.sources;
  std::string t = "Tolva diagnostic file\n=====================\n\n";
  t += fmt::format("Created: {}\n", format_time(now));
  t += time_zone_line(f.services, now);
  t += fmt::format("Launcher: {} ({} {})\n", s.version, s.system.os, s.system.arch);
  if (s.kit)
    if (auto kit = builder::read_kit(*s.kit)) t += fmt::format("Kit revision: {}\n", kit->revision);
  if (auto build = newest_build(s.folder)) {
    t += fmt::format("Game build: {}\n", settings::lossy_utf8(build->folder.filename().string()));
    if (auto state = builder::read_state(build->folder))
      t += fmt::format("Built by kit {} with {}\n", state->kitRevision, state->compiler);
  }
  if (f.run) {
    const auto& run = *f.run;
    t += fmt::format("\nNewest game run: {}, last written {}\n", run.name, format_time(run.modified));
    if (run.part_count >= 2) t += fmt::format("Its log was written in {} pieces, joined here in order.\n", run.part_count);
    if (run.left_out_lines != 0)
      t += fmt::format("{} repeated lines of it ({} different ones) were shortened; the end of its log lists them.\n",
                       run.left_out_lines, run.repeated_groups);
    if (!run.errors.empty()) {
      t += "Its last error lines:\n";
      // Shows the last kShownErrorLines lines; with no more than that, it starts at 0 and the
      // subtraction cannot wrap.
      auto from = run.errors.size() > kShownErrorLines ? run.errors.size() - kShownErrorLines : 0;
      for (auto i = from; i < run.errors.size(); ++i) t += "  " + run.errors[i] + "\n";
    } else {
      t += "No error lines in it.\n";
    }
  } else {
    t += "\nNo game run found.\n";
  }
  if (cap)
    t += fmt::format(
        "\nTo keep the file small enough to send by email, each game log keeps at most {} MB (its start and its end).\n",
        *cap / kMiB);
  t += "\nFiles in it:\n  summary.txt\n";
  for (const auto& file : files) t += fmt::format("  {}\n", file.name);
  if (!f.missing.empty()) {
    t += "\nNot found or not readable:\n";
    for (const auto& line : f.missing) t += "  " + line + "\n";
  }
  t += "\n";
  t += kLeftOutLine;
  t += kPrivateLines;
  return t;
}

bool blank(std::string_view text) {
  return settings::trim_space(text).empty();
}

// The kit's revisions that the summary names and the build key they end in:
// they name a build, not a person, and support compares them.
std::vector<std::string> public_texts(const Sources& s) {
  std::vector<std::string> keep;
  auto add = [&](const std::string& revision) {
    if (revision.empty()) return;
    keep.push_back(revision);
    // The key after the last space is kept as a text of its own: "r12 abc" adds both "r12 abc" and
    // "abc".
    if (auto space = revision.rfind(' '); space != std::string::npos) keep.push_back(revision.substr(space + 1));
  };
  if (s.kit)
    if (auto kit = builder::read_kit(*s.kit)) add(kit->revision);
  if (auto build = newest_build(s.folder))
    if (auto state = builder::read_state(build->folder)) add(state->kitRevision);
  // A revision that ends in a space yields an empty key, which is not a text to keep.
  std::erase_if(keep, [](const std::string& k) { return k.empty(); });
  return keep;
}

// The last error lines of a log as it streams by, cleaned. A line that comes
// in pieces is an error line by its first; it is kept to its first piece,
// cut where no private value lies across.
class ErrorTail {
 public:
  explicit ErrorTail(const Redactor& redactor) : redactor_(redactor) {}

  void see(const LogLine& line) {
    // Only the first piece of a line is tested: a later piece could look like an error line by
    // chance. A note put in by the shortening is not counted as one.
    if (!in_line_) {
      error_ = !line.note && is_error_line(line.text);
      current_.clear();
      longer_ = false;
    }
    // A piece without a line end means that more of the same line follows.
    in_line_ = line.piece && line.end.empty();
    if (error_) {
      // Keeps kReach bytes beyond the longest line shown, so that quiet_cut can see a value that
      // runs across the cut. `current_` never grows past this sum, so the subtraction cannot wrap.
      const std::size_t room = kLongestLine + kReach - current_.size();
      current_.append(line.text.substr(0, room));
      longer_ = longer_ || line.text.size() > room;
    }
    if (!in_line_ && error_) keep();
  }

  std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

 private:
  void keep() {
    std::string_view text = current_;
    // The cut is made before cleaning, so it must not go through a private value, half of which
    // might no longer be recognised. With no such place the line is shown empty.
    if (longer_ || text.size() > kLongestLine)
      text = text.substr(0, redactor_.quiet_cut(text, 1, kLongestLine, true).value_or(0));
    // The oldest line makes room for the new one, so at most kShownErrorLines are held however
    // long the log is.
    if (lines_.size() == kShownErrorLines) lines_.pop_front();
    lines_.push_back(redactor_.clean(text));
  }

  const Redactor& redactor_;
  std::deque<std::string> lines_;
  std::string current_;
  bool in_line_ = false, error_ = false, longer_ = false;
};

NewestRun run_of(const Session& session, const ErrorTail& errors, const ShortenCounts& counts) {
  // The values are matched to the fields of NewestRun by position, so their order here must follow
  // the order there.
  return {session.name,          errors.lines(),         session.modified, session.parts.size(),
          counts.left_out_lines, counts.repeated_groups};
}

// Reading and shortening a game log, with every cut inside a line put where
// the redaction allows.
struct LogReading {
  const Redactor& redactor;
  const BundleServices& services;

  LogPlan plan(const std::vector<fs::path>& parts) const {
    // The callback holds `this`, so the LogReading must outlive a plan made by it.
    return LogPlan(
        parts, services.log_read_limit,
        [this](std::string_view text, std::size_t from, std::size_t to, bool last) {
          return redactor.quiet_cut(text, from, to, last);
        },
        services.line_piece);
  }
  ShortenCounts shorten(const LogPlan& plan, const LineSink& emit) const {
    // A key within `most` bytes is used whole. A longer one is cut at a place the redactor allows,
    // or to nothing when there is none.
    return shorten_lines([&](const LineSink& sink) { plan.read(sink); }, emit,
                         [this](std::string_view key, std::size_t most) {
                           return key.size() <= most ? key.size() : redactor.quiet_cut(key, 0, most, true).value_or(0);
                         });
  }
};

// ---- the part file's record ----

struct PartRecord {
  // Together these say whether a part file may be deleted: the pid, whether its writer still runs;
  // device and inode, whether it is the file that writer made.
  long pid = 0;
  std::uint64_t device = 0, inode = 0;  // 0 0 before the file is made
  fs::path part;
  unsigned bundle = 0;  // of this program's bundles; names the record, not stored in it
};

// The records of the bundles this program writes now, which no other bundle
// of it may take for a killed run's.
std::mutex live_mutex;
std::set<fs::path> live_records;

// One line of four fields with spaces between them. The path is in hex so that a space or line
// break in it does not end the field: "/a b" is stored as 2f612062.
std::string record_text(const PartRecord& r) {
  const std::string path = r.part.string();
  return fmt::format("{} {} {} {}\n", r.pid, r.device, r.inode,
                     common::hex({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}));
}

std::optional<PartRecord> read_record(const fs::path& file) {
  auto text = common::read_file(file);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  PartRecord r;
  std::string hex;
  // A missing field or an odd number of hex digits makes the record unreadable; remove_stale then
  // drops the record and touches no part file.
  if (!(in >> r.pid >> r.device >> r.inode >> hex) || hex.size() % 2) return std::nullopt;
  std::string path(hex.size() / 2, '\0');
  if (!common::from_hex(hex, {reinterpret_cast<std::uint8_t*>(path.data()), path.size()})) return std::nullopt;
  r.part = path;
  return r;
}

void write_record(const fs::path& data, const PartRecord& r) {
  // Without its record a killed run's part file stays; the bundle goes on.
  (void)common::write_atomically(part_record(data, r.pid, r.bundle), record_text(r), {.durable = true});
}

// Whether another program with this pid runs now.
bool runs_elsewhere(long pid) {
  // Signal 0 sends nothing and only asks whether the process exists; EPERM means that it does,
  // under another user. This process's own pid gives false: its bundles in progress are known from
  // live_records, and any other record with that pid is from an earlier process.
  return pid != ::getpid() && pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The part file of one record, and the record, when the run that wrote it is gone.
void remove_stale(const fs::path& file) {
  std::error_code ignored;
  {
    // Looked up before the record is read, since a pid alone cannot tell a bundle that another
    // thread writes now from an old one.
    std::lock_guard lock(live_mutex);
    if (live_records.contains(file)) return;
  }
  auto r = read_record(file);
  if (r) {
    // A bundle another launcher writes now is left alone.
    if (runs_elsewhere(r->pid)) return;
    struct stat st {};
    // lstat and S_ISREG keep this to a regular file: a link put at that path is not followed or
    // removed.
    if (!r->part.empty() && ::lstat(r->part.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Only the file that run made: the same inode, or, killed before it
      // could say which, an empty one.
      const bool same = r->inode != 0 ? st.st_dev == r->device && st.st_ino == r->inode : st.st_size == 0;
      if (same) ::unlink(r->part.c_str());
    }
  }
  // The record goes even when the part file was gone or was not the one it describes, so it is not
  // looked at again.
  fs::remove(file, ignored);
}

}  // namespace

fs::path part_record(const fs::path& data, long pid, unsigned bundle) {
  // For pid 4321 the name after the prefix is 4321.txt for bundle 0 and 4321-2.txt for bundle 2.
  // remove_stale_part relies on both forms.
  if (bundle == 0) return data / fmt::format("{}{}.txt", kPartRecordPrefix, pid);
  return data / fmt::format("{}{}-{}.txt", kPartRecordPrefix, pid, bundle);
}

fs::path part_path(const fs::path& destination, long pid, unsigned bundle) {
  // The part file lies in the destination's folder, so the final rename stays within one file
  // system.
  const std::string tag = fmt::format(".{}-{}.zip.part", pid, bundle);
  std::string stem = destination.stem().string();
  if (stem.size() + tag.size() > kNameMax) {
    // The tag is kept whole and the stem gives way: for pid 4321 and bundle 2 the tag has 16
    // bytes, which leaves 239. From there the cut moves back until it does not split a UTF-8
    // character.
    std::size_t keep = kNameMax - std::min(kNameMax, tag.size());
    while (keep > 0 && continuation(stem[keep])) --keep;
    stem.resize(keep);
  }
  return destination.parent_path() / (stem + tag);
}

void remove_stale_part(const fs::path& data) {
  std::error_code ec;
  std::vector<fs::path> records;
  std::vector<fs::path> halves;  // records a killed run was writing
  // Names are only collected here and removed after the loop, so the folder does not change while
  // it is being read. An error ends the loop, and what was found so far is still dealt with.
  for (fs::directory_iterator it(data, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!name.starts_with(kPartRecordPrefix) || !it->is_regular_file(ec)) continue;
    if (name.ends_with(".txt")) {
      records.push_back(it->path());
    } else if (auto at = name.find(".txt.tmp."); at != std::string::npos) {
      long pid = 0;
      // Takes the pid out of the name: from "4321-2" before ".txt.tmp." it keeps "4321". The half
      // is dropped only if that is a whole number and no other running program has it.
      auto digits = std::string_view(name).substr(kPartRecordPrefix.size(), at - kPartRecordPrefix.size());
      digits = digits.substr(0, digits.find('-'));
      auto [end_of, parsed] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
      if (parsed == std::errc() && end_of == digits.data() + digits.size() && !runs_elsewhere(pid))
        halves.push_back(it->path());
    }
  }
  for (const auto& file : records) remove_stale(file);
  std::error_code ignored;
  for (const auto& file : halves) fs::remove(file, ignored);
}

void to_json(nlohmann::ordered_json& j, const Created& c) {
  j = {{"path", c.path}, {"bytes", c.bytes}, {"files", c.files}};
}

void to_json(nlohmann::ordered_json& j, const DiagnosticError& e) {
  using K = DiagnosticError::Kind;
  // The kinds are fixed words for the receiver; `detail` goes along only where from_error or a
  // caller supplies a text.
  switch (e.kind) {
    case K::nothing_chosen: j = {{"kind", "nothingChosen"}}; return;
    case K::disk_full: j = {{"kind", "diskFull"}}; return;
    case K::unwritable: j = {{"kind", "unwritable"}, {"detail", e.detail}}; return;
    case K::io: j = {{"kind", "io"}, {"detail", e.detail}}; return;
  }
}

DiagnosticError from_error(std::error_code error) {
  // The comparison with std::errc also matches system errors of the same meaning, so a full disk
  // is found whichever category reported it.
  if (error == std::errc::no_space_on_device) return {DiagnosticError::Kind::disk_full, {}};
  const bool system = error.category() == std::generic_category() || error.category() == std::system_category();
  const std::string text = system ? os::os_error_text(error.value()) : error.message();
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return DiagnosticError::unwritable(text);
  return DiagnosticError::io(text);
}

// Runs a program and returns what it prints. A thread drains the pipe while this one polls for the
// exit, so a program that hangs is killed at the limit.
std::expected<std::string, std::string> command_output(const std::vector<std::string>& argv,
                                                       std::chrono::milliseconds limit) {
  if (argv.empty()) return std::unexpected(std::string("no program"));
  os::Command command(argv[0]);
  host_env::use_host_env(command);
  command.args(std::span(argv).subspan(1));
  command.stdin_to(os::Stdio::null).stdout_to(os::Stdio::pipe).stderr_to(os::Stdio::null);
  auto child = command.spawn();
  if (!child) return std::unexpected(child.error());

  struct Reading {
    std::mutex mutex;
    std::string bytes;
  };
  // Shared with the reader, because a detached reader may still be appending after this function
  // has returned.
  auto reading = std::make_shared<Reading>();
  // Output past the limit is read and dropped, so the program never blocks
  // on a full pipe.
  const int fd = child->release_stdout();
  std::thread reader;
  try {
    // From here the thread owns the descriptor and closes it at the end of the output.
    reader = std::thread([fd, reading] {
      char buffer[65536];
      for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard lock(reading->mutex);
        // At most kFileLimit bytes are kept, so the subtraction cannot go below zero; past that
        // `keep` is 0.
        auto keep = std::min<std::size_t>(static_cast<std::size_t>(n), kFileLimit - reading->bytes.size());
        reading->bytes.append(buffer, keep);
      }
      ::close(fd);
    });
  } catch (const std::system_error& e) {
    ::close(fd);
    child->kill();
    return std::unexpected(std::string("no thread to read ") + argv[0] + ": " + e.what());
  }

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child to be collected, so that child->wait() below can still read
    // its status. WNOHANG makes this a poll: si_pid stays 0 while the child runs.
    if (::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      const int err = errno;
      child->kill();
      (void)child->wait();
      reader.detach();
      return std::unexpected(os::os_error_text(err));
    }
    if (info.si_pid != 0) break;
    if (std::chrono::steady_clock::now() - start > limit) {
      child->kill();
      (void)child->wait();
      // Detached, not joined: a process the program started may still hold the pipe open, and a
      // join would then wait past the limit.
      reader.detach();
      return std::unexpected(fmt::format("{} ran longer than {} ms", argv[0], limit.count()));
    }
    std::this_thread::sleep_for(kCommandPoll);
  }
  auto status = child->wait();
  if (!status || !status->success()) {
    reader.detach();
    return std::unexpected(fmt::format("{} failed", argv[0]));
  }
  // The join waits for the end of the output, so the bytes are complete and can be read without
  // the lock.
  reader.join();
  return settings::lossy_utf8(reading->bytes);
}

// Joins the two ends of a long file at line breaks and says how much is missing. With size 100,
// "a\nbc" and "x\ny\n" are trimmed to two bytes each, and the note says 96. With `quiet`, an end
// without any line break is first cut where the redactor allows, clear of the kReach bytes next to
// the gap, where a private value may be incomplete.
std::string cut_middle(std::string_view head, std::string_view tail, std::uint64_t size, const Redactor* quiet) {
  if (quiet && head.find('\n') == std::string_view::npos)
    head = head.substr(0, quiet->quiet_cut(head, 1, head.size() - std::min(head.size(), kReach), true).value_or(0));
  if (quiet && tail.find('\n') == std::string_view::npos)
    tail = tail.substr(quiet->quiet_cut(tail, std::min(kReach, tail.size()), tail.size(), false).value_or(tail.size()));
  head = head_to_last_line(head);
  tail = tail_from_first_line(tail);
  return fmt::format("{}\n[... {} bytes of this file left out ...]\n\n{}", head, size - head.size() - tail.size(),
                     tail);
}

std::string cut_game_log(std::string_view text, std::uint64_t cap) {
  if (text.size() <= cap) return std::string(text);
  const Cut cut = cut_points(text.size(), cap, [text](std::uint64_t offset, std::size_t n) {
    // substr throws for an offset past the end, so such a read gives an empty string instead.
    return offset < text.size() ? std::string(text.substr(offset, n)) : std::string();
  });
  return fmt::format("{}{}{}", text.substr(0, cut.head_end), cut_note(cut.left_out), text.substr(cut.tail_start));
}

std::string system_report(const Sources& s, const fs::path& os_release) {
  std::string version = "unknown";
  if (auto file = read_all(os_release)) {
    // The lines and the value are views into this string, so it has to live until the name is
    // copied.
    const std::string text = settings::lossy_utf8(*file);
    for (auto line : split_lines(text)) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      // "PRETTY_NAME=" is 12 characters long; the quotes around the value are stripped below.
      auto value = line.substr(12);
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      version = std::string(value);
      break;
    }
  }
  std::string t = fmt::format("Operating system: {} ({})\n", s.system.os, s.system.arch);
  t += fmt::format("OS version: {}\n", version);
  t += fmt::format("Processor: {}\n", s.system.chip.value_or("unknown"));
  t += fmt::format("Memory: {}\n", s.system.memory_gb ? fmt::format("{} GB", *s.system.memory_gb) : "unknown");
  // The list with device types comes first, then the plain names; with neither, the processor's
  // own graphics are assumed.
  if (!s.gpus.empty()) {
    for (const auto& [name, type] : s.gpus) t += fmt::format("Graphics: {} ({})\n", name, type);
  } else if (!s.system.gpus.empty()) {
    for (const auto& name : s.system.gpus) t += fmt::format("Graphics: {}\n", name);
  } else {
    t += "Graphics: the processor's\n";
  }
  t += fmt::format("Compiler: {}\n", s.compiler.value_or("none found"));
  t += "Graphics drivers: see the start of the newest game log.\n";
  return t;
}

std::string settings_extract(std::string_view text, bool launcher) {
  toml::table table;
  try {
    // A file that does not parse leaves the table empty: the extract is then empty for the
    // runtime, and only the gpu line for the launcher.
    table = toml::parse(text);
  } catch (const toml::parse_error&) {
  }
  std::string out;
  auto write_keys = [&](auto& keys) {
    for (std::string_view key : keys)
      if (auto node = table.get(key)) out += fmt::format("{} = {}\n", key, toml_value(*node));
  };
  if (launcher) {
    write_keys(kLauncherKeys);
    // Only whether a gpu is set is told, not which one.
    out += fmt::format("gpu = \"{}\"\n", table.contains("gpu") ? "chosen" : "automatic");
  } else {
    write_keys(kRuntimeKeys);
  }
  return out;
}

std::expected<Created, DiagnosticError> create(const Sources& sources, const fs::path& destination,
                                               const std::vector<std::string>& left_out,
                                               const std::vector<std::string>& game_output,
                                               const BundleServices& services) {
  remove_stale_part(sources.folder);
  auto list = entries(sources);
  std::erase_if(list, [&](const Entry& e) { return std::ranges::find(left_out, e.name) != left_out.end(); });
  // Ends here before a spill, a record or a part file is made.
  if (list.empty()) return std::unexpected(DiagnosticError{DiagnosticError::Kind::nothing_chosen, {}});

  const Redactor redactor(sources.private_values, public_texts(sources));
  const LogReading reading{redactor, services};
  const auto sessions = game_sessions(sources.folder);
  // Points into `sessions`, which is const and stays in place until the end.
  const Session* first = sessions.empty() ? nullptr : &sessions.front();
  std::optional<NewestRun> run;
  bool summary = false;
  std::vector<Collected> files;
  std::vector<std::string> missing;
  // A return inside the visitor leaves only the lambda; this carries the error out to the loop.
  std::optional<DiagnosticError> failure;

  // Game logs wait beside the bundle, where there is room for it.
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");

  for (const auto& entry : list) {
    // Stays empty for an entry that is missing, for the summary and for a game log, which is added
    // to `files` directly.
    std::optional<std::string> text;
    std::visit(
        [&](const auto& src) {
          using T = std::decay_t<decltype(src)>;
          if constexpr (std::is_same_v<T, source::Summary>) {
            summary = true;
          } else if constexpr (std::is_same_v<T, source::System>) {
            text = system_report(sources, services.os_release);
          } else if constexpr (std::is_same_v<T, source::RuntimeSettings> ||
                               std::is_same_v<T, source::LauncherSettings>) {
            auto file = read_all(src.path);
            if (file && settings::is_utf8(*file))
              text = settings_extract(*file, std::is_same_v<T, source::LauncherSettings>);
            else missing.push_back(entry.name);
          } else if constexpr (std::is_same_v<T, source::File>) {
            auto read = read_head_and_tail(src.path, std::min(src.limit / 2, kShortenedHead), src.limit);
            // A file within the limit is wholly in `head`; only a longer one needs its two ends
            // joined.
            if (!read) missing.push_back(entry.name);
            else if (read->size <= src.limit) text = settings::lossy_utf8(read->head);
            else
              text = cut_middle(settings::lossy_utf8(read->head), settings::lossy_utf8(read->tail), read->size,
                                &redactor);
          } else if constexpr (std::is_same_v<T, source::GameLog>) {
            const LogPlan plan = reading.plan(src.parts);
            // A log that cannot be read is only listed as missing, while a failed spill below ends
            // the whole bundle.
            if (!plan.readable()) {
              missing.push_back(entry.name);
              return;
            }
            auto log = Spill::open(folder);
            if (!log) {
              failure = from_error(log.error());
              return;
            }
            ErrorTail errors(redactor);
            // One pass serves both: each shortened line is offered to the error list and written
            // to the spill, so the log is never held whole in memory.
            const auto counts = reading.shorten(plan, [&](const LogLine& line) {
              errors.see(line);
              log->add(line, redactor);
            });
            if (auto error = log->finish(redactor)) {
              failure = from_error(error);
              return;
            }
            // If this is the newest session's log, the facts for the summary are already at hand
            // and the log need not be read a second time.
            if (!run && first && src.parts == first->parts) run = run_of(*first, errors, counts);
            files.push_back({entry.name, {}, std::move(*log)});
          } else if constexpr (std::is_same_v<T, source::GameOutput>) {
            if (game_output.empty()) {
              missing.push_back(entry.name + " (no game output this session)");
              return;
            }
            std::string joined;
            for (std::size_t i = 0; i < game_output.size(); ++i) joined += (i ? "\n" : "") + game_output[i];
            text = joined + "\n";
          } else if constexpr (std::is_same_v<T, source::Command>) {
            auto out = services.run(src.argv);
            // A command that succeeds but prints only blanks counts as missing, so no empty file
            // goes in.
            if (out && !blank(*out)) text = std::move(*out);
            else missing.push_back(entry.name);
          }
        },
        entry.source);
    if (failure) return std::unexpected(*failure);
    // Texts are cleaned here and nowhere else before they are stored; a new kind of entry that
    // sets `text` is covered as well.
    if (text) files.push_back({entry.name, redactor.clean(*text), std::nullopt});
  }

  // The summary still describes the newest run when its log was left out. This pass keeps the
  // error lines and counts and writes no spill.
  if (summary && !run && first) {
    const LogPlan plan = reading.plan(first->parts);
    if (plan.readable()) {
      ErrorTail errors(redactor);
      const auto counts = reading.shorten(plan, [&](const LogLine& line) { errors.see(line); });
      run = run_of(*first, errors, counts);
    }
  }

  // Whatever ends this call, no partial archive stays behind; and should the
  // launcher be killed, its record lets the next bundle or start remove it.
  // Each bundle has a part file of its own, so two written to one
  // destination at once never share one.
  static std::atomic<unsigned> bundles{0};
  // Numbers start at 1 and are unique within the process; the pid in the names keeps them apart
  // from those of other launchers.
  const unsigned bundle = ++bundles;
  const fs::path temp = part_path(destination, ::getpid(), bundle);
  std::error_code absolute_error;
  // Absolute, because the record may be read by a process with another working folder. Device and
  // inode are still 0 as the file does not exist yet.
  PartRecord record{::getpid(), 0, 0, fs::absolute(temp, absolute_error), bundle};
  const fs::path record_file = part_record(sources.folder, record.pid, bundle);
  {
    // Entered before the record is written, so that another thread's cleanup never finds it on
    // disk without finding it here.
    std::lock_guard lock(live_mutex);
    live_records.insert(record_file);
  }
  write_record(sources.folder, record);
  struct RemoveTemp {
    const fs::path& path;
    const fs::path& record;
    bool made = false;  // a file already at that path is not ours
    ~RemoveTemp() {
      // The record goes only with its file, so that a part that could not be
      // removed now is removed next time.
      std::error_code ec;
      // After a successful rename nothing lies at this path. fs::remove does not count that as an
      // error, so the record is removed then too.
      if (made) fs::remove(path, ec);
      if (!ec) fs::remove(record, ec);
      std::lock_guard lock(live_mutex);
      live_records.erase(record);
    }
  } remove_temp{temp, record_file};
  {
    // O_EXCL fails if something is already at that path, so a file this bundle did not make is
    // neither overwritten nor, with `made` still false, deleted.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(from_error({errno, std::generic_category()}));
    remove_temp.made = true;
    struct stat st {};
    // The record now names the exact file. If the process dies before this, the first record with
    // 0 0 still matches the part file, which is empty until the first try.
    if (::fstat(fd, &st) == 0) {
      record.device = st.st_dev;
      record.inode = st.st_ino;
      write_record(sources.folder, record);
    }
    ::close(fd);
  }
  const SummaryFacts facts{sources, run, missing, services};
  std::uint64_t longest_log = 0;
  for (const auto& f : files)
    if (f.log) longest_log = std::max(longest_log, f.log->size());

  const auto& caps = services.game_caps;
  std::vector<std::string> names;
  std::optional<std::uint64_t> written;  // the size of the archive last written
  // Each round writes a whole archive and ends the loop if it fits mail_limit. When the caps run
  // out, the last archive is kept even if it is over the limit.
  for (std::size_t c = 0; c < caps.size();) {
    const auto cap = caps[c];
    std::vector<Output> attempt;
    for (const auto& f : files) {
      Output o{f.name};
      if (!f.log) {
        o.text = &f.text;
      } else {
        o.log = &*f.log;
        if (f.log->size() > cap) {
          // The cut is made on the spilled log, which is left as it is, so the next cap starts
          // from the full text again.
          o.cut = f.log->cut(cap);
          o.note = cut_note(o.cut->left_out);
        }
      }
      attempt.push_back(std::move(o));
    }
    // Declared outside the branch because `attempt` points to it until write_try has returned.
    std::string summary_file;
    if (summary) {
      summary_file = redactor.clean(summary_text(facts, attempt, longest_log > cap ? std::optional(cap) : std::nullopt));
      attempt.insert(attempt.begin(), Output{kSummaryName, &summary_file});
    }
    // This `written` hides the outer one only within the if statement; the assignment below sets
    // the outer size.
    if (auto written = write_try(temp, attempt, services); !written) return std::unexpected(written.error());
    names.clear();
    for (const auto& f : attempt) names.emplace_back(f.name);

    std::error_code ec;
    auto size = fs::file_size(temp, ec);
    written = ec ? std::nullopt : std::optional(size);
    // With a longest log of 30 MiB and caps of, say, 100, 50 and 20 MiB, the try at 100 cuts
    // nothing, 50 is skipped and 20 comes next.
    if (ec || size <= services.mail_limit) break;
    // The next cap that cuts something; a cap no log exceeds would write the same archive.
    ++c;
    while (c < caps.size() && longest_log <= caps[c]) ++c;
  }

  std::error_code ec;
  // rename replaces a file at the destination in one step, so the old file is there until the new
  // one is complete.
  fs::rename(temp, destination, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(from_error(ec));
  }
  // The size of this bundle's own archive: another bundle may have been
  // moved to the same place since.
  Created created{settings::lossy_utf8(destination.string()), 0, std::move(names)};
  if (written) created.bytes = *written;
  else if (auto size = fs::file_size(destination, ec); !ec) created.bytes = size;
  return created;
}

}  // namespace tolva::diagnostics
