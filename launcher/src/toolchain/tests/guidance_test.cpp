/*
 * Pins the exact text and JSON the player is given for each distribution, and what an install
 * reports. A case describes a system by its os-release text, an ostree marker and a pkexec script;
 * ExpectGuidance() writes them to a temporary root and checks the same expectation on
 * install_method() and on the missing status that repeats it. The last two tests go on to
 * install(), where a script takes the place of pkexec, so no real package manager is run. Strings
 * are compared whole, so a change to the package list has to be made here too, in several places.
 */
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
// The method wherever the plain clang package is taken to be new enough, as on Ubuntu 24.04 and
// Debian 13, or where the release is not given.
constexpr const char* kApt = R"({"kind":"packageManager","manager":"apt","command":["apt-get","install","-y","clang","lld","build-essential","libspdlog-dev","libfmt-dev","libtomlplusplus-dev","libimgui-dev","libstb-dev","libsdl2-dev","libfontconfig-dev","libcurl4-openssl-dev","libssl-dev"]})";
// Also the answer for a distribution that is not recognised, such as the Gentoo case, not just for
// an ostree system.
constexpr const char* kOstree = "rpm-ostree install clang gcc-c++  (then restart)";

// The first text covers a carriage return before the newline, spaces around the key and the equals
// sign, both kinds of quote, and two spaces in ID_LIKE, which must not give an empty entry. NAME
// and the line without an equals sign leave no trace in the result.
TEST(ParseOsRelease, TrimsUnquotesAndLowerCases) {
  auto os = parse_os_release("NAME=\"Ubuntu\"\r\n ID = \"Ubuntu\" \nID_LIKE='Debian  Other'\nVERSION_ID=\"22.04\"\nnoise\n");
  OsRelease want;
  want.id = "ubuntu";
  want.id_like = {"debian", "other"};
  want.version_id = "22.04";
  EXPECT_EQ(os, want);
  // The three code names stay apart, since a derivative can have one of its own beside its base's:
  // LMDE 6 has both faye and bookworm.
  OsRelease codenames;
  codenames.ubuntu_codename = "jammy";
  codenames.debian_codename = "bookworm";
  codenames.version_codename = "faye";
  EXPECT_EQ(parse_os_release("UBUNTU_CODENAME=Jammy\nDEBIAN_CODENAME='bookworm'\nVERSION_CODENAME=\"faye\"\n"),
            codenames);
  EXPECT_EQ(parse_os_release("# comment\n"), OsRelease{});
}

// One system and what the player is told on it. The defaults describe an ordinary one, with pkexec
// and without ostree, so a case written with field names states only what differs.
struct Case {
  std::string what;
  std::optional<std::string> os_release;  // none: no file
  bool ostree = false;
  bool pkexec = true;
  std::string method;
  std::string manual;
  bool steamos_note = false;
};

// The root holds no compiler, which makes status() answer missing and so carry the guidance; with
// one that passed, it would return ready and have no install or manual key to compare.
void ExpectGuidance(const Case& c) {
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
  // Set for a known distribution even without pkexec, when the method is manual: the manager is
  // known although the launcher cannot run it, and host_manager() has to name the same one.
  if (g.recognised) {
    EXPECT_EQ(host_manager(system), g.recognised->manager) << c.what;
  }
}

// The overlaps show which rule wins: SteamOS is matched by its own ID before ID_LIKE=arch, and the
// ostree marker overrides Fedora's dnf. Lacking pkexec turns only the method manual; Debian 12
// still gets apt's line with clang-19.
TEST(InstallMethod, ChoosesThePackageManagerAndTheInstruction) {
  // The version cases sit on both sides of a limit: Ubuntu 22.04 and 24.04, Debian 11 and 12,
  // Fedora 39 and 40. Below it the method is manual, and the packages still named leave clang out,
  // since judge() would refuse the one on offer. Without a VERSION_ID, as on Debian testing, the
  // release counts as new enough and gets the plain clang.
  const Case cases[] = {
      {"quoted capitalised Ubuntu", "ID=\"Ubuntu\"\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"Debian 12 gets clang 19, its plain clang being 14", "ID=debian\nVERSION_ID=\"12\"\n", false, true,
       R"({"kind":"packageManager","manager":"apt","command":["apt-get","install","-y","clang-19","lld-19","build-essential","libspdlog-dev","libfmt-dev","libtomlplusplus-dev","libimgui-dev","libstb-dev","libsdl2-dev","libfontconfig-dev","libcurl4-openssl-dev","libssl-dev"]})",
       "sudo apt-get install -y clang-19 lld-19 build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"a derivative like Ubuntu and Debian", "ID=pop\nID_LIKE=\"ubuntu debian\"\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"SteamOS, although like Arch", "ID=steamos\nID_LIKE=arch\n", false, true, kManual,
       "sudo steamos-readonly disable && sudo pacman-key --init && sudo pacman-key --populate archlinux holo && "
       "sudo pacman -Sy --noconfirm clang glibc linux-api-headers gcc && sudo steamos-readonly enable",
       true},
      {"an openSUSE edition", "ID=\"opensuse-tumbleweed\"\n", false, true,
       R"({"kind":"packageManager","manager":"zypper","command":["zypper","install","-y","clang","lld","gcc-c++","spdlog-devel","fmt-devel","tomlplusplus-devel","imgui-devel","stb-devel","SDL2-devel","fontconfig-devel","libcurl-devel","libopenssl-devel"]})",
       "sudo zypper install -y clang lld gcc-c++ spdlog-devel fmt-devel tomlplusplus-devel imgui-devel stb-devel SDL2-devel fontconfig-devel libcurl-devel libopenssl-devel"},
      {"like RHEL, CentOS and Fedora", "ID=rocky\nID_LIKE=\"rhel centos fedora\"\n", false, true,
       R"({"kind":"packageManager","manager":"dnf","command":["dnf","install","-y","clang","lld","gcc-c++","spdlog-devel","fmt-devel","tomlplusplus-devel","imgui-devel","stb-devel","SDL2-devel","fontconfig-devel","libcurl-devel","openssl-devel"]})",
       "sudo dnf install -y clang lld gcc-c++ spdlog-devel fmt-devel tomlplusplus-devel imgui-devel stb-devel SDL2-devel fontconfig-devel libcurl-devel openssl-devel"},
      {"Arch", "ID=arch\n", false, true,
       R"({"kind":"packageManager","manager":"pacman","command":["pacman","-S","--needed","--noconfirm","clang","lld","base-devel","spdlog","fmt","tomlplusplus","imgui","stb","sdl2","fontconfig","curl","openssl"]})",
       "sudo pacman -S --needed --noconfirm clang lld base-devel spdlog fmt tomlplusplus imgui stb sdl2 fontconfig curl openssl"},
      {"Fedora booted from an ostree image", "ID=fedora\n", true, true, kManual, kOstree},
      {"Debian without pkexec still shows apt's line", "ID=debian\nVERSION_ID=\"12\"\n", false, false, kManual,
       "sudo apt-get install -y clang-19 lld-19 build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"an unknown distribution", "ID=gentoo\n", false, true, kManual, kOstree},
      // Releases whose own clang the check refuses: no install the check would then refuse.
      {"Ubuntu 22.04, whose newest clang is 15", "ID=ubuntu\nVERSION_ID=\"22.04\"\n", false, true, kManual,
       "Ubuntu 22.04 has no clang 18 or newer in its packages: install clang 18 or newer another way, or upgrade to "
       "Ubuntu 24.04 or later; the game also needs: sudo apt-get install -y lld build-essential libspdlog-dev "
       "libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev "
       "libssl-dev"},
      {"Debian 11, without pkexec too", "ID=debian\nVERSION_ID=\"11\"\n", false, false, kManual,
       "Debian 11 has no clang 18 or newer in its packages: install clang 18 or newer another way, or upgrade to "
       "Debian 12 or later; the game also needs: sudo apt-get install -y lld build-essential libspdlog-dev "
       "libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev "
       "libssl-dev"},
      {"Fedora 39, whose clang is 17", "ID=fedora\nVERSION_ID=39\n", false, true, kManual,
       "Fedora 39 has no clang 18 or newer in its packages: install clang 18 or newer another way, or upgrade to "
       "Fedora 40 or later; the game also needs: sudo dnf install -y lld gcc-c++ spdlog-devel fmt-devel "
       "tomlplusplus-devel imgui-devel stb-devel SDL2-devel fontconfig-devel libcurl-devel openssl-devel"},
      {"Ubuntu 24.04, whose clang is 18", "ID=ubuntu\nVERSION_ID=\"24.04\"\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev "
       "libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"Debian 13", "ID=debian\nVERSION_ID=13\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev "
       "libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"Debian testing", "ID=debian\n", false, true, kApt,
       "sudo apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev "
       "libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev"},
      {"Fedora 40", "ID=fedora\nVERSION_ID=40\n", false, true,
       R"({"kind":"packageManager","manager":"dnf","command":["dnf","install","-y","clang","lld","gcc-c++","spdlog-devel","fmt-devel","tomlplusplus-devel","imgui-devel","stb-devel","SDL2-devel","fontconfig-devel","libcurl-devel","openssl-devel"]})",
       "sudo dnf install -y clang lld gcc-c++ spdlog-devel fmt-devel tomlplusplus-devel imgui-devel stb-devel "
       "SDL2-devel fontconfig-devel libcurl-devel openssl-devel"},
      {"no os-release", std::nullopt, false, true, kManual,
       "Install clang 18 or newer with your distribution's package manager"},
  };
  for (const auto& c : cases) ExpectGuidance(c);
}

// The os-release files as the distributions ship them: a derivative's own
// version says nothing of its packages, its base's code name does.
constexpr const char* kUbuntu2204 =
    "PRETTY_NAME=\"Ubuntu 22.04.4 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\n"
    "VERSION=\"22.04.4 LTS (Jammy Jellyfish)\"\nVERSION_CODENAME=jammy\nID=ubuntu\nID_LIKE=debian\n"
    "HOME_URL=\"https://www.ubuntu.com/\"\nUBUNTU_CODENAME=jammy\n";
constexpr const char* kUbuntu2404 =
    "PRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\nNAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n"
    "VERSION=\"24.04.1 LTS (Noble Numbat)\"\nVERSION_CODENAME=noble\nID=ubuntu\nID_LIKE=debian\n"
    "HOME_URL=\"https://www.ubuntu.com/\"\nUBUNTU_CODENAME=noble\nLOGO=ubuntu-logo\n";
constexpr const char* kDebian12 =
    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
    "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\nHOME_URL=\"https://www.debian.org/\"\n";
// 21 is Mint's own number and vanessa its own name; UBUNTU_CODENAME=jammy is what leads to Ubuntu
// 22.04, and so to a manual method.
constexpr const char* kMint21 =
    "NAME=\"Linux Mint\"\nVERSION=\"21 (Vanessa)\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n"
    "PRETTY_NAME=\"Linux Mint 21\"\nVERSION_ID=\"21\"\nHOME_URL=\"https://www.linuxmint.com/\"\n"
    "VERSION_CODENAME=vanessa\nUBUNTU_CODENAME=jammy\n";
constexpr const char* kMint22 =
    "NAME=\"Linux Mint\"\nVERSION=\"22 (Wilma)\"\nID=linuxmint\nID_LIKE=\"ubuntu debian\"\n"
    "PRETTY_NAME=\"Linux Mint 22\"\nVERSION_ID=\"22\"\nHOME_URL=\"https://www.linuxmint.com/\"\n"
    "VERSION_CODENAME=wilma\nUBUNTU_CODENAME=noble\n";
// The version here equals the base's, 22.04, yet the ID is pop, so the instruction has to speak of
// a system built on Ubuntu 22.04, not of Ubuntu itself.
constexpr const char* kPop2204 =
    "NAME=\"Pop!_OS\"\nVERSION=\"22.04 LTS\"\nID=pop\nID_LIKE=\"ubuntu debian\"\n"
    "PRETTY_NAME=\"Pop!_OS 22.04 LTS\"\nVERSION_ID=\"22.04\"\nHOME_URL=\"https://pop.system76.com\"\n"
    "VERSION_CODENAME=jammy\nUBUNTU_CODENAME=jammy\nLOGO=distributor-logo-pop-os\n";
constexpr const char* kPop2404 =
    "NAME=\"Pop!_OS\"\nVERSION=\"24.04 LTS\"\nID=pop\nID_LIKE=\"ubuntu debian\"\n"
    "PRETTY_NAME=\"Pop!_OS 24.04 LTS\"\nVERSION_ID=\"24.04\"\nHOME_URL=\"https://pop.system76.com\"\n"
    "VERSION_CODENAME=noble\nUBUNTU_CODENAME=noble\nLOGO=distributor-logo-pop-os\n";
// The same ID as Linux Mint 21 and 22 but another base: ID_LIKE holds debian alone, and
// DEBIAN_CODENAME=bookworm gives Debian 12, hence clang-19. Its own version, 6, must not be taken
// for a Debian release older than 12.
constexpr const char* kLmde6 =
    "PRETTY_NAME=\"LMDE 6 (faye)\"\nNAME=\"LMDE\"\nVERSION_ID=\"6\"\nVERSION=\"6 (faye)\"\n"
    "VERSION_CODENAME=faye\nID=linuxmint\nHOME_URL=\"https://www.linuxmint.com/\"\nID_LIKE=debian\n"
    "DEBIAN_CODENAME=bookworm\n";
// bullseye is Debian 11, which has no clang new enough, so unlike LMDE 6 this one gets the manual
// method.
constexpr const char* kLmde5 =
    "PRETTY_NAME=\"LMDE 5 (elsie)\"\nNAME=\"LMDE\"\nVERSION_ID=\"5\"\nVERSION=\"5 (elsie)\"\n"
    "VERSION_CODENAME=elsie\nID=linuxmint\nHOME_URL=\"https://www.linuxmint.com/\"\nID_LIKE=debian\n"
    "DEBIAN_CODENAME=bullseye\n";
// There is no DEBIAN_CODENAME here; its own VERSION_CODENAME is Debian's bookworm, which is enough
// to tell the base.
constexpr const char* kRaspberryPiOs12 =
    "PRETTY_NAME=\"Raspbian GNU/Linux 12 (bookworm)\"\nNAME=\"Raspbian GNU/Linux\"\nVERSION_ID=\"12\"\n"
    "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=raspbian\nID_LIKE=debian\n";
// kali-rolling is no Debian code name and 2024.4 no Debian release, so the base's release stays
// unknown and the advice is that for Debian testing: the plain clang through apt.
constexpr const char* kKaliRolling =
    "PRETTY_NAME=\"Kali GNU/Linux Rolling\"\nNAME=\"Kali GNU/Linux\"\nVERSION=\"2024.4\"\nID=kali\n"
    "ID_LIKE=debian\nVERSION_ID=\"2024.4\"\nVERSION_CODENAME=kali-rolling\n";

TEST(InstallMethod, GivesEveryDerivativeTheAdviceOfItsBase) {
  const std::string packages =
      "build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev "
      "libfontconfig-dev libcurl4-openssl-dev libssl-dev";
  auto apt = [&](std::string clang_and_lld) {
    std::string words = "apt-get install -y " + clang_and_lld + " " + packages;
    nlohmann::ordered_json command = nlohmann::ordered_json::array();
    // Cuts the line at its spaces: "apt-get" ends at 7, and the next word starts at 8. After the
    // last word find() gives npos, which min() turns into the line's length; at then lands one
    // past it and the loop ends.
    for (std::size_t at = 0, end; at < words.size(); at = end + 1) {
      end = std::min(words.find(' ', at), words.size());
      command.push_back(words.substr(at, end - at));
    }
    // The keys stand in the order expected of to_json(), since the dumps are compared as text. The
    // command goes without sudo, as pkexec gives it the rights; the instruction has sudo in front.
    nlohmann::ordered_json method{{"kind", "packageManager"}, {"manager", "apt"}, {"command", command}};
    return std::pair(method.dump(), "sudo " + words);
  };
  // A base whose packages hold no clang new enough: no package is named that the check would refuse.
  auto none = [&](const std::string& base, const std::string& first_good, bool derived) {
    const std::string lacks =
        " no clang 18 or newer in its packages: install clang 18 or newer another way, or upgrade to ";
    // On a derivative the text names the base, not the player's own version: Linux Mint 21 reads
    // "This system is built on Ubuntu 22.04, which has no clang 18 or newer", and the advice is to
    // move to "a release built on Ubuntu 24.04 or later".
    const std::string why = derived ? "This system is built on " + base + ", which has" + lacks +
                                          "a release built on " + first_good
                                    : base + " has" + lacks + first_good;
    return std::pair(std::string(kManual),
                     why + " or later; the game also needs: sudo apt-get install -y lld " + packages);
  };
  // Ubuntu 24.04's clang is 18; Debian 12's is 14, with clang 19 beside it.
  const std::pair<std::string, std::string> plain = apt("clang lld"), nineteen = apt("clang-19 lld-19");
  const struct {
    const char* what;
    const char* os_release;
    std::pair<std::string, std::string> want;  // method, instruction
  } cases[] = {
      {"Ubuntu 22.04", kUbuntu2204, none("Ubuntu 22.04", "Ubuntu 24.04", false)},
      {"Linux Mint 21, on Ubuntu 22.04", kMint21, none("Ubuntu 22.04", "Ubuntu 24.04", true)},
      {"Pop!_OS 22.04, on Ubuntu 22.04", kPop2204, none("Ubuntu 22.04", "Ubuntu 24.04", true)},
      {"Ubuntu 24.04", kUbuntu2404, plain},
      {"Linux Mint 22, on Ubuntu 24.04", kMint22, plain},
      {"Pop!_OS 24.04, on Ubuntu 24.04", kPop2404, plain},
      {"Debian 12", kDebian12, nineteen},
      {"LMDE 6, on Debian 12", kLmde6, nineteen},
      {"Raspberry Pi OS, on Debian 12 by its own code name", kRaspberryPiOs12, nineteen},
      {"LMDE 5, on Debian 11", kLmde5, none("Debian 11", "Debian 12", true)},
      {"Kali, on a Debian of no release", kKaliRolling, plain},
  };
  // pkexec keeps its default, present, so a manual method here comes from the lack of a new enough
  // clang and not from a missing prompt.
  for (const auto& c : cases)
    ExpectGuidance({.what = c.what, .os_release = c.os_release, .method = c.want.first, .manual = c.want.second});
}

TEST(Install, RunsTheManagerThroughPkexecAndReportsItsExit) {
  struct Case {
    std::string pkexec;  // script body
    std::expected<void, std::string> want;
  };
  // The three ways a run can end: success, a nonzero exit, and death by a signal, $$ being the
  // script's own process. The first script writes its arguments beside itself, for the check
  // below. An error names the program pkexec was given, apt-get, not the manager's name, apt.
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
      EXPECT_EQ(testing::read_file(root / "bin" / "args"), "apt-get install -y clang lld build-essential libspdlog-dev libfmt-dev libtomlplusplus-dev libimgui-dev libstb-dev libsdl2-dev libfontconfig-dev libcurl4-openssl-dev libssl-dev\n");
    }
    // Runs the script a second time, now through the command's body: success becomes a JSON null,
    // and the same error text a JSON string.
    auto answer = install_compiler(system);
    if (c.want) {
      EXPECT_EQ(answer, nlohmann::ordered_json(nullptr));
    } else {
      EXPECT_EQ(answer, std::unexpected(nlohmann::ordered_json(c.want.error())));
    }
  }
}

// Fedora would otherwise be installed through dnf, and pkexec is there; the ostree marker alone
// makes the method manual. Since this pkexec would succeed, the error also shows that install()
// stops before running it.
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
