// The player's compiler: finding clang on the search path, reading its
// version and proving with a small compile that it builds our language level.
// Nothing here is cached; `search_fingerprint` tells a cache when to look again.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::toolchain {

inline constexpr std::uint32_t kMinimumMajor = 18;

struct Compiler {
  std::vector<std::string> command;  // words that start the compiler
  std::string label;                 // "clang 19.1.7"
  std::uint32_t major = 0;
  bool operator==(const Compiler&) const = default;
};

// "clang++", then "clang++-30" down to "clang++-18".
std::vector<std::string> candidate_names();

// The vendor, version word and major of a "--version" first line, as a
// compiler at `path`; none when the line names no clang or no number.
std::optional<Compiler> parse_version_line(std::string_view line, const std::string& path);

// Runs `path --version` in the host environment and reads its first line.
std::optional<Compiler> read_compiler(const std::string& path);

// The best compiler on a colon-separated search path: the highest major, the
// later candidate on a tie. No PATH: none.
std::optional<Compiler> find_compiler(const std::optional<std::string>& path);

// find_compiler, answered from the last compiler it found while the search
// fingerprint stays the same, without running it again: the runtime status
// asks at every call. A search that found none is run again each time.
std::optional<Compiler> find_compiler_kept(const std::optional<std::string>& path);

// Names every candidate the search would read, with its file's identity,
// size and change times: equal texts mean the search finds the same compiler.
std::string search_fingerprint(const std::optional<std::string>& path);

// Passes (nothing) or says why the compiler cannot build the game.
using Probe = std::function<std::expected<void, std::string>(const Compiler&)>;

// Compiles a small C++23 program from standard input in a private temporary
// folder; failure: the first three lines of the compiler's errors.
std::expected<void, std::string> probe(const Compiler& compiler);

// The compiler's label when it passes, else the failure text.
std::expected<std::string, std::string> judge(const Compiler& compiler, const Probe& probe = toolchain::probe);

// A compiler on `path` that passed the judge.
std::optional<Compiler> compiler(const std::optional<std::string>& path);
// The same on the launcher's own PATH.
std::optional<Compiler> compiler();

// The launcher's PATH, when set.
std::optional<std::string> search_path();

}  // namespace tolva::toolchain
