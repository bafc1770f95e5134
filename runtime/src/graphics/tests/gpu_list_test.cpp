/*
 * Checks the single line of JSON built from a list of Vulkan devices, and the flag texts that ask
 * for it. Devices go in as plain records, so the expected line can be compared whole.
 */
#include "gpu_list.h"

#include <gtest/gtest.h>

#include "rex/cvar.h"

namespace {

using Device = rex::ui::vulkan::VulkanProvider::DeviceInfo;

TEST(GpuList, TheLineTheLauncherReads) {
  const std::vector<Device> two = {
      {"Card \"X\"\x1f", "00ff", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, 0x10DE},
      {"llvmpipe", "abcd", VK_PHYSICAL_DEVICE_TYPE_CPU, 0x10005},
  };
  EXPECT_EQ(tolva::GpuListLine(true, two, "00ff"),
            R"({"devices":[{"name":"Card \"X\"\u001f","uuid":"00ff","type":"discrete","vendorId":4318},)"
            R"({"name":"llvmpipe","uuid":"abcd","type":"cpu","vendorId":65541}],"automatic":"00ff"})");
  const std::pair<VkPhysicalDeviceType, const char*> types[] = {
      {VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, "integrated"}, {VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, "virtual"},
      {VK_PHYSICAL_DEVICE_TYPE_OTHER, "other"}, {static_cast<VkPhysicalDeviceType>(9), "other"}};
  for (const auto& [type, text] : types)
    EXPECT_NE(tolva::GpuListLine(true, {{"n", "u", type, 1}}, "").find(std::string("\"type\":\"") + text + "\""),
              std::string::npos)
        << text;
  // A false first argument drops both the devices and the automatic id, although both are passed
  // in.
  EXPECT_EQ(tolva::GpuListLine(false, two, "00ff"), R"({"devices":[],"automatic":""})");
  EXPECT_EQ(tolva::GpuListLine(true, {}, ""), R"({"devices":[],"automatic":""})");
}

TEST(GpuList, RequestedOnlyByTheLowerCaseTrueTexts) {
  for (const char* text : {"1", "yes", "true"}) {
    rex::cvar::SetFlagByName("list_gpus", text);
    EXPECT_TRUE(tolva::GpuListRequested()) << text;
  }
  for (const char* text : {"TRUE", "0", "no", ""}) {
    rex::cvar::SetFlagByName("list_gpus", text);
    EXPECT_FALSE(tolva::GpuListRequested()) << text;
  }
}

}  // namespace
