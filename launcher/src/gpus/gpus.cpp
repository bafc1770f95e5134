/*
 * Asks the runtime program for the graphics cards it can use and turns its printed answer into a
 * list for the front end, with one card suggested as the automatic choice. The listing runs as a
 * child process with a time limit; its output is searched for a JSON line, which is checked field
 * by field before it is used. Separately, a stored choice is compared with the known cards to
 * decide which card a launch names and whether NVIDIA offload is turned on. Failures come back as
 * message texts.
 */
#include "gpus/gpus.h"

#include <algorithm>
#include <array>
#include <limits>
#include <ranges>
#include <utility>

#include "host_env/host_env.h"
#include "settings/text.h"

namespace tolva::gpus {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Turning offload off removes these same names, so a variable added here is covered both ways.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kOffloadEnv = {{
    {"__NV_PRIME_RENDER_OFFLOAD", "1"},
    {"__GLX_VENDOR_LIBRARY_NAME", "nvidia"},
    {"__VK_LAYER_NV_optimus", "NVIDIA_only"},
    {"VK_DRIVER_FILES", kNvidiaIcd},
}};

// The line that starts a device list, with no space between brace and key.
constexpr std::string_view kListStart = "{\"devices\"";

// The type is checked first because reading a non-string as a string would throw.
std::optional<std::string> text_field(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<Gpu> gpu_from(const json& j) {
  if (!j.is_object()) return std::nullopt;
  auto name = text_field(j, "name");
  auto uuid = text_field(j, "uuid");
  auto type = text_field(j, "type");
  auto vendor = j.find("vendorId");
  // The number is compared at 64 bits before it is narrowed: 4294967296 is refused here instead of
  // becoming 0. Negative numbers and fractions are refused as well.
  if (!name || !uuid || !type || vendor == j.end() || !vendor->is_number_unsigned() ||
      vendor->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return Gpu{*std::move(name), *std::move(uuid), *std::move(type), vendor->get<std::uint32_t>()};
}

std::optional<RuntimeGpuList> list_from(std::string_view line) {
  // With exceptions turned off, broken JSON comes back as a discarded value.
  const json j = json::parse(line, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto devices = j.find("devices");
  auto automatic = text_field(j, "automatic");
  if (devices == j.end() || !devices->is_array() || !automatic) return std::nullopt;
  RuntimeGpuList list{.devices = {}, .automatic = *std::move(automatic)};
  for (const auto& d : *devices) {
    auto gpu = gpu_from(d);
    // One malformed device rejects the whole list, so a card is not silently left out.
    if (!gpu) return std::nullopt;
    list.devices.push_back(*std::move(gpu));
  }
  return list;
}

std::string status_text(const os::ExitStatus& status) {
  return status.code ? "Some(" + std::to_string(*status.code) + ")" : "None";
}

// Whole seconds are shortened: 30000 gives "30 s", while 1500 stays "1500 ms".
std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const Gpu& gpu) {
  j = {{"name", gpu.name}, {"uuid", gpu.uuid}, {"type", gpu.type}, {"vendorId", gpu.vendor_id}};
}

void to_json(nlohmann::ordered_json& j, const GpuList& list) {
  j = nlohmann::ordered_json::object();
  j["devices"] = list.devices;
  // The key is written even without an automatic card, as null.
  j["automatic"] = list.automatic ? nlohmann::ordered_json(*list.automatic) : nlohmann::ordered_json(nullptr);
}

bool nvidia_driver_installed(const fs::path& icd) {
  // With the error code nothing is thrown, and a path that cannot be examined counts as no driver.
  std::error_code ec;
  return fs::is_regular_file(icd, ec);
}

std::expected<RuntimeGpuList, std::string> read_device_list(std::string_view output, const os::ExitStatus& status) {
  // The lines below are views into this string, so it must live until the search is over.
  const std::string text = settings::lossy_utf8(output);
  std::vector<std::string_view> lines;
  for (auto part : std::views::split(std::string_view(text), '\n')) {
    std::string_view line(part.begin(), part.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  // Log lines before the list cost nothing: only the last candidate is read.
  for (auto line : lines | std::views::reverse) {
    line = settings::trim_space(line);
    if (!line.starts_with(kListStart)) continue;
    if (auto list = list_from(line)) return *std::move(list);
    // A last candidate that does not parse ends the search; an earlier list is not used in its
    // place. The exit status serves only the error message, so a good list counts whatever the
    // program returned.
    break;
  }
  return std::unexpected("the runtime did not list the graphics cards (exit " + status_text(status) + ")");
}

std::expected<RuntimeGpuList, std::string> list_from_runtime(const fs::path& runtime_dir,
                                                             std::chrono::milliseconds limit) {
  const fs::path program = runtime_dir / "tolva";
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) return std::unexpected(std::string("the runtime is not installed"));

  os::Command command(program.string());
  command.arg("--list_gpus=true")
      .current_dir(runtime_dir)
      .stdin_to(os::Stdio::null)
      .stdout_to(os::Stdio::pipe)
      .stderr_to(os::Stdio::pipe);
  // Clears offload variables inherited from the launcher's own environment, so they do not reach
  // the listing.
  set_prime_offload(command, false);
  host_env::use_host_env(command);

  auto child = command.spawn();
  if (!child) return std::unexpected("cannot run " + program.string() + ": " + child.error());
  auto output = child->wait_with_output(limit);
  if (!output) return std::unexpected("cannot run " + program.string() + ": " + output.error());
  // Checked before the output is read, so a list cut off by the time limit is not parsed.
  if (output->timed_out) return std::unexpected("the runtime did not finish the device list in " + limit_text(limit));
  return read_device_list(output->out, output->status);
}

GpuList front_end_list(RuntimeGpuList listed, bool nvidia_driver) {
  GpuList list{.devices = std::move(listed.devices), .automatic = std::nullopt};
  auto nvidia = std::ranges::find(list.devices, kNvidiaVendor, &Gpu::vendor_id);
  // With the driver installed, the first NVIDIA card wins over the runtime's own suggestion.
  // Otherwise that suggestion is used, and an empty one leaves no automatic card.
  if (nvidia_driver && nvidia != list.devices.end())
    list.automatic = nvidia->uuid;
  else if (!listed.automatic.empty())
    list.automatic = std::move(listed.automatic);
  return list;
}

std::expected<GpuList, std::string> list(const fs::path& runtime_dir) {
  auto listed = list_from_runtime(runtime_dir);
  if (!listed) return std::unexpected(listed.error());
  return front_end_list(*std::move(listed), nvidia_driver_installed());
}

LaunchChoice launch_choice(std::optional<std::string_view> chosen, std::optional<std::span<const Gpu>> devices,
                           bool nvidia_driver) {
  // No choice, or an empty one, names no card, and offload follows the driver alone.
  if (!chosen || chosen->empty()) return {std::nullopt, nvidia_driver, false};
  // Without a device list the choice cannot be checked, so it is kept as it is.
  if (!devices) return {std::string(*chosen), nvidia_driver, false};
  auto it = std::ranges::find(*devices, *chosen, &Gpu::uuid);
  // The chosen card is not in the list: the launch goes on without it, and the last value, true
  // only here, says so.
  if (it == devices->end()) return {std::nullopt, nvidia_driver, true};
  // For a card that is present, offload needs both the driver and an NVIDIA vendor id.
  return {std::string(*chosen), nvidia_driver && it->vendor_id == kNvidiaVendor, false};
}

os::Command& set_prime_offload(os::Command& command, bool on) {
  for (auto [name, value] : kOffloadEnv) {
    if (on)
      command.env(std::string(name), std::string(value));
    else
      command.env_remove(std::string(name));
  }
  return command;
}

}  // namespace tolva::gpus
