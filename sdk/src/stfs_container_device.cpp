/*
 * Opens an STFS package as a read-only tree of files. Initialize must succeed first: it reads the
 * header, loads the file table block by block and links the entries into folders under root_.
 * ResolvePath and AllEntries then walk that tree, and opening an entry turns its chain of blocks
 * into a list of file offsets for StfsFile to read from. BlockOffset and NextBlock hold the layout
 * arithmetic for both the table and the files, and the bytes come in through ReadAt, which
 * serializes access to the one stream.
 */
#include "rex/filesystem/stfs_container_device.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

namespace rex::filesystem {
namespace {

constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kUnsuccessful = 0xC0000001;
constexpr std::uint32_t kEndOfFile = 0xC0000011;

constexpr std::uint64_t kBlockSize = 0x1000;
constexpr std::uint32_t kPerTable = 0xAA;  // hash entries in one table
constexpr std::uint32_t kPerLevel1 = kPerTable * kPerTable;
// A full table of 170 entries takes 0xFF0 bytes, so an entry never crosses the end of its block.
constexpr std::size_t kHashEntrySize = 0x18;
constexpr std::size_t kFileEntrySize = 0x40;
constexpr std::size_t kNameSize = 0x28;
constexpr std::uint16_t kRootParent = 0xFFFF;

// Header fields.
constexpr std::size_t kContentIdAt = 0x32C;
constexpr std::size_t kHeaderSizeAt = 0x340;
constexpr std::size_t kContentTypeAt = 0x344;
constexpr std::size_t kTitleIdAt = 0x360;
constexpr std::size_t kVolumeAt = 0x379;
constexpr std::size_t kDescriptorTypeAt = 0x3A9;
constexpr std::size_t kDisplayNamesAt = 0x411;
constexpr std::size_t kDisplayNameSize = 0x80;
constexpr std::size_t kDisplayNameCount = 18;
// The names are the last field read, so a file shorter than 0xD11 bytes is refused.
constexpr std::size_t kHeaderRead = kDisplayNamesAt + kDisplayNameSize * kDisplayNameCount;
// A file table larger than this is no package of ours (64 entries a block).
constexpr std::uint32_t kMaxTableBlocks = 0x1000;

// The format mixes byte orders, so the choice of reader matters: block counts and start blocks in
// the file table are little-endian, while sizes, parents and the next block in a hash entry are
// big-endian. The bytes 12 34 56 read as 0x123456 with Be24 and 0x563412 with Le24.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t Be24(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]; }
std::uint32_t Le24(const std::uint8_t* p) { return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]; }
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }

// Folds only A to Z, whatever the locale; other bytes must be equal.
bool SameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::u16string XContentMetadata::display_name(system::XLanguage language) const {
  const auto index = static_cast<std::size_t>(language);
  // Language numbers start at 1, so 1 reads display_names[0]; 0 and numbers past the list give an
  // empty name.
  if (index == 0 || index > display_names.size()) return {};
  return display_names[index - 1];
}

class StfsContainerDevice::StfsEntry : public Entry {
 public:
  StfsEntry(StfsContainerDevice* device, std::string name, bool directory, std::uint64_t size, std::uint32_t start,
            std::uint32_t blocks, bool consecutive)
      : device_(device), start_(start), blocks_(blocks), consecutive_(consecutive) {
    name_ = std::move(name);
    directory_ = directory;
    size_ = size;
  }

  std::vector<Entry*> children() override { return children_; }

  std::uint32_t Open(FileAccess, File** out_file) override;

  StfsContainerDevice* device_;
  std::uint32_t start_;
  std::uint32_t blocks_;
  bool consecutive_;
  // Not owned: the entries belong to the device's entries_ and go away with it.
  std::vector<Entry*> children_;
};

namespace {

class StfsFile : public File {
 public:
  StfsFile(std::vector<std::uint64_t> offsets, std::uint64_t size,
           std::function<bool(std::uint64_t, void*, std::size_t)> read)
      : offsets_(std::move(offsets)), size_(size), read_(std::move(read)) {}

  std::uint32_t ReadSync(void* buffer, std::size_t length, std::uint64_t offset, std::size_t* bytes_read) override {
    if (bytes_read) *bytes_read = 0;
    // Reading at or past the end is an end-of-file error, unless nothing was asked for.
    if (offset >= size_) return length == 0 ? kSuccess : kEndOfFile;
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Reads block by block, since neighbouring blocks of a file may lie apart in the package. With
    // a size of 0x1800, asking for 0x2000 bytes at 0xF00 takes 0x100 from block 0 and 0x800 from
    // block 1, then succeeds with 0x900.
    while (done < length && offset < size_) {
      const std::uint64_t block = offset / kBlockSize;
      const std::uint64_t within = offset % kBlockSize;
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>({kBlockSize - within, size_ - offset, length - done}));
      // On failure bytes_read stays 0, though part of the buffer may already be written.
      if (!read_(offsets_[block] + within, out + done, n)) return kUnsuccessful;
      done += n;
      offset += n;
    }
    if (bytes_read) *bytes_read = done;
    return kSuccess;
  }

 private:
  std::vector<std::uint64_t> offsets_;
  std::uint64_t size_;
  std::function<bool(std::uint64_t, void*, std::size_t)> read_;
};

}  // namespace

std::uint32_t StfsContainerDevice::StfsEntry::Open(FileAccess, File** out_file) {
  if (!out_file) return kUnsuccessful;
  *out_file = nullptr;
  if (directory_) return kUnsuccessful;
  // The file's block offsets, once: a chain is followed through the hash tables.
  const std::uint64_t needed = (size_ + kBlockSize - 1) / kBlockSize;
  // A file never has more blocks than its entry names or the package holds.
  if (needed > blocks_ || needed > device_->file_size_ / kBlockSize) return kUnsuccessful;
  std::vector<std::uint64_t> offsets;
  offsets.reserve(needed);
  std::uint32_t block = start_;
  // Bounded by the size and not by the chain, so a chain that loops back still ends. An empty file
  // does no lookups and gets an empty list.
  for (std::uint64_t i = 0; i < needed; ++i) {
    std::uint64_t at = 0;
    if (!device_->BlockOffset(block, at)) return kUnsuccessful;
    offsets.push_back(at);
    // The last block needs no successor, so its hash entry is not read.
    if (i + 1 == needed) break;
    if (consecutive_) {
      ++block;
    } else if (!device_->NextBlock(block, block)) {
      return kUnsuccessful;
    }
  }
  // The file reads through this pointer, so it must not outlive the device.
  StfsContainerDevice* device = device_;
  *out_file = new StfsFile(std::move(offsets), size_,
                           [device](std::uint64_t at, void* out, std::size_t n) { return device->ReadAt(at, out, n); });
  return kSuccess;
}

StfsContainerDevice::StfsContainerDevice(std::string_view mount_path, const std::filesystem::path& package)
    : Device(mount_path), path_(package) {}

StfsContainerDevice::~StfsContainerDevice() = default;

bool StfsContainerDevice::ReadAt(std::uint64_t offset, void* out, std::size_t size) {
  // Written as a subtraction because offset + size could wrap around.
  if (offset > file_size_ || size > file_size_ - offset) return false;
  // Open files share one stream and its position, so the seek and the read must not be split by
  // another thread.
  std::lock_guard lock(file_mutex_);
  // A short read leaves failure bits set, which would make the next seek fail as well.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(offset));
  file_.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file_.gcount()) == size;
}

// Tables sit before the blocks they cover: a level-0 table before each 170
// data blocks, a level-1 table after the first 170 and before each further
// 170 x 170, a level-2 table after the first 170 x 170. Each table is one
// block, or two copies where the package keeps two.
bool StfsContainerDevice::BlockOffset(std::uint32_t block, std::uint64_t& offset) const {
  // Doubles the table counts below when each table has two copies.
  const unsigned shift = two_tables_ ? 1 : 0;
  // With single tables, block 0 lands at backing block 1, behind its level-0 table. Block 170
  // lands at 173: two level-0 tables and one level-1 table come before it. With two copies these
  // become 2 and 176.
  std::uint64_t backing = ((std::uint64_t{block} + kPerTable) / kPerTable << shift) + block;
  if (block >= kPerTable) backing += (std::uint64_t{block} + kPerLevel1) / kPerLevel1 << shift;
  if (block >= kPerLevel1) backing += 1u << shift;
  offset = first_block_offset_ + backing * kBlockSize;
  // The whole block must lie inside the file, so a package cut off within a block fails here.
  return offset <= file_size_ && kBlockSize <= file_size_ - offset;
}

// Finds the block that follows in a chain by walking the hash tables from the top level down to
// the entry of this block. The block comes by value, so callers may pass one variable for both
// arguments; next is written only on success.
bool StfsContainerDevice::NextBlock(std::uint32_t block, std::uint32_t& next) {
  const unsigned shift = two_tables_ ? 1 : 0;
  // Distance in backing blocks between neighbouring level-0 tables: 171 with single tables, 172
  // with two copies. step1 is the same for 170 x 170 data blocks with their tables, 29071 or
  // 29242.
  const std::uint64_t step0 = kPerTable + (1u << shift);
  const std::uint64_t step1 = kPerLevel1 + (std::uint64_t{kPerTable + 1} << shift);
  // Backing block of the table of `level` that covers `block`.
  auto table = [&](int level) -> std::uint64_t {
    if (level == 0) {
      std::uint64_t n = block / kPerTable * step0;
      if (block / kPerTable == 0) return n;
      // Past the first 170 blocks, level-1 tables come in between, and past 170 x 170 the level-2
      // table as well. Block 170 gives 171 + 1 = 172, just before its data at 173.
      n += (std::uint64_t{block} / kPerLevel1 + 1) << shift;
      return block / kPerLevel1 == 0 ? n : n + (1u << shift);
    }
    if (level == 1) {
      const std::uint64_t n = block / kPerLevel1 * step1;
      return block / kPerLevel1 == 0 ? n + step0 : n + (1u << shift);
    }
    return step1;
  };
  // The number of allocated blocks sets the depth: 170 need one level, 171 need two.
  const int top = allocated_blocks_ <= kPerTable ? 0 : allocated_blocks_ <= kPerLevel1 ? 1 : 2;
  unsigned copy = two_tables_ && top_second_copy_ ? 1 : 0;
  std::uint8_t entry[kHashEntrySize];
  for (int level = top; level >= 0; --level) {
    std::uint64_t index = block;
    // Each level up covers 170 times as much. In a three-level package, block 30000 uses entry 1
    // at level 2, entry 6 at level 1 and entry 80 at level 0.
    for (int i = 0; i < level; ++i) index /= kPerTable;
    const std::uint64_t at = first_block_offset_ + (table(level) + copy) * kBlockSize + index % kPerTable * kHashEntrySize;
    if (!ReadAt(at, entry, sizeof entry)) return false;
    if (level == 0) break;
    // An upper entry tells which copy of the table below it is the current one; for the top table
    // the volume descriptor tells it. Reading the other copy could follow an outdated chain.
    copy = two_tables_ ? (entry[0x14] >> 6) & 1 : 0;
  }
  next = Be24(entry + 0x15);
  return true;
}

bool StfsContainerDevice::Initialize() {
  entries_.clear();
  root_.reset();
  std::error_code ec;
  file_size_ = std::filesystem::file_size(path_, ec);
  if (ec) return false;
  file_.open(path_, std::ios::binary);
  if (!file_ || file_size_ < kHeaderRead) return false;
  std::vector<std::uint8_t> header(kHeaderRead);
  if (!ReadAt(0, header.data(), header.size())) return false;
  const std::string_view magic(reinterpret_cast<const char*>(header.data()), 4);
  if (magic != "CON " && magic != "LIVE" && magic != "PIRS") return false;

  // Filled in before the kind of package is tested, so the metadata is there even when the package
  // is then refused for having no file table.
  metadata_.content_type = Be32(&header[kContentTypeAt]);
  metadata_.title_id = Be32(&header[kTitleIdAt]);
  std::memcpy(metadata_.content_id, &header[kContentIdAt], sizeof metadata_.content_id);
  metadata_.display_names.clear();
  for (std::size_t i = 0; i < kDisplayNameCount; ++i) {
    std::u16string name;
    for (std::size_t at = kDisplayNamesAt + i * kDisplayNameSize; at < kDisplayNamesAt + (i + 1) * kDisplayNameSize;
         at += 2) {
      const char16_t unit = Be16(&header[at]);
      // A name ends at the first zero unit or after 64 units when it fills its field.
      if (unit == 0) break;
      name.push_back(unit);
    }
    metadata_.display_names.push_back(std::move(name));
  }
  // Only the STFS kind of package holds a file table; SVOD ones hold discs.
  if (Be32(&header[kDescriptorTypeAt]) != 0 || header[kVolumeAt] != 0x24) return false;

  const std::uint32_t header_size = Be32(&header[kHeaderSizeAt]);
  // Data starts at the next block boundary after the header: a header size of 0xAD0E gives 0xB000.
  // The 64-bit sum keeps a huge size from wrapping.
  first_block_offset_ = (std::uint64_t{header_size} + kBlockSize - 1) / kBlockSize * kBlockSize;
  const std::uint8_t separation = header[kVolumeAt + 2];
  two_tables_ = (separation & 1) == 0;
  top_second_copy_ = (separation & 2) != 0;
  const std::uint16_t table_blocks = Le16(&header[kVolumeAt + 3]);
  const std::uint32_t table_start = Le24(&header[kVolumeAt + 5]);
  allocated_blocks_ = Be32(&header[kVolumeAt + 0x1C]);
  if (table_blocks == 0 || table_blocks > kMaxTableBlocks) return false;

  // The file table, block by block.
  std::vector<std::uint8_t> table;
  std::uint32_t block = table_start;
  // The count from the header limits the walk, so a looping chain cannot keep it going, and the
  // buffer grows only after a block's offset is known to lie in the file.
  for (std::uint32_t i = 0; i < table_blocks; ++i) {
    std::uint64_t at = 0;
    if (!BlockOffset(block, at)) return false;
    const std::size_t size = table.size();
    table.resize(size + kBlockSize);
    if (!ReadAt(at, table.data() + size, kBlockSize)) return false;
    if (i + 1 < table_blocks && !NextBlock(block, block)) return false;
  }

  // The parent is an index into the table, so the folders can be linked only after the whole table
  // is read.
  struct Raw {
    std::string name;
    bool directory;
    std::uint32_t blocks, start, size;
    std::uint16_t parent;
  };
  std::vector<Raw> raw;
  for (std::size_t at = 0; at + kFileEntrySize <= table.size(); at += kFileEntrySize) {
    const std::uint8_t* e = &table[at];
    const std::size_t length = e[kNameSize] & 0x3F;
    // An empty name ends the table. Nothing before it is skipped, which keeps the positions in raw
    // equal to the numbers that parents refer to.
    if (length == 0) break;
    if (length > kNameSize) return false;
    raw.push_back({std::string(reinterpret_cast<const char*>(e), length), (e[kNameSize] & 0x80) != 0,
                   Le24(e + 0x29), Le24(e + 0x2F), Be32(e + 0x34), Be16(e + 0x32)});
    // Block counts have 24 bits, so bit 31 is free for the mark; it is masked off again before the
    // count is used.
    if ((e[kNameSize] & 0x40) == 0) raw.back().blocks |= 0x80000000u;  // marks a chained file below
  }

  root_ = std::make_unique<StfsEntry>(this, "", true, 0, 0, 0, true);
  std::vector<StfsEntry*> made(raw.size(), nullptr);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool consecutive = (raw[i].blocks & 0x80000000u) == 0;
    const std::uint32_t blocks = raw[i].blocks & 0x7FFFFFFFu;
    const std::uint64_t size = raw[i].directory ? 0 : raw[i].size;
    // A file may not claim more bytes than its blocks hold: 2 blocks allow up to 0x2000.
    if (!raw[i].directory && size > std::uint64_t{blocks} * kBlockSize) return false;
    entries_.push_back(std::make_unique<StfsEntry>(this, raw[i].name, raw[i].directory, size, raw[i].start, blocks,
                                                   consecutive));
    // The pointer stays valid while entries_ grows, since only the unique_ptr moves.
    made[i] = entries_.back().get();
  }
  // Children in table order; an entry whose parent is missing or no folder is left out.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::uint16_t parent = raw[i].parent;
    if (parent == kRootParent) {
      root_->children_.push_back(made[i]);
    } else if (parent < raw.size() && parent != i && raw[parent].directory) {
      made[parent]->children_.push_back(made[i]);
    }
  }
  return true;
}

// Walks down from the root one backslash-separated part at a time, ignoring ASCII case; the first
// child that matches is taken. An empty path gives the root, and leading, doubled or trailing
// backslashes are skipped. A path that goes on below a file finds nothing, as files have no
// children.
Entry* StfsContainerDevice::ResolvePath(std::string_view path) {
  if (!root_) return nullptr;
  Entry* at = root_.get();
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    Entry* found = nullptr;
    for (Entry* child : at->children())
      if (SameAscii(child->name(), part)) {
        found = child;
        break;
      }
    if (!found) return nullptr;
    at = found;
  }
  return at;
}

// Lists the folders and files without the root itself, a folder before its contents; empty until
// Initialize has built the tree.
std::vector<Entry*> StfsContainerDevice::AllEntries() {
  std::vector<Entry*> out;
  if (!root_) return out;
  // Breadth first from the root: entries not reachable from it (a cycle of
  // parents) never appear, and nothing is listed twice.
  std::deque<Entry*> queue(root_->children_.begin(), root_->children_.end());
  std::vector<const Entry*> seen;
  while (!queue.empty()) {
    Entry* e = queue.front();
    queue.pop_front();
    if (std::find(seen.begin(), seen.end(), e) != seen.end()) continue;
    seen.push_back(e);
    out.push_back(e);
    for (Entry* child : e->children()) queue.push_back(child);
  }
  return out;
}

}  // namespace rex::filesystem
