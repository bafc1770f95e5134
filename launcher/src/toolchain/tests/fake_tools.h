// Fake programs on a temporary search path: shell scripts that print what a
// compiler or pkexec would and exit with a chosen status.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "disc_image/testing/temp_dir.h"

namespace tolva::toolchain::testing {

using disc_image::fixture::TempDir;

inline void write_script(const std::filesystem::path& file, const std::string& body) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// A compiler whose "--version" prints `line` and exits with `status`.
inline void fake_compiler(const std::filesystem::path& file, const std::string& line, int status = 0) {
  write_script(file, "printf '%s\\n' '" + line + "'\nexit " + std::to_string(status) + "\n");
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tolva::toolchain::testing
