// How the player gets a compiler: the distribution from os-release, its
// package manager and install command, the instruction shown to the player,
// and the installation through the graphical privilege prompt.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::toolchain {

// What the guidance reads of the system; tests point it elsewhere.
struct System {
  std::optional<std::string> path;  // PATH
  std::filesystem::path os_release = "/etc/os-release";
  std::filesystem::path ostree_booted = "/run/ostree-booted";
  static System current();
};

struct OsRelease {
  std::optional<std::string> id;
  std::vector<std::string> id_like;
  std::optional<std::string> version_id;
  // The release a derivative builds on, by its base's code name.
  std::optional<std::string> ubuntu_codename, debian_codename, version_codename;
  bool operator==(const OsRelease&) const = default;
};
// Keys and values trimmed, unquoted and lower-cased.
OsRelease parse_os_release(std::string_view text);

struct PackageManager {
  std::string manager;  // "apt"
  std::vector<std::string> command;
  bool operator==(const PackageManager&) const = default;
};

// {"kind":"packageManager",...} when the launcher can run the install
// itself, else {"kind":"manual"}.
struct InstallMethod {
  std::optional<PackageManager> package_manager;
  bool operator==(const InstallMethod&) const = default;
};
void to_json(nlohmann::ordered_json& j, const InstallMethod& m);

struct Guidance {
  InstallMethod method;
  std::optional<PackageManager> recognised;  // the distribution's manager, even without pkexec
  // A release of a known distribution whose packages hold no clang new
  // enough: what the player can do instead (the method is then manual).
  std::optional<std::string> no_compiler;
  bool ostree_booted = false;
  OsRelease os;
  bool operator==(const Guidance&) const = default;
};

// The same as install_method, from facts already read.
Guidance guidance_for(const std::optional<OsRelease>& os, bool ostree_booted, bool has_pkexec);
Guidance install_method(const System& system);

// The command line or instruction the player can follow by hand.
std::string manual_instruction(const Guidance& g);

// A package's name in each family of distributions the launcher installs on.
struct Packages {
  std::string_view apt, dnf, pacman, zypper;
};
// Its name for a manager ("apt", "dnf", "pacman", "zypper"); Debian's for any other.
std::string_view package_for(const Packages& packages, std::string_view manager);

// A library the kit's link command names, the start of its headers' include
// path and its package.
struct KitNeed {
  std::string_view library;  // after "-l"
  std::string_view header;
  Packages package;
};
// Every library the kit links, in link order (made from the kit's link command).
std::span<const KitNeed> kit_needs();
// The package manager of this system ("apt", ...); empty when it has none the launcher knows.
std::string host_manager(const System& system = System::current());

// Runs the package manager through pkexec and waits for it.
std::expected<void, std::string> install(const System& system);

}  // namespace tolva::toolchain
