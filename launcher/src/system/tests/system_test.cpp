/*
 * Checks the machine description on two levels: small texts fed to chip_name, memory_gib,
 * read_pci_id and pci_device_name, and whole fixture trees fed to linux_gpu_names and system_info.
 * The tree tests build a Machine, a temporary folder with its own proc, sys and usr/share, and
 * pass its root on, so the cards and memory reported are the fixture's and not the host's.
 * kDatabase serves both levels, so an edit to it can change expectations in tests that stand far
 * apart.
 */
#include "system/system.h"

#include <gtest/gtest.h>

#include "settings/tests/fixture.h"

namespace tolva::system {
namespace {

namespace fs = std::filesystem;
using settings::testing::TempDir;
using settings::testing::write_file;
using Names = std::vector<std::string>;

// A fixture machine: /proc, /sys and /usr/share laid out as the kernel and
// Debian lay them out, with drm cards linked to their PCI device folders.
class Machine {
 public:
  const fs::path& root() const { return dir_.path(); }
  void file(const fs::path& relative, std::string_view text) const { write_file(root() / relative, text); }

  // A PCI device; `vendor` and `device` are the sysfs files' texts.
  fs::path pci(const std::string& address, std::string_view vendor, std::string_view device) const {
    // Devices lie in one flat folder under their PCI address. A card links to the path returned
    // here, and a driver file written by nvidia() belongs to it when the same address is used for
    // both.
    auto folder = root() / "sys/devices/pci0000:00" / address;
    write_file(folder / "vendor", vendor);
    write_file(folder / "device", device);
    return folder;
  }
  void card(const std::string& name, const fs::path& device) const {
    // Two cards given the same folder stand for one device. Creating the link throws when it
    // already exists, so a card name can be used once per Machine.
    fs::create_directories(root() / "sys/class/drm" / name);
    fs::create_directory_symlink(device, root() / "sys/class/drm" / name / "device");
  }
  void nvidia(const std::string& address, std::string_view information) const {
    file(fs::path("proc/driver/nvidia/gpus") / address / "information", information);
  }
  void pci_ids(std::string_view text) const { file("usr/share/misc/pci.ids", text); }

 private:
  TempDir dir_;
};

// One tab marks a device and two tabs a subsystem. The text mixes in a blank line, a comment, a
// carriage return and trailing spaces, which must not end a block or reach a name. The id 1234
// appears both as an NVIDIA device and as a vendor, so a lookup has to respect the indentation,
// and 1af4 has no devices before the next vendor starts.
constexpr std::string_view kDatabase =
    "# pci.ids excerpt\n"
    "#\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "\t\t1002 0e3a  Radeon RX 6900 XT\n"
    "10de  NVIDIA Corporation\n"
    "\n"
    "# a comment inside the block\n"
    "\t\t10de 1467  a subsystem line that looks like no device\n"
    "\t2484  GA104 [GeForce RTX 3070]\r\n"
    "\t1234  Plain Device Name   \n"
    "1234  Acme Graphics  \n"
    "\t5678  Acme Blitter\n"
    "1af4  Red Hat, Inc.\n"
    "8086  Intel Corporation\n"
    "\t46a6  Alder Lake-P GT2 [Iris Xe Graphics]\n";

TEST(ChipName, TakesTheFirstNonEmptyModelNameOrHardwareLine) {
  struct Case {
    std::string_view cpuinfo;
    std::optional<std::string> want;
  };
  // An empty value is passed over and the search goes on, so the second model name wins in the
  // first row. The key ends at the first colon, which keeps the later one in "Raspberry Pi:
  // BCM2711". The plain "model" key does not count as "model name".
  const Case cases[] = {
      {"processor\t: 0\nmodel name\t: \nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor\n",
       "AMD Ryzen 7 5800X 8-Core Processor"},
      {"processor : 0\nmodel name : Intel(R) Core(TM) i5\nprocessor : 1\nmodel name : Intel(R) Core(TM) i7\n",
       "Intel(R) Core(TM) i5"},
      {"Processor\t: ARMv7\nHardware\t: Raspberry Pi: BCM2711\n", "Raspberry Pi: BCM2711"},
      {"no colon here\n  model name  :  Spaced  \r\n", "Spaced"},
      {"processor : 0\nvendor_id : GenuineIntel\nmodel : 154\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chip_name(c.cpuinfo), c.want) << c.cpuinfo;
}

TEST(MemoryGib, ReadsMemTotalInWholeGibRoundedDown) {
  struct Case {
    std::string_view meminfo;
    std::optional<std::uint64_t> want;
  };
  // The kB figure is divided by 1048576 and the rest dropped: 16318164 gives 15, and 1048575 gives
  // 0. The key must start the line and touch its colon. A line with an empty, malformed or
  // overflowing number does not end the search, so the row with four MemTotal lines answers from
  // the last: 2097152 kB is 2 GiB.
  const Case cases[] = {
      {"MemTotal:       16318164 kB\nMemFree:         1000 kB\n", 15},
      {"MemTotal: 1048575 kB\n", 0},
      {"MemTotal: 1048576 kB\n", 1},
      {"MemTotal:+33554432 kB\n", 32},
      {" MemTotal: 16318164 kB\n", std::nullopt},
      {"MemTotal : 16318164 kB\n", std::nullopt},
      {"MemTotal:\nMemTotal: 16x kB\nMemTotal: 99999999999999999999 kB\nMemTotal: 2097152 kB\n", 2},
      {"MemTotal: -5 kB\n", std::nullopt},
      {"MemTotal: 18446744073709551615 kB\n", 17592186044415},
      {"MemFree: 100 kB\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(memory_gib(c.meminfo), c.want) << c.meminfo;
}

TEST(ReadPciId, ReadsSixteenBitHexWithOrWithoutLowerCasePrefix) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> want;
  };
  // Outer spaces, a leading plus and a repeated "0x" are accepted, and digits may be in either
  // case. Refused are the upper-case "0X", a value above 0xFFFF such as 0x10000, a sign or prefix
  // without digits, a space inside the number, and bytes that are no text.
  const Case cases[] = {
      {"0x10de\n", 0x10DE}, {"  0x8086  \n", 0x8086}, {"0x0x1002", 0x1002}, {"10DE", 0x10DE},
      {"+ffff", 0xFFFF},    {"0x0", 0},               {"0X10de\n", {}},     {"0x10000", {}},
      {"0x", {}},           {"+", {}},                {"-", {}},            {"-1", {}},
      {"0x10 de", {}},      {"", {}},                 {"\xff\xfe", {}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_file(dir / "id", c.text);
    EXPECT_EQ(read_pci_id(dir / "id"), c.want) << c.text;
  }
  // A file that cannot be opened gives none, the same answer as an unreadable id.
  EXPECT_EQ(read_pci_id(dir / "missing"), std::nullopt);
}

TEST(PciDeviceName, NamesTheProductUnderTheVendorsLabel) {
  struct Case {
    std::uint16_t vendor, device;
    std::optional<std::string> want;
  };
  // A product name in square brackets replaces the chip name before it, so "GA104 [GeForce RTX
  // 3070]" becomes "GeForce RTX 3070". The three big vendors get a short brand in front of it.
  const Case cases[] = {
      {0x10DE, 0x2484, "NVIDIA GeForce RTX 3070"},  // past a blank line, a comment and a subsystem line
      {0x1002, 0x73BF, "AMD Radeon RX 6800/6800 XT / 6900 XT"},
      {0x8086, 0x46A6, "Intel Iris Xe Graphics"},
      {0x10DE, 0x1234, "NVIDIA Plain Device Name"},
      {0x1234, 0x5678, "Acme Graphics Acme Blitter"},  // other vendors: the database's name
      {0x10DE, 0x1467, std::nullopt},                  // only a subsystem id
      {0x1234, 0x1af4, std::nullopt},                  // the next vendor's line ends the block
      {0x1af4, 0x1050, std::nullopt},
      {0xabcd, 0x0001, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pci_device_name(kDatabase, c.vendor, c.device), c.want) << std::hex << c.vendor << ":" << c.device;
  // The product runs from the first opening bracket to the last closing one, so the brackets
  // between them stay in the name.
  EXPECT_EQ(pci_device_name("10de  NVIDIA\n\tabcd  A [B] and [C]\n", 0x10DE, 0xABCD), "NVIDIA B] and [C");
  // A closing bracket that comes before the opening one makes no pair, and the whole name is used.
  EXPECT_EQ(pci_device_name("10de  NVIDIA\n\tabcd  ] odd [\n", 0x10DE, 0xABCD), "NVIDIA ] odd [");
}

TEST(LinuxGpuNames, TakesCardsInNumberOrderOnceEachAndSkipsOtherEntries) {
  Machine m;
  m.pci_ids(kDatabase);
  auto amd = m.pci("0000:03:00.0", "0x1002\n", "0x73bf\n");
  auto intel = m.pci("0000:00:02.0", "0x8086\n", "0x46a6\n");
  m.card("card10", amd);
  m.card("card2", intel);
  m.card("card1", intel);  // the same device under a second card
  // A connector entry, not a card. If it were read as card 0, the AMD name would come first in the
  // answer.
  m.card("card0-HDMI-A-1", amd);
  m.card("renderD128", amd);
  m.card("card", amd);
  m.card("card-1", amd);
  m.card("card99999999999", amd);
  fs::create_directories(m.root() / "sys/class/drm/card3");  // no device folder
  // card1 and card2 lead to one Intel device, which is named once and ahead of card10's.
  EXPECT_EQ(linux_gpu_names(m.root()), (Names{"Intel Iris Xe Graphics", "AMD Radeon RX 6800/6800 XT / 6900 XT"}));
}

TEST(LinuxGpuNames, FallsBackToTheBrandForUnknownDevicesAndLeavesOthersOut) {
  Machine m;
  m.card("card0", m.pci("0000:01:00.0", "0x10de\n", "0xffff\n"));
  // Neither an NVIDIA, AMD nor Intel vendor id, so there is no brand to fall back to and the card
  // is left out.
  m.card("card1", m.pci("0000:02:00.0", "0x1af4\n", "0x1050\n"));
  m.card("card2", m.pci("0000:03:00.0", "0X8086\n", "0x46a6\n"));  // upper-case X reads as no id
  // The vendor alone would give "AMD GPU", but a card whose device id cannot be read is left out.
  m.card("card3", m.pci("0000:04:00.0", "0x1002\n", "garbage\n"));
  EXPECT_EQ(linux_gpu_names(m.root()), Names{"NVIDIA GPU"}) << "without a database";

  m.pci_ids(kDatabase);
  m.card("card4", m.pci("0000:05:00.0", "0x1234\n", "0x0001\n"));  // vendor known, device not
  m.card("card5", m.pci("0000:06:00.0", "0x1002\n", "0x0002\n"));
  // card4's vendor is in the database and its device is not, which gives no name; card5 shows that
  // AMD still gets its brand in the same position.
  EXPECT_EQ(linux_gpu_names(m.root()), (Names{"NVIDIA GPU", "AMD GPU"}));
}

TEST(LinuxGpuNames, PrefersTheNvidiaDriversModelAndKeepsRepeatedNames) {
  Machine m;
  m.pci_ids(kDatabase);
  m.card("card0", m.pci("0000:01:00.0", "0x10de\n", "0x2484\n"));
  m.card("card1", m.pci("0000:02:00.0", "0x10de\n", "0x2484\n"));
  m.card("card2", m.pci("0000:03:00.0", "0x10de\n", "0x2484\n"));
  // The driver's model is taken as it stands, without "NVIDIA" in front.
  m.nvidia("0000:01:00.0", "Model: \t\t GeForce RTX 3070 Laptop GPU\nIRQ:  140\n");
  m.nvidia("0000:02:00.0", "IRQ:  141\nModel:   \n");  // no usable model: the database
  // card2 has no driver file at all and also ends at the database. Its name equals card1's but its
  // device folder differs, so both stay: duplicates are judged by device, not by name.
  EXPECT_EQ(linux_gpu_names(m.root()),
            (Names{"GeForce RTX 3070 Laptop GPU", "NVIDIA GeForce RTX 3070", "NVIDIA GeForce RTX 3070"}));
}

TEST(LinuxGpuNames, UsesTheFirstDatabaseThatReads) {
  Machine m;
  m.card("card0", m.pci("0000:01:00.0", "0x10de\n", "0x2484\n"));
  m.file("usr/share/pci.ids", "10de  NVIDIA\n\t2484  Third\n");
  m.file("usr/share/misc/pci.ids", "10de  NVIDIA\n\t2484  Second\n");
  fs::create_directories(m.root() / "usr/share/hwdata/pci.ids");  // a folder does not read
  // The order is hwdata, then misc, then usr/share itself. "Third" must not appear while either
  // earlier file reads.
  EXPECT_EQ(linux_gpu_names(m.root()), Names{"NVIDIA Second"});
  fs::remove(m.root() / "usr/share/hwdata/pci.ids");
  m.file("usr/share/hwdata/pci.ids", "10de  NVIDIA\n\t2484  First\n");
  EXPECT_EQ(linux_gpu_names(m.root()), Names{"NVIDIA First"});
}

TEST(SystemInfo, WritesEveryFactInItsOrderAndNullForWhatIsMissing) {
  Machine m;
  m.file("proc/cpuinfo",
         "processor\t: 0\nmodel name\t: AMD Ryzen 9 7950X 16-Core Processor\n\n"
         "processor\t: 1\nmodel name\t: AMD Ryzen 9 7950X 16-Core Processor\n");
  // 65536000 / 1048576 is 62.5, written as 62 below.
  m.file("proc/meminfo", "MemTotal:       65536000 kB\nMemFree:        1024 kB\n");
  m.pci_ids(kDatabase);
  m.card("card0", m.pci("0000:0a:00.0", "0x1002\n", "0x73bf\n"));
  // A vendor outside the database and the known brands: it leaves no empty or null entry in
  // "gpus".
  m.card("card1", m.pci("0000:0b:00.0", "0xabcd\n", "0x0001\n"));
  EXPECT_EQ(nlohmann::ordered_json(system_info(m.root())).dump(),
            R"({"chip":"AMD Ryzen 9 7950X 16-Core Processor","gpus":["AMD Radeon RX 6800/6800 XT / 6900 XT"],)"
            R"("memoryGb":62,"arch":"x86_64","os":"linux"})");

  // With no meminfo, no drm folder and no model name, the keys still appear: null for the single
  // facts and an empty array for the cards.
  Machine bare;
  bare.file("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\n");
  EXPECT_EQ(nlohmann::ordered_json(system_info(bare.root())).dump(),
            R"({"chip":null,"gpus":[],"memoryGb":null,"arch":"x86_64","os":"linux"})");
}

}  // namespace
}  // namespace tolva::system
