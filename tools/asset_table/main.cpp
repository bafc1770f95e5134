// tolva-asset-table --frontend DIR --fonts DIR --out FILE.cpp --manifest FILE
// Writes the embedded asset table of the front end; an unchanged table leaves
// the files as they are, so nothing recompiles.
#include <cstdio>
#include <algorithm>
#include <string_view>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "asset_table.h"
#include "common/files.h"

namespace fs = std::filesystem;
using tolva::asset_table::Result;

namespace {

Result<> write_if_changed(const fs::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    if (in && (old << in.rdbuf()) && old.str() == text) return {};
  }
  auto written = tolva::common::write_atomically(path, text);
  if (!written && written.error().step == tolva::common::WriteError::Step::replace)
    return std::unexpected("cannot write " + path.string() + ": " + written.error().error.message());
  if (!written) return std::unexpected("cannot write " + written.error().path.string());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: tolva-asset-table --frontend DIR --fonts DIR --out FILE.cpp --manifest FILE [--quality N]\n";
  constexpr std::string_view kOptions[] = {"--frontend", "--fonts", "--out", "--manifest", "--quality"};
  std::map<std::string, std::string> opts;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::find(std::begin(kOptions), std::end(kOptions), arg) == std::end(kOptions) || i + 1 >= argc) {
      std::fprintf(stderr, "tolva-asset-table: cannot read the argument %s\n%s", argv[i], kUsage);
      return 2;
    }
    opts[argv[i]] = argv[i + 1];
  }
  for (const char* need : {"--frontend", "--fonts", "--out", "--manifest"}) {
    if (!opts.contains(need)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  int quality = opts.contains("--quality") ? std::stoi(opts["--quality"]) : 11;
  auto done = [&]() -> Result<> {
    auto sources = tolva::asset_table::collect(opts["--frontend"], opts["--fonts"]);
    if (!sources) return std::unexpected(sources.error());
    auto table = tolva::asset_table::build(*sources, quality);
    if (!table) return std::unexpected(table.error());
    if (auto w = write_if_changed(opts["--out"], tolva::asset_table::render(*table)); !w) return w;
    return write_if_changed(opts["--manifest"], tolva::asset_table::manifest(*sources));
  }();
  if (!done) {
    std::fprintf(stderr, "tolva-asset-table: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
