/*
 * Runs a script's lines one after another on a thread of its own and works between that thread and
 * the game's. StartRun reads the script, opens the results and starts RunScript, which parses a
 * line, looks up its entry and runs it until one fails or the lines end. A command runs right
 * there; a game action is parked in g_pending until OnGameFrame picks it up and hands back the
 * reply. NoteWorld and ExpectLevel keep the picture of the loaded world that wait_loaded waits on.
 * The run's state is under g_mutex, with g_changed waking its waiters.
 */
#include "debug/debug_script.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/files.h"
#include "common/utf8.h"
#include "debug/debug_state.h"
#include "log/log.h"
#include "rex/logging.h"
#include "rex/sdk_flags.h"

namespace tolva::debug_script {

namespace detail {
// Separate from g_mutex, and held just for a lookup or a change of the table, so handlers run
// without it and may register more entries.
std::mutex g_registry_mutex;
std::map<std::string, Entry, std::less<>> g_registry;
std::mutex g_mutex;
// Changed under g_mutex together with the rest of the run, but atomic so that Active() can read it
// without the lock.
std::atomic<bool> g_active{false};
// The clock's zero point means that no run has started yet; Seconds() then returns 0.
std::chrono::steady_clock::time_point g_started{};
WorldSeen g_world;
}  // namespace detail

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using detail::Entry;
using detail::g_active;
using detail::g_mutex;
using detail::g_registry;
using detail::g_registry_mutex;
using detail::g_started;
using detail::g_world;

constexpr double kDefaultLoadTimeout = 120.0;

// A game action handed from the run's thread to the next game frame.
struct PendingAction {
  GameActionHandler handler;
  // Points at the arguments in RunScript's loop, which stay alive because RunEntry does not return
  // while the action is taken and not done.
  const Args* args = nullptr;
  // Set under g_mutex before the handler runs. From then on a stop no longer lets RunEntry leave
  // early, and a second OnGameFrame passes the action by.
  bool taken = false;
  bool done = false;
  Error reply{};
};

// The rest of what the run's thread, the game thread and the callers share.
std::condition_variable g_changed;
// Set by StopRun and cleared by the next StartRun. Every wait of the run's thread has it in its
// condition, and a new wait must too, or StopRun would hang in its join.
bool g_stopping = false;
// Points at a local variable of RunEntry, so it must be null again before that function returns.
PendingAction* g_pending = nullptr;
std::thread g_thread;
std::string g_label;
fs::path g_output_dir;
std::string g_status;
RunOutcome g_outcome;

// Guards the results file alone, so AddResult works from any thread. StartRun takes it while it
// holds g_mutex; code that holds this one must therefore not lock g_mutex.
std::mutex g_results_mutex;
std::ofstream g_results;

std::string Lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char, which bytes from 0x80 up are where
  // char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A key of a key=value word: a letter or '_', then letters, digits or '_'
// (so that a travel URL with its "?game=" stays one positional word).
bool IsKey(std::string_view word) {
  if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
  for (char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

constexpr LogPrefix kDebugScript{"[Tolva debug script]"};

// Runs `entry` for one line: a command here, a game action on the next game frame.
Error RunEntry(const Entry& entry, const Args& args) {
  // A command runs on this thread with no lock held, so it may block or call the other functions
  // here.
  if (entry.command) return entry.command(args);
  PendingAction pending{entry.action, &args};
  std::unique_lock lock(g_mutex);
  g_pending = &pending;
  // A stop ends the wait only while no frame has taken the action. Once taken, the game thread
  // holds a pointer to `pending` on this stack, and leaving would let it write into a dead frame.
  g_changed.wait(lock, [&] { return pending.done || (g_stopping && !pending.taken); });
  if (!pending.done) {
    // Still under the lock, so no later frame can find the pointer to the local that is about to
    // go.
    g_pending = nullptr;
    return "the run was stopped";
  }
  return pending.reply;
}

// Waits up to `seconds` for `done`; true when it came. A length past what
// the clock's ticks hold (it would wrap to the past) waits without a limit.
template <typename Done>
bool WaitUpTo(std::unique_lock<std::mutex>& lock, double seconds, Done done) {
  constexpr double kLongest = 1e9;  // about 31 years
  if (seconds >= kLongest) {
    g_changed.wait(lock, done);
    return true;
  }
  return g_changed.wait_for(lock, std::chrono::duration<double>(seconds), done);
}

Error WaitLoaded(const Args& args) {
  double timeout = args.GetNumber("timeout", kDefaultLoadTimeout);
  // A serial of 0 counts as no world yet. With a world loaded and no travel pending this holds at
  // once, so wait_loaded returns without waiting.
  auto loaded = [] { return g_stopping || (!g_world.travel_pending && g_world.serial != 0); };
  std::unique_lock lock(g_mutex);
  // A negative timeout or a NaN becomes 0, which checks the condition once and does not wait.
  // "timeout=abc" is not a number, so GetNumber gives the default of 120.
  bool arrived = WaitUpTo(lock, timeout > 0 ? timeout : 0, loaded);
  // Tested before `arrived`, since a stop also makes the condition true.
  if (g_stopping) return "the run was stopped";
  if (arrived) return {};
  if (g_world.travel_pending) {
    return fmt::format("'{}' did not arrive within {} seconds (the game is in '{}')", g_world.expected_level, timeout,
                       g_world.level);
  }
  return fmt::format("no level was loaded within {} seconds", timeout);
}

Error Wait(const Args& args) {
  double seconds = 0;
  const std::string word = args.positional.empty() ? std::string() : args.positional[0];
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), seconds);
  // The whole word must be a number: "0.5" passes, "5s" fails because parsing ends before the 's'.
  // The negated comparison also turns away a NaN, which `seconds < 0` would let through.
  if (word.empty() || ec != std::errc() || end != word.data() + word.size() || !(seconds >= 0)) {
    return "wait needs a number of seconds";
  }
  std::unique_lock lock(g_mutex);
  // True here means that the run was stopped; running out of time is the success.
  if (WaitUpTo(lock, seconds, [] { return g_stopping; })) {
    return "the run was stopped";
  }
  return {};
}

// Returns a copy, so the handler runs without the registry lock and stays valid if the name is
// registered anew meanwhile.
std::optional<Entry> FindEntry(const std::string& name) {
  std::lock_guard lock(g_registry_mutex);
  auto it = g_registry.find(name);
  if (it == g_registry.end()) return std::nullopt;
  return it->second;
}

// The run's outcome beside its results, written whole or not at all.
void WriteOutcome(const fs::path& dir, const std::string& label, const RunOutcome& outcome) {
  std::string json = fmt::format("{{\"label\": \"{}\", \"passed\": {}, \"line\": {}, \"message\": \"{}\"}}\n",
                                 JsonEscape(label), outcome.passed, outcome.line, JsonEscape(outcome.message));
  const fs::path final_path = dir / "outcome.json";
  auto written = common::write_atomically(final_path, json);
  // A failed replace is reported with the final path and the system's message, other failures with
  // the path the error carries. Either way the run's outcome in memory stands.
  if (!written && written.error().step == common::WriteError::Step::replace)
    Warn(kDebugScript, "Could not write {}: {}", final_path.string(), written.error().error.message());
  else if (!written)
    Warn(kDebugScript, "Could not write {}", written.error().path.string());
}

void RunScript(std::vector<std::string> lines, std::string label, fs::path dir) {
  RunOutcome outcome{.finished = true, .passed = true};
  int ran = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    std::string name;
    Args args;
    Error error;
    // False without an error is a blank or comment line: it is skipped and not counted in `ran`,
    // but the numbering still follows the file. False with an error goes on below and fails the
    // line.
    if (!ParseLine(lines[i], number, name, args, error) && error.empty()) continue;
    {
      // Checks for a stop between lines, so a script of commands that do not wait ends too. A stop
      // replaces a parse error of the same line.
      std::lock_guard lock(g_mutex);
      if (g_stopping) {
        error = "the run was stopped";
      }
      g_status = fmt::format("Debug script {}: line {}: {}", label, number, lines[i]);
    }
    if (error.empty()) {
      std::optional<Entry> entry = FindEntry(name);
      if (!entry) {
        error = fmt::format("unknown command '{}'", name);
      } else {
        Info(kDebugScript, "Line {}: {}", number, lines[i]);
        error = RunEntry(*entry, args);
      }
    }
    if (!error.empty()) {
      outcome = {.finished = true, .passed = false, .line = number, .message = error};
      break;
    }
    ++ran;
  }

  std::string status = outcome.passed
                           ? fmt::format("Debug script {}: passed ({} lines)", label, ran)
                           : fmt::format("Debug script {}: line {} failed: {}", label, outcome.line, outcome.message);
  if (outcome.passed) {
    Info(kDebugScript, "{}", status);
  } else {
    Warn(kDebugScript, "{}", status);
  }
  // The outcome file is written and the results closed before g_active turns false, so whoever
  // sees the run as over finds both finished.
  WriteOutcome(dir, label, outcome);
  {
    std::lock_guard lock(g_results_mutex);
    g_results.close();
  }
  {
    std::lock_guard lock(g_mutex);
    g_status = std::move(status);
    g_outcome = outcome;
    // In the same locked block as the outcome, so once Active() is false LastOutcome() gives this
    // run's result. The thread takes g_mutex no more after this, which lets StartRun join it with
    // the mutex held.
    g_active.store(false);
  }
  g_changed.notify_all();
}

}  // namespace

void detail::RegisterBuiltIns() {
  std::lock_guard lock(g_registry_mutex);
  g_registry["wait_loaded"] = Entry{"wait_loaded [timeout=120]", WaitLoaded, {}};
  g_registry["wait"] = Entry{"wait <seconds>", Wait, {}};
}

std::string Args::Get(const std::string& key, const std::string& def) const {
  auto it = named.find(key);
  return it == named.end() ? def : it->second;
}

double Args::GetNumber(const std::string& key, double def) const {
  auto it = named.find(key);
  // "key=" with nothing after it counts as missing.
  if (it == named.end() || it->second.empty()) return def;
  const std::string& text = it->second;
  const char* first = text.data();
  // from_chars takes no leading '+', so it is skipped here: "+2.5" gives 2.5. Trailing text, as in
  // "2.5s", gives the default.
  if (*first == '+') ++first;
  double value = 0;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return def;
  return value;
}

void RegisterCommand(std::string name, std::string usage, CommandHandler handler) {
  std::lock_guard lock(g_registry_mutex);
  g_registry[std::move(name)] = Entry{std::move(usage), std::move(handler), {}};
}

void RegisterGameAction(std::string name, std::string usage, GameActionHandler handler) {
  std::lock_guard lock(g_registry_mutex);
  g_registry[std::move(name)] = Entry{std::move(usage), {}, std::move(handler)};
}

void OnGameFrame(DebugScriptFrame* frame) {
  std::unique_lock lock(g_mutex);
  PendingAction* pending = g_pending;
  if (pending == nullptr || pending->taken) return;
  pending->taken = true;
  // The handler runs unlocked, because it may call ExpectLevel, NoteWorld or Seconds, which lock
  // g_mutex themselves. `pending` stays valid meanwhile, as `taken` holds RunEntry in its wait.
  lock.unlock();
  Error reply = pending->handler(*pending->args, frame);
  lock.lock();
  pending->reply = std::move(reply);
  pending->done = true;
  g_pending = nullptr;
  lock.unlock();
  g_changed.notify_all();
}

void OnPresentedFrame() {}

bool Active() { return g_active.load(); }

double Seconds() {
  std::lock_guard lock(g_mutex);
  if (g_started == Clock::time_point{}) return 0.0;
  return std::chrono::duration<double>(Clock::now() - g_started).count();
}

void NoteWorld(std::uint64_t serial, const std::string& level) {
  bool arrived = false;
  {
    std::lock_guard lock(g_mutex);
    bool changed = serial != g_world.serial;
    g_world.serial = serial;
    if (changed || level != g_world.level) g_world.level = level;
    // The old world may still be noted for some frames after the travel began, so the name alone
    // is not enough. After ExpectLevel("Arena") at serial 7, a note of 7 and "Arena" leaves the
    // travel pending; 8 and "arena" ends it, while 8 and "Menu" does not.
    if (g_world.travel_pending && serial != g_world.serial_at_travel && Lower(level) == g_world.expected_level) {
      g_world.travel_pending = false;
      arrived = true;
    }
    if (changed) arrived = true;  // wait_loaded may wait for the first world
  }
  if (arrived) g_changed.notify_all();
}

void ExpectLevel(const std::string& level) {
  std::lock_guard lock(g_mutex);
  g_world.travel_pending = true;
  // Kept in lower case because NoteWorld compares it with the lowered name, so the script's
  // spelling need not match the game's.
  g_world.expected_level = Lower(level);
  g_world.serial_at_travel = g_world.serial;
}

bool TravelPending() {
  std::lock_guard lock(g_mutex);
  return g_world.travel_pending;
}

void AddResult(const std::string& key, const std::string& json_value) {
  std::lock_guard lock(g_results_mutex);
  // Outside a run the file is closed and the result is dropped.
  if (!g_results.is_open()) return;
  // Only the key is escaped. The value goes in as it stands, so the caller must pass finished
  // JSON, with quotes around a string.
  g_results << "{\"" << JsonEscape(key) << "\": " << json_value << "}\n";
  // Flushed line by line, so the results so far are handed to the system even if the game dies
  // later in the run.
  g_results.flush();
}

std::string JsonEscape(const std::string& raw) {
  // Names and messages come from files and scripts; JSON must be UTF-8.
  const std::string text = common::lossy_utf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string OutputDir() {
  std::lock_guard lock(g_mutex);
  return g_output_dir.string();
}

std::string Label() {
  std::lock_guard lock(g_mutex);
  return g_label;
}

std::string StatusLine() {
  std::lock_guard lock(g_mutex);
  return g_status;
}

bool ParseLine(const std::string& text, int line, std::string& name, Args& args, Error& error) {
  name.clear();
  args = Args{};
  args.line = line;
  error.clear();
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    // A '#' starts a comment only before the first word; in "wait 1 # x" both '#' and 'x' become
    // arguments.
    if (words.empty() && text[i] == '#') return false;
    std::string word;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
      if (text[i] != '"') {
        word += text[i++];
        continue;
      }
      // Quotes may open in the middle of a word and are dropped: title="Quick Match" is the one
      // word title=Quick Match. There is no escape for a quote inside quotes.
      std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        error = "a quote is not closed";
        return false;
      }
      word.append(text, i + 1, close - i - 1);
      i = close + 1;
    }
    words.push_back(std::move(word));
  }
  if (words.empty()) return false;
  name = words[0];
  for (std::size_t w = 1; w < words.size(); ++w) {
    // Splits at the first '=': "a=b=c" is key a with value "b=c", and "=5" stays positional for
    // want of a key. Quotes are gone by now, so "a=b" in quotes is named as well. A repeated key
    // keeps its last value.
    std::size_t eq = words[w].find('=');
    if (eq != std::string::npos && IsKey(std::string_view(words[w]).substr(0, eq))) {
      args.named[words[w].substr(0, eq)] = words[w].substr(eq + 1);
    } else {
      args.positional.push_back(words[w]);
    }
  }
  return true;
}

bool StartRun(const RunOptions& options) {
  // Done at each start, so the built-in names have their own handlers again even if something else
  // was registered under them before.
  detail::RegisterBuiltIns();
  // A folder opens as a file does and reads as nothing: it must fail, not pass empty.
  auto text = common::read_file(options.script);
  if (!text) {
    const auto reason = text.error() == std::errc::is_a_directory ? std::string("it is a folder") : text.error().message();
    tolva::Error(kDebugScript, "Cannot read the script {}: {}", options.script.string(), reason);
    return false;
  }
  std::vector<std::string> lines;
  // A newline at the end of the file adds no line, and a '\r' before a newline is dropped:
  // "a\r\nb\n" gives "a" and "b". Empty lines are kept, so that line numbers match the file.
  for (std::size_t start = 0; start < text->size();) {
    auto end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  std::string label = options.label.empty() ? options.script.stem().string() : options.label;
  fs::path dir = options.output_dir;
  if (dir.empty()) dir = fs::path(FLAGS_user_data_root_storage_()) / "debug-runs" / label;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    Warn(kDebugScript, "Cannot make the output folder {}: {}", dir.string(), ec.message());
    return false;
  }

  std::lock_guard lock(g_mutex);
  if (g_active.load()) {
    Warn(kDebugScript, "A debug script runs already");
    return false;
  }
  // The last run's thread may have ended without being joined, and assigning to a joinable
  // std::thread ends the process. The join cannot deadlock under g_mutex, as that thread is done
  // with it once g_active is false.
  if (g_thread.joinable()) g_thread.join();
  {
    std::lock_guard results_lock(g_results_mutex);
    g_results.open(dir / "results.jsonl", std::ios::binary | std::ios::trunc);
    if (!g_results) {
      Warn(kDebugScript, "Cannot write {}", (dir / "results.jsonl").string());
      return false;
    }
  }
  g_stopping = false;
  g_pending = nullptr;
  g_started = Clock::now();
  g_label = label;
  g_output_dir = dir;
  g_status = fmt::format("Debug script {}: starting", label);
  g_outcome = {};
  // Drops a travel left over from before the run. The serial and the level stay, since that world
  // is still loaded.
  g_world.travel_pending = false;
  // Set with g_mutex held and before the thread exists, so the store of false at the end of the
  // run always comes after it.
  g_active.store(true);
  Info(kDebugScript, "Running {} ({} lines), output in {}", options.script.string(), lines.size(), dir.string());
  g_thread = std::thread(RunScript, std::move(lines), label, dir);
  return true;
}

bool StartFromEnvironment() {
  const char* script = std::getenv("TOLVA_DEBUG_SCRIPT");
  if (script == nullptr || *script == '\0') return false;
  const char* output = std::getenv("TOLVA_DEBUG_OUTPUT");
  // The label stays empty, so the script's stem names the run; an unset output variable leaves the
  // folder to StartRun's default.
  return StartRun({.script = script, .output_dir = output == nullptr ? fs::path() : fs::path(output)});
}

void WaitForRun() {
  std::thread thread;
  {
    std::lock_guard lock(g_mutex);
    // The handle is moved out so that the join happens without g_mutex, which the run's thread
    // needs in order to finish.
    thread = std::move(g_thread);
  }
  if (thread.joinable()) thread.join();
}

// Not to be called from a command or a game action: the run's thread waits for that handler's
// reply, and this would wait for the thread.
void StopRun() {
  {
    std::lock_guard lock(g_mutex);
    // Changed under the mutex, so a waiter between its check and its sleep cannot miss the
    // wake-up.
    g_stopping = true;
  }
  g_changed.notify_all();
  WaitForRun();
}

RunOutcome LastOutcome() {
  std::lock_guard lock(g_mutex);
  return g_outcome;
}

}  // namespace tolva::debug_script
