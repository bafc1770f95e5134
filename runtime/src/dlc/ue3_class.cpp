// Serialized class objects and runs of property tags.
#include "dlc/ue3.h"

namespace tolva::dlc::ue3 {
namespace {

constexpr std::size_t kNameSize = 8;

// A count from the file: 0 or below means no entries.
std::int32_t ReadCount(Reader& r) {
  const std::int32_t n = r.I32();
  return n > 0 ? n : 0;
}

}  // namespace

ClassData ParseClass(const Bytes& blob) {
  Reader r(blob, 0);
  ClassData c;
  c.net_index = r.I32();
  c.next = r.I32();
  c.super = r.I32();
  c.children = r.I32();
  r.I32();  // script size in memory
  const std::int32_t script_size = r.I32();
  // A negative size turns into a huge one and fails the check.
  r.Skip(static_cast<std::size_t>(static_cast<std::int64_t>(script_size)));
  c.probe_mask = r.U32();
  c.label_table_offset = r.U16();
  c.state_flags = r.U32();
  // Each entry is checked as it is read, so a huge count fails at the end of the data.
  for (std::int32_t n = ReadCount(r); n > 0; --n) {
    r.ReadName();
    r.I32();
  }
  c.class_flags = r.U32();
  c.within = r.I32();
  c.config_name = r.ReadName();
  for (std::int32_t n = ReadCount(r); n > 0; --n) {
    const Name name = r.ReadName();
    c.components.emplace_back(name, r.I32());
  }
  for (std::int32_t n = ReadCount(r); n > 0; --n) {
    r.I32();
    r.I32();
  }
  r.ReadName();
  c.default_object = r.I32();
  if (r.pos() != blob.size()) throw FormatError{"unexpected class data"};
  return c;
}

std::vector<Tag> ParseTags(const Package& pkg, const Bytes& blob, std::size_t pos,
                           std::size_t* end) {
  Reader r(blob, pos);
  std::vector<Tag> tags;
  while (true) {
    const std::size_t start = r.pos();
    Tag tag;
    tag.name = pkg.Text(r.ReadName());
    if (tag.name == "None") {
      if (end) *end = r.pos();
      return tags;
    }
    tag.kind = pkg.Text(r.ReadName());
    const std::int32_t size = r.I32();
    r.I32();  // array index
    if (tag.kind == "BoolProperty") {
      r.U8();
    } else if (tag.kind == "StructProperty" || tag.kind == "ByteProperty") {
      r.Skip(kNameSize);
    }
    tag.header.assign(blob.begin() + static_cast<std::ptrdiff_t>(start),
                      blob.begin() + static_cast<std::ptrdiff_t>(r.pos()));
    tag.value = r.Take(static_cast<std::size_t>(static_cast<std::int64_t>(size)));
    tags.push_back(std::move(tag));
  }
}

}  // namespace tolva::dlc::ue3
