// tolva_soak: an evening of play, measured. Against the loopback stand-in
// service it runs the real launcher window (tolva_soak_launcher, under the
// caller's display) and two kit-built game programs in one room for the given
// time, while the service's traffic goes on: a friend's presence changes every
// second, a notice and a friend request come every minute, and the service
// stops and starts every ten minutes. The games open and close their overlays
// every few seconds, show the friends page, make a room, meet in it by its
// code, leave it and make it again, and search for a versus match every few
// minutes. Every 10 s it samples each process's resident memory, open
// descriptors and threads from /proc into a CSV, then plots them (gnuplot)
// and prints what grew after the warm-up.
//
//   tolva_soak [--minutes 60] [--out DIR] [--cycle SECONDS] [--warmup MINUTES] [--versus-every N] [--check]
//
// --check ends with status 1 when a process's descriptors or threads grew
// after the warm-up (its memory beyond the allowance, and WebKit's helper
// processes at all, only in a run of more than ten minutes after it), when a
// game or the launcher failed or a sanitizer spoke, or when the games met in
// fewer than half the rounds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "online_game.h"
#include "samples.h"
#include "toolchain/compiler.h"
#include "vastrel/account.h"
#include "vastrel/bodies.h"

namespace tolva::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;
using kit_testing::kFrontEnd;
using kit_testing::kQuit;
using kit_testing::kTick;

struct Options {
  double minutes = 60;
  fs::path out = "soak";
  double cycle = 120;    // seconds of one round of the games' play
  double warmup = 5;     // minutes
  int versus_every = 3;  // rounds; the first round searches
  bool check = false;
};

std::string stamp() {
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[16];
  std::strftime(out, sizeof out, "%H:%M:%S", &tm);
  return out;
}

std::mutex g_say;
template <typename... A>
void say(fmt::format_string<A...> f, A&&... a) {
  std::lock_guard lock(g_say);
  std::cout << stamp() << " soak: " << fmt::format(f, std::forward<A>(a)...) << std::endl;
}

// The launcher's sink for one game program: every line into its log file, and
// the lines the soak steers by kept for it, so an hour of output is never
// searched again and again.
class GameSink final : public runtime::App {
 public:
  explicit GameSink(const fs::path& log) : log_(log, std::ios::trunc) {}

  std::expected<void, std::string> emit(std::string_view name, const nlohmann::ordered_json& payload) const override {
    std::lock_guard lock(mutex_);
    if (name == "game-output") {
      const std::string line = payload.value("line", "");
      log_ << line << '\n';
      if (line.find("Vastrel") != std::string::npos || line.find("ERROR") != std::string::npos ||
          line.find("Sanitizer") != std::string::npos)
        steer_.push_back(line);
      if (line.find("LeakSanitizer") != std::string::npos || line.find("AddressSanitizer") != std::string::npos)
        sanitizer_ = true;
    } else if (name == "game-exit") {
      log_ << "[soak] game-exit " << payload.dump() << '\n';
      exited_ = true;
      exit_ = payload.dump();
    }
    log_.flush();
    return {};
  }
  std::unique_ptr<runtime::Window> window(std::string_view) const override { return nullptr; }

  // The steering lines that came since the last call.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out(steer_.begin(), steer_.end());
    steer_.clear();
    return out;
  }
  bool exited() const {
    std::lock_guard lock(mutex_);
    return exited_;
  }
  std::string exit_info() const {
    std::lock_guard lock(mutex_);
    return exit_;
  }
  bool sanitizer_spoke() const {
    std::lock_guard lock(mutex_);
    return sanitizer_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::ofstream log_;
  mutable std::deque<std::string> steer_;
  mutable bool exited_ = false, sanitizer_ = false;
  mutable std::string exit_;
};

// One player: a launcher data folder with its own device key, and the game
// program started from it.
struct Player {
  std::string role;
  runtime::testing::Launcher l;
  std::shared_ptr<GameSink> sink;
  runtime::GameProcess process;

  explicit Player(std::string r) : role(std::move(r)) {
    kit_testing::use_kit(l);
    auto identity = vastrel::vastrel_identity(l.where().env);
    if (!identity) throw std::runtime_error(identity.error().message);
  }
  bool start(const vastrel::testing::FakeVastrel& fake, const std::string& calls, const fs::path& out) {
    const auto file = out / (role + ".calls");
    runtime::testing::write(file, calls);
    kit_testing::write_settings(l, runtime::testing::read(l.runtime() / "tolva.toml"), file);
    sink = std::make_shared<GameSink>(out / (role + ".log"));
    auto started = kit_testing::launch_online(l, sink, process, fake);
    if (!started) say("the {} game did not start: {}", role, started.error().dump());
    return bool(started);
  }
  void join_room(const std::string& code) {
    auto r = commands::join_room(process.running(), l.where().env, code);
    if (!r) say("join_room refused for the {}: {}", role, r.error().dump());
  }
  // The game program's process: the launcher's child whose program lies in this data folder.
  pid_t pid(const std::vector<ProcessInfo>& all) const {
    const std::string root = fs::weakly_canonical(l.root.path()).string();
    for (const auto& p : descendants(all, getpid()))
      if (p.exe.string().starts_with(root)) return p.pid;
    return 0;
  }
};

// The statements of one round's overlay play, about `seconds` long: the
// Vastrel overlay opened on its pages (the friends page, the invitations),
// the performance overlay shown and hidden, the game's ticks between.
std::string overlay_play(double seconds) {
  std::string out;
  const int rounds = std::max(1, static_cast<int>(seconds / 8));
  for (int i = 0; i < rounds; ++i)
    out += "key F1\nwait 1\nkey Tab\nwait 0.5\nkey Tab\nwait 0.5\nkey Tab\nfriends\nwait 1\nkey Down\nkey Down\nwait 0.5\n"
           "key Escape\nrepeat 20 25 " + kTick + "\nkey F3\nwait 2\nkey F3\nwait 1\n";
  return out;
}

// The statement that marks `who` at the start of round `n` and waits for the soak to start it.
std::string barrier(const fs::path& steps, const std::string& who, int n) {
  return fmt::format("until exists:{0}/at-{1}-{2} 0.05 wait 0\nuntil exists:{0}/go-{2} 120 {3}\n", steps.string(), who,
                     n, kTick);
}

std::string search() {
  return "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=11 SelectedOption=$versus bIsSimulating=0\n"
         "until searched 60 key Return\n"
         "repeat 20 50 " + kTick + "\nvastrel\n"
         "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=3\n"
         "until offline 20 " + kTick + "\n";
}

int g_versus_every = 3;
bool versus_round(int n) { return n % g_versus_every == 0; }

// A game's calls: signed in, then each round after its barrier, then the quit.
std::string game_calls(const fs::path& steps, const std::string& who, int rounds,
                       const std::function<std::string(int)>& round) {
  std::string calls = "body frontend UIScene_FrontEnd.WidgetInitialized\nuntil signed_in 60 " + kTick + "\n";
  for (int n = 0; n < rounds; ++n) calls += barrier(steps, who, n) + round(n);
  return kit_testing::fixture_calls(kFrontEnd, calls + "repeat 20 50 " + kTick + "\n" + kQuit);
}

// The host makes a joinable room each round, waits for the guest, plays, and
// goes Local, which leaves the room; every few rounds both then search.
std::string host_calls(const fs::path& steps, int rounds, double cycle) {
  return game_calls(steps, "host", rounds, [&](int n) {
    return "until signed_in 60 " + kTick + "\n"
           "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
           "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
           "until connected 30 " + kTick + "\n"
           "until others 40 " + kTick + "\n" +
           overlay_play(cycle - 50) +
           "vastrel\nbody frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=3\nuntil offline 20 " + kTick + "\n" +
           (versus_round(n) ? "wait 2\n" + search() : "");
  });
}

// The guest waits in the menu for the soak to hand it the host's code, plays
// in the room until the host leaves it, and searches along. In a room of its
// own in the menu, as the start-up party leaves it, it takes the launcher's codes.
std::string guest_calls(const fs::path& steps, int rounds, double cycle) {
  return game_calls(steps, "guest", rounds, [&](int n) {
    return "body frontend UIScene_FrontEnd.Callback_DialogItemPress Idx=0\n"
           "body frontend UIScene_FrontEnd.CreateLIVEParty\n"
           "until reachable 60 " + kTick + "\n"
           "until others 60 " + kTick + "\n" +
           overlay_play(cycle - 50) +
           "until offline 60 " + kTick + "\nvastrel\n" +
           (versus_round(n) ? "wait 4\n" + search() : "");
  });
}

std::string code_in(const std::string& line) {
  std::smatch m;
  static const std::regex code(R"(room \w+ ([0-9A-Z]{4}-[0-9A-Z]{4}))");
  return std::regex_search(line, m, code) ? m[1].str() : std::string();
}

// One install for the host; the guest's launcher gets the same runtime folder.
bool install(Player& host, Player& guest) {
  kit_testing::install_menus_game(host.l, std::make_shared<runtime::testing::FakeApp>());
  if (::testing::Test::HasFatalFailure()) return false;
  guest.l.set_game_folder(host.l.root / "game");
  fs::remove_all(guest.l.runtime());
  fs::copy(host.l.runtime(), guest.l.runtime(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return true;
}

// The service's traffic: presences every second, a notice and a friend
// request every minute, the service away for 20 s every ten minutes.
struct Traffic {
  int presences = 0, notices = 0, requests = 0, restarts = 0;
};

void traffic(const vastrel::testing::FakeVastrel& fake, const std::atomic<bool>& stop, Traffic& counts) {
  static const std::vector<json> friends = {
      {{"id", 2}, {"name", "Brannoc#2210"}}, {{"id", 3}, {"name", "Ysolde#0381"}}, {{"id", 4}, {"name", "Tamsin#77"}},
      {{"id", 5}, {"name", "Orrin#5120"}}};
  static const char* kStatuses[] = {"online", "playing", "busy", "offline"};
  const auto start = Clock::now();
  auto next_minute = start + 60s, next_restart = start + 600s;
  for (int second = 1; !stop; ++second) {
    std::this_thread::sleep_until(start + std::chrono::seconds(second));
    const auto now = Clock::now();
    if (now >= next_restart) {
      say("the service stops");
      fake.away();
      for (int i = 0; i < 20 && !stop; ++i) std::this_thread::sleep_for(1s);
      fake.back();
      say("the service is back");
      ++counts.restarts;
      next_restart += 600s;
      continue;
    }
    const json& who = friends[second % friends.size()];
    json presence = {{"status", kStatuses[(second / friends.size()) % 4]}, {"busy", false}};
    if (presence["status"] == "playing") presence["party"] = "joinable";
    counts.presences += fake.post("/event", {{"event", "presence"}, {"data", {{"id", who["id"]}, {"presence", presence}}}}).is_object();
    if (now >= next_minute) {
      next_minute += 60s;
      const int n = ++counts.notices;
      fake.post("/status", {{"email_codes", true}, {"maintenance", false},
                            {"motd", fmt::format("<p>Evening {}: the <a href=\"https://vastrel.example/n{}\">ladder</a> "
                                                 "resets soon</p>", n, n)},
                            {"game", {{"online", true}, {"motd", fmt::format("Ladder round {} opens", n)}}},
                            {"warnings", json::array()}});
      fake.event("status", json::object());
      // One request at a time, from a new name each minute.
      const json request = {{"id", 100 + n % 7}, {"name", fmt::format("Caller{}#{}", n % 7, 1000 + n)}};
      fake.post("/friends", {{"incoming", {request}}});
      counts.requests += fake.post("/event", {{"event", "friend_request"}, {"data", request}}).is_object();
    }
  }
}

int run(const Options& o) {
  if (!toolchain::compiler()) {
    std::cerr << "tolva_soak: no usable clang on PATH (scripts/install-deps installs clang-19)\n";
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::cerr << "tolva_soak: no DISPLAY: run it under scripts/with-display\n";
    return 2;
  }
  fs::create_directories(o.out);
  const fs::path out = fs::canonical(o.out);
  // The games' scripts name it, in words split at spaces.
  const fs::path steps = fs::temp_directory_path() / fmt::format("tolva-soak-steps-{}", getpid());
  fs::remove_all(steps);
  fs::create_directories(steps);
  const int rounds = std::max(1, static_cast<int>(o.minutes * 60 / o.cycle));
  const double seconds = rounds * o.cycle;
  say("{} rounds of {} s; output in {}", rounds, o.cycle, out.string());

  vastrel::testing::FakeVastrel fake({"--adopt-each"});
  say("the stand-in service listens at {}", fake.url());

  Player host("host"), guest("guest");
  say("building and installing the game program");
  if (!install(host, guest)) return 2;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("TOLVA_STANDIN_MODULE");
  unsetenv("VASTREL_API_URL");

  // Under AddressSanitizer every process of the run looks for leaks as it
  // ends, each with what its own libraries are known to keep.
  const bool sanitized =
#ifdef __SANITIZE_ADDRESS__
      true;
#else
      false;
#endif
  const std::string asan_options = std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                   ":detect_leaks=1";
  auto lsan_options = [](const char* file) {
    return fmt::format("suppressions={}/{}:print_suppressions=0", TOLVA_SOAK_SUPPRESSIONS, file);
  };
  if (sanitized) {
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    setenv("LSAN_OPTIONS", lsan_options("lsan-game.supp").c_str(), 1);
  }

  // The launcher window, its own process, for the whole run and a little more.
  const fs::path stop_file = out / "stop-launcher";
  fs::remove(stop_file);
  // Its output goes to launcher.log; exec keeps the shell's process id for it.
  const fs::path launcher_log = out / "launcher.log";
  auto launcher = os::Command("/bin/sh")
                      .args(std::vector<std::string>{"-c", "exec \"$0\" \"$@\" >\"$SOAK_LOG\" 2>&1", TOLVA_SOAK_LAUNCHER, "--service",
                             fake.url(), "--stop", stop_file.string(), "--minutes", std::to_string(o.minutes + 15)})
                      .env("SOAK_LOG", launcher_log.string())
                      .env("LSAN_OPTIONS", sanitized ? lsan_options("lsan-launcher.supp") : std::string())
                      .env_remove("SDL_VIDEODRIVER")
                      .env_remove("SDL_AUDIODRIVER")
                      .stdin_to(os::Stdio::null)
                      .stdout_to(os::Stdio::inherit)
                      .stderr_to(os::Stdio::inherit)
                      .spawn();
  if (!launcher) {
    std::cerr << "tolva_soak: the launcher did not start: " << launcher.error() << "\n";
    return 2;
  }
  const pid_t launcher_pid = launcher->pid();

  if (!host.start(fake, host_calls(steps, rounds, o.cycle), out) ||
      !guest.start(fake, guest_calls(steps, rounds, o.cycle), out)) {
    launcher->kill();
    return 2;
  }

  std::ofstream csv(out / "samples.csv");
  csv << csv_header();
  std::vector<Sample> samples;
  const auto t0 = Clock::now();
  std::atomic<bool> stop = false;
  Traffic counts;
  std::thread service([&] { traffic(fake, stop, counts); });

  // Rounds start on the clock once both games are at their start, each when
  // both are at its barrier (or a minute after the first is); the host's room
  // code goes to the guest as the launcher's friends panel hands it.
  int round = 0, joins = 0, searches = 0;
  std::map<std::string, int> at = {{"host", -1}, {"guest", -1}};
  std::optional<Clock::time_point> first_round, first_at;
  const std::regex marker(R"(Still not Vastrel exists:.*/at-(host|guest)-(\d+):)");
  // The host's code, handed over again every 10 s until the guest is in.
  std::string code;
  Clock::time_point handed;
  auto steer = [&] {
    for (Player* p : {&host, &guest})
      for (const auto& line : p->sink->take()) {
        std::smatch m;
        if (std::regex_search(line, m, marker)) at[m[1].str()] = std::max(at[m[1].str()], std::stoi(m[2].str()));
        if (p == &host && line.find("Now Vastrel connected") != std::string::npos) {
          code = code_in(line);
          handed = Clock::now() - 60s;
        }
        if (p == &host && line.find("Leaving the Vastrel room") != std::string::npos) code.clear();
        if (p == &guest && !code.empty() && line.find("In the Vastrel room " + code) != std::string::npos)
          code.clear(), ++joins;
        if (line.find("Now Vastrel searched") != std::string::npos) ++searches;
        if (line.find("Sanitizer") != std::string::npos) say("{}: {}", p->role, line);
      }
    if (!code.empty() && Clock::now() >= handed + 10s) {
      guest.join_room(code);
      handed = Clock::now();
    }
    if (round >= rounds) return;
    const auto now = Clock::now();
    const int arrived = (at["host"] >= round) + (at["guest"] >= round);
    if (arrived == 0) return;
    if (!first_at) first_at = now;
    if (arrived < 2 && now < *first_at + 60s) return;
    if (!first_round) first_round = now;
    if (now < *first_round + std::chrono::duration<double>(round * o.cycle)) return;
    runtime::testing::write(steps / fmt::format("go-{}", round), "");
    say("round {} of {}{}{}", round + 1, rounds, versus_round(round) ? " (with a versus search)" : "",
        arrived < 2 ? " (one game is late)" : "");
    ++round;
    first_at.reset();
  };

  // Which threads each process holds, every five minutes: what a growing count is made of.
  std::ofstream thread_log(out / "threads.txt");
  int samples_taken = 0;
  auto sample = [&] {
    const double at = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto all = processes();
    std::vector<std::pair<std::string, pid_t>> who = {{"launcher", launcher_pid}, {"service", fake.pid()}};
    // WebKit's helpers, by their role (the web process may be more than one);
    // the launcher's passing children (the compiler probe, say) are not sampled.
    for (const auto& p : descendants(all, launcher_pid)) {
      if (p.name.starts_with("WebKitWebProces")) who.push_back({"launcher-web", p.pid});
      else if (p.name.starts_with("WebKitNetworkP")) who.push_back({"launcher-net", p.pid});
    }
    who.push_back({"game-host", host.pid(all)});
    who.push_back({"game-guest", guest.pid(all)});
    std::map<std::string, Usage> sums;
    std::vector<std::string> order;
    for (const auto& [name, pid] : who) {
      if (pid <= 0) continue;
      auto u = usage_of(pid);
      if (!u) continue;
      if (!sums.contains(name)) order.push_back(name);
      if (samples_taken % 30 == 1) thread_log << fmt::format("{:.0f} {} {}: {}\n", at, name, pid, thread_names(pid));
      Usage& s = sums[name];
      s.rss_kib += u->rss_kib, s.anon_kib += u->anon_kib, s.fds += u->fds, s.threads += u->threads;
    }
    for (const auto& name : order) {
      samples.push_back({at, name, sums[name]});
      csv << csv_row(samples.back());
    }
    csv.flush();
    thread_log.flush();
    ++samples_taken;
  };

  const auto end = t0 + std::chrono::duration<double>(seconds + 600);
  auto next_sample = Clock::now();
  for (;;) {
    steer();
    if (Clock::now() >= next_sample) {
      sample();
      next_sample += 10s;
    }
    if (host.sink->exited() && guest.sink->exited()) break;
    if (Clock::now() > end) {
      say("the games did not end in time");
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  stop = true;
  service.join();
  steer();
  runtime::testing::write(stop_file, "");
  int status = 0;
  for (auto until = Clock::now() + 120s; Clock::now() < until; std::this_thread::sleep_for(200ms)) {
    int raw = 0;
    if (::waitpid(launcher_pid, &raw, WNOHANG) == launcher_pid) {
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (Clock::now() + 200ms >= until) {
      say("the launcher did not close: ended");
      ::kill(launcher_pid, SIGKILL);
      status = -1;
    }
  }
  csv.close();
  fs::remove_all(steps);

  say("host {}; guest {}", host.sink->exit_info(), guest.sink->exit_info());
  say("traffic: {} presences, {} notices, {} friend requests, {} service restarts; {} room joins, {} searches ended",
      counts.presences, counts.notices, counts.requests, counts.restarts, joins, searches);
  const double warmup = std::min(o.warmup * 60, seconds / 2);
  const auto rows = summarize(samples, warmup, o.cycle);
  const std::string table = summary_table(rows);
  std::ofstream(out / "summary.txt") << table;
  std::cout << table;
  const fs::path plot = out / "soak.png";
  const std::string script = fmt::format(
      "set terminal pngcairo size 1200,1100 font 'DejaVu Sans,10'\nset output '{}'\nset datafile separator ','\n"
      "set multiplot layout 3,1 title 'tolva soak: {:.0f} minutes'\nset key outside right\nset xlabel 'minutes'\n"
      "procs = system(\"tail -n +2 '{}' | cut -d, -f2 | awk '!seen[$0]++' | tr '\\\\n' ' '\")\n"
      "do for [col in '3 4 5'] {{\n"
      "  c = int(col)\n"
      "  set ylabel (c == 3 ? 'resident memory (MiB)' : c == 4 ? 'open descriptors' : 'threads')\n"
      "  plot for [p in procs] sprintf(\"< awk -F, '$2 == \\\"%s\\\"' '{}'\", p) using ($1/60):(c == 3 ? column(c)/1024.0 : column(c)) "
      "with lines lw 2 title p\n"
      "}}\nunset multiplot\n",
      plot.string(), seconds / 60, (out / "samples.csv").string(), (out / "samples.csv").string());
  std::ofstream(out / "plot.gp") << script;
  if (std::system(("gnuplot '" + (out / "plot.gp").string() + "'").c_str()) != 0) say("gnuplot drew no picture");
  else say("picture: {}", plot.string());

  bool failed = status != 0;
  if (status != 0) say("the launcher ended with {}", status);
  {
    std::ifstream log(launcher_log);
    for (std::string line; std::getline(log, line);)
      if (line.find("Sanitizer") != std::string::npos || line.starts_with("tolva_soak_launcher:") ||
          line.find("Failure") != std::string::npos) {
        say("launcher: {}", line);
        failed = true;
      }
  }
  for (Player* p : {&host, &guest}) {
    if (p->sink->exit_info().find("\"code\":0") == std::string::npos) {
      say("the {} game did not end well: {}", p->role, p->sink->exit_info());
      failed = true;
    }
    if (p->sink->sanitizer_spoke()) failed = true;
  }
  // A round the service's stop falls into may end before the guest is in.
  if (joins * 2 < rounds || counts.presences == 0) {
    say("the traffic fell short: {} joins in {} rounds", joins, rounds);
    failed = true;
  }
  // Memory and WebKit's own pools of threads settle over minutes: a short run
  // judges the launcher's, the games' and the service's descriptors and threads only.
  const bool long_run = seconds - warmup >= 600;
  for (const auto& r : rows)
    if ((!r.grew.empty() && (long_run || !r.process.starts_with("launcher-"))) ||
        (long_run && !r.memory_grew.empty()))
      failed = true;
  if (failed) say("something grew, leaked or failed");
  return o.check && failed ? 1 : 0;
}

}  // namespace
}  // namespace tolva::soak

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tolva::soak::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " takes a value");
      return argv[++i];
    };
    if (a == "--minutes") o.minutes = std::stod(value());
    else if (a == "--out") o.out = value();
    else if (a == "--cycle") o.cycle = std::stod(value());
    else if (a == "--warmup") o.warmup = std::stod(value());
    else if (a == "--versus-every") o.versus_every = std::stoi(value());
    else if (a == "--check") o.check = true;
    else {
      std::cerr << "usage: tolva_soak [--minutes 60] [--out DIR] [--cycle SECONDS] [--warmup MINUTES] [--versus-every N] [--check]\n";
      return 2;
    }
  }
  if (!(o.minutes > 0) || !(o.cycle >= 30) || o.versus_every < 1) {
    std::cerr << "tolva_soak: --minutes must be above 0, --cycle at least 30 and --versus-every at least 1\n";
    return 2;
  }
  tolva::soak::g_versus_every = o.versus_every;
  return tolva::soak::run(o);
}
