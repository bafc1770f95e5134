/*
 * Turns a big blob of bytes into a Coalesced tree and back. ParseCoalesced walks the blob once
 * with a Reader, whose position moves forward through counts and strings, and gives up at the
 * first read that fails. SerializeCoalesced visits the tree in the same nested order and appends
 * to one byte vector. Both directions share one string format, in which the sign of the length
 * picks the unit size, so Reader::String and PutString must change together.
 */
#include "menu/coalesced.h"

#include <cstddef>

namespace tolva::menu {
namespace {

// Counts and lengths are big-endian; the units of wide strings little-endian.
class Reader {
 public:
  // Holds a reference, not a copy, so the vector must outlive the reader and keep its size
  // meanwhile.
  explicit Reader(const std::vector<std::uint8_t>& data) : data_(data) {}

  // Cannot wrap below zero: pos_ moves only after a check that the bytes are there.
  std::size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  bool I32(std::int32_t& out) {
    if (Remaining() < 4) return false;
    // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more
    // does not reach the sign bit of an int. Bytes 00 00 01 02 give 258.
    const std::uint32_t v = (std::uint32_t{data_[pos_]} << 24) | (std::uint32_t{data_[pos_ + 1]} << 16) |
                            (std::uint32_t{data_[pos_ + 2]} << 8) | std::uint32_t{data_[pos_ + 3]};
    out = static_cast<std::int32_t>(v);
    pos_ += 4;
    return true;
  }

  // A count that could not fit the bytes left, at `min_bytes` per item, is as
  // malformed as a negative one; refusing it early avoids a huge allocation.
  bool Count(std::int32_t& out, std::size_t min_bytes) {
    if (!I32(out) || out < 0) return false;
    // The product is taken in 64 bits, where it cannot overflow. With 20 bytes left, a count of 3
    // at 8 bytes each needs 24 and is refused.
    return static_cast<std::uint64_t>(out) * min_bytes <= Remaining();
  }

  // A positive length counts bytes, a negative one 16-bit units, and both include the terminator:
  // 3 with "Hi" and a zero byte gives "Hi", and -3 would take six bytes. After a failure the
  // position may already be past the length, so the caller has to stop parsing.
  bool String(CoalescedString& out) {
    std::int32_t length = 0;
    if (!I32(length)) return false;
    out = CoalescedString{};
    if (length == 0) {
      out.empty_marker = true;
      return true;
    }
    if (length > 0) {
      const auto n = static_cast<std::size_t>(length);
      if (Remaining() < n) return false;
      out.text.reserve(n);
      for (std::size_t i = 0; i < n; ++i) out.text.push_back(data_[pos_ + i]);
      pos_ += n;
    } else {
      // Widened before the sign is turned, as the lowest 32-bit value has no positive counterpart
      // in 32 bits.
      const std::int64_t units = -static_cast<std::int64_t>(length);
      if (static_cast<std::uint64_t>(Remaining()) < static_cast<std::uint64_t>(units) * 2) return false;
      out.wide = true;
      out.text.reserve(static_cast<std::size_t>(units));
      for (std::int64_t i = 0; i < units; ++i) {
        out.text.push_back(static_cast<char16_t>(data_[pos_] | (data_[pos_ + 1] << 8)));
        pos_ += 2;
      }
    }
    // Drops one terminator at most. A length of 1 holding just the zero gives empty text without
    // empty_marker, which PutString writes as length 1 again, not 0.
    if (!out.text.empty() && out.text.back() == 0) out.text.pop_back();
    return true;
  }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t pos_ = 0;
};

void PutI32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The marker counts only while the text is empty; a string that gained text is written in full.
void PutString(std::vector<std::uint8_t>& out, const CoalescedString& s) {
  const auto n = static_cast<std::uint32_t>(s.text.size());
  if (s.text.empty() && s.empty_marker) {
    PutI32(out, 0);
    return;
  }
  if (s.wide) {
    // Two wide units are written as length -3, the bytes FF FF FF FD.
    PutI32(out, static_cast<std::uint32_t>(-static_cast<std::int64_t>(n + 1)));
    for (char16_t unit : s.text) {
      out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return;
  }
  PutI32(out, n + 1);
  // Keeps the low byte of each unit, so text with units above 255 needs `wide` set.
  for (char16_t unit : s.text) out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
  out.push_back(0);
}

// The smallest records: a string is at least its length, a section its name
// and key count, a file its name and section count.
constexpr std::size_t kMinKeyBytes = 8;
constexpr std::size_t kMinSectionBytes = 8;
constexpr std::size_t kMinFileBytes = 8;

}  // namespace

CoalescedString CoalescedString::FromAscii(const std::string& bytes) {
  CoalescedString s;
  s.text.reserve(bytes.size());
  // The unsigned loop variable keeps a byte such as 0xE8 at 0xE8 instead of sign-extending it to
  // 0xFFE8.
  for (unsigned char c : bytes) s.text.push_back(c);
  return s;
}

CoalescedString CoalescedString::FromUtf8(const std::string& utf8) {
  CoalescedString s;
  const std::size_t size = utf8.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  // Sequences of one to three bytes become one unit each. A byte that starts none of them becomes
  // "?" and is stepped over alone, so a four-byte character gives four "?".
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = at(i);
    char16_t unit = u'?';
    std::size_t used = 1;
    if (lead < 0x80) {
      unit = lead;
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < size) {
      // C3 A8 gives (3 << 6) | 0x28, which is 0xE8.
      unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (at(i + 1) & 0x3F));
      used = 2;
    } else if ((lead & 0xF0) == 0xE0 && i + 2 < size) {
      unit = static_cast<char16_t>(((lead & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F));
      used = 3;
    }
    if (unit > 127) s.wide = true;
    s.text.push_back(unit);
    i += used;
  }
  return s;
}

std::string CoalescedString::Ascii() const {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) out.push_back(unit < 128 ? static_cast<char>(unit) : '?');
  return out;
}

std::optional<Coalesced> ParseCoalesced(const std::vector<std::uint8_t>& blob) {
  Reader reader(blob);
  Coalesced bundle;
  std::int32_t files = 0;
  if (!reader.Count(files, kMinFileBytes)) return std::nullopt;
  // Count has already bounded this by the bytes left, so the reservation stays in proportion to
  // the blob.
  bundle.files.reserve(static_cast<std::size_t>(files));
  for (std::int32_t f = 0; f < files; ++f) {
    CoalescedFile file;
    std::int32_t sections = 0;
    if (!reader.String(file.name) || !reader.Count(sections, kMinSectionBytes)) return std::nullopt;
    file.sections.reserve(static_cast<std::size_t>(sections));
    for (std::int32_t s = 0; s < sections; ++s) {
      CoalescedSection section;
      std::int32_t keys = 0;
      if (!reader.String(section.name) || !reader.Count(keys, kMinKeyBytes)) return std::nullopt;
      section.keys.resize(static_cast<std::size_t>(keys));
      for (CoalescedKey& key : section.keys) {
        if (!reader.String(key.name) || !reader.String(key.value)) return std::nullopt;
      }
      file.sections.push_back(std::move(section));
    }
    bundle.files.push_back(std::move(file));
  }
  if (!reader.AtEnd()) return std::nullopt;
  return bundle;
}

std::vector<std::uint8_t> SerializeCoalesced(const Coalesced& bundle) {
  std::vector<std::uint8_t> out;
  PutI32(out, static_cast<std::uint32_t>(bundle.files.size()));
  for (const CoalescedFile& file : bundle.files) {
    PutString(out, file.name);
    PutI32(out, static_cast<std::uint32_t>(file.sections.size()));
    for (const CoalescedSection& section : file.sections) {
      PutString(out, section.name);
      PutI32(out, static_cast<std::uint32_t>(section.keys.size()));
      for (const CoalescedKey& key : section.keys) {
        PutString(out, key.name);
        PutString(out, key.value);
      }
    }
  }
  return out;
}

}  // namespace tolva::menu
