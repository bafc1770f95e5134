/*
 * Assembles a package image in memory from files added through setters that return the builder.
 * Build first flattens the paths into an entry list, then gives out block numbers: the entry table
 * takes the first ones and each file the next free run. Contents and successor links are gathered
 * by block number, and only afterwards laid out physically with the hash tables in between, behind
 * a 0xA000-byte header. Build changes no member, so it can be repeated or followed by more
 * setters; Write saves its result.
 */
#pragma once
// Writes Xbox 360 content packages (STFS, one hash table a level) for tests:
// the header's metadata and a file tree, each file's blocks in order or
// chained through the hash tables in reverse order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace rex::testing {

class StfsBuilder {
 public:
  StfsBuilder& Magic(std::string magic) { return magic_ = std::move(magic), *this; }
  StfsBuilder& ContentType(std::uint32_t type) { return content_type_ = type, *this; }
  StfsBuilder& TitleId(std::uint32_t id) { return title_id_ = id, *this; }
  StfsBuilder& ContentId(std::array<std::uint8_t, 20> id) { return content_id_ = id, *this; }
  StfsBuilder& DisplayName(std::u16string name) { return display_name_ = std::move(name), *this; }
  // `path` with "/" between folders; the folders are made as needed.
  StfsBuilder& File(std::string path, std::string bytes, bool chained = false) {
    files_.push_back({std::move(path), std::move(bytes), chained});
    return *this;
  }

  std::vector<std::uint8_t> Build() const {
    // Entries: every folder and file, parents first.
    struct Item {
      std::string name;
      int parent;
      bool directory;
      // Points into files_, which Build leaves unchanged; null for folders, so `directory` is
      // checked before it is read.
      const std::string* bytes;
      bool chained;
      std::uint32_t start = 0, blocks = 0;
    };
    std::vector<Item> items;
    std::map<std::string, int> folders;
    for (const auto& f : files_) {
      int parent = -1;
      std::string sofar;
      std::size_t start = 0;
      for (std::size_t slash; (slash = f.path.find('/', start)) != std::string::npos; start = slash + 1) {
        sofar += f.path.substr(start, slash - start) + "/";
        // The index is taken before the folder is appended, so it is the folder's own. Adding a/x
        // and a/y gives folder a index 0 with parent -1, then x and y indices 1 and 2, both with
        // parent 0.
        auto [it, added] = folders.try_emplace(sofar, static_cast<int>(items.size()));
        if (added) items.push_back({f.path.substr(start, slash - start), parent, true, nullptr, false});
        parent = it->second;
      }
      items.push_back({f.path.substr(start), parent, false, &f.bytes, f.chained});
    }
    // An entry takes 0x40 bytes, 64 to a block, so 65 entries need 2 blocks. The minimum of 1
    // gives a builder without files a table block too.
    const std::uint32_t table_blocks =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>((items.size() * 0x40 + 0xFFF) / 0x1000));
    std::uint32_t next_block = table_blocks;
    std::map<std::uint32_t, std::string> data;  // block number -> its bytes
    std::map<std::uint32_t, std::uint32_t> chain;  // block number -> next
    for (std::uint32_t b = 0; b < next_block; ++b) chain[b] = b + 1 < next_block ? b + 1 : 0xFFFFFF;
    for (auto& item : items) {
      if (item.directory) continue;
      // Rounds up: 0x2001 bytes take 3 blocks. An empty file takes none, has start 0 and gets no
      // link.
      const std::uint32_t count = static_cast<std::uint32_t>((item.bytes->size() + 0xFFF) / 0x1000);
      item.blocks = count;
      std::vector<std::uint32_t> order;
      // With 3 blocks from number 1, a chained file's order is 3, 2, 1: it starts at 3, and the
      // links run 3 to 2 to 1 to 0xFFFFFF, the end mark.
      for (std::uint32_t i = 0; i < count; ++i) order.push_back(next_block + (item.chained ? count - 1 - i : i));
      item.start = count ? order[0] : 0;
      for (std::uint32_t i = 0; i < count; ++i) {
        data[order[i]] = item.bytes->substr(i * 0x1000, 0x1000);
        chain[order[i]] = i + 1 < count ? order[i + 1] : 0xFFFFFF;
      }
      next_block += count;
    }
    std::string table(table_blocks * 0x1000, '\0');
    for (std::size_t i = 0; i < items.size(); ++i) {
      char* e = &table[i * 0x40];
      const Item& item = items[i];
      item.name.copy(e, std::min<std::size_t>(item.name.size(), 0x28));
      std::uint8_t flags = static_cast<std::uint8_t>(item.name.size() & 0x3F);
      if (item.directory) flags |= 0x80;
      // Folders are added with `chained` false, so they carry 0x40 as well as 0x80.
      if (!item.chained) flags |= 0x40;
      e[0x28] = static_cast<char>(flags);
      // Block counts and start are little-endian, while the parent index and size below are
      // big-endian.
      Le24(e + 0x29, item.blocks), Le24(e + 0x2C, item.blocks), Le24(e + 0x2F, item.start);
      const std::uint16_t parent = item.parent < 0 ? 0xFFFF : static_cast<std::uint16_t>(item.parent);
      e[0x32] = static_cast<char>(parent >> 8), e[0x33] = static_cast<char>(parent);
      Be32(e + 0x34, item.directory ? 0 : static_cast<std::uint32_t>(item.bytes->size()));
    }
    for (std::uint32_t b = 0; b < table_blocks; ++b) data[b] = table.substr(b * 0x1000, 0x1000);

    // Physical order: a level-0 table before every 170 data blocks, and the
    // level-1 table after the first 170 when there are more.
    const std::uint32_t total = next_block;
    std::vector<std::string> physical;
    // Indices rather than pointers, because the strings in `physical` move when it grows.
    std::vector<std::size_t> level0;
    for (std::uint32_t group = 0; group * 170 < total; ++group) {
      level0.push_back(physical.size());
      physical.emplace_back(0x1000, '\0');
      for (std::uint32_t b = group * 170; b < std::min(total, group * 170 + 170); ++b) {
        std::string block = data.count(b) ? data.at(b) : std::string();
        block.resize(0x1000, '\0');
        physical.push_back(block);
        // One record of 0x18 bytes for each block; 170 of them fill 0xFF0 of the table's 0x1000
        // bytes.
        char* h = &physical[level0.back()][(b % 170) * 0x18];
        h[0x14] = static_cast<char>(0x80);
        Be24(h + 0x15, chain.count(b) ? chain.at(b) : 0xFFFFFF);
      }
      // With 171 blocks, `physical` holds a table, 170 blocks, this level-1 page, a second table
      // and the last block: 174 pages.
      if (group == 0 && total > 170) physical.emplace_back(0x1000, '\0');
    }

    std::vector<std::uint8_t> out(0xA000, 0);
    magic_.copy(reinterpret_cast<char*>(out.data()), 4);
    std::copy(content_id_.begin(), content_id_.end(), out.begin() + 0x32C);
    Be32(&out[0x340], 0x971A);
    Be32(&out[0x344], content_type_);
    Be32(&out[0x360], title_id_);
    out[0x379] = 0x24;
    out[0x37B] = 1;  // one table a level
    out[0x37C] = static_cast<std::uint8_t>(table_blocks), out[0x37D] = static_cast<std::uint8_t>(table_blocks >> 8);
    Le24(&out[0x37E], 0);
    // Counts entry-table and file blocks, not the hash tables between them.
    Be32(&out[0x395], total);
    // Stored as big-endian UTF-16 and cut at 0x40 units.
    for (std::size_t i = 0; i < display_name_.size() && i < 0x40; ++i) {
      out[0x411 + 2 * i] = static_cast<std::uint8_t>(display_name_[i] >> 8);
      out[0x412 + 2 * i] = static_cast<std::uint8_t>(display_name_[i]);
    }
    for (const auto& block : physical) out.insert(out.end(), block.begin(), block.end());
    return out;
  }

  void Write(const std::filesystem::path& path) const {
    const auto bytes = Build();
    // The temporary stream is destroyed at the end of this statement, so the file is closed when
    // Write returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

 private:
  // A template because Build writes through char pointers into tables and through uint8_t pointers
  // into the header; each cast keeps the low byte.
  template <typename P>
  static void Le24(P* p, std::uint32_t v) {
    p[0] = static_cast<P>(v), p[1] = static_cast<P>(v >> 8), p[2] = static_cast<P>(v >> 16);
  }
  template <typename P>
  static void Be24(P* p, std::uint32_t v) {
    p[0] = static_cast<P>(v >> 16), p[1] = static_cast<P>(v >> 8), p[2] = static_cast<P>(v);
  }
  template <typename P>
  static void Be32(P* p, std::uint32_t v) {
    p[0] = static_cast<P>(v >> 24), p[1] = static_cast<P>(v >> 16), p[2] = static_cast<P>(v >> 8),
    p[3] = static_cast<P>(v);
  }

  struct Input {
    std::string path, bytes;
    bool chained;
  };
  std::string magic_ = "LIVE";
  std::uint32_t content_type_ = 2;
  std::uint32_t title_id_ = 0;
  std::array<std::uint8_t, 20> content_id_{};
  std::u16string display_name_;
  std::vector<Input> files_;
};

}  // namespace rex::testing
