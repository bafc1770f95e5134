// The script patch file: the big-endian writer and the patch layout the
// guest engine reads beside the package it patches.
#include <cstring>

#include "common/files.h"
#include "dlc/ue3.h"

namespace tolva::dlc::ue3 {
namespace {

// Serial size, serial offset and export flags of 0, no net object counts,
// a zero GUID and zero package flags.
constexpr std::size_t kExportTail = 36;

// Counts are 32-bit fields in the layout, so a container must hold fewer than 2^32 items for its
// count to read back.
std::uint32_t Count(std::size_t n) { return static_cast<std::uint32_t>(n); }

// The length goes ahead of the bytes because Patch::Read passes it straight to Take; the two sides
// must change together.
void Blob(Writer& w, const std::string& path, const Bytes& data) {
  w.FString(path);
  w.U32(Count(data.size()));
  w.Raw(data);
}

std::string SystemError(const std::string& what, const std::filesystem::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

void Writer::U8(std::uint8_t v) { b.push_back(v); }

void Writer::U16(std::uint16_t v) {
  // The high byte goes first, so 0x1234 is appended as 12 34. U32 and U64 split their value the
  // same way and end up here, which makes 0x12345678 come out as 12 34 56 78.
  U8(static_cast<std::uint8_t>(v >> 8));
  U8(static_cast<std::uint8_t>(v));
}

void Writer::U32(std::uint32_t v) {
  U16(static_cast<std::uint16_t>(v >> 16));
  U16(static_cast<std::uint16_t>(v));
}

void Writer::I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }

void Writer::U64(std::uint64_t v) {
  U32(static_cast<std::uint32_t>(v >> 32));
  U32(static_cast<std::uint32_t>(v));
}

void Writer::Raw(const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }

void Writer::FString(const std::string& s) {
  // The length counts the closing zero byte: "abc" is written as 00 00 00 04 61 62 63 00, and an
  // empty string as 00 00 00 01 00.
  I32(static_cast<std::int32_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  U8(0);
}

void Writer::WriteName(Name name) {
  I32(name.first);
  I32(name.second);
}

// The sections carry no tags or offsets, so their order is the format itself. A field added,
// dropped or moved here needs the same change in Read.
Bytes Patch::Write() const {
  Writer w;
  w.FString(package);
  w.U32(Count(names.size()));
  for (const std::string& n : names) w.FString(n);
  w.U32(Count(exports.size()));
  for (const PatchExport& e : exports) {
    w.I32(e.cls);
    w.I32(e.super);
    w.I32(e.outer);
    w.FString(e.name);
    w.I32(e.archetype);
    w.U64(e.flags);
    // Three 32-bit fields (12 bytes), one count (4), the GUID (16) and the package flags (4) make
    // the 36 zero bytes, which Read skips as one block.
    w.b.insert(w.b.end(), kExportTail, 0);
  }
  w.U32(0);  // a list the patch never fills
  w.U32(Count(new_objects.size()));
  for (const auto& [path, data] : new_objects) Blob(w, path, data);
  w.U32(Count(defaults.size()));
  for (const auto& [path, data] : defaults) Blob(w, path, data);
  w.U32(Count(enums.size()));
  for (const PatchEnum& e : enums) {
    w.FString(e.name);
    w.FString(e.path);
    w.U32(Count(e.values.size()));
    for (const std::string& v : e.values) w.FString(v);
  }
  w.U32(Count(scripts.size()));
  for (const PatchScript& s : scripts) {
    w.FString(s.name);
    w.FString(s.path);
    w.U32(Count(s.code.size()));
    w.Raw(s.code);
  }
  // The buffer is a member of a local, which a plain return would copy; the move hands it over
  // instead.
  return std::move(w.b);
}

Patch Patch::Read(const Bytes& bytes) {
  Reader r(bytes, 0);
  Patch p;
  p.package = r.FString();
  // The count is read once, in the loop's initialiser, and then counted down, so a count of 0
  // reads no entries.
  for (std::uint32_t n = r.U32(); n > 0; --n) p.names.push_back(r.FString());
  for (std::uint32_t n = r.U32(); n > 0; --n) {
    PatchExport e;
    e.cls = r.I32();
    e.super = r.I32();
    e.outer = r.I32();
    e.name = r.FString();
    e.archetype = r.I32();
    e.flags = r.U64();
    r.Skip(kExportTail);
    p.exports.push_back(std::move(e));
  }
  // Write puts a count of 0 here, so the value is dropped and no entries are read for it.
  r.U32();
  // Both sections have the layout that Blob writes; the new objects must be read first, as they
  // are written first.
  for (auto* blobs : {&p.new_objects, &p.defaults}) {
    for (std::uint32_t n = r.U32(); n > 0; --n) {
      // The path is read in a statement of its own because the order in which call arguments are
      // evaluated is unspecified; inside the call below, the data could be read before it.
      std::string path = r.FString();
      blobs->emplace_back(std::move(path), r.Take(r.U32()));
    }
  }
  for (std::uint32_t n = r.U32(); n > 0; --n) {
    PatchEnum e;
    e.name = r.FString();
    e.path = r.FString();
    for (std::uint32_t k = r.U32(); k > 0; --k) e.values.push_back(r.FString());
    p.enums.push_back(std::move(e));
  }
  for (std::uint32_t n = r.U32(); n > 0; --n) {
    PatchScript s;
    s.name = r.FString();
    s.path = r.FString();
    s.code = r.Take(r.U32());
    p.scripts.push_back(std::move(s));
  }
  // A patch must end exactly where its last script ends; leftover bytes mean that the counts and
  // the data disagree.
  if (r.pos() != bytes.size()) throw FormatError{"bytes after the patch"};
  return p;
}

std::expected<void, std::string> WriteFileReplacing(const std::filesystem::path& path,
                                                    const Bytes& bytes) {
  // The game and the launcher read it as any other file.
  auto written = common::write_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), {.mode = 0644});
  if (written) return {};
  const int err = written.error().error.value();
  // A failure to create the temporary file gets its own message, as it concerns another file than
  // the one named by the path.
  if (written.error().step == common::WriteError::Step::create)
    return std::unexpected(SystemError("cannot create a temporary file for", path, err));
  return std::unexpected(SystemError("cannot write", path, err));
}

}  // namespace tolva::dlc::ue3
