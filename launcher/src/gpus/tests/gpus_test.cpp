/*
 * Checks how the runtime's card list is parsed, which card becomes automatic, what a launch passes
 * on, and which variables a command ends up with. The first tests feed text and plain values
 * straight to the functions. The ListFromRuntime tests put a small shell program in a temporary
 * runtime folder and run it, so starting, reading, exit status and time limit are exercised
 * together. Expected error texts are compared whole, so a change of wording in the library has to
 * be made here too.
 */
#include "gpus/gpus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "process/tests/fake_game.h"
#include "settings/tests/fixture.h"

namespace tolva::gpus {
namespace {

namespace fs = std::filesystem;
using settings::testing::read_file;
using settings::testing::TempDir;
using tolva::testing::ScopedEnv;
using tolva::testing::write_program;

// The adjacent literals join into one line with no line feed, because the reader looks for the
// list on a single line. "automatic" names the Intel card, so a test that gets "bb" knows that the
// NVIDIA rule replaced the program's pick.
constexpr std::string_view kTwoCards =
    R"({"devices":[{"name":"Intel(R) UHD Graphics","uuid":"aa","type":"integrated","vendorId":32902},)"
    R"({"name":"NVIDIA GeForce RTX 3060","uuid":"bb","type":"discrete","vendorId":4318}],"automatic":"aa"})";

// The same cards as in kTwoCards, with the vendor in hexadecimal: 32902 is 0x8086 and 4318 is
// 0x10DE.
const Gpu kIntel{"Intel(R) UHD Graphics", "aa", "integrated", 0x8086};
const Gpu kNvidia{"NVIDIA GeForce RTX 3060", "bb", "discrete", 0x10DE};

// Text before and after the list line is ignored, as is blank space around it. Once a later line
// looks like a list, it decides alone: if it is damaged, the good one above it is not used
// instead.
TEST(ReadDeviceList, TakesTheLastListLineAndNoEarlierOne) {
  const std::string two = std::string(kTwoCards);
  const std::string one = R"({"devices":[{"name":"llvmpipe","uuid":"cc","type":"cpu","vendorId":65541}],"automatic":""})";
  struct Case {
    std::string output;
    // None stands for a program that ended without an exit code.
    std::optional<int> code;
    std::optional<std::vector<std::string>> uuids;  // none: the listing error
  };
  // The row with a space after the opening brace fails although it is valid JSON, so the line's
  // exact beginning matters. A missing "automatic" or "vendorId" fails, while an unknown extra key
  // does not. The vendor must fit 32 unsigned bits: -1 and 4294967296, which is 2^32, are both
  // refused. An empty device list is a success with no cards, not an error.
  const Case cases[] = {
      {"[info] starting\n[warn] no pads\n" + two + "\n", 0, {{"aa", "bb"}}},
      {two + "\n" + one + "\n", 0, {{"cc"}}},
      {"log\n   \t" + two + "   \r\nbye\n", 0, {{"aa", "bb"}}},
      {one, 0, {{"cc"}}},  // no final line feed
      {R"({ "devices":[],"automatic":""})", 0, std::nullopt},
      {"nothing to see\n", 0, std::nullopt},
      {"", 1, std::nullopt},
      {two + "\n" + R"({"devices":[{"name":"x")" + "\n", 0, std::nullopt},  // damaged last line
      {R"({"devices":[{"name":"x","uuid":"u","type":"cpu"}],"automatic":""})", 0, std::nullopt},
      {R"({"devices":[]})", 0, std::nullopt},
      {R"({"devices":[],"automatic":""} trailing)", 0, std::nullopt},
      {R"({"devices":[{"name":"x","uuid":"u","type":"cpu","vendorId":-1}],"automatic":""})", 0, std::nullopt},
      {R"({"devices":[{"name":"x","uuid":"u","type":"cpu","vendorId":4294967296}],"automatic":""})", 0,
       std::nullopt},
      {R"({"devices":[],"automatic":"","extra":1})", 0, {{}}},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The second status field is filled only when there is no exit code, so each row describes one
    // way of ending.
    auto list = read_device_list(c.output, os::ExitStatus{c.code, c.code ? std::nullopt : std::optional(9)});
    if (!c.uuids) {
      ASSERT_FALSE(list) << c.output;
      // The error tells only the exit status and not why the text was refused, so code 1 gives
      // "exit Some(1)" and no code gives "exit None".
      EXPECT_EQ(list.error(), "the runtime did not list the graphics cards (exit " +
                                  (c.code ? "Some(" + std::to_string(*c.code) + ")" : std::string("None")) + ")");
      continue;
    }
    ASSERT_TRUE(list) << c.output;
    std::vector<std::string> uuids;
    for (const auto& d : list->devices) uuids.push_back(d.uuid);
    // Compared as a sequence, so the cards must keep the order in which they were printed.
    EXPECT_EQ(uuids, *c.uuids) << c.output;
  }
}

// The byte 0xFF can never occur in UTF-8, and the JSON parser rejects malformed UTF-8, so one odd
// byte in a card's name would otherwise cost the whole list.
TEST(ReadDeviceList, ReadsEveryFieldAndReplacesBytesThatAreNotUtf8) {
  auto list = read_device_list(kTwoCards, {0, std::nullopt});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->devices, (std::vector<Gpu>{kIntel, kNvidia}));
  EXPECT_EQ(list->automatic, "aa");

  auto odd = read_device_list("{\"devices\":[{\"name\":\"GPU \xff\",\"uuid\":\"u\",\"type\":\"other\",\"vendorId\":1}],"
                              "\"automatic\":\"u\"}",
                              {0, std::nullopt});
  ASSERT_TRUE(odd);
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character; the one bad byte becomes
  // these three.
  EXPECT_EQ(odd->devices[0].name, "GPU \xef\xbf\xbd");
}

// The first row has two NVIDIA cards and expects "bb", the earlier one, over the program's own
// "aa". Without the driver the same cards give "aa". An empty pick becomes none unless an NVIDIA
// card takes its place.
TEST(FrontEndList, PrefersTheFirstNvidiaCardWhenTheDriverIsInstalled) {
  const Gpu nvidia2{"NVIDIA T400", "dd", "discrete", 0x10DE};
  struct Case {
    std::vector<Gpu> devices;
    std::string automatic;
    bool driver;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{kIntel, kNvidia, nvidia2}, "aa", true, "bb"},
      {{kIntel, kNvidia}, "aa", false, "aa"},
      {{kIntel}, "", true, std::nullopt},
      {{kIntel}, "", false, std::nullopt},
      {{kIntel}, "aa", true, "aa"},
  };
  for (const auto& c : cases) {
    auto list = front_end_list({c.devices, c.automatic}, c.driver);
    EXPECT_EQ(list.automatic, c.want);
    // Choosing a card must neither reorder nor filter the list that the user sees.
    EXPECT_EQ(list.devices, c.devices);
  }
}

// ordered_json keeps insertion order, where plain json would sort "automatic" before "devices". A
// missing pick is written as null, so the key is present either way.
TEST(GpuList, JsonKeysInTheirOrder) {
  nlohmann::ordered_json j = GpuList{{kNvidia}, std::nullopt};
  EXPECT_EQ(j.dump(),
            R"({"devices":[{"name":"NVIDIA GeForce RTX 3060","uuid":"bb","type":"discrete","vendorId":4318}],)"
            R"("automatic":null})");
  j = GpuList{{}, "bb"};
  EXPECT_EQ(j.dump(), R"({"devices":[],"automatic":"bb"})");
}

// An empty choice counts as no choice. Without a listing the choice cannot be checked, so "zz" is
// passed on and offload follows the driver. With a listing, an unknown "zz" is dropped and marked
// missing, and offload again follows the driver.
TEST(LaunchChoice, FollowsTheChoiceTable) {
  // The span only points into this vector, which therefore has to outlive the cases.
  const std::vector<Gpu> listed{kIntel, kNvidia};
  const std::span<const Gpu> devices(listed);
  struct Case {
    std::optional<std::string_view> chosen;
    std::optional<std::span<const Gpu>> devices;
    bool driver;
    // In the rows the three values are device_uuid, prime_offload and missing.
    LaunchChoice want;
  };
  const Case cases[] = {
      {std::nullopt, devices, true, {std::nullopt, true, false}},
      {std::nullopt, std::nullopt, false, {std::nullopt, false, false}},
      {"", devices, true, {std::nullopt, true, false}},
      {"zz", std::nullopt, true, {"zz", true, false}},
      {"zz", std::nullopt, false, {"zz", false, false}},
      {"bb", devices, true, {"bb", true, false}},
      {"bb", devices, false, {"bb", false, false}},
      {"aa", devices, true, {"aa", false, false}},  // another vendor's card turns offload off
      {"zz", devices, true, {std::nullopt, true, true}},
      {"zz", devices, false, {std::nullopt, false, true}},
      {"BB", devices, true, {std::nullopt, true, true}},  // exact bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(launch_choice(c.chosen, c.devices, c.driver), c.want) << c.chosen.value_or("(none)");
}

// Two of the variables are first put into the launcher's own environment with other values or as
// leftovers, so removal is tested against something that would really be inherited.
TEST(SetPrimeOffload, SetsOrRemovesTheFourVariables) {
  ScopedEnv launcher_has("__NV_PRIME_RENDER_OFFLOAD", "1");
  ScopedEnv also("VK_DRIVER_FILES", "/elsewhere.json");
  auto has = [](const std::vector<std::string>& env, std::string_view entry) {
    return std::ranges::any_of(env, [&](const std::string& e) { return e == entry; });
  };
  // The "=" ends the name, so a longer variable name with the same beginning does not count.
  auto named = [](const std::vector<std::string>& env, std::string_view name) {
    return std::ranges::any_of(env, [&](const std::string& e) { return e.starts_with(std::string(name) + "="); });
  };
  os::Command on("/bin/true");
  auto env = set_prime_offload(on, true).environment();
  EXPECT_TRUE(has(env, "__NV_PRIME_RENDER_OFFLOAD=1"));
  EXPECT_TRUE(has(env, "__GLX_VENDOR_LIBRARY_NAME=nvidia"));
  EXPECT_TRUE(has(env, "__VK_LAYER_NV_optimus=NVIDIA_only"));
  EXPECT_TRUE(has(env, "VK_DRIVER_FILES=/usr/share/vulkan/icd.d/nvidia_icd.json"));

  os::Command off("/bin/true");
  // Not setting the variables would not be enough here: the inherited "1" and "/elsewhere.json"
  // would still reach the child.
  env = set_prime_offload(off, false).environment();
  for (auto name : {"__NV_PRIME_RENDER_OFFLOAD", "__GLX_VENDOR_LIBRARY_NAME", "__VK_LAYER_NV_optimus",
                    "VK_DRIVER_FILES"})
    EXPECT_FALSE(named(env, name)) << name;
}

// Covers nothing at the path, a folder there, and a file. The file holds only "{}", so its
// contents play no part in the answer.
TEST(NvidiaDriver, IsARegularFileAtThePath) {
  TempDir dir;
  EXPECT_FALSE(nvidia_driver_installed(dir / "nvidia_icd.json"));
  fs::create_directory(dir / "nvidia_icd.json");
  EXPECT_FALSE(nvidia_driver_installed(dir / "nvidia_icd.json"));
  settings::testing::write_file(dir / "icd.json", "{}");
  EXPECT_TRUE(nvidia_driver_installed(dir / "icd.json"));
}

// Members are initialised in the order they are declared, and each path is built from the one
// above it, so this order must stay. The runtime folder is only named here, not created, which the
// test for a missing runtime needs.
class ListFromRuntime : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path runtime = dir / "runtime";
  fs::path program = runtime / "tolva";
};

// The program writes what it was given into files with relative names, so finding them in the
// runtime folder already shows the working directory. Each stream then carries 300000 bytes; a
// parent that drained one stream before the other would leave the child blocked on a full pipe.
// The echo after the filler puts the list on a line of its own.
TEST_F(ListFromRuntime, RunsTheProgramAloneWithTheListOptionOutsideTheOffloadEnvironment) {
  ScopedEnv offload("__NV_PRIME_RENDER_OFFLOAD", "1");
  ScopedEnv glx("__GLX_VENDOR_LIBRARY_NAME", "nvidia");
  // Far more log than a pipe holds on both streams before the list.
  write_program(program, "printf '%s\\n' \"$@\" > args; pwd > cwd; env > env; readlink /proc/$$/fd/0 > stdin\n"
                         "head -c 300000 /dev/zero | tr '\\0' 'x'; echo\n"
                         "head -c 300000 /dev/zero >&2\n"
                         "printf '%s\\n' '" + std::string(kTwoCards) + "'");
  auto list = list_from_runtime(runtime);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->devices, (std::vector<Gpu>{kIntel, kNvidia}));
  EXPECT_EQ(read_file(runtime / "args"), "--list_gpus=true\n");
  // The canonical path is used because the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(read_file(runtime / "cwd"), fs::canonical(runtime).string() + "\n");
  EXPECT_EQ(read_file(runtime / "stdin"), "/dev/null\n");
  const auto env = read_file(runtime / "env");
  EXPECT_EQ(env.find("__NV_PRIME_RENDER_OFFLOAD="), std::string::npos);
  EXPECT_EQ(env.find("__GLX_VENDOR_LIBRARY_NAME="), std::string::npos);
}

// Goes through the failures in the order a run meets them: no program, one that cannot be started,
// one that prints no list, and one that is killed.
TEST_F(ListFromRuntime, NamesWhatWentWrong) {
  auto missing = list_from_runtime(runtime);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the runtime is not installed");

  fs::create_directories(program);
  EXPECT_EQ(list_from_runtime(runtime).error(), "the runtime is not installed");
  // The folder has to go before a file can be written under the same name.
  fs::remove(program);

  // Mode 0644 makes a regular file without execute permission, so it counts as installed and fails
  // only when started, with the system's error 13.
  write_program(program, "exit 0", 0644);
  EXPECT_EQ(list_from_runtime(runtime).error(),
            "cannot run " + program.string() + ": Permission denied (os error 13)");

  write_program(program, "echo '[info] no list'; exit 0");
  EXPECT_EQ(list_from_runtime(runtime).error(), "the runtime did not list the graphics cards (exit Some(0))");

  // The shell kills itself, so there is no exit code to report and the text says None.
  write_program(program, "kill -9 $$");
  EXPECT_EQ(list_from_runtime(runtime).error(), "the runtime did not list the graphics cards (exit None)");
}

TEST_F(ListFromRuntime, KillsAListingThatNeverEnds) {
  // With exec the sleep replaces the shell, so ending that one process leaves no child behind that
  // still holds the output pipe.
  write_program(program, "exec sleep 100");
  auto list = list_from_runtime(runtime, std::chrono::milliseconds(200));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "the runtime did not finish the device list in 200 ms");
}

TEST_F(ListFromRuntime, ListUsesTheListing) {
  write_program(program, "echo '" + std::string(kTwoCards) + "'");
  auto list = gpus::list(runtime);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->devices.size(), 2u);
  // Which card is automatic depends on this machine's driver.
  EXPECT_EQ(list->automatic, nvidia_driver_installed() ? "bb" : "aa");
  // With the program gone, list hands on the error of the listing step unchanged.
  fs::remove(program);
  EXPECT_EQ(gpus::list(runtime).error(), "the runtime is not installed");
}

}  // namespace
}  // namespace tolva::gpus
