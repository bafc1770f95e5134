/*
 * Lists the machine's Vulkan devices through a temporary instance and chooses one for automatic
 * selection: the first discrete GPU, or else the first device. The functions are looked up at run
 * time, and instance and loader are released before the choice is made.
 */
#include "rex/ui/vulkan/vulkan_provider.h"

#include <dlfcn.h>

#include <fmt/format.h>

namespace rex::ui::vulkan {

// Both outputs are cleared first and stay empty whenever this returns false.
bool VulkanProvider::ListDevices(std::vector<DeviceInfo>& devices, std::string& automatic_uuid) {
  devices.clear();
  automatic_uuid.clear();
  // Loaded when asked for, so the game program starts on a machine without Vulkan.
  void* loader = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!loader) return false;
  auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loader, "vkGetInstanceProcAddr"));
  // Fetched with a null instance, as none exists yet; the functions below need the created one.
  auto create = get ? reinterpret_cast<PFN_vkCreateInstance>(get(nullptr, "vkCreateInstance")) : nullptr;
  VkInstance instance = VK_NULL_HANDLE;
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  // Version 1.1 has vkGetPhysicalDeviceProperties2 and the device ID properties in its core.
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  if (!create || create(&info, nullptr, &instance) != VK_SUCCESS) {
    dlclose(loader);
    return false;
  }
  auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(get(instance, "vkDestroyInstance"));
  auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get(instance, "vkEnumeratePhysicalDevices"));
  auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(get(instance, "vkGetPhysicalDeviceProperties2"));
  std::uint32_t count = 0;
  std::vector<VkPhysicalDevice> physical;
  if (enumerate && properties && enumerate(instance, &count, nullptr) == VK_SUCCESS && count > 0) {
    physical.resize(count);
    // The list can change between the two calls. VK_INCOMPLETE counts as a failure too and empties
    // the list.
    if (enumerate(instance, &count, physical.data()) != VK_SUCCESS) count = 0;
    physical.resize(count);
  }
  for (VkPhysicalDevice device : physical) {
    VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    // Chained so that the same query also fills in the device UUID.
    props.pNext = &ids;
    properties(device, &props);
    DeviceInfo d;
    d.name = props.properties.deviceName;
    // Two digits per byte, so 0a ff becomes "0aff" and the 16 bytes give 32 characters.
    for (std::uint8_t byte : ids.deviceUUID) d.uuid += fmt::format("{:02x}", byte);
    d.type = props.properties.deviceType;
    d.vendor_id = props.properties.vendorID;
    devices.push_back(std::move(d));
  }
  // Must come before dlclose, which may unload the code this pointer leads to.
  if (destroy) destroy(instance, nullptr);
  dlclose(loader);
  if (devices.empty()) return false;
  automatic_uuid = devices.front().uuid;
  for (const auto& d : devices) {
    if (d.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
      automatic_uuid = d.uuid;
      break;
    }
  }
  return true;
}

}  // namespace rex::ui::vulkan
