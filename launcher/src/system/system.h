// A short description of the player's machine for the Play view and the
// diagnostic bundles: processor, graphics cards, memory, architecture and
// system. Read from the kernel's files and the PCI id database, without
// running a program or asking for privileges; gathering never fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::system {

struct SystemInfo {
  std::optional<std::string> chip;
  std::vector<std::string> gpus;  // in card order; may repeat a name
  std::optional<std::uint64_t> memory_gb;
  std::string arch;
  std::string os;

  bool operator==(const SystemInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const SystemInfo& info);

// `root` holds "proc", "sys" and "usr/share"; tests pass a fixture tree.
SystemInfo system_info(const std::filesystem::path& root = "/");

// The display devices' names, one per device under "sys/class/drm".
std::vector<std::string> linux_gpu_names(const std::filesystem::path& root = "/");

// A sysfs "vendor" or "device" file such as "0x10de\n".
std::optional<std::uint16_t> read_pci_id(const std::filesystem::path& file);

// The texts behind the facts, for callers that already hold them.
std::optional<std::string> chip_name(std::string_view cpuinfo);
std::optional<std::uint64_t> memory_gib(std::string_view meminfo);
// "Vendor Product" from a pci.ids text, none when it lacks the device.
std::optional<std::string> pci_device_name(std::string_view database, std::uint16_t vendor, std::uint16_t device);

}  // namespace tolva::system
