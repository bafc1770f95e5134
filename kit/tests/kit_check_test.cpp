// The compiler check against the project's kit: the kit's own precompile,
// compile and link commands with the real clang, on a system whose library
// folder is mirrored with one of the kit's link libraries taken out.
#include <gtest/gtest.h>

#include <fstream>

#include "builder/kit_check.h"
#include "disc_image/testing/temp_dir.h"
#include "toolchain/status.h"

namespace tolva {
namespace {

namespace fs = std::filesystem;
using disc_image::fixture::TempDir;

const fs::path kKit = TOLVA_KIT_DIR;
// The Debian multiarch folder. The mirror is filled from its direct entries, so the tests need a
// system laid out this way with the kit's libraries installed.
const fs::path kLibraries = "/usr/lib/x86_64-linux-gnu";

// A root that shows the system's headers, compiler support and libraries,
// less the files named in `hidden`, and a compiler that builds against it.
struct System {
  // Stays the first member: members are initialised in declaration order, and both paths below are
  // built from this one.
  TempDir dir;
  fs::path root = dir / "root";
  fs::path bin = dir / "bin";

  explicit System(const std::vector<std::string>& hidden) {
    fs::create_directories(root / "usr" / "lib");
    fs::create_directories(root / "lib64");
    fs::create_directories(bin);
    fs::create_directory_symlink("/usr/include", root / "usr" / "include");
    fs::create_directory_symlink("/usr/lib/gcc", root / "usr" / "lib" / "gcc");
    // The target is relative, so it resolves inside the root and leads to the mirrored folder. An
    // absolute /usr/lib would lead back to the system's own libraries, and the hidden ones would
    // be found again.
    fs::create_directory_symlink("usr/lib", root / "lib");
    fs::create_symlink("/lib64/ld-linux-x86-64.so.2", root / "lib64" / "ld-linux-x86-64.so.2");
    const fs::path libs = root / "usr" / "lib" / "x86_64-linux-gnu";
    // A real folder filled with one link per entry, because a link to the whole folder could leave
    // nothing out.
    fs::create_directory(libs);
    for (const auto& entry : fs::directory_iterator(kLibraries)) {
      const auto name = entry.path().filename().string();
      // Names are compared whole: hiding libSDL2.so leaves a versioned name such as
      // libSDL2-2.0.so.0 in place. A hidden name the system lacks changes nothing.
      if (std::find(hidden.begin(), hidden.end(), name) == hidden.end()) fs::create_symlink(entry.path(), libs / name);
    }
    std::ofstream script(bin / "clang++-19");
    // The sysroot goes ahead of the caller's arguments, which "$@" passes on word for word. With
    // exec, clang's own exit status is what the caller sees.
    script << "#!/bin/sh\nexec " << TOLVA_TEST_CLANG << " --sysroot=" << root.string() << " \"$@\"\n";
    // Closed before any run: this flushes the text, and Linux refuses to execute a file still open
    // for writing.
    script.close();
    fs::permissions(bin / "clang++-19", fs::perms::owner_all);
  }

  toolchain::Compiler compiler() const { return {{(bin / "clang++-19").string()}, "clang 19 (mirrored)", 19}; }
};

TEST(KitCheck, AHiddenLinkLibraryIsNamedWithItsPackage) {
  struct Case {
    std::vector<std::string> hidden;
    std::string problem;  // empty: the check passes
  };
  // A plain -l name can be met by the .so or the .a, so both are hidden. The form with a colon
  // asks for that exact file name, so hiding libimgui.a alone is enough.
  const Case cases[] = {
      {{}, ""},
      {{"libSDL2.so", "libSDL2.a"}, "the game's link cannot find the library SDL2 (package libsdl2-dev)"},
      {{"libimgui.a"}, "the game's link cannot find the library :libimgui.a (package libimgui-dev)"},
      {{"libcurl.so", "libcurl.a"}, "the game's link cannot find the library curl (package libcurl4-openssl-dev)"},
      {{"libcrypto.so", "libcrypto.a"}, "the game's link cannot find the library crypto (package libssl-dev)"},
  };
  for (const auto& c : cases) {
    System system(c.hidden);
    auto checked = builder::check_kit_build(system.compiler(), kKit);
    // error() is read only when the check failed; an unexpected pass is compared as the text
    // "passed", so it shows up as an ordinary mismatch.
    if (c.problem.empty())
      EXPECT_TRUE(checked) << checked.error();
    else
      EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.problem);
  }
}

TEST(KitCheck, TheCompilerStatusSaysWhatToInstallWhenALibraryIsMissing) {
  System system({"libspdlog.so", "libspdlog.a"});
  // The temporary stream is destroyed at the end of the statement, so the file is complete before
  // status reads it.
  std::ofstream(system.dir / "os-release") << "ID=debian\nVERSION_ID=\"12\"\n";
  // The search path holds only the wrapper's folder, and the no-ostree file is never created.
  toolchain::System where{.path = system.bin.string(), .os_release = system.dir / "os-release",
                          .ostree_booted = system.dir / "no-ostree"};
  const auto status = toolchain::status(where, builder::kit_probe(kKit));
  EXPECT_FALSE(status.ready());
  EXPECT_EQ(status.problem, "the game's link cannot find the library spdlog (package libspdlog-dev)");
  // The compiler is still reported as found, although the failed probe keeps the status from being
  // ready.
  EXPECT_NE(status.found.value_or("").find("clang 19"), std::string::npos);
  // The command lists the full set of packages, not just the missing spdlog one.
  EXPECT_EQ(status.manual,
            "sudo apt-get install -y clang-19 lld-19 build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev "
            "libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev");
}

TEST(KitCheck, ErrorsNameWhatIsMissing) {
  // Covers the wording of both lld and GNU ld. A library or header with no known package is named
  // without one (foo, zstd.h), and an unrecognised summary comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"ld.lld: error: unable to find library -lfmt", "the game's link cannot find the library fmt (package libfmt-dev)"},
      {"/usr/bin/ld: cannot find -lfoo: No such file", "the game's link cannot find the library foo"},
      {"clang++: error: invalid linker name in argument '-fuse-ld=lld'",
       "the game links with lld, which is not installed (package lld-19)"},
      {"x.h:3:10: fatal error: 'SDL2/SDL.h' file not found",
       "the game's code cannot find the header SDL2/SDL.h (package libsdl2-dev)"},
      {"x.h:3:10: fatal error: 'zstd.h' file not found", "the game's code cannot find the header zstd.h"},
      {"error: something else", "error: something else"},
  };
  for (const auto& [summary, text] : cases) EXPECT_EQ(builder::missing_text(summary, "apt"), text) << summary;
  // Each distribution's own package names.
  const std::tuple<std::string, std::string, std::string> others[] = {
      {"dnf", "ld.lld: error: unable to find library -lfmt", "the game's link cannot find the library fmt (package fmt-devel)"},
      {"pacman", "x.h:3:10: fatal error: 'SDL2/SDL.h' file not found",
       "the game's code cannot find the header SDL2/SDL.h (package sdl2)"},
      {"zypper", "x.h:1:10: fatal error: 'toml++/toml.hpp' file not found",
       "the game's code cannot find the header toml++/toml.hpp (package tomlplusplus-devel)"},
      {"dnf", "clang++: error: invalid linker name in argument '-fuse-ld=lld'",
       "the game links with lld, which is not installed (package lld)"},
  };
  for (const auto& [manager, summary, text] : others)
    EXPECT_EQ(builder::missing_text(summary, manager), text) << manager << ": " << summary;
}

}  // namespace
}  // namespace tolva
