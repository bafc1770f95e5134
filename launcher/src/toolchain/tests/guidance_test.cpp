#include "toolchain/guidance.h"

#include <gtest/gtest.h>

#include "toolchain/status.h"
#include "toolchain/tests/fake_tools.h"

namespace tolva::toolchain {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_script;

constexpr const char* kManual = R"({"kind":"manual"})";
constexpr const char* kApt = R"({"kind":"packageManager","manager":"apt","command":["apt-get","install","-y","clang","lld","build-essential","libsdl2-dev","libspdlog-dev","libfmt-dev","libtomlplusplus-dev","libimgui-dev","libstb-dev","libfontconfig-dev"]})";
constexpr const char* kOstree = "rpm-ostree install clang gcc-c++  (then restart)";

TEST(ParseOsRelease, TrimsUnquotesAndLowerCases) {
  auto os = parse_os_release("NAME=\"Ubuntu\"\r\n ID = \"Ubuntu\" \nID_LIKE='Debian  Other'\nVERSION_ID=\"22.04\"\nnoise\n");
  EXPECT_EQ(os, (OsRelease{"ubuntu", {"debian", "other"}, "22.04"}));
  EXPECT_EQ(parse_os_release("# comment\n"), OsRelease{});
}

TEST(InstallMethod, ChoosesThePackageManagerAndTheInstruction) {
  struct Case {
    std::string what;
    std::optional<std::string> os_release;  // none: no file
    bool ostree = false;
    bool pkexec = true;
    std::string method;
    std::string manual;
    bool steamos_note = false;
  };
  const Case cases[] = {
      {"quoted capitalised Ubuntu", "ID=\"Ubuntu\"\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libsdl2-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libfontconfig-dev"},
      {"Debian 12 gets clang 19, its plain clang being 14", "ID=debian\nVERSION_ID=\"12\"\n", false, true,
       R"({"kind":"packageManager","manager":"apt","command":["apt-get","install","-y","clang-19","lld-19","build-essential","libsdl2-dev","libspdlog-dev","libfmt-dev","libtomlplusplus-dev","libimgui-dev","libstb-dev","libfontconfig-dev"]})",
       "sudo apt-get install -y clang-19 lld-19 build-essential libsdl2-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libfontconfig-dev"},
      {"a derivative like Ubuntu and Debian", "ID=pop\nID_LIKE=\"ubuntu debian\"\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libsdl2-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libfontconfig-dev"},
      {"SteamOS, although like Arch", "ID=steamos\nID_LIKE=arch\n", false, true, kManual,
       "sudo steamos-readonly disable && sudo pacman-key --init && sudo pacman-key --populate archlinux holo && "
       "sudo pacman -Sy --noconfirm clang glibc linux-api-headers gcc && sudo steamos-readonly enable",
       true},
      {"an openSUSE edition", "ID=\"opensuse-tumbleweed\"\n", false, true,
       R"({"kind":"packageManager","manager":"zypper","command":["zypper","install","-y","clang","lld","gcc-c++","SDL2-devel","spdlog-devel","fmt-devel","tomlplusplus-devel","imgui-devel","stb-devel","fontconfig-devel"]})",
       "sudo zypper install -y clang lld gcc-c++ SDL2-devel spdlog-devel fmt-devel tomlplusplus-devel imgui-devel stb-devel fontconfig-devel"},
      {"like RHEL, CentOS and Fedora", "ID=rocky\nID_LIKE=\"rhel centos fedora\"\n", false, true,
       R"({"kind":"packageManager","manager":"dnf","command":["dnf","install","-y","clang","lld","gcc-c++","SDL2-devel","spdlog-devel","fmt-devel","tomlplusplus-devel","imgui-devel","stb-devel","fontconfig-devel"]})",
       "sudo dnf install -y clang lld gcc-c++ SDL2-devel spdlog-devel fmt-devel tomlplusplus-devel imgui-devel stb-devel fontconfig-devel"},
      {"Arch", "ID=arch\n", false, true,
       R"({"kind":"packageManager","manager":"pacman","command":["pacman","-S","--needed","--noconfirm","clang","lld","base-devel","sdl2","spdlog","fmt","tomlplusplus","imgui","stb","fontconfig"]})",
       "sudo pacman -S --needed --noconfirm clang lld base-devel sdl2 spdlog fmt tomlplusplus imgui stb fontconfig"},
      {"Fedora booted from an ostree image", "ID=fedora\n", true, true, kManual, kOstree},
      {"Debian without pkexec still shows apt's line", "ID=debian\nVERSION_ID=\"12\"\n", false, false, kManual,
       "sudo apt-get install -y clang-19 lld-19 build-essential libsdl2-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libfontconfig-dev"},
      {"an unknown distribution", "ID=gentoo\n", false, true, kManual, kOstree},
      {"no os-release", std::nullopt, false, true, kManual,
       "Install clang 18 or newer with your distribution's package manager"},
  };
  for (const auto& c : cases) {
    TempDir root;
    if (c.os_release) std::ofstream(root / "os-release") << *c.os_release;
    if (c.ostree) std::ofstream(root / "ostree-booted") << "";
    if (c.pkexec) write_script(root / "bin" / "pkexec", "exit 0\n");
    System system{(root / "bin").string(), root / "os-release", root / "ostree-booted"};
    auto g = install_method(system);
    EXPECT_EQ(nlohmann::ordered_json(g.method).dump(), c.method) << c.what;
    EXPECT_EQ(manual_instruction(g), c.manual) << c.what;

    // The missing status carries the same method, instruction and note.
    nlohmann::ordered_json s = status(system);
    EXPECT_EQ(s["install"].dump(), c.method) << c.what;
    EXPECT_EQ(s["manual"], c.manual) << c.what;
    EXPECT_EQ(s["manualNote"], c.steamos_note ? nlohmann::ordered_json("steamos") : nlohmann::ordered_json()) << c.what;
    if (g.recognised) EXPECT_EQ(host_manager(system), g.recognised->manager) << c.what;
  }
}

TEST(Install, RunsTheManagerThroughPkexecAndReportsItsExit) {
  struct Case {
    std::string pkexec;  // script body
    std::expected<void, std::string> want;
  };
  const Case cases[] = {
      {"echo \"$@\" > \"$(dirname \"$0\")/args\"\nexit 0\n", {}},
      {"exit 126\n", std::unexpected(std::string("apt-get exited with 126"))},
      {"kill -KILL $$\n", std::unexpected(std::string("apt-get was ended by signal 9"))},
  };
  for (const auto& c : cases) {
    TempDir root;
    std::ofstream(root / "os-release") << "ID=ubuntu\n";
    write_script(root / "bin" / "pkexec", c.pkexec);
    System system{(root / "bin").string(), root / "os-release", root / "ostree-booted"};
    EXPECT_EQ(install(system), c.want) << c.pkexec;
    if (c.want) {
      EXPECT_EQ(testing::read_file(root / "bin" / "args"), "apt-get install -y clang lld build-essential libsdl2-dev libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libfontconfig-dev\n");
    }
    auto answer = install_compiler(system);
    if (c.want) {
      EXPECT_EQ(answer, nlohmann::ordered_json(nullptr));
    } else {
      EXPECT_EQ(answer, std::unexpected(nlohmann::ordered_json(c.want.error())));
    }
  }
}

TEST(Install, RefusesASystemWithoutAPackageManager) {
  TempDir root;
  std::ofstream(root / "os-release") << "ID=fedora\n";
  std::ofstream(root / "ostree-booted") << "";
  write_script(root / "bin" / "pkexec", "exit 0\n");
  EXPECT_EQ(install({(root / "bin").string(), root / "os-release", root / "ostree-booted"}),
            std::unexpected(std::string("the compiler cannot be installed from the launcher on this system")));
}

}  // namespace
}  // namespace tolva::toolchain
