// What "get_compiler_status" costs through the real command frame, run by
// hand (not by ctest):
//
//   tolva_compiler_status_bench [--kit FOLDER] [--rounds N]
//
// The first call judges the compiler on PATH (with the kit's own precompile,
// compile and link when a kit is given); later calls in the same launcher
// take the kept judgement; a "fresh" call (Check again) judges anew.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commands/tests/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolva::commands::testing::json;
using tolva::commands::testing::Launcher;

double call_ms(Launcher& l, const json& args) {
  const auto start = Clock::now();
  auto answer = l.invoke("get_compiler_status", args);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!answer.ok) {
    std::fprintf(stderr, "tolva_compiler_status_bench: %s\n", answer.value.dump().c_str());
    std::exit(1);
  }
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--kit")) ::setenv("TOLVA_KIT", argv[i + 1], 1);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  Launcher l;
  const double first = call_ms(l, json::object());
  std::vector<double> kept, fresh;
  for (int r = 0; r < rounds; ++r) {
    kept.push_back(call_ms(l, json::object()));
    if (r < 3) fresh.push_back(call_ms(l, {{"fresh", true}}));
  }
  const auto answer = l.invoke("get_compiler_status").value.dump();
  std::printf("answer: %s\nkit: %s\n\n", answer.c_str(), std::getenv("TOLVA_KIT") ? std::getenv("TOLVA_KIT") : "(none)");
  std::printf("first call                  %9.1f ms\n", first);
  std::printf("later calls, median of %-3d  %9.2f ms   (goal: under 100)\n", rounds, median(kept));
  std::printf("Check again, median of %-3zu  %9.1f ms\n", fresh.size(), median(fresh));
  return 0;
}
