// Build speed of the fixture kit against ninja on the same commands, run by
// hand (not by ctest):
//
//   tolva_builder_bench [--sources N] [--weight W] [--padding P] [--rounds R]
//                       [--full-rounds F] [--scaling-sources S] [--scaling 0|1]
//
// The fixture is shaped like generated code: N sources that all include one
// big shared header (P declarations) and a precompiled header. Builder and
// ninja take turns round by round, swapping who goes first each round, and
// the medians are compared: a full build, nothing to do, one source changed
// and the shared header changed (the full and the header rows in the first F
// rounds only, as they take minutes at thousands of sources). Each change
// reaches both sides as the kit's generator's manifest, so ninja runs the
// generator too, as a ninja project made from the game would. With nothing
// to do the launcher builds nothing: it reads the runtime status (the build
// record against the kit, every kept object, the program), and that is raced
// against ninja's no-op; the build it would run otherwise, which links again,
// is printed apart, and so is the compiler lookup run afresh, whose answer
// the status keeps. The rows that build also show the builder's time phase
// by phase. Then the builder's peak memory, and the full build of an
// S-source fixture at 1, 2, 4, ... workers with its scheduling efficiency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/resource.h>
#include <string>

#include <fmt/format.h>

#include "builder/build.h"
#include "builder/files.h"
#include "builder/compile.h"
#include "builder/kit.h"
#include "builder/state.h"
#include "builder/tests/fixture_kit.h"
#include "host_env/command.h"
#include "toolchain/compiler.h"

namespace {

namespace fs = std::filesystem;
using namespace tolva::builder;
using namespace tolva::builder::testing;
using Clock = std::chrono::steady_clock;

struct NullEvents : BuildEvents {
  void progress(const Progress&) override {}
};

// When each phase of a build began.
struct PhaseTimes : BuildEvents {
  std::mutex mutex;
  std::vector<std::pair<Phase, Clock::time_point>> starts;
  void progress(const Progress& p) override {
    std::lock_guard lock(mutex);
    if (starts.empty() || starts.back().first != p.phase) starts.emplace_back(p.phase, Clock::now());
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void fail(const std::string& what) {
  std::fprintf(stderr, "tolva_builder_bench: %s\n", what.c_str());
  std::exit(1);
}

// Removes everything a build made, so the next one starts from nothing.
void clean(const Fixture& f) {
  finish_removals();
  fs::remove_all(f.work);
  fs::remove_all(f.runtime);
}

struct Timed {
  double total = 0;
  double codegen = 0;  // the kit's generator, which ninja's side does not run again
  double link = 0;     // the link and the staging of the kit's files
  double phase[5] = {};  // preparing, translating, compiling, linking, installing
};

Timed timed_build(const Fixture& f, unsigned workers, std::string_view sha = kXexSha) {
  PhaseTimes times;
  std::atomic<bool> busy{false};
  auto start = Clock::now();
  auto r = build(f.paths(), kManifest, sha, times, busy, test_host(workers));
  const auto end = Clock::now();
  Timed t{std::chrono::duration<double>(end - start).count()};
  if (!r) fail("the build failed: " + r.error().text);
  // The sources the build left to the background go before ninja's turn,
  // whose disk they would share.
  finish_removals();
  for (std::size_t i = 0; i < times.starts.size(); ++i) {
    const auto until = i + 1 < times.starts.size() ? times.starts[i + 1].second : end;
    const double phase = std::chrono::duration<double>(until - times.starts[i].second).count();
    t.phase[static_cast<int>(times.starts[i].first)] += phase;
    if (times.starts[i].first == Phase::translating) t.codegen = phase;
    if (times.starts[i].first == Phase::linking) t.link = phase;
  }
  return t;
}

// The runtime status of the kit's program, as the launcher reads it before
// Play: the kit, the compiler on PATH (its kept answer), the record against
// both, every kept object and the program. The record holds the fixture
// compiler's label, which is compared.
double timed_status(const Fixture& f, std::string_view sha, const std::string& compiler) {
  auto start = Clock::now();
  auto kit = read_kit(f.kit);
  if (!kit) fail("the kit does not read: " + kit.error().text);
  if (!tolva::toolchain::find_compiler_kept(tolva::toolchain::search_path())) fail("no compiler on PATH");
  auto status = kit_status(f.runtime, f.work, kit->keys, sha, compiler);
  const double t = seconds_since(start);
  if (status.kind != UpdateKind::current || !status.installed) fail("the status does not say current");
  return t;
}

// The same lookup run afresh: each compiler on PATH started for its version.
double timed_compiler_lookup() {
  auto start = Clock::now();
  auto found = tolva::toolchain::find_compiler(tolva::toolchain::search_path());
  const double t = seconds_since(start);
  if (!found) fail("no compiler on PATH");
  return t;
}

// build.ninja with the generator, the precompiled header, one compile per
// source and the link: the same words as the kit's templates. As a ninja
// project made from the game would, it runs the generator again when the
// manifest changes, keeping the files it writes the same as before (restat),
// so only what changed compiles again.
void write_ninja(const Fixture& f, const fs::path& dir, int sources) {
  fs::create_directories(dir);
  fs::create_directory_symlink(f.game, dir / "game");
  fs::copy_file(f.kit / "manifests" / kManifest, dir / "tolva_manifest.toml");
  const std::string cxx = TOLVA_TEST_CLANG, gen = (dir / "generated/default").string(), obj = (dir / "obj").string();
  std::string outputs = gen + "/sources.cmake " + gen + "/tolva_pch.h " + gen + "/entry.cpp " + gen + "/shared.h";
  std::vector<std::string> names = {"entry.cpp"};
  for (int i = 0; i < sources; ++i) names.push_back(i % 2 ? fmt::format("sub/part_{}.cpp", i) : fmt::format("part_{}.cpp", i));
  for (std::size_t i = 1; i < names.size(); ++i) outputs += " " + gen + "/" + names[i];

  const std::string codegen = (f.kit / "bin/codegen").string(), self = fs::read_symlink("/proc/self/exe").string();
  std::string n;
  n += fmt::format(
      "rule codegen\n  command = cd {} && if [ -d generated ]; then mkdir -p stage && ln -sfn ../game stage/game && "
      "(cd stage && {} codegen ../tolva_manifest.toml) && {} --copy-changed stage/generated generated; "
      "else {} codegen tolva_manifest.toml; fi\n  restat = 1\n",
      dir.string(), codegen, self, codegen);
  n += fmt::format("rule pch\n  command = {} -std=c++20 -x c++-header -Xclang -fno-pch-timestamp $in -o $out\n", cxx);
  n += fmt::format(
      "rule cxx\n  command = {} -std=c++20 -Xclang -fno-pch-timestamp -include-pch {}/tolva_pch.pch -I{} -c $in -o $out "
      "-MD -MF $out.d\n  depfile = $out.d\n",
      cxx, obj, gen);
  // Thousands of inputs pass what one shell command line may hold.
  n += fmt::format("rule link\n  command = {} -fuse-ld=lld @$out.rsp -o $out\n  rspfile = $out.rsp\n  rspfile_content = $in\n",
                   cxx);
  n += fmt::format("build {}: codegen {}/tolva_manifest.toml\n", outputs, dir.string());
  n += fmt::format("build {}/tolva_pch.pch: pch {}/tolva_pch.h\n", obj, gen);
  std::string objects;
  for (const auto& s : names) {
    n += fmt::format("build {}/{}.o: cxx {}/{} | {}/tolva_pch.pch\n", obj, s, gen, s, obj);
    objects += fmt::format(" {}/{}.o", obj, s);
  }
  n += fmt::format("build {}/tolva: link{} {}/lib/host_main.o\n", dir.string(), objects, f.kit.string());
  std::ofstream(dir / "build.ninja") << n;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Ninja's side of a regeneration: the files whose text changed replace
// theirs, the others keep their time.
int copy_changed(const fs::path& from, const fs::path& to) {
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    const fs::path target = to / fs::relative(e.path(), from);
    std::string text = read_all(e.path());
    if (fs::exists(target) && read_all(target) == text) continue;
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary | std::ios::trunc) << text;
  }
  return 0;
}

// The manifest ninja's side builds from, as the builder's was last written.
void give_manifest(const Fixture& f, const fs::path& dir) {
  fs::copy_file(f.kit / "manifests" / kManifest, dir / "tolva_manifest.toml", fs::copy_options::overwrite_existing);
}

void clean_ninja(const fs::path& dir) {
  fs::remove_all(dir / "obj");
  fs::remove_all(dir / "generated");
  fs::remove_all(dir / "stage");
  fs::remove(dir / ".ninja_log");
  fs::remove(dir / ".ninja_deps");
  fs::remove(dir / "codegen-runs");
}

// How long ninja's last run spent in the generator, from the log it keeps
// (start and end in milliseconds, then the output), or 0 when it did not run.
double ninja_codegen_seconds(const fs::path& dir, std::uintmax_t log_before) {
  std::ifstream in(dir / ".ninja_log");
  in.seekg(static_cast<std::streamoff>(log_before));
  std::string line;
  double t = 0;
  while (std::getline(in, line)) {
    long start = 0, end = 0;
    char output[4096];
    if (std::sscanf(line.c_str(), "%ld\t%ld\t%*s\t%4095s", &start, &end, output) == 3 &&
        std::string_view(output).ends_with("/sources.cmake"))
      t = (end - start) / 1000.0;
  }
  return t;
}

struct NinjaRun {
  double total = 0;
  double codegen = 0;
};

NinjaRun timed_ninja(const fs::path& dir, unsigned jobs) {
  std::error_code none;
  const auto log_before = fs::exists(dir / ".ninja_log") ? fs::file_size(dir / ".ninja_log", none) : 0;
  auto start = Clock::now();
  auto out = tolva::os::Command("ninja").arg("-C").arg(dir.string()).arg(fmt::format("-j{}", jobs)).output();
  double t = seconds_since(start);
  if (!out || !out->status.success()) fail("ninja failed: " + (out ? out->out + out->err : out.error()));
  return {t, ninja_codegen_seconds(dir, log_before)};
}

// Other work on the machine moves every figure: the 1, 5 and 15 minute load.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

long peak_kib() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Row {
  Row(const char* n, double g) : name(n), goal(g) {}
  const char* name;
  double goal;
  std::vector<double> ours, theirs, codegen, link, phases[5], their_codegen;
  void add(const Timed& t) {
    ours.push_back(t.total);
    codegen.push_back(t.codegen);
    link.push_back(t.link);
    for (int i = 0; i < 5; ++i) phases[i].push_back(t.phase[i]);
  }
  void add(const NinjaRun& t) {
    theirs.push_back(t.total);
    their_codegen.push_back(t.codegen);
  }
};

void print(const Row& row) {
  const double o = median(row.ours), t = median(row.theirs);
  std::printf("%-18s %8.3f s %8.3f s %7.2f   (goal: at most %.2f", row.name, o, t, o / t, row.goal);
  if (!row.codegen.empty())
    std::printf("; codegen: the builder's %.2f s, ninja's %.2f s; the builder's link %.2f s", median(row.codegen),
                median(row.their_codegen), median(row.link));
  std::printf(")\n");
  if (!row.codegen.empty())
    std::printf("%18s prepare %.3f, codegen %.3f, compile %.3f, link %.3f, install %.3f s\n", "", median(row.phases[0]),
                median(row.phases[1]), median(row.phases[2]), median(row.phases[3]), median(row.phases[4]));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--copy-changed")) return copy_changed(argv[2], argv[3]);
  int sources = 240, weight = 12, padding = 4000, rounds = 3, scaling = 1, scaling_sources = 240, full_rounds = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--sources")) sources = v;
    else if (!std::strcmp(argv[i], "--weight")) weight = v;
    else if (!std::strcmp(argv[i], "--padding")) padding = v;
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, v);
    else if (!std::strcmp(argv[i], "--scaling")) scaling = v;
    else if (!std::strcmp(argv[i], "--scaling-sources")) scaling_sources = v;
    else if (!std::strcmp(argv[i], "--full-rounds")) full_rounds = std::max(1, v);
  }
  if (full_rounds < 0 || full_rounds > rounds) full_rounds = rounds;
  const unsigned cores = hardware_threads();
  TempDir dir;
  const FixtureOptions options{.sources = sources, .weight = weight, .padding = padding};
  auto f = make_fixture(dir.path, options);
  std::printf("fixture: %d sources (+ entry.cpp), weight %d, shared header of %d declarations, %u hardware threads, "
              "%d rounds, builder and ninja -j%u taking turns\n\n",
              sources, weight, padding, cores, rounds, cores);

  const fs::path ninja_dir = dir.path / "ninja";
  write_ninja(f, ninja_dir, sources);
  const long before = peak_kib();
  Row full("full build", 0.95), noop("nothing to do", 1.5), one("one source", 1.0), header("shared header", 1.0);
  std::vector<double> relink, lookup;
  const std::string compiler = clang().label;
  const int touched = sources / 2 - sources / 2 % 2;
  FixtureOptions now = options;
  std::string sha;  // of the builder's last build
  for (int r = 0; r < rounds; ++r) {
    // Whoever goes second meets the disk and caches the first left behind:
    // the two sides swap places every round.
    auto in_turn = [&](const auto& ours, const auto& theirs) {
      if (r % 2) theirs();
      ours();
      if (!(r % 2)) theirs();
    };
    const bool whole = r < full_rounds;
    if (whole) {
      // These rounds start from the same sources; another game digest makes
      // the builder regenerate and key every source, as a new game version does.
      sha = fmt::format("{:0>64}", r * 4);
      now = options;
      f.set_manifest(now);
      in_turn(
          [&] {
            clean(f);
            full.add(timed_build(f, cores, sha));
          },
          [&] {
            clean_ninja(ninja_dir);
            give_manifest(f, ninja_dir);
            full.add(timed_ninja(ninja_dir, cores));
          });
    }

    in_turn([&] { noop.ours.push_back(timed_status(f, sha, compiler)); },
            [&] { noop.theirs.push_back(timed_ninja(ninja_dir, cores).total); });
    lookup.push_back(timed_compiler_lookup());
    relink.push_back(timed_build(f, cores, sha).total);

    // One source in the top folder, written with a line more or, the next
    // time, without it again.
    now.touched = now.touched < 0 ? touched : -1;
    f.set_manifest(now);
    sha = fmt::format("{:0>64}", r * 4 + 1);
    in_turn(
        [&] {
          one.add(timed_build(f, cores, sha));
          if (f.compiled().size() != 1) fail(fmt::format("one changed source compiled {} sources", f.compiled().size()));
        },
        [&] {
          give_manifest(f, ninja_dir);
          one.add(timed_ninja(ninja_dir, cores));
        });

    std::printf("round %d: nothing %.4f/%.4f s, one %.2f/%.2f s", r + 1, noop.ours.back(), noop.theirs.back(),
                one.ours.back(), one.theirs.back());
    if (whole) {
      now.shared = r + 2;
      f.set_manifest(now);
      sha = fmt::format("{:0>64}", r * 4 + 2);
      in_turn([&] { header.add(timed_build(f, cores, sha)); },
              [&] {
                give_manifest(f, ninja_dir);
                header.add(timed_ninja(ninja_dir, cores));
              });
      std::printf(", full %.2f/%.2f s, header %.2f/%.2f s", full.ours.back(), full.theirs.back(), header.ours.back(),
                  header.theirs.back());
    }
    std::printf(" (builder/ninja%s), load %s\n", r % 2 ? ", ninja first" : "", load_average().c_str());
    std::fflush(stdout);
  }
  std::printf("\n%-18s %10s %10s %7s   load now %s\n", "median of rounds", "builder", "ninja", "ratio",
              load_average().c_str());
  for (const Row* row : {&full, &noop, &one, &header}) print(*row);
  // Both sides run the generator for a changed source, as a new game version
  // asks; what each takes besides it is the build proper.
  std::vector<double> ours_built, theirs_built;
  for (std::size_t i = 0; i < one.ours.size(); ++i) {
    ours_built.push_back(one.ours[i] - one.codegen[i]);
    theirs_built.push_back(one.theirs[i] - one.their_codegen[i]);
  }
  std::printf("one source without either side's generator: %.3f s, %.3f s, %.2f\n", median(ours_built),
              median(theirs_built), median(ours_built) / median(theirs_built));
  std::printf("the compiler lookup the status keeps, when run afresh: %.3f s\n", median(lookup));
  std::printf("the build the launcher skips then, which links the kept objects again: %.2f s\n", median(relink));
  std::printf("\nbuilder's peak memory       %7.1f MiB (%.1f MiB before the first build)\n\n", peak_kib() / 1024.0,
              before / 1024.0);

  if (!scaling) return 0;
  TempDir small_dir;
  auto small = make_fixture(small_dir.path, {.sources = scaling_sources, .weight = weight, .padding = padding});
  std::printf("%d sources: workers   full build   speed-up   efficiency\n", scaling_sources);
  double single = 0;
  for (unsigned w = 1;; w = std::min(w * 2, cores)) {
    clean(small);
    double t = timed_build(small, w).total;
    if (w == 1) single = t;
    std::printf("           %7u   %8.2f s   %7.2fx   %9.2f\n", w, t, single / t, single / t / w);
    if (w == cores) break;
  }
  return 0;
}
