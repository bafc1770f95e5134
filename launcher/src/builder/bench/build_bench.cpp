// Build speed of the fixture kit, run by hand (not by ctest):
//
//   tolva_builder_bench [--sources N] [--weight W] [--rounds R] [--scaling 0|1]
//
// Prints, side by side in one run: the builder's full build against ninja
// running the same generator and compile commands at -j<cores>, the full
// build at 1, 2, 4, ... workers, and a relink-only build against a full one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "builder/build.h"
#include "builder/compile.h"
#include "builder/tests/fixture_kit.h"
#include "host_env/command.h"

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
  fs::remove_all(f.work);
  fs::remove_all(f.runtime);
}

double timed_build(const Fixture& f, unsigned workers) {
  NullEvents events;
  std::atomic<bool> busy{false};
  auto start = Clock::now();
  auto r = build(f.paths(), kManifest, kXexSha, events, busy, test_host(workers));
  double t = seconds_since(start);
  if (!r) fail("the build failed: " + r.error().text);
  return t;
}

// build.ninja with the generator, the precompiled header, one compile per
// source and the link: the same words as the kit's templates.
void write_ninja(const Fixture& f, const fs::path& dir, int sources) {
  fs::create_directories(dir);
  fs::create_directory_symlink(f.game, dir / "game");
  fs::copy_file(f.kit / "manifests" / kManifest, dir / "tolva_manifest.toml");
  const std::string cxx = TOLVA_TEST_CLANG, gen = (dir / "generated/default").string(), obj = (dir / "obj").string();
  std::string outputs = gen + "/sources.cmake " + gen + "/tolva_pch.h " + gen + "/entry.cpp";
  std::vector<std::string> names = {"entry.cpp"};
  for (int i = 0; i < sources; ++i) names.push_back(i % 2 ? fmt::format("sub/part_{}.cpp", i) : fmt::format("part_{}.cpp", i));
  for (std::size_t i = 1; i < names.size(); ++i) outputs += " " + gen + "/" + names[i];

  std::string n;
  n += fmt::format("rule codegen\n  command = cd {} && {}/bin/codegen codegen tolva_manifest.toml\n", dir.string(),
                   f.kit.string());
  n += fmt::format("rule pch\n  command = {} -std=c++20 -x c++-header -Xclang -fno-pch-timestamp $in -o $out\n", cxx);
  n += fmt::format(
      "rule cxx\n  command = {} -std=c++20 -Xclang -fno-pch-timestamp -include-pch {}/tolva_pch.pch -I{} -c $in -o $out "
      "-MD -MF $out.d\n  depfile = $out.d\n",
      cxx, obj, gen);
  n += fmt::format("rule link\n  command = {} -fuse-ld=lld $in -o $out\n", cxx);
  n += fmt::format("build {}: codegen\n", outputs);
  n += fmt::format("build {}/tolva_pch.pch: pch {}/tolva_pch.h\n", obj, gen);
  std::string objects;
  for (const auto& s : names) {
    n += fmt::format("build {}/{}.o: cxx {}/{} | {}/tolva_pch.pch\n", obj, s, gen, s, obj);
    objects += fmt::format(" {}/{}.o", obj, s);
  }
  n += fmt::format("build {}/tolva: link{} {}/lib/host_main.o\n", dir.string(), objects, f.kit.string());
  std::ofstream(dir / "build.ninja") << n;
}

double timed_ninja(const fs::path& dir, unsigned jobs) {
  fs::remove_all(dir / "obj");
  fs::remove_all(dir / "generated");
  fs::remove(dir / ".ninja_log");
  fs::remove(dir / ".ninja_deps");
  fs::remove(dir / "codegen-runs");
  auto start = Clock::now();
  auto out = tolva::os::Command("ninja").arg("-C").arg(dir.string()).arg(fmt::format("-j{}", jobs)).output();
  double t = seconds_since(start);
  if (!out || !out->status.success()) fail("ninja failed: " + (out ? out->out + out->err : out.error()));
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int sources = 240, weight = 12, rounds = 3, scaling = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    int v = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--sources")) sources = v;
    else if (!std::strcmp(argv[i], "--weight")) weight = v;
    else if (!std::strcmp(argv[i], "--rounds")) rounds = v;
    else if (!std::strcmp(argv[i], "--scaling")) scaling = v;
  }
  const unsigned cores = hardware_threads();
  TempDir dir;
  auto f = make_fixture(dir.path, {.sources = sources, .weight = weight});
  std::printf("fixture: %d sources (+ entry.cpp), weight %d, %u hardware threads, %d rounds\n\n", sources, weight,
              cores, rounds);

  // Side by side: the builder and ninja take turns.
  const fs::path ninja_dir = dir.path / "ninja";
  write_ninja(f, ninja_dir, sources);
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    clean(f);
    ours.push_back(timed_build(f, cores));
    theirs.push_back(timed_ninja(ninja_dir, cores));
    std::printf("round %d: builder %.2f s, ninja %.2f s\n", r + 1, ours.back(), theirs.back());
  }
  double full = median(ours), ninja = median(theirs);
  std::printf("full build, %u workers      %7.2f s\n", cores, full);
  std::printf("ninja -j%-3u                 %7.2f s\n", cores, ninja);
  std::printf("builder / ninja             %7.3f   (goal: at most 1.10)\n\n", full / ninja);

  // The same build with the cache warm: every step but the link is skipped.
  std::vector<double> relinks;
  for (int r = 0; r < rounds; ++r) relinks.push_back(timed_build(f, cores));
  if (f.codegen_runs() != 1 || !f.compiled().empty()) fail("the second build did more than relink");
  double relink = median(relinks);
  {
    PhaseTimes times;
    std::atomic<bool> busy{false};
    if (!build(f.paths(), kManifest, kXexSha, times, busy, test_host(cores))) fail("the relink failed");
    auto end = Clock::now();
    std::printf("relink phases:");
    for (std::size_t i = 0; i < times.starts.size(); ++i) {
      auto until = i + 1 < times.starts.size() ? times.starts[i + 1].second : end;
      std::printf(" %s %.3f s", to_string(times.starts[i].first).data(),
                  std::chrono::duration<double>(until - times.starts[i].second).count());
    }
    std::printf("\n");
  }
  std::printf("relink only                 %7.2f s\n", relink);
  std::printf("relink / full build         %7.3f   (goal: under 0.05)\n\n", relink / full);

  if (!scaling) return 0;
  std::printf("workers   full build   speed-up\n");
  double one = 0;
  for (unsigned w = 1;; w = std::min(w * 2, cores)) {
    clean(f);
    double t = timed_build(f, w);
    if (w == 1) one = t;
    std::printf("%7u   %8.2f s   %7.2fx\n", w, t, one / t);
    if (w == cores) break;
  }
  return 0;
}
