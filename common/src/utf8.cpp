/*
 * Checks, decodes, repairs, trims and escapes UTF-8 held in byte strings. Two scanners apply the
 * same byte ranges: sequence_length only measures and serves lossy_utf8 and is_utf8, while
 * decode_utf8 also yields the code point and serves trim_space and log_text. A change to the
 * ranges in one has to be made in the other, or the functions would disagree on what is valid.
 * Both report at least one byte for bad input, which keeps the loops moving forward.
 */
#include "common/utf8.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolva::common {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the
// number of bytes that form its maximal invalid prefix (at least 1).
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    // Refuses overlong forms: E0 80 80 would spell U+0000 in three bytes. The 0x90 floor after F0
    // does the same for four.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0 or C1 (which could only start overlong forms), or F5 and
    // above.
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The text ends inside the sequence: a final E2 82 is one bad prefix of 2 bytes.
      bad = k;
      return 0;
    }
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) {
      // The offending byte is not counted, so it is read again as a possible start: E2 82 41
      // becomes one U+FFFD and then "A".
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

bool is_space(char32_t c) {
  constexpr std::array<char32_t, 10> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                0x2029, 0x202F, 0x205F, 0x3000, 0x09};
  if (c >= 0x09 && c <= 0x0D) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  for (char32_t o : kOthers)
    if (c == o) return true;
  return false;
}

// Start of the code point that ends just before `end`, if it is well formed.
std::size_t last_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  // Steps back over at most three continuation bytes, as no sequence is longer than four. `end`
  // must be above 0, and the caller has to check that what starts here is well formed.
  while (start > 0 && end - start < 4 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
    --start;
  return start;
}

}  // namespace

Utf8Sequence decode_utf8(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80) return {1, true, b0};

  // Counts the whole sequence here, first byte included, unlike `need` in sequence_length.
  std::size_t need = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  char32_t code = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {1, false, 0};
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= text.size()) return {k, false, 0};
    const std::uint8_t b = byte(k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {k, false, 0};
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = (code << 6) | (b & 0x3F);
  }
  return {need, true, code};
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Sequence s = decode_utf8(text, begin);
    if (!s.valid || !is_space(s.code)) break;
    begin += s.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = last_start(text, end);
    const Utf8Sequence s = decode_utf8(text, start);
    // The sequence must end exactly at `end`. After a stray continuation byte, last_start can land
    // on an earlier character, even one before `begin`, and this stops the trimming there.
    if (!s.valid || start + s.length != end || !is_space(s.code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    // Zero means ill-formed, and `bad` then says how many bytes one replacement stands for.
    if (const std::size_t n = sequence_length(bytes, i, bad)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append(kReplacement);
      i += bad;
    }
  }
  return out;
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad = 0;
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Picks the shortest form by range, as decoding refuses longer ones. U+20AC takes three bytes: E2
// 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string log_text(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto seq = decode_utf8(bytes, i);
    const auto hex = [&](unsigned byte) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    };
    if (!seq.valid) {
      // Each byte of the bad prefix is shown by itself, so E2 82 at the end reads "\xE2\x82" and
      // the original bytes stay visible.
      for (std::size_t k = 0; k < seq.length; ++k) hex(static_cast<unsigned char>(bytes[i + k]));
    } else if (seq.code == '\n') {
      out += "\\n";
    } else if (seq.code == '\r') {
      out += "\\r";
    } else if (seq.code == '\t') {
      out += "\\t";
    } else if (seq.code < 0x20 || seq.code == 0x7F) {
      hex(static_cast<unsigned>(seq.code));
    } else if (seq.code >= 0x80 && seq.code < 0xA0) {
      out += "\\u{";
      out += kHex[seq.code >> 4];
      out += kHex[seq.code & 15];
      out += '}';
    } else {
      out.append(bytes.substr(i, seq.length));
    }
    i += seq.length;
  }
  return out;
}

}  // namespace tolva::common
