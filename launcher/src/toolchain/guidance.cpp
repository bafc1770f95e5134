/*
 * Works out how clang and the game's other build packages get onto this system, and installs them
 * on request. An os-release text becomes an OsRelease; base_of traces a derivative to its Debian
 * or Ubuntu release, no_compiler_on rules out releases with too old a clang, and family_of chooses
 * the package manager's command. guidance_for joins these into a Guidance, which
 * manual_instruction turns into text for the player and install runs through pkexec. The functions
 * that take an OsRelease by reference in the unnamed namespace rely on callers having checked that
 * its id is set.
 */
#include "toolchain/guidance.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <fstream>
#include <sstream>

#include "host_env/host_env.h"
#include "toolchain/compiler.h"

namespace tolva::toolchain {
namespace {

namespace fs = std::filesystem;

// A manager's name and its complete install command, without sudo or pkexec; those are put in
// front where the command is shown or run. The name is a view and must point at a literal.
struct Family {
  std::string_view manager;
  std::vector<std::string> command;
};

#include "toolchain/kit_packages.inc"

// Adds the kit's packages, under this manager's names, to the end of the command. The constants
// below are filled this way at start-up, from top to bottom, so kKitNeeds has to stand above them.
Family family(std::string_view manager, std::vector<std::string> command) {
  for (const auto& need : kKitNeeds) command.emplace_back(package_for(need.package, manager));
  return Family{manager, std::move(command)};
}

// The game links with lld against the kit's libraries.
const Family kApt = family("apt", {"apt-get", "install", "-y", "clang", "lld", "build-essential"});
// Debian 12's "clang" is clang 14, older than we accept.
const Family kAptDebian12 = family("apt", {"apt-get", "install", "-y", "clang-19", "lld-19", "build-essential"});
// What the game needs besides the compiler, where the player brings clang.
const Family kAptWithoutClang = family("apt", {"apt-get", "install", "-y", "lld", "build-essential"});
const Family kDnfWithoutClang = family("dnf", {"dnf", "install", "-y", "lld", "gcc-c++"});
const Family kDnf = family("dnf", {"dnf", "install", "-y", "clang", "lld", "gcc-c++"});
// These commands carry "--noconfirm" or "-y" because install() gives them no standard input to
// answer a question from.
const Family kPacman = family("pacman", {"pacman", "-S", "--needed", "--noconfirm", "clang", "lld", "base-devel"});
const Family kZypper = family("zypper", {"zypper", "install", "-y", "clang", "lld", "gcc-c++"});

constexpr std::string_view kGenericInstruction = "Install clang 18 or newer with your distribution's package manager";
// The system's root is read-only, so the line unlocks it, prepares pacman's keys, installs and
// locks it again.
constexpr std::string_view kSteamOsInstruction =
    "sudo steamos-readonly disable && sudo pacman-key --init && sudo pacman-key --populate archlinux holo && "
    "sudo pacman -Sy --noconfirm clang glibc linux-api-headers gcc && sudo steamos-readonly enable";
// rpm-ostree puts packages into a new system image, which is used from the next start on.
constexpr std::string_view kOstreeInstruction = "rpm-ostree install clang gcc-c++  (then restart)";

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Takes off one matching pair. The length check keeps a lone quote character as it is.
std::string_view unquote(std::string_view s, char q) {
  if (s.size() >= 2 && s.front() == q && s.back() == q) return s.substr(1, s.size() - 2);
  return s;
}

// Changes only ASCII letters, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

bool in(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

bool any_like(const OsRelease& os, std::initializer_list<std::string_view> names) {
  return std::any_of(os.id_like.begin(), os.id_like.end(), [&](const std::string& w) { return in(w, names); });
}

// "22.04" as {22, 4}; nothing when it does not start with a number.
std::optional<std::pair<unsigned, unsigned>> release_number(const std::optional<std::string>& text) {
  if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>(text->front()))) return std::nullopt;
  unsigned major = 0, minor = 0;
  std::size_t i = 0;
  // The bound stops before the number can overflow: no part grows past 999999. Text after the
  // digits is ignored, so "24.04.1" also gives {24, 4}.
  for (; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])) && major < 100000; ++i)
    major = major * 10 + unsigned((*text)[i] - '0');
  if (i < text->size() && (*text)[i] == '.')
    for (++i; i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])) && minor < 100000; ++i)
      minor = minor * 10 + unsigned((*text)[i] - '0');
  return std::pair(major, minor);
}

// The releases whose packages hold no clang of kMinimumMajor or newer, and
// the first release that has one.
struct OldRelease {
  std::string_view id, name;
  // Pairs compare by major, then minor: Ubuntu 23.10 is {23, 10} and comes before {24, 4}.
  std::pair<unsigned, unsigned> first_good;
  std::string_view first_good_text;
  const Family* rest;  // what the game needs besides the compiler
};
// Debian 12 counts as good although its plain "clang" is too old, because kAptDebian12 asks for
// clang-19 there. Moving one of the two means looking at the other.
constexpr OldRelease kOldReleases[] = {
    {"debian", "Debian", {12, 0}, "12", &kAptWithoutClang},
    {"ubuntu", "Ubuntu", {24, 4}, "24.04", &kAptWithoutClang},
    {"fedora", "Fedora", {40, 0}, "40", &kDnfWithoutClang},
};

struct Codename {
  std::string_view name, version;
};
// Turns a codename into the version number that kOldReleases is compared with. A codename missing
// here leaves a derivative's base unknown: it is then not reported as too old and gets the
// ordinary apt command.
constexpr Codename kUbuntuCodenames[] = {
    {"trusty", "14.04"}, {"xenial", "16.04"},   {"bionic", "18.04"}, {"focal", "20.04"},
    {"jammy", "22.04"},  {"kinetic", "22.10"},  {"lunar", "23.04"},  {"mantic", "23.10"},
    {"noble", "24.04"},  {"oracular", "24.10"}, {"plucky", "25.04"}, {"questing", "25.10"},
};
constexpr Codename kDebianCodenames[] = {
    {"jessie", "8"},    {"stretch", "9"}, {"buster", "10"}, {"bullseye", "11"},
    {"bookworm", "12"}, {"trixie", "13"}, {"forky", "14"},
};

// The match is exact; the tables are in lower case, as parse_os_release makes its values.
std::optional<std::string> version_of(std::span<const Codename> names, const std::optional<std::string>& codename) {
  if (!codename) return std::nullopt;
  for (const auto& c : names)
    if (c.name == *codename) return std::string(c.version);
  return std::nullopt;
}

// The distribution whose packages the system installs: itself for Debian,
// Ubuntu and Fedora; for a derivative, the base release its os-release names
// (its own version numbers say nothing of its packages); none when unknown.
struct Base {
  std::string id;
  std::optional<std::string> version;
  bool derived = false;
};
std::optional<Base> base_of(const OsRelease& os) {
  // The three distributions themselves bring their own version, which may be missing.
  if (in(*os.id, {"debian", "ubuntu", "fedora"})) return Base{*os.id, os.version_id};
  // A system like Ubuntu is looked up by Ubuntu codename first. For example, UBUNTU_CODENAME=jammy
  // gives Ubuntu 22.04, whatever the system's own VERSION_ID says.
  if (any_like(os, {"ubuntu"}))
    if (auto v = version_of(kUbuntuCodenames, os.ubuntu_codename ? os.ubuntu_codename : os.version_codename))
      return Base{"ubuntu", v, true};
  // "ubuntu" is accepted here too, so a system that names Ubuntu but carries a Debian codename
  // still finds its base.
  if (any_like(os, {"debian", "ubuntu"}))
    if (auto v = version_of(kDebianCodenames, os.debian_codename ? os.debian_codename : os.version_codename))
      return Base{"debian", v, true};
  return std::nullopt;
}

// The text for a release that is too old, or none when nothing speaks against it. An unknown base
// or a version without a number counts as no objection. Ubuntu 22.04 is {22, 4}, below {24, 4},
// and gets the text; 24.04 does not.
std::optional<std::string> no_compiler_on(const std::optional<Base>& base) {
  auto number = release_number(base ? base->version : std::nullopt);
  if (!number) return std::nullopt;
  for (const auto& r : kOldReleases) {
    if (base->id != r.id || *number >= r.first_good) continue;
    const std::string release = fmt::format("{} {}", r.name, *base->version);
    return fmt::format(
        "{} no clang {} or newer in its packages: install clang {} or newer another way, or upgrade to {}{} {} or "
        "later; the game also needs: sudo {}",
        base->derived ? "This system is built on " + release + ", which has" : release + " has", kMinimumMajor,
        kMinimumMajor, base->derived ? "a release built on " : "", r.name, r.first_good_text,
        fmt::join(r.rest->command, " "));
  }
  return std::nullopt;
}

// First hit wins; none is a system we know no manager for.
const Family* family_of(const OsRelease& os) {
  const std::string& id = *os.id;
  auto base = base_of(os);
  // The version is compared as text, which fits both Debian's own "12" and the "12" that bookworm
  // stands for in the table.
  bool debian12 = base && base->id == "debian" && base->version == "12";
  if (in(id, {"debian", "ubuntu"})) return debian12 ? &kAptDebian12 : &kApt;
  // Stops before the ID_LIKE tests, since a system naming Arch there would otherwise get the plain
  // pacman command, while this one has its own instruction.
  if (id == "steamos") return nullptr;
  if (any_like(os, {"debian", "ubuntu"})) return debian12 ? &kAptDebian12 : &kApt;
  if (in(id, {"fedora", "rhel", "centos"}) || any_like(os, {"fedora", "rhel", "centos"})) return &kDnf;
  if (id == "arch" || any_like(os, {"arch"})) return &kPacman;
  if (id == "suse" || id.starts_with("opensuse") || any_like(os, {"suse", "opensuse"})) return &kZypper;
  return nullptr;
}

// The first directory in PATH order that holds the name. A directory that cannot be read counts as
// not having it.
std::optional<fs::path> on_path(const std::optional<std::string>& path, std::string_view name) {
  if (!path) return std::nullopt;
  std::error_code ec;
  for (const auto& dir : host_env::split_search_path(*path))
    if (fs::is_regular_file(dir / name, ec)) return dir / name;
  return std::nullopt;
}

std::optional<OsRelease> read_os_release(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // A file that fails while being read gives none instead of a half-filled OsRelease.
  if (in.bad()) return std::nullopt;
  return parse_os_release(text.str());
}

}  // namespace

System System::current() {
  System s;
  if (const char* p = std::getenv("PATH")) s.path = p;
  return s;
}

// Lines without "=" are skipped, and a commented key such as "#ID" matches nothing. When a key is
// repeated, the last one counts.
OsRelease parse_os_release(std::string_view text) {
  OsRelease os;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    auto key = trim(line.substr(0, eq));
    // Values lose their quotes and are lower-cased, so ID="Debian" compares equal to "debian"
    // later on.
    auto value = lower(unquote(unquote(trim(line.substr(eq + 1)), '"'), '\''));
    if (key == "ID") {
      os.id = value;
    } else if (key == "VERSION_ID") {
      os.version_id = value;
    } else if (key == "UBUNTU_CODENAME") {
      os.ubuntu_codename = value;
    } else if (key == "DEBIAN_CODENAME") {
      os.debian_codename = value;
    } else if (key == "VERSION_CODENAME") {
      os.version_codename = value;
    } else if (key == "ID_LIKE") {
      // Cleared first so that a repeated key replaces the words and does not add to them. The
      // value "ubuntu debian" becomes two entries.
      os.id_like.clear();
      std::istringstream words(value);
      for (std::string w; words >> w;) os.id_like.push_back(w);
    }
  }
  return os;
}

void to_json(nlohmann::ordered_json& j, const InstallMethod& m) {
  if (!m.package_manager) {
    j = {{"kind", "manual"}};
    return;
  }
  j = {{"kind", "packageManager"}, {"manager", m.package_manager->manager}, {"command", m.package_manager->command}};
}

Guidance guidance_for(const std::optional<OsRelease>& os, bool ostree_booted, bool has_pkexec) {
  Guidance g;
  g.ostree_booted = ostree_booted;
  if (os) g.os = *os;
  // Leaving here keeps the method manual and recognised empty. The family functions below
  // dereference the id, so the check must come before them.
  if (ostree_booted || !os || !os->id) return g;
  // Installing the distribution's clang would give one the check refuses.
  if ((g.no_compiler = no_compiler_on(base_of(*os)))) return g;
  // recognised is set even without pkexec, so that the player can be shown the command; method
  // gets it only when the launcher can run it itself.
  if (const Family* f = family_of(*os)) g.recognised = PackageManager{std::string(f->manager), f->command};
  if (has_pkexec) g.method.package_manager = g.recognised;
  return g;
}

Guidance install_method(const System& system) {
  std::error_code ec;
  // An error while looking counts as not booted from ostree.
  bool ostree = fs::exists(system.ostree_booted, ec);
  return guidance_for(read_os_release(system.os_release), ostree, on_path(system.path, "pkexec").has_value());
}

// The order matters: a command the launcher could run comes first, then the reason why the
// packages will not do, then the texts for particular systems.
std::string manual_instruction(const Guidance& g) {
  if (g.method.package_manager) return fmt::format("sudo {}", fmt::join(g.method.package_manager->command, " "));
  if (g.no_compiler) return *g.no_compiler;
  if (!g.os.id) return std::string(kGenericInstruction);
  if (*g.os.id == "steamos") return std::string(kSteamOsInstruction);
  // Without pkexec the player can still run the manager's own line.
  if (g.recognised) return fmt::format("sudo {}", fmt::join(g.recognised->command, " "));
  return std::string(kOstreeInstruction);
}

// Any manager not named here gets the apt names, so a new Family with its own package names needs
// a line here as well.
std::string_view package_for(const Packages& packages, std::string_view manager) {
  if (manager == "dnf") return packages.dnf;
  if (manager == "pacman") return packages.pacman;
  if (manager == "zypper") return packages.zypper;
  return packages.apt;
}

std::span<const KitNeed> kit_needs() { return kKitNeeds; }

// Answers from os-release alone. It looks neither at ostree nor at the release's age, so it can
// name a manager where guidance_for offers none. Empty means unknown.
std::string host_manager(const System& system) {
  auto os = read_os_release(system.os_release);
  if (!os || !os->id) return {};
  const Family* f = family_of(*os);
  return f ? std::string(f->manager) : std::string();
}

// Blocks until the package manager has ended, and works out the method afresh instead of taking an
// earlier Guidance.
std::expected<void, std::string> install(const System& system) {
  auto g = install_method(system);
  if (!g.method.package_manager) return std::unexpected("the compiler cannot be installed from the launcher on this system");
  const auto& words = g.method.package_manager->command;
  // Looked up again because the guidance tells that pkexec exists but not where, and it may have
  // gone since.
  auto pkexec = on_path(system.path, "pkexec");
  if (!pkexec) return std::unexpected("the compiler cannot be installed from the launcher on this system");
  os::Command c(pkexec->string());
  // The manager's own words become pkexec's arguments, and its output goes wherever the launcher's
  // goes.
  c.args(words).stdin_to(os::Stdio::null).stdout_to(os::Stdio::inherit).stderr_to(os::Stdio::inherit);
  auto child = host_env::use_host_env(c).spawn();
  if (!child) return std::unexpected(child.error());
  auto status = child->wait();
  if (!status) return std::unexpected(status.error());
  if (status->success()) return {};
  // The message names the manager's program, as in "apt-get exited with 100". Without an exit code
  // the child was ended by a signal, shown as 0 when its number is not known.
  if (status->code) return std::unexpected(fmt::format("{} exited with {}", words.front(), *status->code));
  return std::unexpected(fmt::format("{} was ended by signal {}", words.front(), status->signal.value_or(0)));
}

}  // namespace tolva::toolchain
