// Frame time while a slider key is held and each step is saved, with every
// settings write made slow (a slow disk): saved on the drawing thread as the
// menus once did, and handed to the settings writer as they do now.
//   tolva_settings_write_bench [frames] [write milliseconds]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "menu/pc_options.h"
#include "menu/settings_writer.h"
#include "rex/cvar.h"
#include "testing/menu_state.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> g_writes{0}, g_on_drawing_thread{0};

struct Result {
  double mean_ms = 0, worst_ms = 0;
  int writes = 0, on_drawing_thread = 0;
};

// One held key: a step each frame, each step stored.
template <typename Step>
Result HoldKey(int frames, double from, Step step) {
  g_writes = 0;
  g_on_drawing_thread = 0;
  std::vector<double> times;
  for (int i = 0; i < frames; ++i) {
    const auto start = Clock::now();
    step(std::to_string(from + 0.001 * i));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  tolva::menu::FlushSettings();
  Result result;
  for (double t : times) result.mean_ms += t / frames;
  result.worst_ms = *std::max_element(times.begin(), times.end());
  result.writes = g_writes;
  result.on_drawing_thread = g_on_drawing_thread;
  return result;
}

void Print(const char* what, const Result& r) {
  std::printf("  %s: frame %.3f ms mean, %.3f ms worst; %d writes, %d of them on the drawing thread\n", what,
              r.mean_ms, r.worst_ms, r.writes, r.on_drawing_thread);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 400) : 120;
  const int write_ms = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20;
  const auto dir = std::filesystem::temp_directory_path() / ("tolva_settings_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "tolva.toml";
  tolva::menu::SetPcOptionsConfigPath(file);

  const std::thread::id drawing = std::this_thread::get_id();
  tolva::menu::testing::SetBeforeSettingsWrite([&] {
    ++g_writes;
    if (std::this_thread::get_id() == drawing) ++g_on_drawing_thread;
    std::this_thread::sleep_for(std::chrono::milliseconds(write_ms));
  });
  const Result before = HoldKey(frames, 0.1, [&](const std::string& value) {
    rex::cvar::SetFlagByName("upscaling_sharpness", value);
    tolva::menu::UpsertTomlKey(file, "upscaling_sharpness", value);
  });
  const Result after = HoldKey(frames, 0.5, [](const std::string& value) {
    tolva::menu::StoreControlsSetting("upscaling_sharpness", value, false);
  });
  tolva::menu::testing::SetBeforeSettingsWrite(nullptr);
  const std::string saved = tolva::menu::ReadTomlValue(file, "upscaling_sharpness");
  std::filesystem::remove_all(dir);

  std::printf("settings_write_bench: %d frames of a held slider key, each write %d ms\n", frames, write_ms);
  Print("saved on the drawing thread (before)", before);
  Print("handed to the settings writer (now)", after);
  // The last step is what the file keeps, and none of the writes ran on the drawing thread.
  if (after.on_drawing_thread != 0 || saved != rex::cvar::GetFlagByName("upscaling_sharpness").substr(0, saved.size())) {
    std::fprintf(stderr, "settings_write_bench: the file holds %s\n", saved.c_str());
    return 1;
  }
  return 0;
}
