#pragma once
// The guest engine's packages (kitobj013): the big-endian reader, the package
// tables, class and property tag parsing, and the script patch writer.
// Everything here reads outside input: every offset, count, size and index
// taken from a file is checked, and a bad package throws FormatError.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolva::dlc::ue3 {

using Bytes = std::vector<std::uint8_t>;

// Name table index, then number: 0 is the plain name, n > 0 appends "_" and n - 1.
using Name = std::pair<std::int32_t, std::int32_t>;

// Thrown by value, caught by reference; deliberately no base class.
struct FormatError {
  std::string what;
};

inline constexpr std::uint32_t kPackageTag = 0x9E2A83C1;

// A big-endian cursor over a buffer it does not own; never reads past its end.
class Reader {
 public:
  Reader(const Bytes& data, std::size_t pos) : data_(data), pos_(pos) {}

  void Need(std::size_t n) const;
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32();
  std::uint64_t U64();
  std::string FString();
  Name ReadName();
  Bytes Take(std::size_t n);
  void Skip(std::size_t n);

  std::size_t pos() const { return pos_; }
  void set_pos(std::size_t p) { pos_ = p; }

 private:
  const Bytes& data_;
  std::size_t pos_;
};

struct Import {
  std::string class_package;
  std::string class_name;
  std::int32_t outer = 0;
  std::string name;
};

struct Export {
  std::int32_t cls = 0;
  std::int32_t super = 0;
  std::int32_t outer = 0;
  std::string name;
  std::int32_t archetype = 0;
  std::uint64_t flags = 0;
  std::int32_t size = 0;
  std::int32_t offset = 0;
};

// One whole uncompressed package. Object indices: i > 0 is export i, -i is
// import i, 0 is no object. An index or name index outside the tables throws
// FormatError, so a damaged package never reads out of bounds.
class Package {
 public:
  explicit Package(Bytes data);

  std::int32_t net_object_count() const { return net_object_count_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<Import>& imports() const { return imports_; }
  const std::vector<Export>& exports() const { return exports_; }

  std::int32_t NameIndex(const std::string& text) const;  // -1 when absent
  std::string Text(Name name) const;
  std::string ObjName(std::int32_t index) const;  // "None" for 0
  std::int32_t Outer(std::int32_t index) const;
  std::string Path(std::int32_t index) const;  // "" for 0
  std::string ClassName(std::int32_t index) const;
  Bytes Data(std::int32_t index) const;
  std::int32_t Find(const std::string& path) const;  // 0 when absent
  std::int32_t FindClass(const std::string& name) const;  // 0 when absent
  std::vector<std::int32_t> Children(std::int32_t outer) const;

 private:
  const std::string& NameAt(std::int32_t index) const;
  const Import& ImportAt(std::int32_t index) const;  // index counted from 1
  const Export& ExportAt(std::int32_t index) const;  // index counted from 1

  Bytes data_;
  std::int32_t net_object_count_ = 0;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::int32_t> name_index_;
  std::vector<Import> imports_;
  std::vector<Export> exports_;
  std::unordered_map<std::string, std::int32_t> paths_;
  std::unordered_map<std::int32_t, std::vector<std::int32_t>> children_;
};

// --- Serialized classes and property tags --------------------------------

struct ClassData {
  std::int32_t net_index = 0;
  std::int32_t next = 0;
  std::int32_t super = 0;
  std::int32_t children = 0;
  std::uint32_t probe_mask = 0;
  std::uint16_t label_table_offset = 0;
  std::uint32_t state_flags = 0;
  std::uint32_t class_flags = 0;
  std::int32_t within = 0;
  Name config_name{0, 0};
  std::vector<std::pair<Name, std::int32_t>> components;
  std::int32_t default_object = 0;
};

// One property tag; header + value are its exact bytes, so it can be
// written back unchanged or with a new value.
struct Tag {
  Bytes header;
  std::string name;
  std::string kind;
  Bytes value;
};

ClassData ParseClass(const Bytes& blob);
// Reads tags from pos up to the "None" tag; end (when given) receives the
// position right after the "None" name.
std::vector<Tag> ParseTags(const Package& pkg, const Bytes& blob, std::size_t pos,
                           std::size_t* end);

// --- Script patch writer --------------------------------------------------

struct Writer {
  Bytes b;

  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void I32(std::int32_t v);
  void U64(std::uint64_t v);
  void Raw(const Bytes& v);
  void FString(const std::string& s);
  void WriteName(Name name);
};

struct PatchExport {
  std::int32_t cls = 0;
  std::int32_t super = 0;
  std::int32_t outer = 0;
  std::string name;
  std::int32_t archetype = 0;
  std::uint64_t flags = 0;
};

struct PatchEnum {
  std::string name;
  std::string path;
  std::vector<std::string> values;
};

struct PatchScript {
  std::string name;
  std::string path;
  Bytes code;
};

struct Patch {
  std::string package;
  std::vector<std::string> names;
  std::vector<PatchExport> exports;
  std::vector<std::pair<std::string, Bytes>> new_objects;
  std::vector<std::pair<std::string, Bytes>> defaults;
  std::vector<PatchEnum> enums;
  std::vector<PatchScript> scripts;

  Bytes Write() const;
  // The patch Write made; a FormatError when the bytes are not one.
  static Patch Read(const Bytes& bytes);
};

// Writes bytes through a temporary file in the same folder, flushed to disk
// and renamed over path. On failure the old file is left whole, the temporary
// removed, and the error says what failed.
std::expected<void, std::string> WriteFileReplacing(const std::filesystem::path& path,
                                                    const Bytes& bytes);

}  // namespace tolva::dlc::ue3
