// The package reader: header, name, import and export tables, and the
// queries over them.
#include <limits>

#include "dlc/ue3.h"

namespace tolva::dlc::ue3 {
namespace {

constexpr int kMaxPathDepth = 64;  // also ends a cycle of outer references
constexpr std::size_t kGuidSize = 16;

[[noreturn]] void Fail(const char* message) { throw FormatError{message}; }

// Import i is object index -i; widened so that INT_MIN negates safely
// (it maps to 0, which no import has).
std::int32_t ImportNumber(std::int32_t index) {
  const std::int64_t n = -static_cast<std::int64_t>(index);
  return n > std::numeric_limits<std::int32_t>::max() ? 0 : static_cast<std::int32_t>(n);
}

}  // namespace

// --- Reader ---------------------------------------------------------------

void Reader::Need(std::size_t n) const {
  // Written so that neither side can wrap, whatever pos_ and n are.
  if (n > data_.size() || pos_ > data_.size() - n) Fail("data ends early");
}

std::uint8_t Reader::U8() {
  Need(1);
  return data_[pos_++];
}

std::uint16_t Reader::U16() {
  Need(2);
  const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

std::uint32_t Reader::U32() {
  Need(4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | data_[pos_ + i];
  pos_ += 4;
  return v;
}

std::int32_t Reader::I32() { return static_cast<std::int32_t>(U32()); }

std::uint64_t Reader::U64() {
  const std::uint64_t high = U32();
  return high << 32 | U32();
}

std::string Reader::FString() {
  const std::int64_t n = I32();  // negated in 64 bits: INT_MIN stays a count
  std::string s;
  if (n >= 0) {
    Need(static_cast<std::size_t>(n));
    s.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
             data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += static_cast<std::size_t>(n);
  } else {
    const std::size_t units = static_cast<std::size_t>(-n);
    Need(units * 2);
    s.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
      const unsigned unit = data_[pos_] << 8 | data_[pos_ + 1];
      pos_ += 2;
      s.push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
    }
  }
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

Name Reader::ReadName() {
  const std::int32_t index = I32();
  return {index, I32()};
}

Bytes Reader::Take(std::size_t n) {
  Need(n);
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
            data_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
  pos_ += n;
  return out;
}

void Reader::Skip(std::size_t n) {
  Need(n);
  pos_ += n;
}

// --- Package --------------------------------------------------------------

Package::Package(Bytes data) : data_(std::move(data)) {
  Reader r(data_, 0);
  if (r.U32() != kPackageTag) Fail("not a package");
  r.U32();  // file and licensee version
  r.I32();  // header size
  r.FString();  // folder name
  r.U32();  // package flags
  const std::int32_t name_count = r.I32();
  const std::int32_t name_offset = r.I32();
  const std::int32_t export_count = r.I32();
  const std::int32_t export_offset = r.I32();
  const std::int32_t import_count = r.I32();
  const std::int32_t import_offset = r.I32();
  r.I32();  // depends offset
  r.Skip(kGuidSize);  // further header fields
  r.Skip(kGuidSize);  // package GUID
  const std::int32_t generations = r.I32();
  if (generations <= 0) Fail("no generations");
  for (std::int32_t g = 0; g < generations; ++g) {
    r.I32();  // export count
    r.I32();  // name count
    net_object_count_ = r.I32();
  }

  // Counts are never trusted for reserving: a table that claims more entries
  // than the file holds fails on the first read past the end.
  // A negative offset becomes a huge position, which the next read refuses.
  r.set_pos(static_cast<std::size_t>(static_cast<std::int64_t>(name_offset)));
  for (std::int32_t i = 0; i < name_count; ++i) {
    names_.push_back(r.FString());
    r.U64();  // name flags
    name_index_.try_emplace(names_.back(), i);
  }

  r.set_pos(static_cast<std::size_t>(static_cast<std::int64_t>(import_offset)));
  for (std::int32_t i = 0; i < import_count; ++i) {
    const Name class_package = r.ReadName();
    const Name class_name = r.ReadName();
    Import im;
    im.outer = r.I32();
    const Name name = r.ReadName();
    // The class names carry no number suffix.
    im.class_package = NameAt(class_package.first);
    im.class_name = NameAt(class_name.first);
    im.name = Text(name);
    imports_.push_back(std::move(im));
  }

  r.set_pos(static_cast<std::size_t>(static_cast<std::int64_t>(export_offset)));
  for (std::int32_t i = 0; i < export_count; ++i) {
    Export ex;
    ex.cls = r.I32();
    ex.super = r.I32();
    ex.outer = r.I32();
    ex.name = Text(r.ReadName());
    ex.archetype = r.I32();
    ex.flags = r.U64();
    ex.size = r.I32();
    ex.offset = r.I32();
    r.U32();  // export flags
    const std::int32_t net_counts = r.I32();
    if (net_counts > 0) r.Skip(static_cast<std::size_t>(net_counts) * 4);
    r.Skip(kGuidSize);
    r.U32();  // package flags
    exports_.push_back(std::move(ex));
  }

  // Exports first, so on a shared path the lowest export wins over everything.
  for (std::int32_t i = 1; i <= export_count; ++i) {
    paths_.try_emplace(Path(i), i);
    children_[exports_[static_cast<std::size_t>(i - 1)].outer].push_back(i);
  }
  for (std::int32_t i = 1; i <= import_count; ++i) paths_.try_emplace(Path(-i), -i);
}

const std::string& Package::NameAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= names_.size())
    Fail("name index outside the name table");
  return names_[static_cast<std::size_t>(index)];
}

const Import& Package::ImportAt(std::int32_t index) const {
  if (index < 1 || static_cast<std::size_t>(index) > imports_.size())
    Fail("object index outside the package");
  return imports_[static_cast<std::size_t>(index - 1)];
}

const Export& Package::ExportAt(std::int32_t index) const {
  if (index < 1 || static_cast<std::size_t>(index) > exports_.size())
    Fail("object index outside the package");
  return exports_[static_cast<std::size_t>(index - 1)];
}

std::int32_t Package::NameIndex(const std::string& text) const {
  const auto it = name_index_.find(text);
  return it == name_index_.end() ? -1 : it->second;
}

std::string Package::Text(Name name) const {
  const std::string& text = NameAt(name.first);
  if (name.second == 0) return text;
  return text + "_" + std::to_string(static_cast<std::int64_t>(name.second) - 1);
}

std::string Package::ObjName(std::int32_t index) const {
  if (index == 0) return "None";
  return index > 0 ? ExportAt(index).name : ImportAt(ImportNumber(index)).name;
}

std::int32_t Package::Outer(std::int32_t index) const {
  return index > 0 ? ExportAt(index).outer : ImportAt(ImportNumber(index)).outer;
}

std::string Package::Path(std::int32_t index) const {
  std::string path;
  for (int depth = 0; index != 0 && depth < kMaxPathDepth; ++depth) {
    path = path.empty() ? ObjName(index) : ObjName(index) + "." + path;
    index = Outer(index);
  }
  return path;
}

std::string Package::ClassName(std::int32_t index) const {
  if (index < 0) return ImportAt(ImportNumber(index)).class_name;
  const Export& ex = ExportAt(index);
  return ex.cls == 0 ? "Class" : ObjName(ex.cls);
}

Bytes Package::Data(std::int32_t index) const {
  const Export& ex = ExportAt(index);
  const std::int64_t end = static_cast<std::int64_t>(ex.offset) + ex.size;
  if (ex.offset < 0 || ex.size < 0 || end > static_cast<std::int64_t>(data_.size()))
    Fail("export data outside the package");
  return Bytes(data_.begin() + ex.offset, data_.begin() + end);
}

std::int32_t Package::Find(const std::string& path) const {
  const auto it = paths_.find(path);
  return it == paths_.end() ? 0 : it->second;
}

std::int32_t Package::FindClass(const std::string& name) const {
  for (std::size_t i = 0; i < exports_.size(); ++i)
    if (exports_[i].cls == 0 && exports_[i].name == name) return static_cast<std::int32_t>(i + 1);
  return 0;
}

std::vector<std::int32_t> Package::Children(std::int32_t outer) const {
  const auto it = children_.find(outer);
  return it == children_.end() ? std::vector<std::int32_t>{} : it->second;
}

}  // namespace tolva::dlc::ue3
