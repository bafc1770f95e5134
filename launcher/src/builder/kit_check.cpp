/*
 * Tries a compiler on the kit's own commands in a temporary folder and turns a failure into advice
 * on what to install. check_kit_build writes a small header and program, fills the kit's
 * placeholders with paths and runs three commands through a Log, stopping at the first failure.
 * missing_text then searches the error summary for a missing library, linker or header and names a
 * package where it knows one. kit_probe puts the compiler's own probe in front of all this.
 */
#include "builder/kit_check.h"

#include <cerrno>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <regex>
#include <unistd.h>

#include "builder/compile.h"
#include "builder/kit.h"
#include "builder/log.h"
#include "builder/text.h"
#include "toolchain/guidance.h"
#include "host_env/command.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;

// Headers the generated code includes first, and a program that needs nothing more.
constexpr std::string_view kHeader = "#pragma once\n#include \"rex/logging.h\"\n#include \"rex/runtime.h\"\n";
constexpr std::string_view kSource = "int main() { return 0; }\n";

constexpr toolchain::Packages kLinkerPackage = {"lld-19", "lld", "lld", "lld"};

// Removes the temporary folder on every return from check_kit_build once it exists. The log is
// declared after it, so check.log is closed before the folder goes.
struct Folder {
  fs::path path;
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void write(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

}  // namespace

std::string missing_text(std::string_view summary) { return missing_text(summary, toolchain::host_manager()); }

std::string missing_text(std::string_view summary, std::string_view manager) {
  auto package = [&](const toolchain::Packages& p) { return toolchain::package_for(p, manager); };
  const std::string text(summary);
  std::smatch m;
  // The name ends before a colon and space, a space or the end of the text: "cannot find -lfoo: No
  // such file" gives "foo".
  static const std::regex library(R"((?:unable to find library|cannot find) -l(\S+?)(?=:\s|\s|$))");
  static const std::regex linker(R"(invalid linker name in argument '-fuse-ld=(\w+)')");
  static const std::regex header(R"('([^']+)' file not found)");
  if (std::regex_search(text, m, library)) {
    for (const auto& need : toolchain::kit_needs())
      if (m[1].str() == need.library) return fmt::format("the game's link cannot find the library {} (package {})", m[1].str(),
                           package(need.package));
    return fmt::format("the game's link cannot find the library {}", m[1].str());
  }
  if (std::regex_search(text, m, linker))
    return fmt::format("the game links with {}, which is not installed (package {})", m[1].str(), package(kLinkerPackage));
  if (std::regex_search(text, m, header)) {
    // need.header is matched as a prefix, so one entry can cover a whole folder of headers;
    // library names above must match exactly.
    for (const auto& need : toolchain::kit_needs())
      if (m[1].str().starts_with(need.header))
        return fmt::format("the game's code cannot find the header {} (package {})", m[1].str(),
                           package(need.package));
    return fmt::format("the game's code cannot find the header {}", m[1].str());
  }
  return text;
}

std::expected<void, std::string> check_kit_build(const toolchain::Compiler& compiler, const fs::path& kit_dir) {
  auto kit = read_kit(kit_dir);
  if (!kit) return {};
  std::string pattern = (fs::temp_directory_path() / "tolva-kit-check-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(os::os_error_text(errno));
  // mkdtemp has replaced the X's inside pattern, so it now holds the real path.
  Folder folder{pattern};
  const fs::path dir = folder.path;
  write(dir / "check.h", kHeader);
  write(dir / "check.cpp", kSource);
  auto log = Log::create(dir / "check.log");
  if (!log) return std::unexpected(log.error());

  const Placeholders table = {{"{kit}", path_text(kit_dir)},          {"{generated}", path_text(dir)},
                              {"{workdir}", path_text(dir)},          {"{header}", path_text(dir / "check.h")},
                              {"{pch}", path_text(dir / "check.pch")}, {"{source}", path_text(dir / "check.cpp")},
                              {"{object}", path_text(dir / "check.o")}, {"{output}", path_text(dir / "check")}};
  const std::vector<std::string> objects = {path_text(dir / "check.o")};
  // The order matters: the compile can use the {pch} file that the first step wrote, and the link
  // takes check.o from the second.
  for (const auto* step : {&kit->compile.precompile, &kit->compile.command, &kit->link.command}) {
    auto command = fill(*step, compiler.command, step == &kit->link.command ? objects : std::vector<std::string>{}, table);
    // After a failed command r.error() holds at most five lines picked by failure_summary, so
    // missing_text sees those and not the full output.
    if (auto r = (*log)->run(command, dir); !r) return std::unexpected(missing_text(r.error()));
  }
  return {};
}

toolchain::Probe kit_probe(fs::path kit) {
  return [kit = std::move(kit)](const toolchain::Compiler& c) -> std::expected<void, std::string> {
    if (auto r = toolchain::probe(c); !r) return r;
    return check_kit_build(c, kit);
  };
}

}  // namespace tolva::builder
