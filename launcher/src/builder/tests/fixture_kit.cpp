/*
 * Writes a small kit to disk for the builder tests: a shell script as code generator, its
 * manifest, kit.json, files to stage and a host object compiled on the spot. The script reads its
 * settings from the manifest, so a test changes the generated sources by calling set_manifest
 * before the next build. What a build did is read back afterwards from codegen-runs and build.log
 * in the work folder, and from the events that RecordingEvents collects.
 */
#include "builder/tests/fixture_kit.h"
#include "builder/files.h"

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "builder/text.h"
#include "host_env/command.h"

namespace tolva::builder::testing {
namespace {

namespace fs = std::filesystem;

// Arguments: "codegen" and the manifest; runs in the work folder.
constexpr const char* kCodegen = R"sh(#!/bin/sh
set -e
[ "$1" = codegen ] || { echo "usage: codegen codegen MANIFEST" >&2; exit 2; }
value() { sed -n "s/^$1 *= *//p" "$2"; }
count=$(value sources "$2")
broken=$(value broken "$2")
weight=$(value weight "$2")
shared=$(value shared "$2")
padding=$(value padding "$2")
touched=$(value touched "$2")
prefix='${CMAKE_CURRENT_LIST_DIR}/'
[ "$(value unlisted "$2")" = 1 ] && prefix=
echo ran >> codegen-runs
[ -f game/default.xex ] || { echo "error: no game/default.xex" >&2; exit 1; }
out=generated/default
mkdir -p "$out/sub"
{
  echo '#pragma once'
  echo '#include <cstdio>'
  echo '#include <map>'
  echo '#include <string>'
  echo '#include <vector>'
  i=0
  while [ "$i" -lt "$count" ]; do echo "int tolva_part_$i();"; i=$((i + 1)); done
} > "$out/tolva_pch.h"
{
  echo "#pragma once
inline constexpr int kShared = $shared;"
  if [ "${padding:-0}" -gt 0 ]; then seq "$padding" | sed 's/.*/int tolva_shared_&(int);/'; fi
} > "$out/shared.h"
{
  echo 'set(TOLVA_SOURCES'
  echo "  ${prefix}entry.cpp"
  i=0
  while [ "$i" -lt "$count" ]; do
    if [ $((i % 2)) -eq 1 ]; then name="sub/part_$i.cpp"; else name="part_$i.cpp"; fi
    echo "  ${prefix}$name"
    {
      echo '#include "shared.h"'
      [ "$i" = "$broken" ] && echo '#error broken source'
      [ "$i" = "$touched" ] && echo '// touched'
      echo "template <int N> struct Work { static int run() { std::map<std::string, std::vector<int>> m;"
      echo "  for (int k = 0; k < N; ++k) m[std::to_string(k)].push_back(k); return int(m.size()) - N; } };"
      j=0
      while [ "$j" -lt "$weight" ]; do echo "template struct Work<$j>;"; j=$((j + 1)); done
      echo "int tolva_part_$i() { return $i + kShared + Work<0>::run(); }"
    } > "$out/$name"
    i=$((i + 1))
  done
  echo ')'
} > "$out/sources.cmake"
{
  echo '#include "tolva_pch.h"'
  echo 'int tolva_generated_total() { int t = 0;'
  i=0
  while [ "$i" -lt "$count" ]; do echo "  t += tolva_part_$i();"; i=$((i + 1)); done
  echo '  return t; }'
} > "$out/entry.cpp"
)sh";

// Prints the sum over the generated parts, each of which gives its index plus kShared plus
// Work<0>::run(), which is 0. With the default six sources and shared = 1 that is 15 + 6, so the
// linked program prints "tolva 21".
constexpr const char* kHostMain = R"(#include <cstdio>
int tolva_generated_total();
int main() { std::printf("tolva %d\n", tolva_generated_total()); }
)";

// The text passes through fmt, which turns doubled braces into single ones: {{cxx}} reaches
// kit.json as the placeholder {cxx}, and only the two bare {} take the keys. The keys are pasted
// in unescaped, so one with a quote or a backslash would break the JSON.
std::string kit_json(const std::string& build, const std::string& link) {
  return fmt::format(R"({{
  "format": 1,
  "platform": "linux-amd64",
  "revision": "fixture-1",
  "keys": {{"build": "{}", "link": "{}"}},
  "codegen": {{"generator": "bin/codegen", "manifests": "manifests"}},
  "compile": {{
    "precompile": ["{{cxx}}", "-std=c++20", "-x", "c++-header", "-Xclang", "-fno-pch-timestamp",
                   "{{header}}", "-o", "{{pch}}"],
    "command": ["{{cxx}}", "-std=c++20", "-Xclang", "-fno-pch-timestamp", "-include-pch", "{{pch}}",
                "-I{{generated}}", "-c", "{{source}}", "-o", "{{object}}"]
  }},
  "link": {{"command": ["{{cxx}}", "-fuse-ld=lld", "{{objects}}", "-o", "{{output}}"], "host_objects": ["lib/host_main.o"]}},
  "stage": [
    {{"kind": "file", "from": "files/README.txt", "to": "README.txt"}},
    {{"kind": "directory", "from": "files/assets", "to": "data/assets"}}
  ]
}}
)",
                     build, link);
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "tolva-builder-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer of our
  // own; path is set only once the folder exists.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  // Removals started by remove_later may still be working in this folder, so they are finished
  // before the folder itself goes.
  finish_removals();
  // With an error code, remove_all reports a failed removal there instead of throwing out of a
  // destructor.
  std::error_code ec;
  fs::remove_all(path, ec);
}

// A file that cannot be opened reads as "", just like an empty one, so a test that cares about the
// difference must check that the file exists.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first and replaces an old file whole. A failed open or write is not
// reported here; it shows up only when the file is used.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

toolchain::Compiler clang() { return {{TOLVA_TEST_CLANG}, "clang 19 (fixture)", 19}; }
// CMake leaves a value ending in NOTFOUND when it cannot find a program; that and an empty string
// both count as having no clang.
bool have_clang() { return std::string(TOLVA_TEST_CLANG).find("NOTFOUND") == std::string::npos && *TOLVA_TEST_CLANG; }

// Starts from the real host and replaces what would differ between machines: the compiler is the
// fixture's clang, and the free space is reported as unknown.
Host test_host(unsigned workers) {
  Host h = default_host();
  h.compiler = [] { return std::optional(clang()); };
  h.free_space = [](const fs::path&) { return std::optional<std::uint64_t>(); };
  h.workers = workers;
  return h;
}

// The script finds each value by the name before the equals sign, so these names must match the
// ones it asks for. It counts sources from 0, so -1 for broken or touched picks none of them.
void Fixture::set_manifest(const FixtureOptions& o) const {
  write_text(kit / "manifests" / kManifest,
             fmt::format("sources = {}\nbroken = {}\nweight = {}\nshared = {}\nunlisted = {}\npadding = {}\ntouched = {}\n",
                         o.sources, o.broken, o.weight, o.shared, o.unlisted ? 1 : 0, o.padding, o.touched));
}

void Fixture::set_keys(const std::string& build, const std::string& link) const {
  write_text(kit / "kit.json", kit_json(build, link));
}

// The script adds its line before it looks for game/default.xex, so a run that fails for want of
// that file is counted too.
int Fixture::codegen_runs() const { return static_cast<int>(lines(read_text(work / "codegen-runs")).size()); }
std::string Fixture::log() const { return read_text(work / "build.log"); }

std::vector<std::string> Fixture::compiled() const {
  std::vector<std::string> out;
  // Held in a variable so that the text stays alive while the loop goes over its lines.
  auto text = log();
  for (auto line : lines(text))
    if (line.starts_with("$ ") && line.find(" -c ") != std::string_view::npos) out.emplace_back(line);
  return out;
}

Fixture make_fixture(const fs::path& root, const FixtureOptions& o) {
  Fixture f{root / "kit", root / "game", root / "work", root / "runtime"};
  write_text(f.kit / "bin" / "codegen", kCodegen);
  // write_text leaves the script without execute permission, and it could not be started as a
  // program without this.
  fs::permissions(f.kit / "bin" / "codegen", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
  f.set_manifest(o);
  f.set_keys("build-1", "link-1");
  write_text(f.kit / "files" / "README.txt", "Dunmere 3 for Linux\n");
  write_text(f.kit / "files" / "assets" / "fonts" / "glyphs.bin", "glyphs");
  write_text(f.kit / "src" / "host_main.cpp", kHostMain);
  // The compiler does not create the folder of its output file, so lib must be there before the
  // host object is compiled.
  fs::create_directories(f.kit / "lib");
  // kit.json lists lib/host_main.o as a link input, so it must exist before any build links. With
  // -c the call to tolva_generated_total may stay unresolved until then, when the generated
  // entry.cpp supplies it.
  auto built = os::Command(TOLVA_TEST_CLANG)
                   .arg("-c")
                   .arg((f.kit / "src" / "host_main.cpp").string())
                   .arg("-o")
                   .arg((f.kit / "lib" / "host_main.o").string())
                   .output();
  if (!built || !built->status.success()) throw std::runtime_error("cannot compile the fixture kit's host object");
  // The script checks only that a game/default.xex exists, not what is in it.
  write_text(f.game / "default.xex", "XEX2 fixture executable");
  return f;
}

void RecordingEvents::progress(const Progress& p) {
  std::lock_guard lock(mutex_);
  events_.push_back(p);
}

// Gives a copy made under the lock, so a caller can go through it while other threads still report
// progress.
std::vector<Progress> RecordingEvents::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

std::string run_program(const fs::path& program) {
  auto out = os::Command(program.string()).output();
  // A program that cannot be started, one that fails and one that prints nothing all look the same
  // to the caller.
  if (!out || !out->status.success()) return "";
  return out->out;
}

}  // namespace tolva::builder::testing
