#pragma once
// The Vulkan devices the game program can render with.
#include <cstdint>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

namespace rex::ui::vulkan {

class VulkanProvider {
 public:
  struct DeviceInfo {
    std::string name;
    // 32 lower-case hexadecimal digits of the device's UUID.
    std::string uuid;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    std::uint32_t vendor_id = 0;
  };

  // The physical devices in the loader's order; `automatic_uuid` is the first
  // discrete GPU's, else the first device's. False when there is no Vulkan
  // loader, no instance or no device.
  static bool ListDevices(std::vector<DeviceInfo>& devices, std::string& automatic_uuid);
};

}  // namespace rex::ui::vulkan
