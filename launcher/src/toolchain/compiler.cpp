/*
 * Finds clang++ on a search path, reads its version and tries it on a small program. find_compiler
 * runs the first file it meets for each candidate name and keeps the highest major; judge then
 * applies the minimum major and the probe. find_compiler_kept holds one earlier result behind a
 * mutex, keyed by the text search_fingerprint builds from file stats. Both child processes pass
 * through host_env::use_host_env before they start.
 */
#include "toolchain/compiler.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fmt/format.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utf8.h"
#include "host_env/host_env.h"

namespace tolva::toolchain {
namespace {

namespace fs = std::filesystem;
using common::lossy_utf8;

// A newer major than this is found only under the plain name "clang++".
constexpr std::uint32_t kHighestNumbered = 30;
// How much nicer than the launcher the probe runs: a background check.
constexpr int kProbeNice = 10;

constexpr std::string_view kProbeProgram =
    "#include <atomic>\n"
    "#include <string_view>\n"
    "#include <unordered_map>\n"
    "int main() { std::atomic<int> x{1}; std::unordered_map<std::string_view, int> m; m[\"x\"] = x.load(); "
    "return m.size() == 1 ? 0 : 1; }\n";
// Pins the program's length, so an edit to the text stops the build until this number is changed
// too.
static_assert(kProbeProgram.size() == 198);

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view first_line(std::string_view text) {
  auto line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Writes to a pipe whose reader may be gone: SIGPIPE is held back for this
// thread and dropped, so only the write fails.
bool write_all(int fd, std::string_view data) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  bool ok = true;
  while (!data.empty()) {
    auto n = ::write(fd, data.data(), data.size());
    // A signal may interrupt the write before any byte is taken; the same bytes are tried again. A
    // partial write just moves the view forward.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (!ok) {
    const timespec zero{0, 0};
    // The blocked SIGPIPE is still pending here. It has to be taken off before the old mask
    // returns, or it would be delivered then and by default end the launcher.
    while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// Removes the probe's folder on every way out of probe(). Don't copy it: the first copy destroyed
// would delete the folder under the other.
struct ProbeFolder {
  fs::path path;
  ~ProbeFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

std::vector<std::string> candidate_names() {
  std::vector<std::string> names{"clang++"};
  // The counter is unsigned, so the loop ends only while kMinimumMajor is above 0.
  for (auto v = kHighestNumbered; v >= kMinimumMajor; --v) names.push_back(fmt::format("clang++-{}", v));
  return names;
}

// The marker may stand anywhere in the line: "Ubuntu clang version 18.1.3 (1)" gives the label
// "clang 18.1.3" and major 18. Apple's marker is tried first because its text contains the plain
// one.
std::optional<Compiler> parse_version_line(std::string_view line, const std::string& path) {
  static constexpr std::pair<std::string_view, std::string_view> kVendors[] = {
      {"Apple clang version ", "Apple clang"}, {"clang version ", "clang"}};
  for (auto [marker, vendor] : kVendors) {
    auto at = line.find(marker);
    if (at == std::string_view::npos) continue;
    auto rest = line.substr(at + marker.size());
    std::size_t begin = 0;
    while (begin < rest.size() && is_space(rest[begin])) ++begin;
    std::size_t end = begin;
    while (end < rest.size() && !is_space(rest[end])) ++end;
    auto word = rest.substr(begin, end - begin);
    if (word.empty()) return std::nullopt;
    auto major_text = word.substr(0, word.find('.'));
    // from_chars takes no leading plus.
    if (major_text.starts_with('+')) major_text.remove_prefix(1);
    std::uint32_t major = 0;
    auto [ptr, ec] = std::from_chars(major_text.data(), major_text.data() + major_text.size(), major);
    // The whole part before the dot must be a number that fits: "19.1.7" gives 19, while "19git"
    // gives none.
    if (major_text.empty() || ec != std::errc() || ptr != major_text.data() + major_text.size()) return std::nullopt;
    return Compiler{{path}, fmt::format("{} {}", vendor, word), major};
  }
  return std::nullopt;
}

std::optional<Compiler> read_compiler(const std::string& path) {
  os::Command c(path);
  c.arg("--version").stdin_to(os::Stdio::null);
  auto out = host_env::use_host_env(c).output();
  if (!out || !out->status.success()) return std::nullopt;
  // stdout comes first in the joined text, so stderr supplies the line when stdout is empty.
  return parse_version_line(first_line(lossy_utf8(out->out + out->err)), path);
}

std::optional<Compiler> find_compiler(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  const auto dirs = host_env::split_search_path(*path);
  std::optional<Compiler> best;
  for (const auto& name : candidate_names()) {
    for (const auto& dir : dirs) {
      auto candidate = fs::path(dir) / name;
      if (!is_file(candidate)) continue;
      // A tie goes to the later name: with "clang++" and "clang++-19" both at 19, the numbered one
      // is returned.
      if (auto found = read_compiler(candidate.string()); found && (!best || found->major >= best->major))
        best = std::move(found);
      // As in a shell, the first directory holding the name decides. A file there that fails to
      // answer still hides later ones.
      break;
    }
  }
  return best;
}

std::optional<Compiler> find_compiler_kept(const std::optional<std::string>& path) {
  static std::mutex mutex;
  static std::string kept_print;
  static Compiler kept;
  // Taken before the search, so a file changed while it runs leaves an outdated print and the next
  // call searches again. The lock is not held during the search; two callers may both search, and
  // the last to finish is kept.
  const auto print = search_fingerprint(path);
  {
    std::lock_guard lock(mutex);
    if (!kept_print.empty() && kept_print == print) return kept;
  }
  auto found = find_compiler(path);
  if (found) {
    std::lock_guard lock(mutex);
    kept_print = print;
    kept = *found;
  }
  return found;
}

// Walks names and directories in the same order as find_compiler and stops at the same file; the
// two must change together, or a kept result could outlive its compiler.
std::string search_fingerprint(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto dirs = host_env::split_search_path(*path);
  std::string print = *path;
  for (const auto& name : candidate_names()) {
    for (const auto& dir : dirs) {
      const auto candidate = (fs::path(dir) / name).string();
      struct stat st{};
      // stat follows links, so pointing a link at another compiler changes the print.
      if (::stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      print += fmt::format("\n{} {}:{}:{}:{}.{}:{}.{}", candidate, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
                           st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
      break;
    }
  }
  return print;
}

std::expected<void, std::string> probe(const Compiler& compiler) {
  // A private folder per judgement: nobody else can have made it, and two
  // judgements at once never remove each other's.
  std::string pattern = (fs::temp_directory_path() / "tolva-compiler-probe-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern then holds the real path.
  if (!::mkdtemp(pattern.data())) return std::unexpected(os::os_error_text(errno));
  ProbeFolder folder{pattern};

  os::Command c(compiler.command.empty() ? std::string() : compiler.command.front());
  for (std::size_t i = 1; i < compiler.command.size(); ++i) c.arg(compiler.command[i]);
  // Standard input has no file extension, so "-x c++" names the language. Without "-c" the link
  // step is tested as well.
  c.args(std::vector<std::string>{"-std=gnu++23", "-x", "c++", "-", "-o", (folder.path / "probe").string()});
  c.stdin_to(os::Stdio::pipe).stdout_to(os::Stdio::pipe).stderr_to(os::Stdio::pipe);
  auto child = host_env::use_host_env(c).spawn();
  if (!child) return std::unexpected(child.error());
  // The check runs beside the launcher's start: the windows' first frames
  // come before it. A refusal leaves it at the launcher's own priority.
  (void)::setpriority(PRIO_PROCESS, child->pid(), std::min(19, ::getpriority(PRIO_PROCESS, 0) + kProbeNice));
  // The result is not needed: a compiler that quits early explains itself through its status and
  // stderr.
  write_all(child->stdin_fd(), kProbeProgram);
  // The compiler reads until end of file, so this must come before the wait.
  child->close_stdin();
  auto out = child->wait_with_output();
  if (!out) return std::unexpected(out.error());
  if (out->status.success()) return {};
  std::string text;
  std::string_view err = out->err;
  for (int i = 0; i < 3 && !err.empty(); ++i) {
    auto line = first_line(err);
    auto next = err.find('\n');
    err = next == std::string_view::npos ? std::string_view() : err.substr(next + 1);
    if (i > 0) text += ' ';
    text += line;
  }
  return std::unexpected(lossy_utf8(text));
}

std::expected<std::string, std::string> judge(const Compiler& compiler, const Probe& check) {
  // Checked first, so a compiler that is too old costs no compile.
  if (compiler.major < kMinimumMajor)
    return std::unexpected(fmt::format("{} is older than clang {}", compiler.label, kMinimumMajor));
  if (auto r = check(compiler); !r) return std::unexpected(r.error());
  return compiler.label;
}

std::optional<Compiler> compiler(const std::optional<std::string>& path) {
  auto found = find_compiler(path);
  // Only the best compiler found is judged; when it fails, no lower version is tried in its place.
  if (!found || !judge(*found)) return std::nullopt;
  return found;
}

std::optional<std::string> search_path() {
  if (const char* p = std::getenv("PATH")) return std::string(p);
  return std::nullopt;
}

std::optional<Compiler> compiler() { return compiler(search_path()); }

}  // namespace tolva::toolchain
