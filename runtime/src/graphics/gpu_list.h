#pragma once
// The launcher's graphics card list: with list_gpus set, the game program
// prints the Vulkan devices it can render with as one JSON line and exits.
#include <string>
#include <vector>

#include "rex/ui/vulkan/vulkan_provider.h"

namespace tolva {

bool GpuListRequested();
// 0 when the devices were listed, 1 when not; prints the line either way.
int PrintGpuList();

// The line for these devices, without its newline; `listed` false gives the empty list.
std::string GpuListLine(bool listed, const std::vector<rex::ui::vulkan::VulkanProvider::DeviceInfo>& devices,
                        const std::string& automatic);

}  // namespace tolva
