// Graphics cards as the game program's renderer sees them, and the card and
// render-offload environment a launch uses.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_env/command.h"

namespace tolva::gpus {

inline constexpr std::uint32_t kNvidiaVendor = 0x10DE;
// The NVIDIA Vulkan driver counts as installed when this is a regular file.
inline constexpr std::string_view kNvidiaIcd = "/usr/share/vulkan/icd.d/nvidia_icd.json";
// A listing run that takes longer is killed.
inline constexpr std::chrono::milliseconds kListLimit = std::chrono::seconds(30);

struct Gpu {
  std::string name;
  std::string uuid;  // what a choice refers to
  std::string type;  // "discrete", "integrated", "virtual", "cpu" or "other"
  std::uint32_t vendor_id = 0;

  bool operator==(const Gpu&) const = default;
};
void to_json(nlohmann::ordered_json& j, const Gpu& gpu);

// What the game program prints for "--list_gpus=true".
struct RuntimeGpuList {
  std::vector<Gpu> devices;
  std::string automatic;  // empty: the program picks none
};

// What the front end receives.
struct GpuList {
  std::vector<Gpu> devices;
  std::optional<std::string> automatic;
};
void to_json(nlohmann::ordered_json& j, const GpuList& list);

struct LaunchChoice {
  std::optional<std::string> device_uuid;  // passed to the game
  bool prime_offload = false;
  bool missing = false;  // the chosen card is not among the listed ones

  bool operator==(const LaunchChoice&) const = default;
};

bool nvidia_driver_installed(const std::filesystem::path& icd = kNvidiaIcd);

// Runs the runtime folder's "tolva" with "--list_gpus=true" and reads the
// last device-list line of its standard output.
std::expected<RuntimeGpuList, std::string> list_from_runtime(const std::filesystem::path& runtime_dir,
                                                             std::chrono::milliseconds limit = kListLimit);
// The listing's output read as above; `status` words the error.
std::expected<RuntimeGpuList, std::string> read_device_list(std::string_view output, const os::ExitStatus& status);

std::expected<GpuList, std::string> list(const std::filesystem::path& runtime_dir);
// With the NVIDIA driver the first NVIDIA card, else the program's own pick.
GpuList front_end_list(RuntimeGpuList listed, bool nvidia_driver);

// `devices` is none when no listing was made or it failed.
LaunchChoice launch_choice(std::optional<std::string_view> chosen, std::optional<std::span<const Gpu>> devices,
                           bool nvidia_driver);

// Sets the four NVIDIA render-offload variables, or removes them whatever the
// launcher's own environment holds.
os::Command& set_prime_offload(os::Command& command, bool on);

}  // namespace tolva::gpus
