// What a build is handed: its four folders, and the few services of the
// machine it asks for, which tests replace.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "toolchain/compiler.h"

namespace tolva::builder {

struct BuildPaths {
  std::filesystem::path kit;
  std::filesystem::path game;     // a folder holding default.xex, or a disc image
  std::filesystem::path work;     // this game version's work folder
  std::filesystem::path runtime;  // the runtime folder the game starts from
};

struct Host {
  // A usable compiler, or none.
  std::function<std::optional<toolchain::Compiler>()> compiler;
  // Bytes available to us on the file system of a folder; none when the
  // query fails (the space check is then skipped).
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
  // Copies "default.xex" out of a disc image to a file; failure: its text.
  std::function<std::expected<void, std::string>(const std::filesystem::path& image,
                                                 const std::filesystem::path& target)>
      copy_xex_from_image;
  // Compile workers; 0 means one per hardware thread.
  unsigned workers = 0;
  // Bytes of words a command may have before the link takes its inputs from a
  // response file; 0: a quarter of what the system allows (ARG_MAX, which the
  // environment shares).
  std::size_t command_line_limit = 0;
};

// statvfs: available blocks times the fragment size.
std::optional<std::uint64_t> free_space(const std::filesystem::path& dir);
// Hardware threads this process may use (affinity and the cgroup quota), or 4.
unsigned hardware_threads();
// The machine's own services, with the compiler found on the launcher's PATH.
Host default_host();

}  // namespace tolva::builder
