// tolva-build: builds the game program from a kit and a game folder, as the
// launcher does, printing each progress event as a line.
//
//   tolva-build --kit DIR --game DIR --work DIR --runtime DIR
//               [--manifest NAME] [--xex-sha256 HEX] [--cxx PROGRAM]
//
// Without --cxx it uses the compiler the launcher would find.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "builder/build.h"
#include "builder/kit.h"
#include "builder/keys.h"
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

// The only manifest of the kit, when there is just one.
std::optional<std::string> only_manifest(const fs::path& kit) {
  auto parsed = builder::read_kit(kit);
  if (!parsed) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> found;
  for (const auto& e : fs::directory_iterator(kit / parsed->codegen.manifests, ec)) {
    if (found) return std::nullopt;
    found = e.path().filename().string();
  }
  return found;
}

int usage() {
  std::fprintf(stderr,
               "usage: tolva-build --kit DIR --game DIR --work DIR --runtime DIR\n"
               "                   [--manifest NAME] [--xex-sha256 HEX] [--cxx PROGRAM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opts;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc || std::strncmp(argv[i], "--", 2) != 0) return usage();
    opts[argv[i] + 2] = argv[i + 1];
  }
  for (const char* required : {"kit", "game", "work", "runtime"})
    if (!opts.contains(required)) return usage();
  builder::BuildPaths paths{opts["kit"], opts["game"], opts["work"], opts["runtime"]};

  std::string manifest = opts.contains("manifest") ? opts["manifest"] : only_manifest(paths.kit).value_or("");
  std::string sha = opts["xex-sha256"];
  if (sha.empty()) {
    auto digest = builder::sha256_file(paths.game / "default.xex");
    if (!digest) {
      std::fprintf(stderr, "tolva-build: %s/default.xex: %s\n", paths.game.c_str(), digest.error().c_str());
      return 1;
    }
    sha = *digest;
  }

  auto host = builder::default_host();
  if (opts.contains("cxx")) host.compiler = [cxx = opts["cxx"]] { return toolchain::read_compiler(cxx); };

  PrintedEvents events;
  auto result = builder::build(paths, manifest, sha, events, builder::BUILDING, host);
  if (!result) {
    nlohmann::ordered_json j = result.error();
    std::fprintf(stderr, "tolva-build: %s\n", j.dump().c_str());
    return 1;
  }
  std::printf("built %s\n", (paths.runtime / "tolva").c_str());
  return 0;
}
