// Any entry name in a .zip of a content package. The first byte holds the
// entry's UTF-8 flag, whether a Unicode path field comes with it, whether a
// file that is no package comes first, and which package magic it starts
// with; then the name as stored ("\x01" parts it from the Unicode path
// field's name), a "\0" and the package's bytes. The package lands in the
// work folder itself, under a name that is UTF-8 text (the registry records
// it as such) and is neither empty, "." nor "..", with its bytes whole; and
// nothing else is written.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "dlc/zip_package.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void Le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

struct Entry {
  std::string name, extra, data;
  bool utf8 = false;
};

// A .zip of stored entries, as archivers write them.
std::string Zip(const std::vector<Entry>& entries) {
  std::string out, central;
  for (const Entry& e : entries) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    auto common = [&](std::string& h) {
      Le(h, 20, 2);                    // version needed
      Le(h, e.utf8 ? 0x800 : 0, 2);    // flags
      Le(h, 0, 2);                     // stored
      Le(h, 0x6000, 2);                // time
      Le(h, 0x5A21, 2);                // date
      Le(h, crc, 4);
      Le(h, static_cast<std::uint32_t>(e.data.size()), 4);
      Le(h, static_cast<std::uint32_t>(e.data.size()), 4);
      Le(h, static_cast<std::uint32_t>(e.name.size()), 2);
      Le(h, static_cast<std::uint32_t>(e.extra.size()), 2);
    };
    Le(out, 0x04034b50, 4);
    common(out);
    out += e.name + e.extra + e.data;
    Le(central, 0x02014b50, 4);
    Le(central, 0x031E, 2);  // made on Unix
    common(central);
    Le(central, 0, 2);  // comment
    Le(central, 0, 2);  // disk
    Le(central, 0, 2);  // internal attributes
    Le(central, 0100644u << 16, 4);
    Le(central, at, 4);
    central += e.name + e.extra;
  }
  const auto central_at = static_cast<std::uint32_t>(out.size());
  out += central;
  Le(out, 0x06054b50, 4);
  Le(out, 0, 4);
  Le(out, static_cast<std::uint32_t>(entries.size()), 2);
  Le(out, static_cast<std::uint32_t>(entries.size()), 2);
  Le(out, static_cast<std::uint32_t>(central.size()), 4);
  Le(out, central_at, 4);
  Le(out, 0, 2);
  return out;
}

// Info-ZIP's Unicode path field: version 1, the CRC-32 of the stored name, the name in UTF-8.
std::string UnicodePath(std::string_view stored, std::string_view name) {
  std::string field;
  Le(field, 0x7075, 2);
  Le(field, static_cast<std::uint32_t>(5 + name.size()), 2);
  field += '\1';
  Le(field, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored.data()), static_cast<uInt>(stored.size()))), 4);
  field += name;
  return field;
}

const fs::path& Folder() { return tolva::fuzz::ScratchFolder("zip-names"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto zero = rest.find('\0');
  std::string_view names = rest.substr(0, zero);
  const std::string_view body = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  if (names.size() > 512) return 0;

  static constexpr std::string_view kMagics[] = {"CON ", "LIVE", "PIRS"};
  Entry package;
  package.utf8 = mode & 1;
  const auto split = names.find('\1');
  package.name = std::string(names.substr(0, split));
  if ((mode & 2) && split != std::string_view::npos) package.extra = UnicodePath(package.name, names.substr(split + 1));
  package.data = std::string(kMagics[(mode >> 3) % 3]) + std::string(body);
  std::vector<Entry> entries;
  if (mode & 4) entries.push_back({"readme.txt", "", "not a package", false});
  entries.push_back(package);

  const fs::path zip = Folder() / "pack.zip", work = Folder() / "work";
  std::error_code ec;
  fs::remove_all(work, ec);
  std::ofstream(zip, std::ios::binary) << Zip(entries);

  auto extracted = tolva::dlc::extract_package_from_zip(zip, work);
  for (const auto& item : fs::directory_iterator(Folder()))
    if (item.path() != zip && item.path() != work) Fail("written outside the work folder", item.path().native());
  if (!extracted) {
    if (extracted.error().empty()) Fail("a refusal that says nothing", package.name);
    return 0;
  }
  const fs::path& file = *extracted;
  if (file.parent_path() != work) Fail("the package is not in the work folder", file.native());
  const std::string leaf = file.filename().native();
  if (leaf.empty() || leaf == "." || leaf == "..") Fail("the package has no name", leaf);
  if (!tolva::common::is_utf8(leaf)) Fail("the package's name is not UTF-8", leaf);
  std::size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(work)) {
    (void)item;
    ++files;
  }
  if (files != 1) Fail("more than the package in the work folder", leaf);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes != package.data) Fail("the package's bytes changed", leaf);
  return 0;
}
