// tolva-build: builds the game program from a kit and a game folder, as the
// launcher does, printing each progress event as a line. As the launcher's
// Play, it leaves a program that the runtime status calls current as it is,
// unless --always asks for the build anyway.
//
//   tolva-build --kit DIR --game DIR --work DIR --runtime DIR
//               [--manifest NAME] [--xex-sha256 HEX] [--cxx PROGRAM] [--always]
//
// Without --cxx it uses the compiler the launcher would find.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "builder/build.h"
#include "builder/guard.h"
#include "builder/files.h"
#include "builder/kit.h"
#include "builder/keys.h"
#include "builder/state.h"
#include "disc_image/disc_image.h"
#include "game_folder/game_folder.h"
#include "toolchain/compiler.h"

namespace {

namespace fs = std::filesystem;
using namespace tolva;

class PrintedEvents : public builder::BuildEvents {
 public:
  void progress(const builder::Progress& p) override {
    std::lock_guard lock(mutex_);
    if (p.total)
      std::printf("%s %llu/%llu\n", builder::to_string(p.phase).data(), static_cast<unsigned long long>(p.done),
                  static_cast<unsigned long long>(p.total));
    else
      std::printf("%s\n", builder::to_string(p.phase).data());
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// The only manifest of the kit, when there is just one; the generator's other
// files beside them (the calls lists) are not manifests.
std::optional<std::string> only_manifest(const fs::path& kit) {
  auto parsed = builder::read_kit(kit);
  if (!parsed) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> found;
  for (const auto& e : fs::directory_iterator(kit / parsed->codegen.manifests, ec)) {
    if (e.path().extension() != ".toml") continue;
    if (found) return std::nullopt;
    found = e.path().filename().string();
  }
  return found;
}

// The digest of the game's default.xex, in a game folder or in a disc
// image's file system (the game may be either, as for the launcher).
std::expected<std::string, std::string> xex_sha256(const fs::path& game) {
  std::error_code ec;
  if (!fs::is_regular_file(game, ec)) {
    auto digest = builder::sha256_file(game / "default.xex");
    if (!digest) return std::unexpected((game / "default.xex").string() + ": " + digest.error());
    return digest;
  }
  auto fail = [&](const std::string& why) { return std::unexpected(game.string() + ": " + why); };
  auto opened = disc_image::DiscImage::open(game);
  if (!opened) return fail(opened.error().message);
  if (!*opened) return fail("not a game folder or an Xbox 360 disc image");
  auto xex = (*opened)->find("default.xex");
  if (!xex) return fail(xex.error().message);
  if (!*xex || (*xex)->directory) return fail("the disc image has no default.xex");
  auto reader = (*opened)->open_file(**xex);
  if (!reader) return fail(reader.error().message);
  game_folder::XexHasher hasher(0);
  std::vector<std::uint8_t> piece(1 << 16);
  for (;;) {
    auto n = reader->read(piece);
    if (!n) return fail(n.error().message);
    if (*n == 0) break;
    hasher.write(std::span(piece).first(*n));
  }
  return game_folder::hex(hasher.finish().first);
}

constexpr const char* kUsage =
    "usage: tolva-build --kit DIR --game DIR --work DIR --runtime DIR\n"
    "                   [--manifest NAME] [--xex-sha256 HEX] [--cxx PROGRAM] [--always]\n";
constexpr const char* kOptions[] = {"kit", "game", "work", "runtime", "manifest", "xex-sha256", "cxx"};

// The status as the launcher reads it before Play: the compiler's label
// without the test compile, which only a build needs. A manifest the kit
// lacks is the build's to refuse.
bool current(const builder::BuildPaths& paths, const std::string& manifest, std::string_view sha,
             const std::map<std::string, std::string>& opts) {
  auto kit = builder::read_kit(paths.kit);
  std::error_code ec;
  const auto name = fs::path(manifest).filename();
  if (!kit || name.empty() || !fs::is_regular_file(paths.kit / kit->codegen.manifests / name, ec)) return false;
  auto compiler = opts.contains("cxx") ? toolchain::read_compiler(opts.at("cxx"))
                                       : toolchain::find_compiler(toolchain::search_path());
  return builder::kit_status(paths.runtime, paths.work, kit->keys, sha, compiler ? compiler->label : "").kind ==
         builder::UpdateKind::current;
}

int usage(const std::string& why) {
  std::fprintf(stderr, "tolva-build: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opts;
  bool always = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--always") {
      always = true;
      continue;
    }
    const std::string name = arg.starts_with("--") ? arg.substr(2) : std::string();
    if (std::ranges::find(kOptions, name) == std::end(kOptions)) return usage("unknown option " + arg);
    if (i + 1 >= argc) return usage(arg + " needs a value");
    opts[name] = argv[++i];
  }
  for (const char* required : {"kit", "game", "work", "runtime"})
    if (!opts.contains(required)) return usage(std::string("--") + required + " is needed");
  // Relative folders are the caller's, whatever folder the build steps run in.
  builder::BuildPaths paths{fs::absolute(opts["kit"]), fs::absolute(opts["game"]), fs::absolute(opts["work"]),
                            fs::absolute(opts["runtime"])};

  std::string manifest = opts.contains("manifest") ? opts["manifest"] : only_manifest(paths.kit).value_or("");
  std::string sha = opts["xex-sha256"];
  if (sha.empty()) {
    auto digest = xex_sha256(paths.game);
    if (!digest) {
      std::fprintf(stderr, "tolva-build: %s\n", digest.error().c_str());
      return 1;
    }
    sha = *digest;
  }

  if (!always && current(paths, manifest, sha, opts)) {
    std::printf("up to date %s\n", (paths.runtime / "tolva").c_str());
    return 0;
  }

  auto host = builder::default_host();
  if (opts.contains("cxx")) host.compiler = [cxx = opts["cxx"]] { return toolchain::read_compiler(cxx); };

  PrintedEvents events;
  auto result = builder::build(paths, manifest, sha, events, builder::BUILDING, host);
  if (!result && result.error().kind == builder::BuildError::Kind::alreadyRunning) {
    // A launcher, tolva-invoke or another tolva-build works on this runtime
    // folder, or games share it: which of them, as far as the lock tells.
    auto holder = builder::RuntimeGuard::take(paths.runtime);
    const bool game = !holder && holder.error().game;
    std::fprintf(stderr, game ? "tolva-build: the game is running: close it first\n"
                              : "tolva-build: a build is already running\n");
    return 1;
  }
  if (!result) {
    nlohmann::ordered_json j = result.error();
    std::fprintf(stderr, "tolva-build: %s\n", j.dump().c_str());
    return 1;
  }
  std::printf("built %s\n", (paths.runtime / "tolva").c_str());
  std::fflush(stdout);
  // The generated sources go after the answer, but before the process does.
  builder::finish_removals();
  return 0;
}
