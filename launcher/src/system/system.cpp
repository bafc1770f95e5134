/*
 * Collects facts about the machine from files under a given root: the processor name and memory
 * from proc, the graphics cards from sys/class/drm. Architecture and system name are fixed when
 * the program is built. A file that can't be read leaves its fact empty instead of failing the
 * whole. Each distinct card is named by the first source that knows it: the NVIDIA driver's file,
 * then a pci.ids database, then a short brand label. The text parsers share one line walker, whose
 * callback answers true to stop.
 */
#include "system/system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <utility>

#include "settings/text.h"

namespace tolva::system {
namespace {

namespace fs = std::filesystem;
using settings::trim_space;

#if defined(__x86_64__)
constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kArch = "aarch64";
#else
#error "name this architecture"
#endif
constexpr std::string_view kOs = "linux";

// Tried in this order. The paths are relative on purpose: joining an absolute path to the root
// would discard the root.
constexpr std::array<std::string_view, 3> kPciDatabases = {
    "usr/share/hwdata/pci.ids",
    "usr/share/misc/pci.ids",
    "usr/share/pci.ids",
};

struct VendorLabel {
  std::uint16_t id;
  std::string_view label;
};
// These three are named by their short brand; a card of theirs keeps a name
// even without a database.
constexpr std::array<VendorLabel, 3> kVendorLabels = {{{0x8086, "Intel"}, {0x10DE, "NVIDIA"}, {0x1002, "AMD"}}};

std::optional<std::string_view> known_label(std::uint16_t vendor) {
  for (const auto& v : kVendorLabels)
    if (v.id == vendor) return v.label;
  return std::nullopt;
}

// The whole file when it reads and is UTF-8 text. Read with plain reads:
// /proc files report no size, and a folder must fail, not throw.
std::optional<std::string> read_text(const fs::path& path) {
  // O_CLOEXEC keeps the descriptor from leaking into programs started while it is open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A folder can be opened read-only, but reading it fails, so it ends here with n below zero.
    // Zero means the end of the file.
    if (n <= 0) {
      ::close(fd);
      // Checked on the whole text, because a multi-byte character may be split between two reads.
      if (n < 0 || !settings::is_utf8(text)) return std::nullopt;
      return text;
    }
    text.append(buffer, std::size_t(n));
  }
}

// Calls `each` with every line, without its "\n" or a "\r" before it, until
// `each` answers true.
template <class F>
void for_each_line(std::string_view text, F&& each) {
  while (!text.empty()) {
    auto end = text.find('\n');
    // Without a newline, end is npos and substr takes all that is left, so an unterminated last
    // line is still delivered.
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (each(line)) return;
  }
}

// The first line's value whose trimmed key before the first ":" is one of
// `keys` and whose trimmed value is not empty.
std::optional<std::string> first_value(std::string_view text, std::initializer_list<std::string_view> keys) {
  // The order of the lines decides, not the order of the keys. A matching key with an empty value
  // is passed over and the search goes on.
  std::optional<std::string> found;
  for_each_line(text, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    auto key = trim_space(line.substr(0, colon));
    if (std::ranges::find(keys, key) == keys.end()) return false;
    auto value = trim_space(line.substr(colon + 1));
    if (value.empty()) return false;
    found = std::string(value);
    return true;
  });
  return found;
}

// An unsigned decimal or hexadecimal number: digits only, one leading "+"
// allowed.
template <class T>
std::optional<T> parse_unsigned(std::string_view text, int base) {
  // from_chars accepts no "+" itself, so it is taken off first. A lone "+" then fails as empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end check refuses trailing characters such as "12a"; ec reports a value too large for T.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text must already be known to start with the prefix; callers test that with starts_with.
std::string_view after(std::string_view text, std::string_view prefix) { return text.substr(prefix.size()); }

// Both views point into the database text, so an entry must not outlive it.
struct PciEntry {
  std::string_view vendor_name;
  std::string_view device_text;
};

// The pci.ids layout: a vendor line "vvvv  Name" followed by its block of
// device lines "\tdddd  Name", comments, blank lines and two-tab subsystem
// lines.
std::optional<PciEntry> find_pci_entry(std::string_view database, std::uint16_t vendor, std::uint16_t device) {
  // Ids are padded to four lowercase digits to match the file: 0x10DE becomes "10de" and two
  // spaces. The device head starts with a single tab, so a subsystem line with two can't match it.
  const std::string vendor_head = fmt::format("{:04x}  ", vendor);
  const std::string device_head = fmt::format("\t{:04x}  ", device);
  std::optional<std::string_view> vendor_name;
  std::optional<PciEntry> found;
  for_each_line(database, [&](std::string_view line) {
    // Nothing but the vendor line counts until it is found, since the same device id may stand
    // under other vendors.
    if (!vendor_name) {
      if (line.starts_with(vendor_head)) vendor_name = trim_space(after(line, vendor_head));
      return false;
    }
    if (line.starts_with(device_head)) {
      found = PciEntry{*vendor_name, after(line, device_head)};
      return true;
    }
    // An unindented line that is neither blank nor a comment starts the next vendor, so the search
    // stops there without a result.
    return !line.empty() && !line.starts_with('#') && !line.starts_with('\t');
  });
  return found;
}

// A device text "GA104 [GeForce RTX 3070]" names the product in brackets.
std::string_view product(std::string_view device_text) {
  // From the first "[" to the last "]", so inner brackets survive: "X [A [B] C]" gives "A [B] C".
  // Without a pair the whole text is used.
  auto open = device_text.find('[');
  auto close = device_text.rfind(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open)
    return device_text.substr(open + 1, close - open - 1);
  return device_text;
}

// "card" and a 32-bit number; connector entries ("card0-HDMI-A-1") and
// render nodes are not cards.
std::optional<std::uint32_t> card_number(std::string_view name) {
  // For "card0-HDMI-A-1" the rest is "0-HDMI-A-1", which is not all digits and is refused.
  if (!name.starts_with("card")) return std::nullopt;
  return parse_unsigned<std::uint32_t>(after(name, "card"), 10);
}

// The comparison follows member order, so cards sort by number and card2 comes before card10.
struct Card {
  std::uint32_t number;
  fs::path device;
  auto operator<=>(const Card&) const = default;
};

std::vector<Card> list_cards(const fs::path& drm) {
  std::vector<Card> cards;
  std::error_code ec;
  // The error_code overloads keep a missing folder from throwing; the list is then empty. An error
  // midway ends the listing with the cards found so far.
  fs::directory_iterator it(drm, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!settings::is_utf8(name)) continue;
    if (auto number = card_number(name)) cards.push_back({*number, it->path() / "device"});
  }
  // Directory order is unspecified; sorting keeps the reported order stable.
  std::ranges::sort(cards);
  return cards;
}

// The model name the NVIDIA driver writes for the device at `address`.
std::optional<std::string> nvidia_model(const fs::path& root, const std::string& address) {
  auto information = read_text(root / "proc/driver/nvidia/gpus" / address / "information");
  if (!information) return std::nullopt;
  return first_value(*information, {"Model"});
}

std::optional<std::string> read_pci_database(const fs::path& root) {
  for (auto path : kPciDatabases)
    if (auto text = read_text(root / path)) return text;
  return std::nullopt;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const SystemInfo& info) {
  j = nlohmann::ordered_json::object();
  // An unknown fact is written as null, so the key is present either way.
  j["chip"] = info.chip ? nlohmann::ordered_json(*info.chip) : nullptr;
  j["gpus"] = info.gpus;
  j["memoryGb"] = info.memory_gb ? nlohmann::ordered_json(*info.memory_gb) : nullptr;
  j["arch"] = info.arch;
  j["os"] = info.os;
}

std::optional<std::string> chip_name(std::string_view cpuinfo) { return first_value(cpuinfo, {"model name", "Hardware"}); }

// Whole GiB, rounded down: "MemTotal: 16384000 kB" gives 16384000 / 1048576 = 15. The kernel's
// "kB" here means 1024 bytes.
std::optional<std::uint64_t> memory_gib(std::string_view meminfo) {
  constexpr std::uint64_t kKibPerGib = 1024 * 1024;
  constexpr std::string_view kBlank = " \t\v\f";
  std::optional<std::uint64_t> gib;
  for_each_line(meminfo, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos || line.substr(0, colon) != "MemTotal") return false;
    auto rest = line.substr(colon + 1);
    auto begin = rest.find_first_not_of(kBlank);
    if (begin == std::string_view::npos) return false;
    rest.remove_prefix(begin);
    // Takes the text up to the next blank, which leaves out the unit.
    auto kib = parse_unsigned<std::uint64_t>(rest.substr(0, rest.find_first_of(kBlank)), 10);
    if (!kib) return false;
    gib = *kib / kKibPerGib;
    return true;
  });
  return gib;
}

std::optional<std::string> pci_device_name(std::string_view database, std::uint16_t vendor, std::uint16_t device) {
  auto entry = find_pci_entry(database, vendor, device);
  if (!entry) return std::nullopt;
  // The short label wins over the database's longer vendor name, so 0x10DE with "GA104 [GeForce
  // RTX 3070]" gives "NVIDIA GeForce RTX 3070".
  auto label = known_label(vendor).value_or(entry->vendor_name);
  return fmt::format("{} {}", label, trim_space(product(entry->device_text)));
}

// The kernel writes ids as "0x10de" with a newline. Both the newline and the prefix must go,
// because from_chars takes no "0x" in base 16. A value above 0xFFFF gives no id.
std::optional<std::uint16_t> read_pci_id(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return std::nullopt;
  auto id = trim_space(*text);
  while (id.starts_with("0x")) id.remove_prefix(2);
  return parse_unsigned<std::uint16_t>(id, 16);
}

std::vector<std::string> linux_gpu_names(const fs::path& root) {
  std::vector<std::string> names;
  std::vector<fs::path> seen;
  // The outer optional tells whether loading was tried, the inner one whether a database was
  // found, so a failed search is not repeated for each card.
  std::optional<std::optional<std::string>> database;  // read when first needed
  for (const auto& card : list_cards(root / "sys/class/drm")) {
    std::error_code ec;
    // Resolves the links, so two card entries that lead to the same device are counted once.
    auto canonical = fs::canonical(card.device, ec);
    if (ec || std::ranges::find(seen, canonical) != seen.end()) continue;
    seen.push_back(canonical);
    auto vendor = read_pci_id(card.device / "vendor");
    auto device = read_pci_id(card.device / "device");
    // A device without readable PCI ids is left out before any name is looked up.
    if (!vendor || !device) continue;

    // The last part of the resolved path is the device's bus address, which also names its folder
    // under the NVIDIA driver's proc entry.
    auto address = canonical.filename().string();
    if (!settings::is_utf8(address)) address.clear();
    if (auto model = nvidia_model(root, address)) {
      names.push_back(std::move(*model));
      continue;
    }
    if (!database) database = read_pci_database(root);
    if (*database) {
      if (auto name = pci_device_name(**database, *vendor, *device)) {
        names.push_back(std::move(*name));
        continue;
      }
    }
    // Last resort, such as "Intel GPU". A card of any other vendor gets no entry at all.
    if (auto label = known_label(*vendor)) names.push_back(fmt::format("{} GPU", *label));
  }
  return names;
}

SystemInfo system_info(const fs::path& root) {
  SystemInfo info;
  if (auto cpuinfo = read_text(root / "proc/cpuinfo")) info.chip = chip_name(*cpuinfo);
  info.gpus = linux_gpu_names(root);
  if (auto meminfo = read_text(root / "proc/meminfo")) info.memory_gb = memory_gib(*meminfo);
  info.arch = std::string(kArch);
  info.os = std::string(kOs);
  return info;
}

}  // namespace tolva::system
