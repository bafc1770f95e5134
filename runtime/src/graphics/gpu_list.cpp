/*
 * Prints the usable graphics cards as one line of JSON for another program to read. PrintGpuList
 * asks the Vulkan provider for the devices, GpuListLine turns the answer into text, and the return
 * value repeats whether the listing worked.
 */
#include "gpu_list.h"

#include <cstdio>

#include "achievement_export.h"
#include "rex/cvar.h"

REX_DEFINE_FLAG(bool, list_gpus, false, "Tolva",
                "Print the graphics cards the game can run on, as JSON, and exit (used by the launcher)",
                .lifecycle(::rex::cvar::Lifecycle::kHotReload));

namespace tolva {
namespace {

using achievement_export::JsonString;

const char* DeviceTypeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "cpu";
    // Also takes device types that Vulkan may add later, so the reader gets a known word.
    default: return "other";
  }
}

}  // namespace

bool GpuListRequested() { return FLAGS_list_gpus_storage_(); }

std::string GpuListLine(bool listed, const std::vector<rex::ui::vulkan::VulkanProvider::DeviceInfo>& devices,
                        const std::string& automatic) {
  // A failed listing keeps both keys, so the reader parses it like any other answer.
  if (!listed) return "{\"devices\":[],\"automatic\":\"\"}";
  std::string line = "{\"devices\":[";
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& d = devices[i];
    // The comma goes before each device but the first, which leaves none trailing.
    if (i) line += ',';
    line += "{\"name\":" + JsonString(d.name) + ",\"uuid\":" + JsonString(d.uuid) + ",\"type\":\"" +
            DeviceTypeName(d.type) + "\",\"vendorId\":" + std::to_string(d.vendor_id) + "}";
  }
  return line + "],\"automatic\":" + JsonString(automatic) + "}";
}

int PrintGpuList() {
  std::vector<rex::ui::vulkan::VulkanProvider::DeviceInfo> devices;
  std::string automatic;
  const bool listed = rex::ui::vulkan::VulkanProvider::ListDevices(devices, automatic);
  std::fputs((GpuListLine(listed, devices, automatic) + "\n").c_str(), stdout);
  // Into a pipe, stdout is buffered in blocks, so the line is pushed out before returning.
  std::fflush(stdout);
  return listed ? 0 : 1;
}

}  // namespace tolva
