#pragma once
// Font files written by the tests into a folder of their own.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ttf_builder.h"

namespace tolva::prompts::testing {

inline std::filesystem::path TestFolder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("tolva-prompts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The legend test font, written once per process.
inline std::string LegendFontPath() {
  static const std::string path = [] {
    const auto p = TestFolder() / "legend.ttf";
    LegendTestFont().Write(p);
    return p.string();
  }();
  return path;
}

}  // namespace tolva::prompts::testing
