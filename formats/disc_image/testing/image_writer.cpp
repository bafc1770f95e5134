/*
 * Calls on ImageWriter grow a tree of nodes by path, and nothing reaches the disk until write().
 * That method first gives sectors to tables and then to file data, storing them in the nodes, and
 * only afterwards encodes tables from those fields; encoding earlier would store stale sectors.
 * Raw entries, raw tables and the descriptor override bypass this layout so that tests can
 * describe broken images. TableBuilder and xex_bytes() work apart from the tree and return plain
 * bytes. Failed system calls throw std::system_error.
 */
#include "disc_image/testing/image_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace tolva::disc_image::fixture {
namespace {

constexpr std::uint64_t kDescriptorOffset = 0x10000;
constexpr std::uint32_t kExecutionInfoKey = 0x00040006;

// Stateless mixing: the result depends on x alone, so fill_pattern can compute a word anywhere in
// a stream without the words before it.
std::uint64_t splitmix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Most significant byte first, as the executable header needs; directory tables use the
// little-endian helpers. The string must already reach at + 4.
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Rounds up to a multiple of 4 because links count 4-byte units: an 11-byte name needs 25 bytes
// and takes 28.
std::size_t entry_bytes(std::size_t name_length) { return (14 + name_length + 3) & ~std::size_t{3}; }

// Rounds up: 0 bytes take no sector, 1 byte takes one and 2049 take two.
std::uint64_t sectors_for(std::uint64_t size) { return (size + kSectorSize - 1) / kSectorSize; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Advances pointer, size and offset together after a partial write; a size of 0 makes no system
// call.
void pwrite_all(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::system_category(), "writing a test image");
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

// Bytes depend on seed and absolute offset only, so a stream may be produced in pieces of any
// length. Offset 13 lies in word 1 and starts at its byte 5.
void fill_pattern(std::uint32_t seed, std::uint64_t offset, std::span<std::uint8_t> out) {
  // The seed sits above bit 40, clear of the word indexes XORed into it for any offset below 2^43.
  const std::uint64_t key = std::uint64_t{seed} << 40;
  std::size_t i = 0;
  while (i < out.size()) {
    const std::uint64_t at = offset + i;
    const std::uint64_t word = splitmix64(key ^ (at / 8));
    for (std::uint64_t b = at % 8; b < 8 && i < out.size(); ++b, ++i)
      out[i] = static_cast<std::uint8_t>(word >> (8 * b));
  }
}

std::string pattern_bytes(std::uint32_t seed, std::uint64_t size) {
  std::string s(size, '\0');
  fill_pattern(seed, 0, {reinterpret_cast<std::uint8_t*>(s.data()), s.size()});
  return s;
}

// Grows the table only when the entry reaches past its end, filling gaps with zeros. Entries may
// be added in any order, and one that overlaps an earlier entry overwrites it. Position 20 is byte
// 80.
TableBuilder& TableBuilder::at(std::uint16_t position, const RawEntry& e) {
  const std::size_t offset = std::size_t{position} * 4;
  const std::size_t end = offset + 14 + e.name.size();
  if (bytes_.size() < end) bytes_.resize(end);
  std::uint8_t* p = bytes_.data() + offset;
  put_le16(p, e.left);
  put_le16(p + 2, e.right);
  put_le32(p + 4, e.sector);
  put_le32(p + 8, e.size);
  p[12] = e.attributes;
  p[13] = static_cast<std::uint8_t>(e.name.size());
  std::memcpy(p + 14, e.name.data(), e.name.size());
  return *this;
}

// Cuts as well as pads, which is how a table gets a name that runs past its end.
TableBuilder& TableBuilder::resize(std::size_t size) {
  bytes_.resize(size);
  return *this;
}

// A node begins as a folder because node() creates the missing parts of a path; file() and
// pattern_file() then clear the flag on the last one.
struct ImageWriter::Node {
  std::string name;
  bool directory = true;
  std::string contents;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> pattern;  // size, seed
  std::optional<Entry> raw;                                         // written as given
  std::optional<std::vector<std::uint8_t>> raw_table;
  std::vector<std::unique_ptr<Node>> children;

  // Filled while laying out.
  std::uint32_t sector = 0;
  std::uint64_t size = 0;

  // Unless the node is raw, sector and size are meaningful only after write() has laid it out.
  Entry entry() const {
    if (raw) return *raw;
    return {name, sector, static_cast<std::uint32_t>(size), directory};
  }
};

ImageWriter::ImageWriter(std::uint64_t base) : base_(base), root_(std::make_unique<Node>()) {}
// The destructor and moves are defined here because unique_ptr<Node> needs the complete Node to
// destroy it, and the header only declares it.
ImageWriter::~ImageWriter() = default;
ImageWriter::ImageWriter(ImageWriter&&) noexcept = default;
ImageWriter& ImageWriter::operator=(ImageWriter&&) noexcept = default;

// Returns the node for a path, creating what is missing; "" is the root. Names match by exact
// case, unlike DiscImage::find(). Children are held by pointer, so a returned reference survives
// later additions.
ImageWriter::Node& ImageWriter::node(std::string_view path) {
  Node* current = root_.get();
  while (!path.empty()) {
    const std::size_t cut = path.find('/');
    const std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (part.empty()) continue;
    auto it = std::ranges::find_if(current->children, [&](const auto& c) { return c->name == part; });
    if (it == current->children.end()) {
      current->children.push_back(std::make_unique<Node>());
      current->children.back()->name = std::string(part);
      // push_back may have moved the vector's storage, so the iterator is taken afresh.
      it = current->children.end() - 1;
    }
    current = it->get();
  }
  return *current;
}

ImageWriter& ImageWriter::file(std::string_view path, std::string contents) {
  Node& n = node(path);
  n.directory = false;
  n.contents = std::move(contents);
  n.size = n.contents.size();
  return *this;
}

ImageWriter& ImageWriter::pattern_file(std::string_view path, std::uint64_t size, std::uint32_t seed) {
  Node& n = node(path);
  n.directory = false;
  n.pattern = {size, seed};
  n.size = size;
  return *this;
}

ImageWriter& ImageWriter::folder(std::string_view path) {
  node(path);
  return *this;
}

// Appends a child without looking for one of the same name, so duplicates are possible here.
ImageWriter& ImageWriter::raw_entry(std::string_view folder, std::string name, std::uint32_t sector,
                                    std::uint32_t size, bool directory) {
  Node& parent = node(folder);
  parent.children.push_back(std::make_unique<Node>());
  Node& n = *parent.children.back();
  // Copied, not moved, because the raw entry below still needs the name. The node's own copy
  // serves the path and the table size.
  n.name = name;
  n.directory = directory;
  n.raw = Entry{std::move(name), sector, size, directory};
  return *this;
}

ImageWriter& ImageWriter::raw_table(std::string_view folder, std::vector<std::uint8_t> table) {
  node(folder).raw_table = std::move(table);
  return *this;
}

ImageWriter& ImageWriter::descriptor_root(std::uint32_t sector, std::uint32_t size) {
  descriptor_root_ = {sector, size};
  return *this;
}

ImageWriter& ImageWriter::magic(std::string magic) {
  magic_ = std::move(magic);
  return *this;
}

namespace {

// Children sorted as the console sorts them, laid out as a balanced search tree
// with the root node at position 0.
std::vector<std::uint8_t> make_table(std::vector<Entry> children) {
  // Upper-casing matters for characters between the two alphabets: "_" (0x5F) sorts after "Z" but
  // would sort before "a".
  std::ranges::sort(children, {}, [](const Entry& e) { return upper(e.name); });
  std::vector<std::uint8_t> out;
  // Reserves the middle entry's slot, then emits both halves behind it and returns its position.
  // For a, b, c with 16 bytes each, b lands at byte 0 with left link 4 and right link 8. An empty
  // range gives 0, which can mean "no child" because only the root sits there.
  std::function<std::uint16_t(std::size_t, std::size_t)> emit = [&](std::size_t lo, std::size_t hi) {
    if (lo >= hi) return std::uint16_t{0};
    const std::size_t mid = lo + (hi - lo) / 2;
    const Entry& e = children[mid];
    const std::size_t at = out.size();
    out.resize(at + entry_bytes(e.name.size()));
    const std::uint16_t left = emit(lo, mid);
    const std::uint16_t right = emit(mid + 1, hi);
    // Taken after the recursion, since resizing `out` may move its bytes.
    std::uint8_t* p = out.data() + at;
    put_le16(p, left);
    put_le16(p + 2, right);
    put_le32(p + 4, e.sector);
    put_le32(p + 8, e.size);
    p[12] = e.directory ? 0x10 : 0x00;
    p[13] = static_cast<std::uint8_t>(e.name.size());
    std::memcpy(p + 14, e.name.data(), e.name.size());
    return static_cast<std::uint16_t>(at / 4);
  };
  emit(0, children.size());
  return out;
}

}  // namespace

// Although const, it stores sector and size in the nodes through root_; each call computes them
// anew. For one 11-byte "default.xex" the 28-byte root table gets sector 33, the data sector 34,
// and the file is 35 * 2048 = 71,680 bytes.
Layout ImageWriter::write(const std::filesystem::path& out) const {
  // Tables first (their sizes depend only on the names), then file data.
  std::uint64_t next = kRootSector;
  std::vector<std::pair<std::string, Node*>> order;  // every node with its path, preorder
  std::function<void(Node&, const std::string&)> walk = [&](Node& n, const std::string& path) {
    order.emplace_back(path, &n);
    if (n.raw || !n.directory) return;
    // Children under a raw table get no sector, no bytes and no place in the returned layout.
    if (!n.raw_table)
      for (auto& c : n.children) walk(*c, path.empty() ? c->name : path + "/" + c->name);
  };
  walk(*root_, "");

  for (auto& [path, n] : order) {
    if (n->raw || !n->directory) continue;
    n->size = n->raw_table ? n->raw_table->size() : 0;
    if (!n->raw_table)
      for (const auto& c : n->children) n->size += entry_bytes(c->name.size());
    n->sector = static_cast<std::uint32_t>(next);
    next += sectors_for(n->size);
  }
  for (auto& [path, n] : order) {
    if (n->raw || n->directory) continue;
    n->sector = static_cast<std::uint32_t>(next);
    next += sectors_for(n->size);
  }

  Layout layout;
  layout.size = base_ + next * kSectorSize;
  for (const auto& [path, n] : order) layout.entries[path] = n->entry();

  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::system_category(), "creating a test image");
  // Closes the file when a later step throws as well.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Sets the full length up front; ranges not written afterwards read as zeros, including the
  // padding behind each file.
  if (::ftruncate(fd, static_cast<off_t>(layout.size)) != 0)
    throw std::system_error(errno, std::system_category(), "sizing a test image");

  std::uint8_t descriptor[28] = {};
  // Copies at most 20 bytes, so a longer magic cannot run into the root fields and a shorter one
  // is followed by zeros.
  std::memcpy(descriptor, magic_.data(), std::min<std::size_t>(magic_.size(), 20));
  // The override changes only what the descriptor says; the real root table is still written at
  // its own sector.
  const auto [root_sector, root_size] =
      descriptor_root_.value_or(std::pair{root_->sector, static_cast<std::uint32_t>(root_->size)});
  put_le32(descriptor + 20, root_sector);
  put_le32(descriptor + 24, root_size);
  pwrite_all(fd, descriptor, sizeof descriptor, base_ + kDescriptorOffset);

  std::vector<std::uint8_t> chunk(1 << 20);
  for (const auto& [path, n] : order) {
    if (n->raw) continue;
    const std::uint64_t at = base_ + std::uint64_t{n->sector} * kSectorSize;
    if (n->directory) {
      std::vector<std::uint8_t> table;
      if (n->raw_table) {
        table = *n->raw_table;
      } else {
        std::vector<Entry> children;
        for (const auto& c : n->children) children.push_back(c->entry());
        table = make_table(std::move(children));
      }
      pwrite_all(fd, table.data(), table.size(), at);
    } else if (n->pattern) {
      const auto [size, seed] = *n->pattern;
      // Generates the stream one buffer of at most 1 MiB at a time; passing `done` as the offset
      // makes the pieces join without a seam.
      for (std::uint64_t done = 0; done < size;) {
        const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - done));
        fill_pattern(seed, done, {chunk.data(), len});
        pwrite_all(fd, chunk.data(), len, at + done);
        done += len;
      }
    } else {
      pwrite_all(fd, n->contents.data(), n->contents.size(), at);
    }
  }
  return layout;
}

std::string xex_bytes(const FakeXex& xex) {
  auto entries = xex.other_entries;
  // Counts the execution info before it is added, because its offset depends on a list that
  // includes it. With no other entries, the info starts at 24 + 8 = 32.
  const std::size_t count = entries.size() + (xex.execution_info ? 1 : 0);
  const std::size_t info_at = (24 + 8 * count + 7) & ~std::size_t{7};
  if (xex.execution_info)
    entries.emplace_back(kExecutionInfoKey, xex.execution_info_offset.value_or(static_cast<std::uint32_t>(info_at)));

  std::string s(info_at + (xex.execution_info ? 24 : 0), '\0');
  std::memcpy(s.data(), "XEX2", 4);
  // The override changes only the field; the image bytes are still placed by image_offset.
  put_be32(s, 8, xex.header_image_offset.value_or(xex.image_offset));
  put_be32(s, 20, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put_be32(s, 24 + 8 * i, entries[i].first);
    put_be32(s, 28 + 8 * i, entries[i].second);
  }
  if (xex.execution_info) {
    put_be32(s, info_at, xex.media_id);
    put_be32(s, info_at + 4, 0x00010000);  // version
    put_be32(s, info_at + 12, xex.title_id);
  }
  // Only ever lengthens the string, so a small image_offset cannot cut the header.
  if (s.size() < xex.image_offset) s.resize(xex.image_offset, '\0');
  return s + xex.image;
}

}  // namespace tolva::disc_image::fixture
