// A small runtime kit made by the tests: its code generator is a shell script
// that writes C++ sources (some in a sub-folder), a generated header they all
// include and the common header; the kit compiles and links with clang.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "builder/build.h"
#include "builder/error.h"

namespace tolva::builder::testing {

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  std::filesystem::path path;
};

struct FixtureOptions {
  int sources = 6;
  int broken = -1;      // the source that does not compile
  int weight = 0;       // extra template work per source (for benchmarks)
  int shared = 1;       // value in the generated header every source includes
  bool unlisted = false;  // sources.cmake names the sources without the list folder
  int padding = 0;      // declarations that make the shared header big (for benchmarks)
  int touched = -1;     // the source written with one more line
};

struct Fixture {
  std::filesystem::path kit, game, work, runtime;
  BuildPaths paths() const { return {kit, game, work, runtime}; }
  // Rewrites the kit's manifest for this game version.
  void set_manifest(const FixtureOptions& o) const;
  // Rewrites kit.json with another build and link key.
  void set_keys(const std::string& build, const std::string& link) const;
  int codegen_runs() const;
  std::string log() const;
  // The compile commands (those with "-c") of the last build's log.
  std::vector<std::string> compiled() const;
};

// Makes kit, game folder and the paths of work and runtime folder in `root`.
Fixture make_fixture(const std::filesystem::path& root, const FixtureOptions& o = {});

inline constexpr const char* kManifest = "dunmere3.toml";
inline constexpr const char* kXexSha = "5d41402abc4b2a76b9719d911017c592aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

toolchain::Compiler clang();
bool have_clang();
Host test_host(unsigned workers = 0);

// Records every progress event; safe from any thread.
class RecordingEvents : public BuildEvents {
 public:
  void progress(const Progress& p) override;
  std::vector<Progress> events();

 private:
  std::mutex mutex_;
  std::vector<Progress> events_;
};

// Runs a program and gives its standard output, or "" when it failed.
std::string run_program(const std::filesystem::path& program);
std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);

}  // namespace tolva::builder::testing
